// lxqt-config-monitor's file, edited line by line so that everything the
// edit does not name stays byte for byte as it was.
#include "platform/display/lxqt/lxqt_monitor_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace lxqt {
namespace {

constexpr std::string_view kSection = "[currentConfig]";

bool IsHexDigit(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::string Hex(unsigned value) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    do {
        text.insert(text.begin(), digits[value % 16]);
        value /= 16;
    } while (value);
    return text;
}

// A value as Qt's settings write it: control characters and bytes above
// 0x7E escaped (a hex digit right after a "\x" or "\0" escape is escaped
// too, so that it does not read as part of it), and the whole quoted when
// it holds a separator or starts or ends with a space.
std::string Escaped(std::string_view value) {
    std::string text;
    bool quote = false, escape_hex_digit = false;
    for (const char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == ';' || c == ',' || c == '=') quote = true;
        if (escape_hex_digit && IsHexDigit(c)) {
            text += "\\x" + Hex(c);
            continue;
        }
        escape_hex_digit = false;
        switch (c) {
            case '\0':
                text += "\\0";
                escape_hex_digit = true;
                break;
            case '\a':
                text += "\\a";
                break;
            case '\b':
                text += "\\b";
                break;
            case '\f':
                text += "\\f";
                break;
            case '\n':
                text += "\\n";
                break;
            case '\r':
                text += "\\r";
                break;
            case '\t':
                text += "\\t";
                break;
            case '\v':
                text += "\\v";
                break;
            case '"':
            case '\\':
                text += '\\';
                text += ch;
                break;
            default:
                if (c <= 0x1F || c >= 0x7F) {
                    text += "\\x" + Hex(c);
                    escape_hex_digit = true;
                } else {
                    text += ch;
                }
        }
    }
    if (quote || (!text.empty() && (text.front() == ' ' || text.back() == ' ')))
        text = '"' + text + '"';
    return text;
}

const char* Flag(bool value) {
    return value ? "true" : "false";
}

// The file's lines (without their ends) and the [currentConfig] section
// among them.
class Lines {
public:
    explicit Lines(const std::string& file) {
        size_t start = 0;
        while (start < file.size()) {
            size_t end = file.find('\n', start);
            if (end == std::string::npos) end = file.size();
            lines_.push_back(file.substr(start, end - start));
            start = end + 1;
        }
    }

    std::string Joined() const {
        std::string file;
        for (const std::string& line : lines_) file += line + '\n';
        return file;
    }

    // The section's first line (its heading) and the line after its last.
    bool FindSection() {
        for (size_t i = 0; i < lines_.size(); ++i) {
            if (Trimmed(lines_[i]) != kSection) continue;
            begin_ = i;
            end_ = i + 1;
            while (end_ < lines_.size() && !Trimmed(lines_[end_]).starts_with('[')) ++end_;
            return true;
        }
        return false;
    }

    // The section's value of `key`, as written.
    std::optional<std::string> Value(std::string_view key) const {
        for (size_t i = begin_ + 1; i < end_; ++i)
            if (KeyOf(lines_[i]) == key) return ValueOf(lines_[i]);
        return std::nullopt;
    }

    // Gives the section's `key` the value (written as is): in its line, or
    // a new line in the order of Qt's own writing (the keys' bytes, with
    // the separator that Qt writes as "\\" ordered as its own "/").
    void Set(const std::string& key, const std::string& value) {
        size_t place = begin_ + 1, after_last_key = begin_ + 1;
        bool placed = false;
        for (size_t i = begin_ + 1; i < end_; ++i) {
            const std::optional<std::string_view> line_key = KeyOf(lines_[i]);
            if (!line_key) continue;
            if (*line_key == key) {
                lines_[i] = key + '=' + value;
                return;
            }
            after_last_key = i + 1;
            if (!placed && Ordered(key) < Ordered(*line_key)) {
                place = i;
                placed = true;
            }
        }
        lines_.insert(lines_.begin() + static_cast<long>(placed ? place : after_last_key),
                      key + '=' + value);
        ++end_;
    }

    // Appends a section heading (after a blank line, as Qt separates
    // sections) and makes it the section edited.
    void AddSection() {
        while (!lines_.empty() && Trimmed(lines_.back()).empty()) lines_.pop_back();
        if (!lines_.empty()) lines_.emplace_back();
        lines_.emplace_back(kSection);
        begin_ = lines_.size() - 1;
        end_ = lines_.size();
    }

