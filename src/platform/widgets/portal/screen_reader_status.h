// Whether a screen reader may be running, from the accessibility bus
// launcher's org.a11y.Status on the session bus: ScreenReaderEnabled,
// which the desktop sets when it starts one (GNOME's and MATE's
// accessibility settings), or IsEnabled, which is all that Orca sets when
// it is started by itself.
#pragma once

namespace a11y_status {

// True when the session bus's accessibility launcher says either; false
// when it says neither, or there is no session bus, no launcher or no
// answer within a second. Asks each time: a user may start a screen reader
// at any moment.
bool ScreenReaderMayRun();

}  // namespace a11y_status
