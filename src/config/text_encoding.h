// A configuration file's bytes as the 8-bit text that the INI reader works
// on, and back. Files in UTF-16 (marked by their byte-order mark) are turned
// into 8-bit text and written back in UTF-16; nothing is lost either way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum class FileEncoding { Plain, Utf8Bom, Utf16LE, Utf16BE };

struct DecodedText {
    FileEncoding encoding = FileEncoding::Plain;
    std::string text;      // without the byte-order mark
    std::string trailing;  // an odd last byte of a UTF-16 file, kept as it was
};

// Decodes a file that arrives in pieces, so that a file of any size can be
// read through a small buffer. Feed the pieces in order, then Finish.
class TextDecoder {
public:
    // The text that `bytes` completes, appended to `out`.
    void Feed(std::string_view bytes, std::string& out);
    // The same for `count` zero bytes (a hole in a sparse file), without
    // making them: appends what comes before them to `out` and gives the
    // number of zero characters that they decode to, which follow it.
    uint64_t FeedZeros(uint64_t count, std::string& out);
    // The text still held back (a lone high surrogate, or a start too short
    // to tell its mark), appended to `out`.
    void Finish(std::string& out);

    // Whether the bytes fed from now on are the text unchanged (no UTF-16),
    // so that a reader may take them as they are, without a copy.
    bool Unchanged() const {
        return decided_ && held_.empty() && encoding_ != FileEncoding::Utf16LE &&
               encoding_ != FileEncoding::Utf16BE;
    }

    FileEncoding encoding() const { return encoding_; }
    // An odd last byte of a UTF-16 file, after Finish.
    const std::string& trailing() const { return held_; }

private:
    void DecodeUnits(std::string_view bytes, std::string& out);

    bool decided_ = false;  // the byte-order mark has been looked for
    FileEncoding encoding_ = FileEncoding::Plain;
    std::string held_;  // bytes held back until more arrive
    uint32_t high_surrogate_ = 0;
};

DecodedText DecodeFileText(std::string bytes);
std::string EncodeFileText(DecodedText decoded);
