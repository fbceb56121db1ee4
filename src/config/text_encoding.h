// A configuration file's bytes as the 8-bit text that the INI reader works
// on, and back. Files in UTF-16 (marked by their byte-order mark) are turned
// into 8-bit text and written back in UTF-16; nothing is lost either way.
#pragma once

#include <string>

enum class FileEncoding { Plain, Utf8Bom, Utf16LE, Utf16BE };

struct DecodedText {
    FileEncoding encoding = FileEncoding::Plain;
    std::string text;      // without the byte-order mark
    std::string trailing;  // an odd last byte of a UTF-16 file, kept as it was
};

DecodedText DecodeFileText(std::string bytes);
std::string EncodeFileText(DecodedText decoded);
