// The property: a byte order (0 least significant byte first, else most
// significant first), 3 bytes unused, a serial and a count of settings,
// then each setting as a type (0 an integer, 1 a string, 2 a colour), a
// byte unused, a name's length (2 bytes) and the name padded to 4 bytes,
// the serial of its last change, and its value: 4 bytes for an integer, 8
// for a colour, a length and the text padded to 4 bytes for a string.
#include "platform/widgets/xsettings/xsettings_parser.h"

#include <cstddef>
#include <cstdint>

namespace xsettings {
namespace {

// The property read from the front; every read checks what is left.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    std::size_t left() const { return bytes_.size() - at_; }
    bool big_endian() const { return !bytes_.empty() && bytes_[0] != 0; }

    std::optional<uint32_t> Card(std::size_t size) {
        if (size > left()) return std::nullopt;
        uint32_t value = 0;
        for (std::size_t i = 0; i < size; ++i) {
            const uint32_t byte = static_cast<unsigned char>(bytes_[at_ + i]);
            value |= big_endian() ? byte << (8 * (size - 1 - i)) : byte << (8 * i);
        }
        at_ += size;
        return value;
    }
    std::optional<std::string_view> Text(std::size_t length) {
        if (length > left()) return std::nullopt;
        const std::string_view text = bytes_.substr(at_, length);
        at_ += length;
        return text;
    }
    // Skips `size` bytes; past the end is the end (the next read fails).
    void Skip(std::size_t size) { at_ += size < left() ? size : left(); }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

std::size_t Padding(std::size_t length) {
    return (4 - length % 4) % 4;
}

enum Type : unsigned char { kInteger = 0, kString = 1, kColour = 2 };

// The value of the first setting named `name` of type `wanted`: a string's
// text, an integer's 4 bytes as they stand in the property's byte order.
std::optional<std::string> Setting(std::string_view property, std::string_view name, Type wanted) {
    if (property.size() < 12) return std::nullopt;
    Reader reader(property);
    reader.Skip(8);                          // the byte order, unused bytes and the serial
    const uint32_t count = *reader.Card(4);  // there: the size was checked
    for (uint32_t i = 0; i < count; ++i) {
        const std::optional<uint32_t> type = reader.Card(1);
        reader.Skip(1);
        const std::optional<uint32_t> name_length = reader.Card(2);
        if (!type || !name_length) return std::nullopt;
        const std::optional<std::string_view> setting = reader.Text(*name_length);
        if (!setting) return std::nullopt;
        reader.Skip(Padding(*name_length) + 4);  // and the serial of its last change
        if (*type == kInteger) {
            const std::optional<std::string_view> value = reader.Text(4);
            if (!value) return std::nullopt;
            if (wanted == kInteger && *setting == name) return std::string(*value);
        } else if (*type == kString) {
            const std::optional<uint32_t> length = reader.Card(4);
            if (!length) return std::nullopt;
            const std::optional<std::string_view> value = reader.Text(*length);
            if (!value) return std::nullopt;
            if (wanted == kString && *setting == name) return std::string(*value);
            reader.Skip(Padding(*length));
        } else if (*type == kColour) {
            reader.Skip(8);
        } else {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> StringSetting(std::string_view property, std::string_view name) {
    return Setting(property, name, kString);
}

std::optional<int32_t> IntegerSetting(std::string_view property, std::string_view name) {
    const std::optional<std::string> value = Setting(property, name, kInteger);
    if (!value) return std::nullopt;
    // The 4 bytes after the property's byte-order byte, read in that order.
    const std::string bytes = std::string(property.substr(0, 1)) + *value;
    Reader number(bytes);
    number.Skip(1);
    return static_cast<int32_t>(*number.Card(4));
}

std::optional<std::string> ThemeName(std::string_view property) {
    return StringSetting(property, "Net/ThemeName");
}

}  // namespace xsettings
