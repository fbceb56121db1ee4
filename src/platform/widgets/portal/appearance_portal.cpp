// The portal's Settings over sd-bus: Read for each key, answered
// asynchronously, and the SettingChanged signal for later changes. A
// setting's value is a uint32 in a variant, which Read wraps in another.
#include "platform/widgets/portal/appearance_portal.h"

#include <cstring>
#include <utility>

namespace portal {
namespace {

using sdbus::Sd;

// Keeps the last values heard for two desktop settings, fed by two routes that both end in Set:
// the replies to the Read calls and the SettingChanged signal. Connect opens the bus, installs the
// signal match and sends both calls without waiting for their replies. The callbacks run when
// Process dispatches messages, so the owner must wait on Fd and keep calling Process after
// Connect. The slots hold the registrations, whose data pointers lead back into the client.
const char kPortal[] = "org.freedesktop.portal.Desktop";
const char kObject[] = "/org/freedesktop/portal/desktop";
const char kSettings[] = "org.freedesktop.portal.Settings";
const char kAppearance[] = "org.freedesktop.appearance";

// Read's reply has two variants around the number, the signal has one: the outer is entered only
// if it holds another variant. An error reply holds neither and gives nothing.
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

}  // namespace

// An empty value replaces a known one. A key that is neither of the two changes no field, yet the
// callback still runs.
void AppearanceClient::Set(const char* key, std::optional<uint32_t> value) {
    if (std::strcmp(key, "color-scheme") == 0) appearance_.color_scheme = value;
    if (std::strcmp(key, "contrast") == 0) appearance_.contrast = value;
    if (changed_) changed_();
}

// An answer to Read, or its error: then the portal has nothing to say.
int AppearanceClient::OnRead(sd_bus_message* reply, void* data, sd_bus_error*) {
    // The reply does not name its key, so the question passed as user data supplies it.
    const auto& question = *static_cast<Question*>(data);
    question.client->Set(question.key, ReadValue(reply));
    return 0;
}

int AppearanceClient::OnChanged(sd_bus_message* signal, void* data, sd_bus_error*) {
    const char* group = nullptr;
    const char* key = nullptr;
    if (Sd().sd_bus_message_read(signal, "ss", &group, &key) <= 0 || !group || !key ||
        std::strcmp(group, kAppearance) != 0)
        return 0;
    // The two strings must be read first: ReadValue goes on from the message's read position.
    static_cast<AppearanceClient*>(data)->Set(key, ReadValue(signal));
    return 0;
}

// The returned slot owns the pending call, and releasing it cancels the callback. The question
// must outlive the slot.
sdbus::Slot AppearanceClient::AskFor(Question& question) {
    sd_bus_message* call_raw = nullptr;
    if (Sd().sd_bus_message_new_method_call(bus_.get(), &call_raw, kPortal, kObject, kSettings,
                                            "Read") < 0)
        return nullptr;
    sdbus::Message call(call_raw);
    if (Sd().sd_bus_message_append(call.get(), "ss", kAppearance, question.key) < 0) return nullptr;
    sd_bus_slot* slot = nullptr;
    if (Sd().sd_bus_call_async(bus_.get(), &slot, call.get(), &OnRead, &question, 0) < 0)
        return nullptr;
    return sdbus::Slot(slot);
}

bool AppearanceClient::Connect(std::function<void()> changed) {
    if (!sdbus::Load()) return false;
    sd_bus* raw = nullptr;
    if (Sd().sd_bus_open_user(&raw) < 0) return false;
    changed_ = std::move(changed);
    bus_.reset(raw);
    sd_bus_slot* slot = nullptr;
    // Subscribed before asking, so that no change falls between the answer and the subscription.
    // If this or a question fails, Connect still succeeds with what is left.
    if (Sd().sd_bus_match_signal(raw, &slot, kPortal, kObject, kSettings, "SettingChanged",
                                 &OnChanged, this) >= 0)
        changed_slot_.reset(slot);
    scheme_slot_ = AskFor(scheme_question_);
    contrast_slot_ = AskFor(contrast_question_);
    return true;
}

int AppearanceClient::Fd() const {
    return bus_ ? Sd().sd_bus_get_fd(bus_.get()) : -1;
}

bool AppearanceClient::Process() {
    if (!bus_) return false;
    int processed;
    // One call handles at most one message; zero means that nothing is left, a negative result
    // that the connection failed.
    while ((processed = Sd().sd_bus_process(bus_.get(), nullptr)) > 0) {
    }
    if (processed >= 0) return true;
    // The slots go before their bus. The values already heard stay in appearance_.
    changed_slot_.reset();
    scheme_slot_.reset();
    contrast_slot_.reset();
    bus_.reset();
    return false;
}

}  // namespace portal
