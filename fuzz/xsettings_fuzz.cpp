// Reads fuzzed bytes as an XSETTINGS manager's property, as any X client
// can set it; then reads the same bytes as a list of settings, writes them
// as a manager would in both byte orders, and checks that the parser finds
// the theme that the list holds, whole or cut short anywhere.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/widgets/xsettings/xsettings_parser.h"
#include "platform/widgets/xsettings_property.h"

namespace {

using xsettings_test::Order;
using xsettings_test::PropertyBytes;

constexpr char kTheme[] = "Net/ThemeName";

// The fuzzed bytes taken from the front; zeros once they run out.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ == size_; }
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::string Text(size_t length) {
        std::string text;
        while (length-- && !empty()) text += static_cast<char>(Byte());
        return text;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// What a property written from the settings in `input` says, in one byte
// order: the theme is the first string of that name, unless a setting of
// an unknown type comes before it.
void CheckWrittenSettings(const uint8_t* data, size_t size, Order order) {
    Input input(data, size);
    const char padding = static_cast<char>(input.Byte());
    const bool count_past_end = input.Byte() & 1;
    PropertyBytes settings(order, padding);
    uint32_t count = 0;
    std::optional<std::string> theme;
    bool unknown_type = false;  // before the theme
    size_t theme_end = 0;       // where its value ends, after the header's 12 bytes
    while (!input.empty()) {
        const uint8_t kind = input.Byte() % 5;
        const std::string name = kind == 4 ? kTheme : input.Text(input.Byte() % 8);
        ++count;
        if (kind == 0) {
            settings.Integer(name, input.Byte() * 0x01010101u);
        } else if (kind == 2) {
            settings.Colour(name, input.Byte(), input.Byte(), input.Byte(), input.Byte());
        } else if (kind == 3) {
            settings.Name(static_cast<uint8_t>(3 + input.Byte() % 253), name).Card32(0);
            if (!theme) unknown_type = true;
        } else {
            const std::string value = input.Text(input.Byte() % 16);
            settings.Name(xsettings_test::kString, name)
                .Card32(static_cast<uint32_t>(value.size()))
                .Text(value);
            if (name == kTheme && !theme && !unknown_type) {
                theme = value;
                theme_end = 12 + settings.size();
            }
            settings.Pad();
        }
    }
    PropertyBytes property(order, padding);
    property.Header(count_past_end ? 0xFFFFFFFF : count).Text(settings.bytes());
    const std::string_view bytes = property.bytes();
    if (xsettings::ThemeName(bytes) != theme) abort();
    // Cut short: the theme is there exactly when its value is whole.
    auto check_cut = [&](size_t cut) {
        const bool whole_value = theme && cut >= theme_end;
        if (xsettings::ThemeName(bytes.substr(0, cut)) != (whole_value ? theme : std::nullopt))
            abort();
    };
    for (size_t cut = 0; cut < bytes.size(); cut += 1 + cut / 8) check_cut(cut);
    if (theme) {
        check_cut(theme_end - 1);
        check_cut(theme_end);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The bytes as they are: the parser reads no byte outside them (the
    // sanitizers watch), and what it finds is in them; bytes added after
    // a theme that was found change nothing.
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::optional<std::string> theme = xsettings::ThemeName(bytes);
    if (theme) {
        if (bytes.find(*theme) == std::string_view::npos) abort();
        if (xsettings::ThemeName(std::string(bytes) + std::string(64, '\xff')) != theme) abort();
    }
    CheckWrittenSettings(data, size, Order::kLsbFirst);
    CheckWrittenSettings(data, size, Order::kMsbFirst);
    return 0;
}
