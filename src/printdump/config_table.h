// The shape both dumps give their configuration tables: video modes grouped
// by the screen they give, and one row of settings per (group, option).
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace printdump {

struct ModeGroup {
    char Group;
    std::array<int16_t, 5> Modes;  // unused places are -1
};

template <typename Settings>
struct ConfigRow {
    char Group;
    int16_t Option;
    Settings Config;
};

// The group letter of `mode`, 0 when no group holds it.
inline char GroupOf(std::span<const ModeGroup> groups, int16_t mode) {
    // -1 fills the unused places of the groups; it is no mode.
    if (mode < 0) return 0;
    for (const ModeGroup& g : groups)
        for (int16_t m : g.Modes)
            if (m == mode) return g.Group;
    return 0;
}

// The settings for `mode` and `option`.  Result 0 with `config` filled, -2
// for a mode in no group (it cannot be dumped), -1 for an option its group
// does not offer; `config` is left alone on failure.
template <typename Settings>
int16_t FindConfig(std::span<const ModeGroup> groups, std::span<const ConfigRow<Settings>> rows,
                   int16_t mode, int16_t option, Settings& config) {
    const char group = GroupOf(groups, mode);
    if (group == 0) return -2;
    for (const ConfigRow<Settings>& row : rows) {
        if (row.Group == group && row.Option == option) {
            config = row.Config;
            return 0;
        }
    }
    return -1;
}

}  // namespace printdump
