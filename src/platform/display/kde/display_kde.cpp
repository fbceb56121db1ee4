// The display mode of KDE Plasma's primary output on Wayland, read and
// changed through KWin's kde_output_device_v2 and kde_output_management_v2
// (KWin offers no wlr-output-management). Each output device reports its
// place, modes and the mode in force; a change asks for one of the listed
// modes, which is all the protocol takes, and leaves every other property
// of every output as it is. KWin applies it for the session; Plasma's
// kscreen service, where it runs, stores it for the next.
#include <wayland-client.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kde-output-device-v2-client-protocol.h"
#include "kde-output-management-v2-client-protocol.h"
#include "platform/display/compositor_outputs.h"
#include "platform/display/kde/display_kde.h"

namespace winapi::kde {
namespace {

struct DeviceMode {
    kde_output_device_mode_v2* proxy = nullptr;
    int32_t width = 0, height = 0, refresh = 0;  // refresh in mHz
    bool preferred = false, removed = false;
};

// An output device as KWin reports it.
struct Device {
    kde_output_device_v2* proxy = nullptr;
    std::string name;
    int32_t x = 0, y = 0, transform = KDE_OUTPUT_DEVICE_V2_TRANSFORM_NORMAL;
    wl_fixed_t scale = wl_fixed_from_int(1);
    bool enabled = false;
    std::vector<std::unique_ptr<DeviceMode>> modes;
    const DeviceMode* current = nullptr;

    // Transforms 90 and 270, and their flipped forms, turn it by a quarter.
    bool Sideways() const { return transform & 1; }
    // Its size in the layout with a mode: turned, then divided by its scale.
    std::pair<int32_t, int32_t> LayoutSize(const DeviceMode& mode) const {
        const double factor = wl_fixed_to_double(scale) > 0 ? wl_fixed_to_double(scale) : 1;
        const int32_t width = Sideways() ? mode.height : mode.width;
        const int32_t height = Sideways() ? mode.width : mode.height;
        return {static_cast<int32_t>(std::lround(width / factor)),
                static_cast<int32_t>(std::lround(height / factor))};
    }
    bool Shown() const { return enabled && current; }
};

// One connection to KWin with every output device that it announced.
class Session {
public:
    // Connects and collects the devices; false when there is no compositor
    // or it offers no KDE output management.
    bool Open() {
        display_ = wl_display_connect(nullptr);
        if (!display_) return false;
        registry_ = wl_display_get_registry(display_);
        wl_registry_add_listener(registry_, &kRegistryListener, this);
        if (wl_display_roundtrip(display_) < 0 || !manager_) return false;
        // The devices' properties and modes, each set closed by "done".
        return wl_display_roundtrip(display_) >= 0;
    }

    ~Session() {
        for (auto& device : devices_) {
            for (auto& mode : device->modes)
                if (!mode->removed) kde_output_device_mode_v2_destroy(mode->proxy);
            kde_output_device_v2_destroy(device->proxy);
        }
        if (manager_) kde_output_management_v2_destroy(manager_);
        if (registry_) wl_registry_destroy(registry_);
        if (display_) wl_display_disconnect(display_);
    }

    // The output at (0, 0), as the primary display is on Windows, else the
    // first shown that KWin announced.
    const Device* Primary() const {
        for (const auto& device : devices_)
            if (device->Shown() && device->x == 0 && device->y == 0) return device.get();
        for (const auto& device : devices_)
            if (device->Shown()) return device.get();
        return nullptr;
    }

    // A device moved to a new place.
    struct Move {
        const Device* device;
        int32_t x, y;
    };

