// The display mode of a wlroots compositor's primary output (sway, river,
// labwc, Wayfire, Hyprland, ...), changed through wlr-output-management.
// The mode in force is read from core wl_output, which every compositor
// reports correctly, and the place from xdg-output (wlroots puts every
// wl_output at 0,0): wlr-output-management's own heads show headless and
// virtual outputs of some compositors (sway 1.7) as "disabled, 0x0". An
// output that lists modes gets one of them; one that lists none (virtual
// and headless outputs) gets a mode of exactly the requested size. No
// compositor of this family stores modes: a change lasts for the session.
#include <wayland-client.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display/compositor_outputs.h"
#include "platform/display/wlroots/display_wlroots.h"
#include "wlr-output-management-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace winapi::wlroots {
namespace {

// A core output as the compositor reports it.
struct Output {
    wl_output* proxy = nullptr;
    uint32_t version = 0;
    zxdg_output_v1* place = nullptr;
    std::string name;
    int32_t x = 0, y = 0, transform = WL_OUTPUT_TRANSFORM_NORMAL;
    int32_t layout_width = 0, layout_height = 0;  // its size in the layout, after scale
    int32_t width = 0, height = 0, refresh = 0;   // the current mode, refresh in mHz
};

struct HeadMode {
    zwlr_output_mode_v1* proxy = nullptr;
    int32_t width = 0, height = 0, refresh = 0;  // mHz
    bool preferred = false;
};

// An output as wlr-output-management lists it.
struct Head {
    zwlr_output_head_v1* proxy = nullptr;
    std::string name;
    std::vector<std::unique_ptr<HeadMode>> modes;
    bool enabled = false;
    wl_fixed_t scale = wl_fixed_from_int(1);

    // The modes that the output really has; none on virtual and headless
    // outputs, which take any size.
    std::vector<const HeadMode*> RealModes() const {
        std::vector<const HeadMode*> real;
        for (const auto& mode : modes)
            if (mode->width > 0 && mode->height > 0) real.push_back(mode.get());
        return real;
    }
};

bool IsSideways(int32_t transform) {
    return transform & 1;  // 90, 270 and their flipped forms
}

// One connection to the compositor with everything that it announced.
class Session {
public:
    // Connects and collects the outputs; false when there is no compositor
    // or it offers no wlr-output-management.
    bool Open() {
        display_ = wl_display_connect(nullptr);
        if (!display_) return false;
        registry_ = wl_display_get_registry(display_);
        wl_registry_add_listener(registry_, &kRegistryListener, this);
        if (wl_display_roundtrip(display_) < 0 || !manager_) return false;
        for (auto& output : outputs_) {
            if (!places_) return false;
            output->place = zxdg_output_manager_v1_get_xdg_output(places_, output->proxy);
            zxdg_output_v1_add_listener(output->place, &kPlaceListener, output.get());
        }
        // The outputs' and heads' state, then the modes'.
        for (int i = 0; i < 2; ++i)
            if (wl_display_roundtrip(display_) < 0) return false;
        return manager_done_;
    }

    ~Session() {
        for (auto& head : heads_) {
            for (auto& mode : head->modes) zwlr_output_mode_v1_destroy(mode->proxy);
            zwlr_output_head_v1_destroy(head->proxy);
        }
        for (auto& output : outputs_) {
            if (output->place) zxdg_output_v1_destroy(output->place);
            if (output->version >= WL_OUTPUT_RELEASE_SINCE_VERSION)
                wl_output_release(output->proxy);
            else
                wl_output_destroy(output->proxy);
        }
        if (places_) zxdg_output_manager_v1_destroy(places_);
        if (manager_) zwlr_output_manager_v1_destroy(manager_);
        if (registry_) wl_registry_destroy(registry_);
        if (display_) wl_display_disconnect(display_);
    }

    // The output at (0, 0), as the primary display is on Windows, else the
    // first that the compositor announced.
    const Output* Primary() const {
        for (const auto& output : outputs_)
            if (output->x == 0 && output->y == 0 && output->width > 0) return output.get();
        return outputs_.empty() || outputs_.front()->width <= 0 ? nullptr : outputs_.front().get();
    }

    const Output* OutputNamed(const std::string& name) const {
        for (const auto& output : outputs_)
            if (output->name == name) return output.get();
        return nullptr;
    }

    const Head* HeadNamed(const std::string& name) const {
        for (const auto& head : heads_)
            if (head->name == name) return head.get();
        return nullptr;
    }

