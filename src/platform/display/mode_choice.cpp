/*
 * Scans the offers once, holding the best index so far and returning early when no later mode
 * could win.
 */
#include "platform/display/mode_choice.h"

#include <cmath>

namespace winapi::outputs {

std::optional<size_t> ChooseMode(std::span<const ModeOffer> modes, const Request& request) {
    std::optional<size_t> best;
    for (size_t i = 0; i < modes.size(); ++i) {
        const ModeOffer& mode = modes[i];
        if (mode.width != request.width || mode.height != request.height) continue;
        if (request.rate <= 1) {
            if (mode.preferred) return i;
            // No return here, as a preferred mode may still follow.
            if (!best || mode.current) best = i;
            continue;
        }
        // A request for 60 takes 59.94 but not 59.4.
        if (std::lround(mode.refresh) != static_cast<long>(request.rate)) continue;
        if (mode.current) return i;
        // Strictly nearer, so the earlier of two equals stays.
        if (!best ||
            std::fabs(mode.refresh - request.rate) < std::fabs(modes[*best].refresh - request.rate))
            best = i;
    }
    return best;
}

}  // namespace winapi::outputs