    // The section's keys as the tool names them.
    std::vector<std::string> Keys() const {
        std::vector<std::string> keys;
        for (size_t i = begin_ + 1; i < end_; ++i)
            if (std::optional<std::string_view> key = KeyOf(lines_[i])) keys.emplace_back(*key);
        return keys;
    }

private:
    static std::string_view Trimmed(std::string_view text) {
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix(1);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
            text.remove_suffix(1);
        return text;
    }
    static std::string Ordered(std::string_view key) {
        std::string text(key);
        std::replace(text.begin(), text.end(), '\\', '/');
        return text;
    }
    static std::optional<std::string_view> KeyOf(std::string_view line) {
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos || line.starts_with(';') || line.starts_with('#'))
            return std::nullopt;
        return Trimmed(line.substr(0, equals));
    }
    static std::string ValueOf(std::string_view line) {
        return std::string(Trimmed(line.substr(line.find('=') + 1)));
    }

    std::vector<std::string> lines_;
    size_t begin_ = 0, end_ = 0;
};

std::string EntryKey(size_t index, const char* name) {
    return "settings\\" + std::to_string(index) + "\\" + name;
}

// The mode and place of a connected output, as its entry holds them.
void SetMode(Lines& lines, size_t index, const Monitor& monitor) {
    lines.Set(EntryKey(index, "connected"), Flag(monitor.connected));
    if (!monitor.connected) return;
    lines.Set(EntryKey(index, "enabled"), Flag(monitor.enabled));
    lines.Set(EntryKey(index, "xPos"), std::to_string(monitor.x));
    lines.Set(EntryKey(index, "yPos"), std::to_string(monitor.y));
    lines.Set(EntryKey(index, "currentMode"),
              monitor.enabled ? std::to_string(monitor.mode_id) : std::string());
    lines.Set(EntryKey(index, "currentModeWidth"), std::to_string(monitor.width));
    lines.Set(EntryKey(index, "currentModeHeight"), std::to_string(monitor.height));
    lines.Set(EntryKey(index, "currentModeRate"),
              FloatVariant(static_cast<float>(monitor.refresh)));
    lines.Set(EntryKey(index, "rotation"), std::to_string(monitor.rotation));
}

// A whole entry, as the tool writes one.
void AddEntry(Lines& lines, size_t index, const Monitor& monitor) {
    lines.Set(EntryKey(index, "name"), Escaped(monitor.name));
    lines.Set(EntryKey(index, "hash"), DisplayHash(monitor.edid));
    if (monitor.connected) lines.Set(EntryKey(index, "primary"), Flag(monitor.primary));
    SetMode(lines, index, monitor);
}

}  // namespace

