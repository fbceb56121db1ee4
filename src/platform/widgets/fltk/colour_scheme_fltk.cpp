// The desktop's colour scheme: light, dark or high contrast. Before the
// first paint only what costs nothing is read: GTK_THEME, and the theme
// name that the desktop's XSETTINGS manager gives (a property on a window
// of the X server). Once the window has been painted, the desktop portal's
// appearance settings are asked for over D-Bus, and both they and the
// XSETTINGS are followed while the program runs: a change repaints every
// window.
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/dbus/sd_bus_library.h"
#include "platform/widgets/fltk/fltk_backend.h"

namespace fltk_backend {
namespace {

using sdbus::Sd;

struct Look {
    bool dark = false;
    bool high_contrast = false;
};

// A GTK theme's name as a look: "Adwaita:dark" and "Adwaita-dark" are dark,
// "HighContrast" is high contrast, "HighContrastInverse" both.
std::optional<Look> LookOfTheme(const std::string& name) {
    if (name.empty()) return std::nullopt;
    Look look;
    look.high_contrast = name.starts_with("HighContrast");
    look.dark = name == "HighContrastInverse" || name.ends_with(":dark") ||
                name.ends_with("-dark") || name.ends_with("-Dark");
    return look;
}

// The XSETTINGS manager's window and its settings, by their atoms.
struct XSettings {
    Atom selection = None;
    Atom settings = None;
    Window owner = None;
};
XSettings& TheXSettings() {
    static XSettings x;
    return x;
}

// Net/ThemeName from the XSETTINGS manager's property: a byte order, a
// serial and a count, then each setting as a type, a name and a value,
// padded to 4 bytes.
std::optional<std::string> XSettingsThemeName() {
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
    if (format != 8 || bytes.size() < 12) return std::nullopt;
    const bool big_endian = bytes[0] != 0;
    auto card = [&](size_t at, int size) -> std::optional<uint32_t> {
        if (at + static_cast<size_t>(size) > bytes.size()) return std::nullopt;
        uint32_t value = 0;
        for (int i = 0; i < size; ++i) {
            const uint32_t byte = static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
            value |= big_endian ? byte << (8 * (size - 1 - i)) : byte << (8 * i);
        }
        return value;
    };
    auto padded = [](size_t n) { return (n + 3) & ~size_t{3}; };
    const std::optional<uint32_t> settings = card(8, 4);
    size_t at = 12;
    for (uint32_t i = 0; settings && i < *settings; ++i) {
        const std::optional<uint32_t> name_length = card(at + 2, 2);
        if (!name_length || at + 4 + *name_length > bytes.size()) return std::nullopt;
        const char kind = bytes[at];
        const std::string name = bytes.substr(at + 4, *name_length);
        at += 4 + padded(*name_length) + 4;  // the name, then the serial of its last change
        if (kind == 0) {                     // an integer
            at += 4;
        } else if (kind == 1) {  // a string
            const std::optional<uint32_t> length = card(at, 4);
            if (!length || at + 4 + *length > bytes.size()) return std::nullopt;
            if (name == "Net/ThemeName") return bytes.substr(at + 4, *length);
            at += 4 + padded(*length);
        } else if (kind == 2) {  // a colour
            at += 8;
        } else {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// What each source says; the portal's word wins where it has one.
struct Sources {
    std::optional<Look> theme;             // GTK_THEME, else XSETTINGS
    std::optional<uint32_t> color_scheme;  // 0 none, 1 dark, 2 light
    std::optional<uint32_t> contrast;      // 0 normal, 1 high
    bool saved = false;                    // the light colours below are kept
    uchar background[3], foreground[3], background2[3], selection[3];
};
Sources& TheSources() {
    static Sources sources;
    return sources;
}

Look Current() {
    const Sources& s = TheSources();
    Look look = s.theme.value_or(Look{});
    if (s.color_scheme == 1u) look.dark = true;
    if (s.color_scheme == 2u) look.dark = false;
    if (s.contrast) look.high_contrast = *s.contrast == 1;
    return look;
}

void SaveLight(Fl_Color color, uchar rgb[3]) {
    Fl::get_color(color, rgb[0], rgb[1], rgb[2]);
}

void ThemeFromX() {
    Sources& s = TheSources();
    const char* gtk_theme = std::getenv("GTK_THEME");
    if (gtk_theme && *gtk_theme)
        s.theme = LookOfTheme(gtk_theme);
    else
        s.theme = LookOfTheme(XSettingsThemeName().value_or(""));
}

void Apply() {
    Sources& s = TheSources();
    if (!s.saved) {
        // Light: the X resources' colours (or FLTK's), as before.
        SaveLight(FL_BACKGROUND_COLOR, s.background);
        SaveLight(FL_FOREGROUND_COLOR, s.foreground);
        SaveLight(FL_BACKGROUND2_COLOR, s.background2);
        SaveLight(FL_SELECTION_COLOR, s.selection);
        s.saved = true;
    }
    const Look look = Current();

    if (look.high_contrast && look.dark) {
        Fl::background(0, 0, 0);
        Fl::foreground(255, 255, 255);
        Fl::background2(0, 0, 0);
        Fl::set_color(FL_SELECTION_COLOR, 255, 255, 0);
    } else if (look.high_contrast) {
        Fl::background(255, 255, 255);
        Fl::foreground(0, 0, 0);
        Fl::background2(255, 255, 255);
        Fl::set_color(FL_SELECTION_COLOR, 0, 0, 160);
    } else if (look.dark) {
        // Adwaita's dark colours, as GTK programs beside ours have them.
        Fl::background(53, 53, 53);
        Fl::foreground(238, 238, 236);
        Fl::background2(45, 45, 45);
        Fl::set_color(FL_SELECTION_COLOR, 21, 83, 158);
    } else {
        Fl::background(s.background[0], s.background[1], s.background[2]);
        Fl::foreground(s.foreground[0], s.foreground[1], s.foreground[2]);
        Fl::background2(s.background2[0], s.background2[1], s.background2[2]);
        Fl::set_color(FL_SELECTION_COLOR, s.selection[0], s.selection[1], s.selection[2]);
    }
}

// Buttons in high contrast: a plain face in a frame of the text's colour,
// two pixels wide (three while pressed), where the shaded edges of the
// usual look would fade into the background.
void HighContrastBox(int x, int y, int w, int h, Fl_Color color, int frame) {
    fl_color(Fl::box_color(color));
    fl_rectf(x, y, w, h);
    fl_color(FL_FOREGROUND_COLOR);
    for (int i = 0; i < frame && 2 * i < w && 2 * i < h; ++i)
        fl_rect(x + i, y + i, w - 2 * i, h - 2 * i);
}
void HighContrastUpBox(int x, int y, int w, int h, Fl_Color color) {
    HighContrastBox(x, y, w, h, color, 2);
}
void HighContrastDownBox(int x, int y, int w, int h, Fl_Color color) {
    HighContrastBox(x, y, w, h, color, 3);
}

// The scheme's boxes, or the high-contrast ones.
void UseBoxes() {
    Fl::reload_scheme();
    if (!Current().high_contrast) return;
    Fl::set_boxtype(FL_UP_BOX, &HighContrastUpBox, 2, 2, 4, 4);
    Fl::set_boxtype(FL_DOWN_BOX, &HighContrastDownBox, 3, 3, 6, 6);
}

void Repaint() {
    Apply();
    UseBoxes();
    for (Fl_Window* window = Fl::first_window(); window; window = Fl::next_window(window))
        window->redraw();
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
    ThemeFromX();
    Repaint();
    return 0;
}

// The desktop portal's appearance settings.
const char kPortal[] = "org.freedesktop.portal.Desktop";
const char kObject[] = "/org/freedesktop/portal/desktop";
const char kSettings[] = "org.freedesktop.portal.Settings";
const char kAppearance[] = "org.freedesktop.appearance";

// A setting's value: a uint32 in a variant, which Read wraps in another.
std::optional<uint32_t> ReadValue(sd_bus_message* message) {
    bool nested = Sd().sd_bus_message_enter_container(message, 'v', "v") > 0;
    uint32_t value = 0;
    bool ok = Sd().sd_bus_message_enter_container(message, 'v', "u") > 0 &&
              Sd().sd_bus_message_read(message, "u", &value) > 0;
    if (!ok) return std::nullopt;
    Sd().sd_bus_message_exit_container(message);
    if (nested) Sd().sd_bus_message_exit_container(message);
    return value;
}

void Set(const std::string& key, std::optional<uint32_t> value) {
    Sources& s = TheSources();
    if (key == "color-scheme") s.color_scheme = value;
    if (key == "contrast") s.contrast = value;
}

int OnRead(sd_bus_message* reply, void* key, sd_bus_error*) {
    Set(static_cast<const char*>(key), ReadValue(reply));
    Repaint();
    return 0;
}

int OnChanged(sd_bus_message* signal, void*, sd_bus_error*) {
    const char* group = nullptr;
    const char* key = nullptr;
    if (Sd().sd_bus_message_read(signal, "ss", &group, &key) <= 0 || !group || !key ||
        std::strcmp(group, kAppearance) != 0)
        return 0;
    Set(key, ReadValue(signal));
    Repaint();
    return 0;
}

struct Portal {
    sdbus::Bus bus;
    sdbus::Slot changed, scheme, contrast;
};

void ProcessBus(int fd, void* data) {
    auto* portal = static_cast<Portal*>(data);
    int processed;
    while ((processed = Sd().sd_bus_process(portal->bus.get(), nullptr)) > 0) {
    }
    if (processed < 0) {  // the bus went away: nothing more will come
        Fl::remove_fd(fd);
        portal->changed.reset();
        portal->scheme.reset();
        portal->contrast.reset();
        portal->bus.reset();
    }
}

sdbus::Slot AskFor(sd_bus* bus, const char* key) {
    sd_bus_message* call_raw = nullptr;
    if (Sd().sd_bus_message_new_method_call(bus, &call_raw, kPortal, kObject, kSettings, "Read") <
        0)
        return nullptr;
    sdbus::Message call(call_raw);
    if (Sd().sd_bus_message_append(call.get(), "ss", kAppearance, key) < 0) return nullptr;
    sd_bus_slot* slot = nullptr;
    if (Sd().sd_bus_call_async(bus, &slot, call.get(), &OnRead, const_cast<char*>(key), 0) < 0)
        return nullptr;
    return sdbus::Slot(slot);
}

void ConnectPortal() {
    if (!sdbus::Load()) return;
    sd_bus* raw = nullptr;
    if (Sd().sd_bus_open_user(&raw) < 0) return;
    static Portal portal;
    portal.bus.reset(raw);
    sd_bus_slot* slot = nullptr;
    if (Sd().sd_bus_match_signal(raw, &slot, kPortal, kObject, kSettings, "SettingChanged",
                                 &OnChanged, nullptr) >= 0)
        portal.changed.reset(slot);
    portal.scheme = AskFor(raw, "color-scheme");
    portal.contrast = AskFor(raw, "contrast");
    const int fd = Sd().sd_bus_get_fd(raw);
    Fl::add_fd(fd, FL_READ, &ProcessBus, &portal);
    ProcessBus(fd, &portal);
}

}  // namespace

void UseDesktopColours() {
    ThemeFromX();
    Apply();
    UseBoxes();
}

void FollowDesktopColours() {
    static bool following = false;
    if (following) return;
    following = true;
    XSettings& x = TheXSettings();
    // The manager's arrival is announced on the root window; what FLTK
    // asked of the root window stays asked.
    const Window root = RootWindow(fl_display, fl_screen);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(fl_display, root, &attributes))
        XSelectInput(fl_display, root, attributes.your_event_mask | StructureNotifyMask);
    if (x.owner != None) XSelectInput(fl_display, x.owner, PropertyChangeMask);
    Fl::add_system_handler(&OnXEvent, nullptr);
    ConnectPortal();
}

}  // namespace fltk_backend
