// Cinnamon's display settings through muffin's DisplayConfig, which takes
// and gives what mutter's does.
#include "platform/display/muffin/display_muffin.h"

#include "platform/display/mutter/display_mutter.h"

namespace winapi::muffin {
namespace {

constexpr mutter::DisplayConfig kMuffin{"org.cinnamon.Muffin.DisplayConfig",
                                        "/org/cinnamon/Muffin/DisplayConfig",
                                        "org.cinnamon.Muffin.DisplayConfig"};

}  // namespace

std::optional<bool> ReadPrimaryMode(DEVMODEA& record) {
    return mutter::ReadPrimaryModeOf(kMuffin, record);
}

std::optional<LONG> ChangePrimaryMode(const DEVMODEA& record, DWORD flags) {
    return mutter::ChangePrimaryModeOf(kMuffin, record, flags);
}

}  // namespace winapi::muffin
