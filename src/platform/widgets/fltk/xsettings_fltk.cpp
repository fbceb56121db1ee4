// The XSETTINGS on the X server: the manager owns a selection per screen
// and keeps its settings in a property of its window; it announces itself
// on the root window, and a change of a setting is a change of the
// property. The bytes are read by the parser in xsettings/.
#include <FL/Fl.H>
#include <FL/x.H>

#include <cstdio>
#include <utility>
#include <vector>

#include "platform/widgets/fltk/colour_scheme_fltk.h"
#include "platform/widgets/xsettings/xsettings_parser.h"

namespace fltk_backend {
namespace {

// The XSETTINGS manager's window and its settings, by their atoms.
struct XSettings {
    Atom selection = None;
    Atom settings = None;
    Window owner = None;
    std::vector<std::function<void()>> changed;
};
XSettings& TheXSettings() {
    static XSettings x;
    return x;
}

// A change of the XSETTINGS (or of their manager).
int OnXEvent(void* event, void*) {
    const XEvent& e = *static_cast<XEvent*>(event);
    XSettings& x = TheXSettings();
    const bool settings_changed =
        e.type == PropertyNotify && e.xproperty.window == x.owner && e.xproperty.atom == x.settings;
    const bool manager_changed =
        e.type == ClientMessage &&
        e.xclient.message_type == XInternAtom(fl_display, "MANAGER", True) &&
        static_cast<Atom>(e.xclient.data.l[1]) == x.selection;
    if (!settings_changed && !manager_changed) return 0;
    if (manager_changed)
        XSelectInput(fl_display, x.owner = static_cast<Window>(e.xclient.data.l[2]),
                     PropertyChangeMask);
    for (const auto& changed : x.changed) changed();
    return 0;
}

// The manager's settings as they stand: the bytes of its property.
std::optional<std::string> SettingsProperty() {
    XSettings& x = TheXSettings();
    if (x.selection == None) {
        char selection[32];
        std::snprintf(selection, sizeof selection, "_XSETTINGS_S%d", fl_screen);
        char* names[] = {selection, const_cast<char*>("_XSETTINGS_SETTINGS")};
        Atom atoms[2];
        if (!XInternAtoms(fl_display, names, 2, False, atoms)) return std::nullopt;
        x.selection = atoms[0];
        x.settings = atoms[1];
    }
    x.owner = XGetSelectionOwner(fl_display, x.selection);
    if (x.owner == None) return std::nullopt;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(fl_display, x.owner, x.settings, 0, 64 * 1024, False, x.settings, &type,
                           &format, &count, &after, &data) != Success ||
        !data)
        return std::nullopt;
    const std::string bytes(reinterpret_cast<char*>(data), count);
    XFree(data);
    if (format != 8) return std::nullopt;
    return bytes;
}

}  // namespace

std::optional<std::string> XSettingsThemeName() {
    const std::optional<std::string> bytes = SettingsProperty();
    return bytes ? xsettings::ThemeName(*bytes) : std::nullopt;
}

std::optional<double> XSettingsDpi() {
    const std::optional<std::string> bytes = SettingsProperty();
    if (!bytes) return std::nullopt;
    const std::optional<int32_t> dpi = xsettings::IntegerSetting(*bytes, "Xft/DPI");
    if (!dpi || *dpi <= 0) return std::nullopt;  // -1: the default
    return *dpi / 1024.0;
}

void WatchXSettings(std::function<void()> changed) {
    XSettings& x = TheXSettings();
    const bool watching = !x.changed.empty();
    x.changed.push_back(std::move(changed));
    if (watching) return;
    // The manager's arrival is announced on the root window; what FLTK
    // asked of the root window stays asked.
    const Window root = RootWindow(fl_display, fl_screen);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(fl_display, root, &attributes))
        XSelectInput(fl_display, root, attributes.your_event_mask | StructureNotifyMask);
    if (x.owner != None) XSelectInput(fl_display, x.owner, PropertyChangeMask);
    Fl::add_system_handler(&OnXEvent, nullptr);
}

}  // namespace fltk_backend