    // Where the other shown devices go when `target` takes `mode`: those
    // past its right or lower edge move with that edge. Nothing when one
    // would go beyond what a place can be.
    std::optional<std::vector<Move>> MovesFor(const Device& target, const DeviceMode& mode) const {
        const auto [old_width, old_height] = target.LayoutSize(*target.current);
        const auto [new_width, new_height] = target.LayoutSize(mode);
        std::vector<Move> moves;
        for (const auto& device : devices_) {
            if (device.get() == &target || !device->Shown()) continue;
            const std::optional<int32_t> x =
                outputs::MovedWithEdge(device->x, target.x, old_width, new_width);
            const std::optional<int32_t> y =
                outputs::MovedWithEdge(device->y, target.y, old_height, new_height);
            if (!x || !y) return std::nullopt;
            if (*x != device->x || *y != device->y) moves.push_back({device.get(), *x, *y});
        }
        return moves;
    }

    // Applies a configuration in which `target` takes `mode`, the devices
    // of `moves` go to their new places and every other output stays as
    // it is.
    LONG Configure(const Device& target, const DeviceMode& mode, const std::vector<Move>& moves) {
        kde_output_configuration_v2* configuration =
            kde_output_management_v2_create_configuration(manager_);
        kde_output_configuration_v2_add_listener(configuration, &kConfigurationListener, this);
        kde_output_configuration_v2_mode(configuration, target.proxy, mode.proxy);
        for (const Move& move : moves)
            kde_output_configuration_v2_position(configuration, move.device->proxy, move.x, move.y);
        result_ = kPending;
        kde_output_configuration_v2_apply(configuration);
        while (result_ == kPending)
            if (wl_display_dispatch(display_) < 0) break;
        kde_output_configuration_v2_destroy(configuration);
        wl_display_roundtrip(display_);
        return result_ == kApplied ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_FAILED;
    }

private:
    // The registry: bind the manager and every output device.
    static void Global(void* data, wl_registry* registry, uint32_t name, const char* interface,
                       uint32_t version) {
        auto* self = static_cast<Session*>(data);
        if (std::strcmp(interface, kde_output_management_v2_interface.name) == 0 &&
            !self->manager_) {
            self->manager_ = static_cast<kde_output_management_v2*>(wl_registry_bind(
                registry, name, &kde_output_management_v2_interface, std::min(version, 1u)));
        } else if (std::strcmp(interface, kde_output_device_v2_interface.name) == 0) {
            auto device = std::make_unique<Device>();
            device->proxy = static_cast<kde_output_device_v2*>(wl_registry_bind(
                registry, name, &kde_output_device_v2_interface, std::min(version, 2u)));
            kde_output_device_v2_add_listener(device->proxy, &kDeviceListener, device.get());
            self->devices_.push_back(std::move(device));
        }
    }
    static void GlobalRemove(void*, wl_registry*, uint32_t) {}
    static constexpr wl_registry_listener kRegistryListener = {Global, GlobalRemove};

    // kde_output_device_v2
    static void Geometry(void* data, kde_output_device_v2*, int32_t x, int32_t y, int32_t, int32_t,
                         int32_t, const char*, const char*, int32_t transform) {
        auto* device = static_cast<Device*>(data);
        device->x = x;
        device->y = y;
        device->transform = transform;
    }
    static void CurrentMode(void* data, kde_output_device_v2*, kde_output_device_mode_v2* proxy) {
        auto* device = static_cast<Device*>(data);
        for (const auto& mode : device->modes)
            if (mode->proxy == proxy) device->current = mode.get();
    }
    static void NewMode(void* data, kde_output_device_v2*, kde_output_device_mode_v2* proxy) {
        auto mode = std::make_unique<DeviceMode>();
        mode->proxy = proxy;
        kde_output_device_mode_v2_add_listener(proxy, &kModeListener, mode.get());
        static_cast<Device*>(data)->modes.push_back(std::move(mode));
    }
    static void Done(void*, kde_output_device_v2*) {}
    static void Scale(void* data, kde_output_device_v2*, wl_fixed_t factor) {
        static_cast<Device*>(data)->scale = factor;
    }
    static void Text(void*, kde_output_device_v2*, const char*) {}
    static void Number(void*, kde_output_device_v2*, uint32_t) {}
    static void Enabled(void* data, kde_output_device_v2*, int32_t enabled) {
        static_cast<Device*>(data)->enabled = enabled != 0;
    }
    static void Name(void* data, kde_output_device_v2*, const char* name) {
        static_cast<Device*>(data)->name = name;
    }
    static constexpr kde_output_device_v2_listener kDeviceListener = {
        Geometry, CurrentMode, NewMode, Done,   Scale,  Text,   Enabled, Text,
        Text,     Text,        Number,  Number, Number, Number, Name};

