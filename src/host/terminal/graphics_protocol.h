// Which way a terminal is sent pictures: kitty graphics, sixel graphics,
// or Unicode symbols that every terminal shows.
//
// What it is told: the --graphics option, the environment (TERM, TMUX),
// and, only when those do not settle it, whether the terminal itself
// says it shows sixels.  What it returns: the protocol.  No state.
#pragma once

#include <functional>
#include <string_view>

namespace host {

enum class GraphicsProtocol { Auto, Kitty, Sixel, Symbols };

// "auto", "kitty", "sixel", "symbols"; false for anything else.
bool ParseGraphicsProtocol(std::string_view text, GraphicsProtocol& protocol);
const char* GraphicsProtocolName(GraphicsProtocol protocol);

// What the terminal whose environment is `envp` gets for `requested`:
// the request itself unless it is Auto; inside tmux always Symbols (tmux
// passes neither kitty nor sixel graphics on); otherwise kitty, then sixel,
// as chafa's terminal database knows the terminal, then Sixel when
// `answersSixel` (asked only then) says the terminal itself reports it,
// then Symbols.
GraphicsProtocol ChooseGraphicsProtocol(GraphicsProtocol requested, char** envp,
                                        const std::function<bool()>& answersSixel = {});

}  // namespace host
