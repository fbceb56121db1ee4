/*
 * Reads go through one cached section: ReadInteger asks ReadString, which asks Section, which
 * streams the file only when the cache is empty or holds another section. Writes wait in pending_
 * and stay unseen by reads until UpdateFile has put them into the file.
 */
#include "config/ini_file.h"

#include <utility>

#include "config/ini_text.h"
#include "config/int_text.h"
#include "config/text_encoding.h"
#include "platform/layer/files.h"
#include "platform/layer/sysutils.h"

// Streams the file through the decoder into a section reader. A missing
// or unreadable file reads as an empty one.
std::unique_ptr<IniSectionReader> TIniFile::ReadSection(const std::string& section,
                                                        std::vector<std::string> wanted) const {
    auto reader = std::make_unique<IniSectionReader>(section, wanted);
    TextDecoder decoder;
    std::string text;
    bool read = ReadFileInPieces(
        path_,
        [&](std::string_view bytes) {
            // While the decoder reports Unchanged, the bytes skip the copy into `text`.
            if (decoder.Unchanged()) return reader->Feed(bytes);
            text.clear();
            decoder.Feed(bytes, text);
            return reader->Feed(text);
        },
        [&](uint64_t count) {
            text.clear();
            const uint64_t zeros = decoder.FeedZeros(count, text);
            return reader->Feed(text) && reader->FeedZeros(zeros);
        });
    // The reader may have been fed pieces before the failure, so an unfed one takes its place;
    // `wanted` was copied above to be still at hand here.
    if (!read) return std::make_unique<IniSectionReader>(section, std::move(wanted));
    text.clear();
    decoder.Finish(text);
    reader->Feed(text);
    reader->Finish();
    return reader;
}

void TIniFile::Expect(const std::string& section, std::vector<std::string> keys) {
    expected_section_ = section;
    expected_keys_ = std::move(keys);
    // The cached section was gathered for the former keys.
    read_.reset();
}

// The reference holds until Expect, UpdateFile or a read of another section replaces the cache.
const IniSectionReader& TIniFile::Section(const std::string& section) {
    if (!read_ || read_section_ != section) {
        read_ = ReadSection(
            section, section == expected_section_ ? expected_keys_ : std::vector<std::string>());
        read_section_ = section;
    }
    return *read_;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& ident,
                                 const std::string& default_value) {
    const IniSectionReader& read = Section(section);
    if (auto value = FindIniValue(read.entries(), ident)) return *value;
    if (read.Covers(ident)) return default_value;
    // The section held more lines than were kept: look for this key alone.
    return FindIniValue(ReadSection(section, {ident})->entries(), ident).value_or(default_value);
}

int32_t TIniFile::ReadInteger(const std::string& section, const std::string& ident,
                              int32_t default_value) {
    return TextToInt(ReadString(section, ident, std::string())).value_or(default_value);
}

// Names are compared byte for byte: "Screen" and "screen" would wait as two entries.
TIniFile::PendingSection& TIniFile::Pending(const std::string& section) {
    for (PendingSection& pending : pending_)
        if (pending.name == section) return pending;
    return pending_.emplace_back(PendingSection{section, {}});
}

void TIniFile::WriteString(const std::string& section, const std::string& ident,
                           const std::string& value) {
    auto& values = Pending(section).values;
    // A key written twice keeps its first place and its last value: Width 800, then 1024, leaves
    // the one pair Width, 1024.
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
    // Dropped before the store, so that the next read goes back to the file whether or not this
    // succeeds.
    read_.reset();
    // The edit applies to the file as it is now.
    bool stored = RewriteFile(path_, [this](const std::optional<std::string>& old) {
        DecodedText updated = DecodeFileText(old.value_or(std::string()));
        // Each section's edit starts from the text the one before it left.
        for (const PendingSection& pending : pending_)
            updated.text = SetIniValues(updated.text, pending.name, pending.values);
        return EncodeFileText(std::move(updated));
    });
    // Thrown before the list is cleared: the writes still wait, and a later UpdateFile tries them
    // again.
    if (!stored) throw EIniFileException("Unable to write to " + path_);
    pending_.clear();
}