    // Applies (or only tests) a configuration in which every output stays
    // as it is but `target`, which takes `mode` or else a custom mode of
    // `width` x `height` at `refresh` mHz; outputs past its right or lower
    // edge move with it. A layout too large to hold is refused.
    LONG Configure(const Output& target, const HeadMode* mode, int32_t width, int32_t height,
                   int32_t refresh, bool test_only) {
        // The target's new size in the layout, at its present scale.
        const bool sideways = IsSideways(target.transform);
        const auto scaled = [](int32_t size, int32_t layout, int32_t old_size) -> int64_t {
            return old_size > 0 ? std::llround(1.0 * size * layout / old_size) : size;
        };
        const int64_t new_width = scaled(sideways ? height : width, target.layout_width,
                                         sideways ? target.height : target.width);
        const int64_t new_height = scaled(sideways ? width : height, target.layout_height,
                                          sideways ? target.width : target.height);
        if (new_width > INT32_MAX || new_height > INT32_MAX) return DISP_CHANGE_BADMODE;
        // Every shown output's place in the new layout, by head.
        std::vector<std::optional<std::pair<int32_t, int32_t>>> places;
        for (const auto& head : heads_) {
            const Output* output = OutputNamed(head->name);
            if (!output) {
                places.emplace_back();
                continue;
            }
            const std::optional<int32_t> x = outputs::MovedWithEdge(
                output->x, target.x, target.layout_width, static_cast<int32_t>(new_width));
            const std::optional<int32_t> y = outputs::MovedWithEdge(
                output->y, target.y, target.layout_height, static_cast<int32_t>(new_height));
            if (!x || !y) return DISP_CHANGE_BADMODE;
            places.emplace_back(std::pair{*x, *y});
        }
        zwlr_output_configuration_v1* configuration =
            zwlr_output_manager_v1_create_configuration(manager_, serial_);
        std::vector<zwlr_output_configuration_head_v1*> configured;
        for (size_t i = 0; i < heads_.size(); ++i) {
            const Head* head = heads_[i].get();
            const Output* output = OutputNamed(head->name);
            if (!output) {  // not shown now: it stays off
                zwlr_output_configuration_v1_disable_head(configuration, head->proxy);
                continue;
            }
            zwlr_output_configuration_head_v1* settings =
                zwlr_output_configuration_v1_enable_head(configuration, head->proxy);
            configured.push_back(settings);
            if (output == &target) {
                SetMode(settings, mode, width, height, refresh);
            } else {
                SetMode(settings, FindMode(*head, *output), output->width, output->height,
                        output->refresh);
            }
            zwlr_output_configuration_head_v1_set_position(settings, places[i]->first,
                                                           places[i]->second);
            zwlr_output_configuration_head_v1_set_transform(settings, output->transform);
            // A head that reports itself off reports no scale either.
            if (head->enabled) zwlr_output_configuration_head_v1_set_scale(settings, head->scale);
        }
        result_ = kPending;
        zwlr_output_configuration_v1_add_listener(configuration, &kConfigurationListener, this);
        if (test_only)
            zwlr_output_configuration_v1_test(configuration);
        else
            zwlr_output_configuration_v1_apply(configuration);
        while (result_ == kPending)
            if (wl_display_dispatch(display_) < 0) break;
        for (auto* settings : configured) zwlr_output_configuration_head_v1_destroy(settings);
        zwlr_output_configuration_v1_destroy(configuration);
        wl_display_roundtrip(display_);
        return result_ == kSucceeded ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_FAILED;
    }

    // The head's mode that matches the output's mode in force.
    static const HeadMode* FindMode(const Head& head, const Output& output) {
        for (const auto& mode : head.modes)
            if (mode->width == output.width && mode->height == output.height &&
                mode->refresh == output.refresh)
                return mode.get();
        return nullptr;
    }

private:
    static void SetMode(zwlr_output_configuration_head_v1* settings, const HeadMode* mode,
                        int32_t width, int32_t height, int32_t refresh) {
        if (mode)
            zwlr_output_configuration_head_v1_set_mode(settings, mode->proxy);
        else
            zwlr_output_configuration_head_v1_set_custom_mode(settings, width, height, refresh);
    }

