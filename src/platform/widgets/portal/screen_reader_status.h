// Whether a screen reader runs: the accessibility bus launcher's
// org.a11y.Status ScreenReaderEnabled, which screen readers (Orca) and the
// desktop's accessibility settings set, on the session bus.
#pragma once

namespace a11y_status {

// True when the session bus's accessibility launcher says that a screen
// reader is enabled; false when it says not, or there is no session bus,
// no launcher or no answer within a second. Asks each time: a user may
// start the screen reader at any moment.
bool ScreenReaderEnabled();

}  // namespace a11y_status
