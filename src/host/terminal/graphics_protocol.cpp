/*
 * Converts protocol names both ways through one table and settles Auto into a concrete protocol.
 * The choice goes from the cheapest evidence to the dearest: the request, the environment, chafa's
 * database, then a question to the terminal.
 */
#include "host/terminal/graphics_protocol.h"

#include <chafa.h>

#include <cstring>

namespace host {
namespace {

struct ProtocolName {
    GraphicsProtocol Protocol;
    const char* Name;
};
constexpr ProtocolName kProtocolNames[] = {
    {GraphicsProtocol::Auto, "auto"},
    {GraphicsProtocol::Kitty, "kitty"},
    {GraphicsProtocol::Sixel, "sixel"},
    {GraphicsProtocol::Symbols, "symbols"},
};

// Returns a pointer into envp itself, valid as long as that entry is. The '=' test keeps TMUX from
// matching TMUX_PANE=.
const char* EnvValue(char** envp, const char* name) {
    if (envp == nullptr) return nullptr;
    const size_t length = std::strlen(name);
    for (char** entry = envp; *entry != nullptr; ++entry)
        if (std::strncmp(*entry, name, length) == 0 && (*entry)[length] == '=')
            return *entry + length + 1;
    return nullptr;
}

}  // namespace

// The match is exact and case-sensitive; on false, protocol keeps its old value.
bool ParseGraphicsProtocol(std::string_view text, GraphicsProtocol& protocol) {
    for (const ProtocolName& entry : kProtocolNames)
        if (text == entry.Name) {
            protocol = entry.Protocol;
            return true;
        }
    return false;
}

const char* GraphicsProtocolName(GraphicsProtocol protocol) {
    for (const ProtocolName& entry : kProtocolNames)
        if (entry.Protocol == protocol) return entry.Name;
    return "?";
}

GraphicsProtocol ChooseGraphicsProtocol(GraphicsProtocol requested, char** envp,
                                        const std::function<bool()>& answersSixel) {
    // An explicit request wins even inside tmux.
    if (requested != GraphicsProtocol::Auto) return requested;
    const char* tmux = EnvValue(envp, "TMUX");
    // Must come before the database lookup, which could otherwise pick kitty or sixel; an empty
    // TMUX counts as unset.
    if (tmux != nullptr && *tmux != '\0') return GraphicsProtocol::Symbols;
    ChafaTermInfo* info = chafa_term_db_detect(chafa_term_db_get_default(), envp);
    GraphicsProtocol chosen = GraphicsProtocol::Symbols;
    if (info != nullptr) {
        if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1))
            chosen = GraphicsProtocol::Kitty;
        else if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS))
            chosen = GraphicsProtocol::Sixel;
        // The detected info is our own reference, and only the chosen value is needed after this.
        chafa_term_info_unref(info);
    }
    // An empty function is tested first because calling one throws.
    if (chosen == GraphicsProtocol::Symbols && answersSixel && answersSixel())
        chosen = GraphicsProtocol::Sixel;
    return chosen;
}

}  // namespace host