// MD5 (RFC 1321), which names a display by its EDID in the tool's file.
std::string Md5Hex(std::string_view bytes) {
    static const uint32_t k[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613,
        0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193,
        0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d,
        0x02441453, 0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
        0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122,
        0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
        0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244,
        0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb,
        0xeb86d391};
    static const int shifts[4][4] = {
        {7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
    // The message, a one bit, zeros to 56 bytes of a block, its length in bits.
    std::string message(bytes);
    const uint64_t bits = static_cast<uint64_t>(bytes.size()) * 8;
    message += '\x80';
    while (message.size() % 64 != 56) message += '\0';
    for (int i = 0; i < 8; ++i) message += static_cast<char>((bits >> (8 * i)) & 0xFF);

    uint32_t state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    for (size_t block = 0; block < message.size(); block += 64) {
        uint32_t words[16];
        for (int i = 0; i < 16; ++i) {
            words[i] = 0;
            for (int b = 3; b >= 0; --b)
                words[i] = (words[i] << 8) | static_cast<unsigned char>(
                                                 message[block + static_cast<size_t>(4 * i + b)]);
        }
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        for (int i = 0; i < 64; ++i) {
            uint32_t f;
            int g;
            if (i < 16) {
                f = (b & c) | (~b & d);
                g = i;
            } else if (i < 32) {
                f = (d & b) | (~d & c);
                g = (5 * i + 1) % 16;
            } else if (i < 48) {
                f = b ^ c ^ d;
                g = (3 * i + 5) % 16;
            } else {
                f = c ^ (b | ~d);
                g = (7 * i) % 16;
            }
            const uint32_t sum = a + f + k[i] + words[g];
            const int shift = shifts[i / 16][i % 4];
            a = d;
            d = c;
            c = b;
            b += (sum << shift) | (sum >> (32 - shift));
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
    }
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const uint32_t word : state)
        for (int i = 0; i < 4; ++i) {
            const unsigned byte = (word >> (8 * i)) & 0xFF;
            hex += digits[byte >> 4];
            hex += digits[byte & 15];
        }
    return hex;
}

std::string DisplayHash(std::string_view edid) {
    // An EDID that libkscreen takes: a whole base block, its header's start.
    if (edid.size() < 128 || edid[0] != '\0' || static_cast<unsigned char>(edid[1]) != 0xFF)
        return "";
    return Md5Hex(edid);
}

std::string FloatVariant(float value) {
    uint32_t bits = 0;
    static_assert(sizeof bits == sizeof value);
    std::memcpy(&bits, &value, sizeof bits);
    // Qt's stream of a variant: its type (135, a float in Qt 4's numbering,
    // which Qt's settings keep) and the number, both big-endian.
    std::string bytes = {'\0', '\0', '\0', '\x87'};
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((bits >> shift) & 0xFF);
    return Escaped("@Variant(" + bytes + ")");
}

std::string WithCurrentMode(const std::optional<std::string>& file,
                            const std::vector<Monitor>& monitors, const Monitor& changed) {
    // A new file starts as the tool's settings start one.
    Lines lines(file ? *file : std::string("[General]\n__userfile__=true\n"));
    if (!lines.FindSection()) {
        lines.AddSection();
        for (size_t i = 0; i < monitors.size(); ++i) AddEntry(lines, i + 1, monitors[i]);
        lines.Set("settings\\size", std::to_string(monitors.size()));
        return lines.Joined();
    }
    // The entry whose name is the output's; else a new one after the last.
    const std::string name = Escaped(changed.name);
    size_t size = 0;
    for (const std::string& key : lines.Keys()) {
        if (!key.starts_with("settings\\") || !key.ends_with("\\name")) continue;
        const std::string number = key.substr(9, key.size() - 9 - 5);
        if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) continue;
        const size_t index = std::stoul(number);
        size = std::max(size, index);
        if (lines.Value(key) == name) {
            SetMode(lines, index, changed);
            return lines.Joined();
        }
    }
    if (std::optional<std::string> listed = lines.Value("settings\\size")) {
        if (!listed->empty() && listed->find_first_not_of("0123456789") == std::string::npos)
            size = std::max(size, std::stoul(*listed));
    }
    AddEntry(lines, size + 1, changed);
    lines.Set("settings\\size", std::to_string(size + 1));
    return lines.Joined();
}

const char* const kAutostartEntry =
    "[Desktop Entry]\n"
    "Comment=Autostart monitor settings for LXQt-config-monitor\n"
    "Exec=lxqt-config-monitor -l\n"
    "Name=lxqt-config-monitor-autostart\n"
    "OnlyShowIn=LXQt\n"
    "Type=Application\n"
    "Version=1.0\n";

bool AppliesAtLogIn(const std::string& entry) {
    bool runs = false, shown = true, in_entry = false;
    size_t start = 0;
    while (start < entry.size()) {
        size_t end = entry.find('\n', start);
        if (end == std::string::npos) end = entry.size();
        std::string line = entry.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.starts_with('[')) {
            in_entry = line == "[Desktop Entry]";
            continue;
        }
        if (!in_entry) continue;
        if (line == "Exec=lxqt-config-monitor -l") runs = true;
        if (line == "Hidden=true") shown = false;
        if (line.starts_with("OnlyShowIn=")) {
            const std::string list = ";" + line.substr(11) + ";";
            if (list.find(";LXQt;") == std::string::npos) shown = false;
        }
        if (line.starts_with("NotShowIn=")) {
            const std::string list = ";" + line.substr(10) + ";";
            if (list.find(";LXQt;") != std::string::npos) shown = false;
        }
    }
    return runs && shown;
}

}  // namespace lxqt
