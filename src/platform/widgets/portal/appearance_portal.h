// The desktop's appearance settings (org.freedesktop.appearance: its colour
// scheme and contrast), through the desktop portal's Settings interface on
// the session bus: asked for once, then followed as they change. The
// caller's event loop watches the connection's descriptor and hands what
// arrives to Process.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/dbus/sd_bus_library.h"

namespace portal {

struct Appearance {
    std::optional<uint32_t> color_scheme;  // 0 no preference, 1 dark, 2 light
    std::optional<uint32_t> contrast;      // 0 normal, 1 high
};

class AppearanceClient {
public:
    AppearanceClient() = default;
    // The bus's callbacks hold its address.
    AppearanceClient(const AppearanceClient&) = delete;
    AppearanceClient& operator=(const AppearanceClient&) = delete;

    // Connects to the session bus, subscribes to the settings' changes and
    // asks for both; `changed` is called (from Process) when an answer or a
    // change of the appearance group arrives. False when there is no
    // session bus or no libsystemd: nothing will come then.
    bool Connect(std::function<void()> changed);

    // The connection's descriptor, to wait on for reading; -1 when closed.
    int Fd() const;

    // Handles everything that has arrived. False once the bus has gone
    // away: the connection is closed then, and nothing more will come.
    bool Process();

    // What the portal has said so far; nothing for what it has not told
    // (or could not: no portal, an older one without contrast).
    const Appearance& appearance() const { return appearance_; }

private:
    // A Read call's key, for its answer.
    struct Question {
        AppearanceClient* client;
        const char* key;
    };

    void Set(const char* key, std::optional<uint32_t> value);
    static int OnRead(sd_bus_message* reply, void* data, sd_bus_error*);
    static int OnChanged(sd_bus_message* signal, void* data, sd_bus_error*);
    sdbus::Slot AskFor(Question& question);

    Question scheme_question_{this, "color-scheme"};
    Question contrast_question_{this, "contrast"};

    std::function<void()> changed_;
    Appearance appearance_;
    sdbus::Bus bus_;
    sdbus::Slot changed_slot_, scheme_slot_, contrast_slot_;
};

}  // namespace portal
