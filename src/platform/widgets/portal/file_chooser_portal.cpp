// The portal's FileChooser over sd-bus: a call that returns a request
// object at once, then the answer as that object's Response signal, sent
// only to us. The signal is subscribed to before the call, so that a quick
// answer is not missed.
#include "platform/widgets/portal/file_chooser_portal.h"

#include "platform/dbus/sd_bus_library.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>

namespace portal {
namespace {

// Shows one file dialog per call, over a bus connection opened for that call. RunFileChooser works
// out the request's path from the connection's name and a new token, subscribes to its Response,
// makes the call and then processes the bus until OnResponse has filled the Answer on its stack.
// PathFromUri turns the chosen URI into the result. Failures up to the call's reply give
// Unavailable, so that the caller can show another chooser; later ones give Cancelled, since a
// dialog may already have been shown.
constexpr char kService[] = "org.freedesktop.portal.Desktop";
constexpr char kObject[] = "/org/freedesktop/portal/desktop";
// Limits only the wait for the request's handle. The user's time in the dialog is spent in
// AwaitAnswer, which has no limit.
constexpr uint64_t kCallTimeoutUsec = 15'000'000;

// The loaded library; RunFileChooser makes sure it is there.
using sdbus::Bus;
using sdbus::Message;
using sdbus::Sd;
using sdbus::Slot;

// The code starts as nonzero, so a Response whose body cannot be read counts as no choice.
struct Answer {
    bool arrived = false;
    uint32_t code = 2;
    std::optional<std::string> uri;
};

// Response(u code, a{sv} results): the first of results["uris"].
int OnResponse(sd_bus_message* message, void* data, sd_bus_error*) {
    auto& answer = *static_cast<Answer*>(data);
    // Set before anything is parsed: a malformed answer must still end the loop in AwaitAnswer.
    answer.arrived = true;
    if (Sd().sd_bus_message_read(message, "u", &answer.code) < 0) return 0;
    if (Sd().sd_bus_message_enter_container(message, 'a', "{sv}") <= 0) return 0;
    while (Sd().sd_bus_message_enter_container(message, 'e', "sv") > 0) {
        const char* key = nullptr;
        if (Sd().sd_bus_message_read(message, "s", &key) < 0) return 0;
        if (std::string(key) == "uris" &&
            Sd().sd_bus_message_enter_container(message, 'v', "as") > 0) {
            // AppendOptions does not ask for multiple selection, so the first URI is the whole
            // choice.
            if (Sd().sd_bus_message_enter_container(message, 'a', "s") > 0) {
                const char* uri = nullptr;
                if (Sd().sd_bus_message_read(message, "s", &uri) > 0 && uri) answer.uri = uri;
                Sd().sd_bus_message_exit_container(message);
            }
            Sd().sd_bus_message_exit_container(message);
        } else if (Sd().sd_bus_message_skip(message, "v") < 0) {
            return 0;
        }
        Sd().sd_bus_message_exit_container(message);
    }
    return 0;
}

// One filter as the portal takes it: (description, [(0 = glob, pattern)]).
int AppendFilter(sd_bus_message* m, const std::pair<std::string, std::string>& filter) {
    // Each step runs only while r is not negative, so the first error passes through the rest and
    // is returned. AppendOptions works the same way.
    int r = Sd().sd_bus_message_open_container(m, 'r', "sa(us)");
    if (r >= 0) r = Sd().sd_bus_message_append(m, "s", filter.first.c_str());
    if (r >= 0) r = Sd().sd_bus_message_open_container(m, 'a', "(us)");
    const std::string& patterns = filter.second;
    // Splits at semicolons: "*.A;*.B" gives the ranges 0 to 3 and 4 to 7, then start becomes 8,
    // past the size of 7, and the loop ends. Empty pieces, as after a trailing semicolon, are left
    // out.
    for (size_t start = 0; r >= 0 && start <= patterns.size();) {
        size_t end = patterns.find(';', start);
        if (end == std::string::npos) end = patterns.size();
        if (end > start) {
            const std::string glob = AnyCaseGlob(patterns.substr(start, end - start));
            r = Sd().sd_bus_message_append(m, "(us)", 0u, glob.c_str());
        }
        start = end + 1;
    }
    if (r >= 0) r = Sd().sd_bus_message_close_container(m);
    if (r >= 0) r = Sd().sd_bus_message_close_container(m);
    return r;
}

int AppendOptions(sd_bus_message* m, const FileChooserRequest& request, const std::string& token) {
    int r = Sd().sd_bus_message_open_container(m, 'a', "{sv}");
    // The portal builds the request's path from this token, which is what lets RequestPath know it
    // before the call.
    if (r >= 0) r = Sd().sd_bus_message_append(m, "{sv}", "handle_token", "s", token.c_str());
    if (r >= 0) r = Sd().sd_bus_message_append(m, "{sv}", "modal", "b", 1);
    if (r >= 0 && request.save)
        r = Sd().sd_bus_message_append(m, "{sv}", "current_name", "s", request.name.c_str());
    if (r >= 0 && !request.folder.empty()) {
        // A byte string ended by a zero: a path need not be valid text.
        r = Sd().sd_bus_message_open_container(m, 'e', "sv");
        if (r >= 0) r = Sd().sd_bus_message_append(m, "s", "current_folder");
        if (r >= 0) r = Sd().sd_bus_message_open_container(m, 'v', "ay");
        // The length takes in the zero that c_str() supplies: "/tmp" is sent as five bytes.
        if (r >= 0)
            r = Sd().sd_bus_message_append_array(m, 'y', request.folder.c_str(),
                                                 request.folder.size() + 1);
        if (r >= 0) r = Sd().sd_bus_message_close_container(m);
        if (r >= 0) r = Sd().sd_bus_message_close_container(m);
    }
    if (r >= 0 && !request.filters.empty()) {
        r = Sd().sd_bus_message_open_container(m, 'e', "sv");
        if (r >= 0) r = Sd().sd_bus_message_append(m, "s", "filters");
        if (r >= 0) r = Sd().sd_bus_message_open_container(m, 'v', "a(sa(us))");
        if (r >= 0) r = Sd().sd_bus_message_open_container(m, 'a', "(sa(us))");
        for (const auto& filter : request.filters)
            if (r >= 0) r = AppendFilter(m, filter);
        if (r >= 0) r = Sd().sd_bus_message_close_container(m);
        if (r >= 0) r = Sd().sd_bus_message_close_container(m);
        if (r >= 0) r = Sd().sd_bus_message_close_container(m);
        // filter_index counts from 1, so 1 becomes element 0; zero and negative values are taken
        // as 1. An index past the end sends no current filter.
        const size_t index = static_cast<size_t>(std::max(1, request.filter_index)) - 1;
        if (r >= 0 && index < request.filters.size()) {
            r = Sd().sd_bus_message_open_container(m, 'e', "sv");
            if (r >= 0) r = Sd().sd_bus_message_append(m, "s", "current_filter");
            if (r >= 0) r = Sd().sd_bus_message_open_container(m, 'v', "(sa(us))");
            // Made by the same function from the same entry, so that it equals one of the filters
            // listed above.
            if (r >= 0) r = AppendFilter(m, request.filters[index]);
            if (r >= 0) r = Sd().sd_bus_message_close_container(m);
            if (r >= 0) r = Sd().sd_bus_message_close_container(m);
        }
    }
    if (r >= 0) r = Sd().sd_bus_message_close_container(m);
    return r;
}

// The request object's path that the portal will use for our token.
std::string RequestPath(const char* unique_name, const std::string& token) {
    // A unique name such as ":1.42" becomes "1_42", as a colon or a dot may not stand in an object
    // path.
    std::string sender = unique_name[0] == ':' ? unique_name + 1 : unique_name;
    for (char& c : sender)
        if (c == '.') c = '_';
    return std::string(kObject) + "/request/" + sender + "/" + token;
}

// The slot keeps the subscription alive, and OnResponse writes through the address of the answer,
// so the answer must outlive the slot.
Slot Subscribe(sd_bus* bus, const std::string& path, Answer& answer) {
    sd_bus_slot* slot = nullptr;
    if (Sd().sd_bus_match_signal(bus, &slot, nullptr, path.c_str(),
                                 "org.freedesktop.portal.Request", "Response", &OnResponse,
                                 &answer) < 0)
        return nullptr;
    return Slot(slot);
}

// The window the chooser is modal to, as the portal names an X window.
std::string ParentWindow(unsigned long window) {
    // An empty string tells the portal that there is no parent. Otherwise the number goes in
    // hexadecimal without a prefix: 0x3a00007 gives "x11:3a00007".
    if (!window) return std::string();
    char hex[32];
    std::snprintf(hex, sizeof hex, "%lx", window);
    return "x11:" + std::string(hex);
}

// Asks the portal for a chooser. The request object's path that it
// answers with, or nothing when there is no portal (or none with a file
// chooser): the call then fails at once.
std::optional<std::string> CallChooser(sd_bus* bus, const FileChooserRequest& request,
                                       const std::string& token) {
    sd_bus_message* call_raw = nullptr;
    if (Sd().sd_bus_message_new_method_call(bus, &call_raw, kService, kObject,
                                            "org.freedesktop.portal.FileChooser",
                                            request.save ? "SaveFile" : "OpenFile") < 0)
        return std::nullopt;
    Message call(call_raw);
    const std::string parent = ParentWindow(request.parent_window);
    if (Sd().sd_bus_message_append(call.get(), "ss", parent.c_str(), request.title.c_str()) < 0 ||
        AppendOptions(call.get(), request, token) < 0)
        return std::nullopt;

    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply_raw = nullptr;
    const int called = Sd().sd_bus_call(bus, call.get(), kCallTimeoutUsec, &error, &reply_raw);
    // Only the result code decides what follows, so the error's details are released at once,
    // whether or not the call failed.
    Sd().sd_bus_error_free(&error);
    if (called < 0) return std::nullopt;
    Message reply(reply_raw);
    const char* handle = nullptr;
    // The call has succeeded here, so a dialog may be open. An empty string, unlike nothing, makes
    // RunFileChooser go on waiting at the path it predicted.
    if (Sd().sd_bus_message_read(reply.get(), "o", &handle) < 0 || !handle) return std::string();
    // Copied, because the handle points into the reply, which is released on return.
    return std::string(handle);
}

// Processes the bus until the answer arrives; false when the bus goes away.
bool AwaitAnswer(sd_bus* bus, const Answer& answer, const std::function<void(int fd)>& wait) {
    while (!answer.arrived) {
        const int processed = Sd().sd_bus_process(bus, nullptr);
        if (processed < 0) return false;
        // More messages may already be queued in memory, where the descriptor does not show them.
        // Waiting is right only once processing returns zero.
        if (processed > 0) continue;
        wait(Sd().sd_bus_get_fd(bus));
    }
    return true;
}

}  // namespace

Outcome RunFileChooser(const FileChooserRequest& request, std::optional<std::string>& path,
                       const std::function<void(int fd)>& wait) {
    if (!sdbus::Load()) return Outcome::Unavailable;
    sd_bus* raw = nullptr;
    if (Sd().sd_bus_open_user(&raw) < 0) return Outcome::Unavailable;
    Bus bus(raw);
    const char* unique_name = nullptr;
    if (Sd().sd_bus_get_unique_name(bus.get(), &unique_name) < 0) return Outcome::Unavailable;

    // The counter tells this process's requests apart, the process id those of different
    // processes.
    static unsigned counter = 0;
    const std::string token =
        "displaymode" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
    // Declared before the slot, so that it is destroyed after it and the callback's pointer stays
    // valid throughout.
    Answer answer;
    const std::string request_path = RequestPath(unique_name, token);
    Slot slot = Subscribe(bus.get(), request_path, answer);
    if (!slot) return Outcome::Unavailable;

    const std::optional<std::string> handle = CallChooser(bus.get(), request, token);
    if (!handle) return Outcome::Unavailable;
    if (!handle->empty() && *handle != request_path) {
        // An older portal names the request object its own way.
        slot = Subscribe(bus.get(), *handle, answer);
        // Not Unavailable: the portal has accepted the call, and the caller's own chooser could
        // appear beside the portal's.
        if (!slot) return Outcome::Cancelled;
    }

    if (!AwaitAnswer(bus.get(), answer, wait)) return Outcome::Cancelled;
    if (answer.code != 0 || !answer.uri) return Outcome::Cancelled;
    // Earlier returns leave the caller's path as it was; from here it is overwritten, with nothing
    // if the URI is not a local file.
    path = PathFromUri(*answer.uri);
    return path ? Outcome::Chosen : Outcome::Cancelled;
}

std::optional<std::string> PathFromUri(const std::string& uri) {
    const std::string scheme = "file://";
    if (uri.compare(0, scheme.size(), scheme) != 0) return std::nullopt;
    size_t start = scheme.size();
    if (uri.compare(start, 9, "localhost") == 0) start += 9;
    if (start >= uri.size() || uri[start] != '/') return std::nullopt;
    std::string path;
    for (size_t i = start; i < uri.size(); ++i) {
        // "%20" becomes a space. An incomplete or non-hexadecimal escape is copied as it stands,
        // percent sign included.
        if (uri[i] == '%' && i + 2 < uri.size() &&
            std::isxdigit(static_cast<unsigned char>(uri[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(uri[i + 2]))) {
            path += static_cast<char>(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            path += uri[i];
        }
    }
    // A decoded "%00" would cut the path short in functions that take C strings, so such a URI is
    // refused.
    if (path.find('\0') != std::string::npos) return std::nullopt;
    return path;
}

// Each ASCII letter becomes a set of its two cases: "*.Bmp" gives "*.[bB][mM][pP]".
std::string AnyCaseGlob(const std::string& pattern) {
    std::string glob;
    for (char c : pattern) {
        // The character functions are undefined for negative values, which a plain char may hold.
        // The limit of 128 leaves the bytes of UTF-8 sequences unchanged.
        const auto u = static_cast<unsigned char>(c);
        if (std::isalpha(u) && u < 128)
            glob += std::string("[") + static_cast<char>(std::tolower(u)) +
                    static_cast<char>(std::toupper(u)) + "]";
        else
            glob += c;
    }
    return glob;
}

}  // namespace portal
