// The display backends of Linux, one entry each, in the order in which
// they are asked. In a Wayland session the X server is Xwayland, whose
// RandR outputs only mirror the compositor's: there the compositor's own
// interface is used, the Wayland ones first, as they answer at once where
// they are missing. On an X server GNOME's mutter owns the stored layout
// (monitors.xml) and puts it back at its next start, whatever RandR
// changed meanwhile: in a GNOME session whose DisplayConfig answers, a
// change goes through it so that it is stored. Cinnamon's muffin does the
// same with cinnamon-monitors.xml, in a session that names Cinnamon
// (whose Wayland session muffin runs too). MATE's settings daemon keeps
// its own (~/.config/monitors.xml): a change in a MATE session is stored
// there and applied by the daemon. Xfce and LXQt likewise put back their
// own stored layout at log-in: in their sessions a change is applied
// through RandR and stored there too. Elsewhere, RandR.
#include "platform/display/backends.h"

#include "platform/display/kde/display_kde.h"
#include "platform/display/lxqt/display_lxqt.h"
#include "platform/display/mate/display_mate.h"
#include "platform/display/muffin/display_muffin.h"
#include "platform/display/mutter/display_mutter.h"
#include "platform/display/randr/display_randr.h"
#include "platform/display/wlroots/display_wlroots.h"
#include "platform/display/xfce/display_xfce.h"

namespace winapi::display {
namespace {

bool OnWayland(const Session& session) {
    return session.wayland;
}

bool OnX(const Session& session) {
    return !session.wayland;
}

bool GnomeOrWayland(const Session& session) {
    return session.wayland || session.Follows("GNOME");
}

bool Cinnamon(const Session& session) {
    return session.Follows("X-Cinnamon");
}

bool MateOnX(const Session& session) {
    return !session.wayland && session.Follows("MATE");
}

bool XfceOnX(const Session& session) {
    return !session.wayland && session.Follows("XFCE");
}

bool LxqtOnX(const Session& session) {
    return !session.wayland && session.Follows("LXQt");
}

constexpr Backend kBackends[] = {
    {"wlroots", OnWayland, wlroots::ReadPrimaryMode, wlroots::ChangePrimaryMode},
    {"kde", OnWayland, kde::ReadPrimaryMode, kde::ChangePrimaryMode},
    {"mutter", GnomeOrWayland, mutter::ReadPrimaryMode, mutter::ChangePrimaryMode},
    {"muffin", Cinnamon, muffin::ReadPrimaryMode, muffin::ChangePrimaryMode},
    {"mate", MateOnX, mate::ReadPrimaryMode, mate::ChangePrimaryMode},
    {"xfce", XfceOnX, xfce::ReadPrimaryMode, xfce::ChangePrimaryMode},
    {"lxqt", LxqtOnX, lxqt::ReadPrimaryMode, lxqt::ChangePrimaryMode},
    {"randr", OnX, randr::ReadPrimaryMode, randr::ChangePrimaryMode, randr::ReadOutputMode},
};

}  // namespace

std::span<const Backend> LinuxBackends() {
    return kBackends;
}

}  // namespace winapi::display