    // The registry: bind the manager and every output.
    static void Global(void* data, wl_registry* registry, uint32_t name, const char* interface,
                       uint32_t version) {
        auto* self = static_cast<Session*>(data);
        if (std::strcmp(interface, zwlr_output_manager_v1_interface.name) == 0 && !self->manager_) {
            self->manager_ = static_cast<zwlr_output_manager_v1*>(wl_registry_bind(
                registry, name, &zwlr_output_manager_v1_interface, std::min(version, 2u)));
            zwlr_output_manager_v1_add_listener(self->manager_, &kManagerListener, self);
        } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0 &&
                   !self->places_) {
            self->places_ = static_cast<zxdg_output_manager_v1*>(wl_registry_bind(
                registry, name, &zxdg_output_manager_v1_interface, std::min(version, 3u)));
        } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
            auto output = std::make_unique<Output>();
            output->version = std::min(version, 4u);
            output->proxy = static_cast<wl_output*>(
                wl_registry_bind(registry, name, &wl_output_interface, output->version));
            wl_output_add_listener(output->proxy, &kOutputListener, output.get());
            self->outputs_.push_back(std::move(output));
        }
    }
    static void GlobalRemove(void*, wl_registry*, uint32_t) {}
    static constexpr wl_registry_listener kRegistryListener = {Global, GlobalRemove};

    // wl_output
    static void Geometry(void* data, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t,
                         const char*, const char*, int32_t transform) {
        static_cast<Output*>(data)->transform = transform;
    }
    static void OutputMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height,
                           int32_t refresh) {
        if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
        auto* output = static_cast<Output*>(data);
        output->width = width;
        output->height = height;
        output->refresh = refresh;
    }
    static void OutputDone(void*, wl_output*) {}
    static void OutputScale(void*, wl_output*, int32_t) {}
    static void OutputName(void* data, wl_output*, const char* name) {
        static_cast<Output*>(data)->name = name;
    }
    static void OutputDescription(void*, wl_output*, const char*) {}
    static constexpr wl_output_listener kOutputListener = {
        Geometry, OutputMode, OutputDone, OutputScale, OutputName, OutputDescription};

    // zxdg_output_v1: where the output is in the layout
    static void Place(void* data, zxdg_output_v1*, int32_t x, int32_t y) {
        auto* output = static_cast<Output*>(data);
        output->x = x;
        output->y = y;
    }
    static void PlaceSize(void* data, zxdg_output_v1*, int32_t width, int32_t height) {
        auto* output = static_cast<Output*>(data);
        output->layout_width = width;
        output->layout_height = height;
    }
    static void PlaceDone(void*, zxdg_output_v1*) {}
    // The name, for compositors whose wl_output is older than version 4.
    static void PlaceName(void* data, zxdg_output_v1*, const char* name) {
        auto* output = static_cast<Output*>(data);
        if (output->name.empty()) output->name = name;
    }
    static void PlaceText(void*, zxdg_output_v1*, const char*) {}
    static constexpr zxdg_output_v1_listener kPlaceListener = {Place, PlaceSize, PlaceDone,
                                                               PlaceName, PlaceText};

    // zwlr_output_manager_v1
    static void NewHead(void* data, zwlr_output_manager_v1*, zwlr_output_head_v1* proxy) {
        auto* self = static_cast<Session*>(data);
        auto head = std::make_unique<Head>();
        head->proxy = proxy;
        zwlr_output_head_v1_add_listener(proxy, &kHeadListener, head.get());
        self->heads_.push_back(std::move(head));
    }
    static void ManagerDone(void* data, zwlr_output_manager_v1*, uint32_t serial) {
        auto* self = static_cast<Session*>(data);
        self->serial_ = serial;
        self->manager_done_ = true;
    }
    static void ManagerFinished(void*, zwlr_output_manager_v1*) {}
    static constexpr zwlr_output_manager_v1_listener kManagerListener = {NewHead, ManagerDone,
                                                                         ManagerFinished};

    // zwlr_output_head_v1
    static void HeadName(void* data, zwlr_output_head_v1*, const char* name) {
        static_cast<Head*>(data)->name = name;
    }
    static void HeadText(void*, zwlr_output_head_v1*, const char*) {}
    static void HeadSize(void*, zwlr_output_head_v1*, int32_t, int32_t) {}
    // Modes without a size stand for a custom mode; they are kept only to
    // be destroyed.
    static void HeadNewMode(void* data, zwlr_output_head_v1*, zwlr_output_mode_v1* proxy) {
        auto mode = std::make_unique<HeadMode>();
        mode->proxy = proxy;
        zwlr_output_mode_v1_add_listener(proxy, &kModeListener, mode.get());
        static_cast<Head*>(data)->modes.push_back(std::move(mode));
    }
    static void HeadEnabled(void* data, zwlr_output_head_v1*, int32_t enabled) {
        static_cast<Head*>(data)->enabled = enabled != 0;
    }
    static void HeadCurrentMode(void*, zwlr_output_head_v1*, zwlr_output_mode_v1*) {}
    static void HeadPosition(void*, zwlr_output_head_v1*, int32_t, int32_t) {}
    static void HeadTransform(void*, zwlr_output_head_v1*, int32_t) {}
    static void HeadScale(void* data, zwlr_output_head_v1*, wl_fixed_t scale) {
        static_cast<Head*>(data)->scale = scale;
    }
    static void HeadFinished(void*, zwlr_output_head_v1*) {}
    static constexpr zwlr_output_head_v1_listener kHeadListener = {
        HeadName,        HeadText,     HeadSize,      HeadNewMode, HeadEnabled,
        HeadCurrentMode, HeadPosition, HeadTransform, HeadScale,   HeadFinished,
        HeadText,        HeadText,     HeadText};

    // zwlr_output_mode_v1
    static void ModeSize(void* data, zwlr_output_mode_v1*, int32_t width, int32_t height) {
        auto* mode = static_cast<HeadMode*>(data);
        mode->width = width;
        mode->height = height;
    }
    static void ModeRefresh(void* data, zwlr_output_mode_v1*, int32_t refresh) {
        static_cast<HeadMode*>(data)->refresh = refresh;
    }
    static void ModePreferred(void* data, zwlr_output_mode_v1*) {
        static_cast<HeadMode*>(data)->preferred = true;
    }
    static void ModeFinished(void*, zwlr_output_mode_v1*) {}
    static constexpr zwlr_output_mode_v1_listener kModeListener = {ModeSize, ModeRefresh,
                                                                   ModePreferred, ModeFinished};

    // zwlr_output_configuration_v1
    enum Result { kPending, kSucceeded, kFailed };
    static void Succeeded(void* data, zwlr_output_configuration_v1*) {
        static_cast<Session*>(data)->result_ = kSucceeded;
    }
    static void Failed(void* data, zwlr_output_configuration_v1*) {
        static_cast<Session*>(data)->result_ = kFailed;
    }
    static constexpr zwlr_output_configuration_v1_listener kConfigurationListener = {
        Succeeded, Failed, Failed};

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    zwlr_output_manager_v1* manager_ = nullptr;
    zxdg_output_manager_v1* places_ = nullptr;
    bool manager_done_ = false;
    uint32_t serial_ = 0;
    std::vector<std::unique_ptr<Output>> outputs_;
    std::vector<std::unique_ptr<Head>> heads_;
    Result result_ = kPending;
};