    // kde_output_device_mode_v2
    static void ModeSize(void* data, kde_output_device_mode_v2*, int32_t width, int32_t height) {
        auto* mode = static_cast<DeviceMode*>(data);
        mode->width = width;
        mode->height = height;
    }
    static void ModeRefresh(void* data, kde_output_device_mode_v2*, int32_t refresh) {
        static_cast<DeviceMode*>(data)->refresh = refresh;
    }
    static void ModePreferred(void* data, kde_output_device_mode_v2*) {
        static_cast<DeviceMode*>(data)->preferred = true;
    }
    // KWin destroys the mode itself: the proxy goes with it.
    static void ModeRemoved(void* data, kde_output_device_mode_v2* proxy) {
        static_cast<DeviceMode*>(data)->removed = true;
        kde_output_device_mode_v2_destroy(proxy);
    }
    static constexpr kde_output_device_mode_v2_listener kModeListener = {
        ModeSize, ModeRefresh, ModePreferred, ModeRemoved};

    // kde_output_configuration_v2
    enum Result { kPending, kApplied, kFailed };
    static void Applied(void* data, kde_output_configuration_v2*) {
        static_cast<Session*>(data)->result_ = kApplied;
    }
    static void Failed(void* data, kde_output_configuration_v2*) {
        static_cast<Session*>(data)->result_ = kFailed;
    }
    static constexpr kde_output_configuration_v2_listener kConfigurationListener = {Applied,
                                                                                    Failed};

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    kde_output_management_v2* manager_ = nullptr;
    std::vector<std::unique_ptr<Device>> devices_;
    Result result_ = kPending;
};

outputs::OutputState StateOf(const Device& device) {
    const DeviceMode& mode = *device.current;
    return outputs::StateOfWaylandOutput(device.name, mode.width, mode.height, mode.refresh,
                                         device.x, device.y, device.transform);
}

}  // namespace

std::optional<bool> ReadPrimaryMode(DEVMODEA& record) {
    Session session;
    if (!session.Open()) return std::nullopt;
    const Device* device = session.Primary();
    if (!device) return false;
    outputs::FillRecord(record, StateOf(*device));
    return true;
}

std::optional<LONG> ChangePrimaryMode(const DEVMODEA& record, DWORD flags) {
    Session session;
    if (!session.Open()) return std::nullopt;
    const Device* device = session.Primary();
    if (!device) return DISP_CHANGE_FAILED;
    std::optional<outputs::Request> request = outputs::RequestOf(record, StateOf(*device));
    if (!request) return DISP_CHANGE_BADMODE;

    std::vector<const DeviceMode*> modes;
    std::vector<outputs::ModeOffer> offers;
    for (const auto& mode : device->modes) {
        if (mode->removed) continue;
        modes.push_back(mode.get());
        offers.push_back({static_cast<DWORD>(device->Sideways() ? mode->height : mode->width),
                          static_cast<DWORD>(device->Sideways() ? mode->width : mode->height),
                          mode->refresh / 1000.0, mode->preferred, mode.get() == device->current});
    }
    std::optional<size_t> chosen = outputs::ChooseMode(offers, *request);
    if (!chosen) return DISP_CHANGE_BADMODE;
    const DeviceMode& mode = *modes[*chosen];
    const std::optional<std::vector<Session::Move>> moves = session.MovesFor(*device, mode);
    if (!moves) return DISP_CHANGE_BADMODE;
    // The protocol has no test of a configuration: a listed mode that the
    // layout holds is taken.
    if (flags & CDS_TEST) return DISP_CHANGE_SUCCESSFUL;
    return session.Configure(*device, mode, *moves);
}

}  // namespace winapi::kde
