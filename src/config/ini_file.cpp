#include "config/ini_file.h"

#include <utility>

#include "config/ini_text.h"
#include "config/int_text.h"
#include "platform/layer/files.h"
#include "platform/layer/sysutils.h"

// A missing or unreadable file reads as an empty one.
DecodedText TIniFile::Load() const {
    return DecodeFileText(ReadWholeFile(path_).value_or(std::string()));
}

const DecodedText& TIniFile::Contents() {
    if (!contents_) contents_ = Load();
    return *contents_;
}

const std::vector<IniEntry>& TIniFile::Section(const std::string& section) {
    if (!read_entries_ || read_section_ != section) {
        read_entries_ = ReadIniSection(Contents().text, section);
        read_section_ = section;
    }
    return *read_entries_;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& ident,
                                 const std::string& default_value) {
    return FindIniValue(Section(section), ident).value_or(default_value);
}

int32_t TIniFile::ReadInteger(const std::string& section, const std::string& ident,
                              int32_t default_value) {
    return TextToInt(ReadString(section, ident, std::string())).value_or(default_value);
}

TIniFile::PendingSection& TIniFile::Pending(const std::string& section) {
    for (PendingSection& pending : pending_)
        if (pending.name == section) return pending;
    return pending_.emplace_back(PendingSection{section, {}});
}

void TIniFile::WriteString(const std::string& section, const std::string& ident,
                           const std::string& value) {
    auto& values = Pending(section).values;
    for (auto& [key, old_value] : values)
        if (key == ident) {
            old_value = value;
            return;
        }
    values.emplace_back(ident, value);
}

void TIniFile::WriteInteger(const std::string& section, const std::string& ident, int32_t value) {
    WriteString(section, ident, IntToText(value));
}

void TIniFile::UpdateFile() {
    if (pending_.empty()) return;
    // Read afresh: the edit must apply to the file as it is now.
    contents_.reset();
    read_entries_.reset();
    DecodedText updated = Load();
    for (const PendingSection& pending : pending_)
        updated.text = SetIniValues(updated.text, pending.name, pending.values);
    if (!ReplaceWholeFile(path_, EncodeFileText(std::move(updated))))
        throw EIniFileException("Unable to write to " + path_);
    pending_.clear();
}