outputs::OutputState StateOf(const Output& output) {
    return outputs::StateOfWaylandOutput(output.name, output.width, output.height, output.refresh,
                                         output.x, output.y, output.transform);
}

}  // namespace

std::optional<bool> ReadPrimaryMode(DEVMODEA& record) {
    Session session;
    if (!session.Open()) return std::nullopt;
    const Output* output = session.Primary();
    if (!output) return false;
    outputs::FillRecord(record, StateOf(*output));
    return true;
}

std::optional<LONG> ChangePrimaryMode(const DEVMODEA& record, DWORD flags) {
    Session session;
    if (!session.Open()) return std::nullopt;
    const Output* output = session.Primary();
    const Head* head = output ? session.HeadNamed(output->name) : nullptr;
    if (!head) return DISP_CHANGE_FAILED;
    const outputs::OutputState state = StateOf(*output);
    std::optional<outputs::Request> request = outputs::RequestOf(record, state);
    if (!request) return DISP_CHANGE_BADMODE;

    const bool sideways = IsSideways(output->transform);
    const HeadMode* current = Session::FindMode(*head, *output);
    const std::vector<const HeadMode*> modes = head->RealModes();
    if (!modes.empty()) {
        std::vector<outputs::ModeOffer> offers;
        for (const HeadMode* mode : modes)
            offers.push_back({static_cast<DWORD>(sideways ? mode->height : mode->width),
                              static_cast<DWORD>(sideways ? mode->width : mode->height),
                              mode->refresh / 1000.0, mode->preferred, mode == current});
        std::optional<size_t> chosen = outputs::ChooseMode(offers, *request);
        if (!chosen) return DISP_CHANGE_BADMODE;
        const HeadMode& mode = *modes[*chosen];
        return session.Configure(*output, &mode, mode.width, mode.height, mode.refresh,
                                 flags & CDS_TEST);
    }
    // No modes listed: any size the compositor can make, at the requested
    // rate (0 lets it choose).
    if (request->width == 0 || request->height == 0 || request->width > INT32_MAX ||
        request->height > INT32_MAX || request->rate > INT32_MAX / 1000)
        return DISP_CHANGE_BADMODE;
    const auto width = static_cast<int32_t>(sideways ? request->height : request->width);
    const auto height = static_cast<int32_t>(sideways ? request->width : request->height);
    const auto refresh = static_cast<int32_t>(request->rate <= 1 ? 0 : request->rate * 1000);
    return session.Configure(*output, nullptr, width, height, refresh, flags & CDS_TEST);
}

}  // namespace winapi::wlroots
