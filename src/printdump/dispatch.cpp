#include "printdump/dispatch.h"

#include "graphics/driver_table.h"
#include "graphics/state.h"
#include "printdump/channel.h"
#include "printdump/dot_matrix.h"
#include "printdump/pcl.h"

namespace printdump {
namespace {

constexpr int16_t kCopiesOutOfRange = -3;
constexpr int16_t kStopped = -5;
constexpr int16_t kTypeNotHandled = -6;

}  // namespace

int16_t SelectPclDump() {
    graphics::State().Table.ScreenDumpRoutine = PclDump;
    return 0;
}

int16_t SelectDotMatrixDump() {
    graphics::State().Table.ScreenDumpRoutine = DotMatrixDump;
    return 0;
}

int16_t ScreenDump(int16_t type, int16_t p2, int16_t p3, int16_t p4, int16_t p5, int16_t copies,
                   int16_t p7) {
    if (copies < 1 || copies > 99) return kCopiesOutOfRange;
    const graphics::ScreenDumpEntry routine = graphics::State().Table.ScreenDumpRoutine;
    // Type 2 has no dump routine; nor has any type before one is selected.
    if (type < 0 || type == 2 || type > kHpPcl || routine == nullptr) return kTypeNotHandled;
    // The arguments follow the type, whichever routine was selected.
    if (type == kHpPcl) return routine(p2, p3, p4, p5, copies);
    int16_t result = 0;
    for (int copy = 0; copy < copies; ++copy) {
        result = routine(type, p2, p3, p4, p7);
        if (result != 0 && result != kStopped) return result;
        // An Esc ends only the copy being printed; it still gets its feed.
        // The feed's delivery is not looked at: like the printer's status,
        // it is the next copy's bytes that tell whether the printer is there.
        if (p5 == 1) PrintByte(12);
    }
    return result;
}

}  // namespace printdump
