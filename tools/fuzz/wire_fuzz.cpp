// The server's side of the session pipe fed whatever a hostile child could
// write: records cut from the stream, decoded, taken into the display model
// and turned into page messages.  Every record Decode accepts must encode
// back to the payload it came from (a frame's runs kept as deflated), every
// frame it accepts must unpack into its pixels, and every page message
// must parse.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "host/web/web_wire.h"
#include "serve/display_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace wire = host::wire;
    const std::string_view stream(reinterpret_cast<const char*>(data), size);
    serve::DisplayModel model;
    serve::PageView view;
    size_t at = 0;
    int records = 0;
    for (;;) {
        const wire::Frame frame = wire::NextFrame(stream.substr(at));
        if (frame.State != wire::Frame::Status::Whole) break;
        at += frame.Size;
        auto decoded = wire::Decode(frame.Type, frame.Payload);
        if (!decoded) continue;
        std::visit(
            [&](auto&& record) {
                if (record.Encode() != frame.Payload) std::abort();
                // A frame the server took fills its pixels for the page too.
                if constexpr (std::is_same_v<std::decay_t<decltype(record)>,
                                             wire::GraphicsRecord>) {
                    std::vector<uint8_t> pixels;
                    if (!record.Pixels(pixels) ||
                        pixels.size() != size_t{record.Width} * record.Height)
                        std::abort();
                }
            },
            *decoded.Value);
        const serve::DisplayModel before = model;
        const bool taken = model.Apply(frame.Type, frame.Payload);
        if (!taken && (model.Cells != before.Cells || model.Frame != before.Frame)) std::abort();
        if (++records % 3 == 0 || at == stream.size()) {
            std::vector<serve::ParsedSection> sections;
            if (!serve::ParseUpdate(serve::BuildUpdate(model, view), sections)) std::abort();
        }
    }
    return 0;
}
