// An XSETTINGS manager's property built field by field, in either byte
// order, for the parser's tests and its fuzzer: the whole settings that a
// manager writes, or any field alone to make a broken one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace xsettings_test {

enum class Order : uint8_t { kLsbFirst = 0, kMsbFirst = 1 };

// Setting types as the manager writes them.
enum Type : uint8_t { kInteger = 0, kString = 1, kColour = 2 };

class PropertyBytes {
public:
    // `padding` fills the bytes that round names and strings up to 4.
    explicit PropertyBytes(Order order, char padding = '\0') : order_(order), padding_(padding) {}

    PropertyBytes& Card8(uint8_t value) {
        bytes_ += static_cast<char>(value);
        return *this;
    }
    PropertyBytes& Card16(uint16_t value) { return Card(value, 2); }
    PropertyBytes& Card32(uint32_t value) { return Card(value, 4); }
    PropertyBytes& Text(std::string_view text) {
        bytes_ += text;
        return *this;
    }
    // Up to the next multiple of 4 bytes.
    PropertyBytes& Pad() {
        while (bytes_.size() % 4) bytes_ += padding_;
        return *this;
    }

    // The byte order, 3 unused bytes, the serial and the count of settings.
    PropertyBytes& Header(uint32_t count, uint32_t serial = 7) {
        Card8(static_cast<uint8_t>(order_)).Card8(0).Card16(0);
        return Card32(serial).Card32(count);
    }
    // A setting's type, a byte unused, its name and the serial of its last
    // change; its value follows.
    PropertyBytes& Name(uint8_t type, std::string_view name, uint32_t last_change = 3) {
        Card8(type).Card8(0).Card16(static_cast<uint16_t>(name.size())).Text(name).Pad();
        return Card32(last_change);
    }
    PropertyBytes& Integer(std::string_view name, uint32_t value) {
        return Name(kInteger, name).Card32(value);
    }
    PropertyBytes& String(std::string_view name, std::string_view value) {
        return Name(kString, name).Card32(static_cast<uint32_t>(value.size())).Text(value).Pad();
    }
    PropertyBytes& Colour(std::string_view name, uint16_t red, uint16_t green, uint16_t blue,
                          uint16_t alpha) {
        return Name(kColour, name).Card16(red).Card16(green).Card16(blue).Card16(alpha);
    }

    const std::string& bytes() const { return bytes_; }
    size_t size() const { return bytes_.size(); }

private:
    PropertyBytes& Card(uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            const int shift = order_ == Order::kMsbFirst ? 8 * (size - 1 - i) : 8 * i;
            bytes_ += static_cast<char>((value >> shift) & 0xFF);
        }
        return *this;
    }

    Order order_;
    char padding_;
    std::string bytes_;
};

}  // namespace xsettings_test
