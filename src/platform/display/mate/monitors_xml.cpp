#include "platform/display/mate/monitors_xml.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace winapi::mate {
namespace {

// Markup's escapes, for a name written into an attribute.
std::string Escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string Unescaped(std::string_view text) {
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    for (size_t i = 0; i < text.size();) {
        bool replaced = false;
        for (const auto& [entity, c] : kEntities) {
            if (text.substr(i, entity.size()) == entity) {
                out += c;
                i += entity.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) out += text[i++];
    }
    return out;
}

const char* YesNo(bool value) {
    return value ? "yes" : "no";
}

// The monitor that a stored output names: what the daemon compares with
// the monitors connected to find the configuration that applies.
struct StoredOutput {
    std::string name;
    bool connected = false;
    std::string vendor;
    uint32_t product = 0, serial = 0;
};

// A configuration of the old store: its text as it stands, and what its
// outputs name.
struct StoredConfiguration {
    std::string_view text;
    std::vector<StoredOutput> outputs;
};

// Whether `text` at `at` opens the element `name` ("<name>" or "<name ...").
bool OpensElement(std::string_view text, size_t at, std::string_view name) {
    if (text.substr(at, 1 + name.size()) != std::string("<").append(name)) return false;
    const size_t after = at + 1 + name.size();
    if (after >= text.size()) return false;
    const char c = text[after];
    return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The text of the child element `name` between `from` and `to`.
std::optional<std::string> ChildText(std::string_view text, std::string_view name) {
    const std::string open = std::string("<").append(name).append(">");
    const std::string close = std::string("</").append(name).append(">");
    const size_t start = text.find(open);
    if (start == std::string_view::npos) return std::nullopt;
    const size_t begin = start + open.size();
    const size_t end = text.find(close, begin);
    if (end == std::string_view::npos) return std::nullopt;
    return Unescaped(text.substr(begin, end - begin));
}

// The value of the attribute `name` of the tag `tag` ("<output name=...>").
std::string Attribute(std::string_view tag, std::string_view name) {
    for (size_t at = tag.find(name); at != std::string_view::npos; at = tag.find(name, at + 1)) {
        const char before = tag[at - 1];
        if (before != ' ' && before != '\t' && before != '\n' && before != '\r') continue;
        size_t i = at + name.size();
        while (i < tag.size() && (tag[i] == ' ' || tag[i] == '\t' || tag[i] == '\n')) ++i;
        if (i >= tag.size() || tag[i] != '=') continue;
        ++i;
        while (i < tag.size() && (tag[i] == ' ' || tag[i] == '\t' || tag[i] == '\n')) ++i;
        if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) continue;
        const size_t end = tag.find(tag[i], i + 1);
        if (end == std::string_view::npos) return {};
        return Unescaped(tag.substr(i + 1, end - i - 1));
    }
    return {};
}

// The outputs of one configuration's text, read as the daemon reads them:
// a monitor's vendor is its first three characters; a product or serial
// number is read in C's notation (0x for hexadecimal); any of the three
// makes the output a connected one.
std::vector<StoredOutput> ReadOutputs(std::string_view text) {
    std::vector<StoredOutput> outputs;
    size_t at = 0;
    while ((at = text.find("<output", at)) != std::string_view::npos) {
        if (!OpensElement(text, at, "output")) {
            ++at;
            continue;
        }
        const size_t tag_end = text.find('>', at);
        if (tag_end == std::string_view::npos) break;
        const std::string_view tag = text.substr(at, tag_end - at);
        StoredOutput output;
        output.name = Attribute(tag, "name");
        if (output.name.empty()) output.name = "default";  // as the daemon names it
        size_t next = tag_end + 1;
        if (tag.back() != '/') {
            const size_t end = text.find("</output>", next);
            const std::string_view body = text.substr(
                next, end == std::string_view::npos ? std::string_view::npos : end - next);
            if (std::optional<std::string> vendor = ChildText(body, "vendor")) {
                output.connected = true;
                output.vendor = vendor->substr(0, 3);
            }
            if (std::optional<std::string> product = ChildText(body, "product")) {
                output.connected = true;
                output.product = static_cast<uint32_t>(std::strtol(product->c_str(), nullptr, 0));
            }
            if (std::optional<std::string> serial = ChildText(body, "serial")) {
                output.connected = true;
                output.serial = static_cast<uint32_t>(std::strtoul(serial->c_str(), nullptr, 0));
            }
            next = end == std::string_view::npos ? text.size() : end + 9;
        }
        outputs.push_back(std::move(output));
        at = next;
    }
    return outputs;
}

// The configurations of a store, version 1 (in a <monitors> element) or
// the older form (side by side); nothing when a configuration is not
// closed, as the daemon then reads none of them.
std::optional<std::vector<StoredConfiguration>> ReadStore(std::string_view store) {
    std::vector<StoredConfiguration> configurations;
    size_t at = 0;
    while ((at = store.find("<configuration", at)) != std::string_view::npos) {
        if (!OpensElement(store, at, "configuration")) {
            ++at;
            continue;
        }
        static constexpr std::string_view kClose = "</configuration>";
        const size_t end = store.find(kClose, at);
        if (end == std::string_view::npos) return std::nullopt;
        const std::string_view text = store.substr(at, end + kClose.size() - at);
        configurations.push_back({text, ReadOutputs(text)});
        at = end + kClose.size();
    }
    return configurations;
}

// Whether a stored configuration is for the monitors of `current`: each
// of its outputs is one of them, with the same monitor (or none) on it.
bool IsFor(const StoredConfiguration& stored, const Configuration& current) {
    for (const StoredOutput& output : stored.outputs) {
        const OutputConfig* now = nullptr;
        for (const OutputConfig& candidate : current.outputs)
            if (candidate.name == output.name) now = &candidate;
        if (!now) return false;
        const std::string vendor = now->connected ? now->vendor.substr(0, 3) : std::string();
        if (output.connected != now->connected || output.vendor != vendor ||
            output.product != (now->connected ? now->product : 0) ||
            output.serial != (now->connected ? now->serial : 0))
            return false;
    }
    return true;
}

constexpr std::string_view kHead = "<monitors version=\"1\">\n";
constexpr std::string_view kTail = "</monitors>\n";

}  // namespace

std::string Render(const Configuration& configuration) {
    std::string text = "  <configuration>\n      <clone>";
    text += YesNo(configuration.clone);
    text += "</clone>\n";
    char line[128];
    for (const OutputConfig& output : configuration.outputs) {
        text += "      <output name=\"" + Escaped(output.name) + "\">\n";
        if (output.connected && !output.vendor.empty()) {
            text += "          <vendor>" + Escaped(output.vendor) + "</vendor>\n";
            std::snprintf(line, sizeof line,
                          "          <product>0x%04x</product>\n"
                          "          <serial>0x%08x</serial>\n",
                          output.product, output.serial);
            text += line;
        }
        if (output.connected && output.on) {
            std::snprintf(line, sizeof line,
                          "          <width>%d</width>\n"
                          "          <height>%d</height>\n"
                          "          <rate>%d</rate>\n",
                          output.width, output.height, output.rate);
            text += line;
            std::snprintf(line, sizeof line, "          <x>%d</x>\n          <y>%d</y>\n", output.x,
                          output.y);
            text += line;
            text += std::string("          <rotation>") + output.rotation + "</rotation>\n";
            text +=
                std::string("          <reflect_x>") + YesNo(output.reflect_x) + "</reflect_x>\n";
            text +=
                std::string("          <reflect_y>") + YesNo(output.reflect_y) + "</reflect_y>\n";
            text += std::string("          <primary>") + YesNo(output.primary) + "</primary>\n";
        }
        text += "      </output>\n";
    }
    text += "  </configuration>\n";
    return text;
}

Edit EditStore(const std::optional<std::string>& old_store, const Configuration& current,
               const Configuration& chosen) {
    std::vector<StoredConfiguration> stored;
    std::optional<std::vector<StoredConfiguration>> read;
    if (old_store) read = ReadStore(*old_store);
    if (read) stored = std::move(*read);

    Edit edit;
    edit.store = kHead;
    bool had_current = false;
    for (const StoredConfiguration& configuration : stored) {
        if (IsFor(configuration, current)) {
            had_current = true;
            continue;
        }
        edit.store += "  ";
        edit.store += configuration.text;
        edit.store += "\n";
    }
    edit.store += Render(chosen);
    edit.store += kTail;

    if (old_store && (had_current || !read)) {
        // As the settings do: the old store as it was.
        edit.backup = *old_store;
    } else {
        edit.backup = kHead;
        for (const StoredConfiguration& configuration : stored) {
            edit.backup += "  ";
            edit.backup += configuration.text;
            edit.backup += "\n";
        }
        edit.backup += Render(current);
        edit.backup += kTail;
    }
    return edit;
}

}  // namespace winapi::mate
