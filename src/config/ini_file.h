// The INI-file object: a path, the last section read (streamed from the
// file on first use), and the writes waiting for UpdateFile, which stores
// them all in one step.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "config/ini_text.h"

class TIniFile {
public:
    explicit TIniFile(std::string path) : path_(std::move(path)) {}

    std::string ReadString(const std::string& section, const std::string& ident,
                           const std::string& default_value);
    int32_t ReadInteger(const std::string& section, const std::string& ident,
                        int32_t default_value);

    // The keys of `section` about to be read: the file is then read once
    // for all of them, however large it is.
    void Expect(const std::string& section, std::vector<std::string> keys);

    void WriteString(const std::string& section, const std::string& ident,
                     const std::string& value);
    void WriteInteger(const std::string& section, const std::string& ident, int32_t value);

    // Stores the pending writes; raises EIniFileException when the system
    // refuses, and the file then stays as it was.
    void UpdateFile();

private:
    struct PendingSection {
        std::string name;
        std::vector<std::pair<std::string, std::string>> values;
    };

    std::unique_ptr<IniSectionReader> ReadSection(const std::string& section,
                                                  std::vector<std::string> wanted) const;
    const IniSectionReader& Section(const std::string& section);
    PendingSection& Pending(const std::string& section);

    std::string path_;
    std::string read_section_;  // the section that read_ holds
    std::unique_ptr<IniSectionReader> read_;
    std::string expected_section_;
    std::vector<std::string> expected_keys_;
    std::vector<PendingSection> pending_;
};
