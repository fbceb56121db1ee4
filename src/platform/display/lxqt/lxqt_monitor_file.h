// lxqt-config-monitor's file (~/.config/lxqt/lxqt-config-monitor.conf) in
// the form that the tool writes and reads back: an INI file of Qt's
// settings, whose [currentConfig] lists every output (settings\N\...,
// settings\size) and which `lxqt-config-monitor -l` applies at log-in when
// it lists exactly the outputs there are.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display/randr/display_randr.h"

namespace lxqt {

// An output as RandR shows it, as the file describes it (its refresh rate
// in single precision, as the tool computes it and compares it exactly).
using Monitor = winapi::randr::OutputInForce;

// A single-precision number as Qt's settings store it:
// "@Variant(\0\0\0\x87\x42\xaa\fW)" for 85.0241.
std::string FloatVariant(float value);

// MD5 of the bytes, in lowercase hexadecimal.
std::string Md5Hex(std::string_view bytes);

// The display's identity as the tool's file names it: the MD5 of the
// output's EDID, where libkscreen takes it as one; else nothing.
std::string DisplayHash(std::string_view edid);

// The file with the mode of `changed` (one of `monitors`, the outputs
// there are) as its current configuration: that output's entry updated,
// or added when the file has none; every other line kept as it was. A
// file without a current configuration gets one that lists every output,
// as the tool writes it; no file at all, a new one.
std::string WithCurrentMode(const std::optional<std::string>& file,
                            const std::vector<Monitor>& monitors, const Monitor& changed);

// The autostart entry that applies the file at an LXQt log-in, as the tool
// writes it.
extern const char* const kAutostartEntry;

// Whether an autostart entry (its content) has `lxqt-config-monitor -l`
// run at an LXQt log-in.
bool AppliesAtLogIn(const std::string& entry);

}  // namespace lxqt
