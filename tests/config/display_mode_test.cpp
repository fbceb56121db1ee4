/*
 * Checks how the configuration file is read and written, each time on real files in a fresh
 * temporary folder. The write tests compare the file byte for byte and mostly read it back as
 * well, so that writer and reader are held to the same rules. Tables of cases cover the editing of
 * existing text and the reading of odd or broken text. The folder listings show that neither
 * direction leaves extra files behind.
 */
#include "config/display_mode.h"

#include <gtest/gtest.h>

#include "platform/layer/sysutils.h"
#include "support/print.h"
#include "support/temp_dir.h"
#include "support/write_failure.h"

namespace {

using namespace std::string_literals;

// Text in UTF-16 with its byte-order mark.
std::string Utf16(std::u16string_view text, bool big_endian) {
    // Works on single code units without checking them, so a lone surrogate passes through. The
    // letter W (0x0057) becomes the bytes 57 00 in little-endian order and 00 57 in big-endian.
    std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t unit : text) {
        char hi = static_cast<char>(unit >> 8), lo = static_cast<char>(unit & 0xFF);
        out += big_endian ? hi : lo;
        out += big_endian ? lo : hi;
    }
    return out;
}

// A new file gets CR LF line ends; the listing shows that no helper file stays beside it.
TEST(WriteDisplayMode, NewFileHoldsExactlyTheFiveLines) {
    TempDir dir;
    WriteDisplayMode(dir / "CUR.INI", kDefaults);
    EXPECT_EQ(ReadFile(dir / "CUR.INI"),
              "[Screen]\r\nWidth=1024\r\nHeight=768\r\nBitsperPel=32\r\nFrequency=60\r\n");
    EXPECT_EQ(dir.Listing(), "CUR.INI\n");
}

TEST(WriteDisplayMode, EveryBitPatternComesBack) {
    TempDir dir;
    const TDisplayMode modes[] = {
        {1920, 1080, 32, 60}, {0, 0, 0, 0}, {-1, INT32_MIN, INT32_MAX, -12}};
    // All modes go to the same file, so the first write creates it and the later ones replace
    // values of other lengths.
    for (const TDisplayMode& mode : modes) {
        WriteDisplayMode(dir / "a.ini", mode);
        EXPECT_EQ(ReadDisplayMode(dir / "a.ini"), mode);
    }
    // The file still holds the last mode, which shows that negative values are written as signed
    // decimals.
    EXPECT_NE(ReadFile(dir / "a.ini").find("Width=-1\r\nHeight=-2147483648\r\n"),
              std::string::npos);
}

// Each file is written with 800x600x16@75 and must come out exactly so.
struct EditCase {
    // Printed when a check fails, to tell which row it was.
    const char* name;
    std::string before;
    std::string after;
};

TEST(WriteDisplayMode, ChangesTheFourValuesAndNothingElse) {
    // A present key keeps its line, spacing and spelling, and only the value changes, losing its
    // quotes. Missing keys follow in the order Width, Height, BitsperPel, Frequency. With two
    // Screen sections the first one counts: its first Width becomes 800, Height is added there,
    // and the Height=3 of the second stays. In the NUL case the literal is split, because "\0"
    // directly before "00" would be read as one octal escape, and the s suffix keeps the bytes
    // after the NUL.
    const EditCase cases[] = {
        {"keys present, odd spacing, comments, other sections, LF only",
         "; my modes\n[Other]\nWidth=1\n\n[ screen ]\n  width = 1  \nHEIGHT=2\n"
         "# note\nBitsperPel\t=\t\"3\"\nFrequency=4\nDepth=9\n\n[Last]\nFrequency=5\n",
         "; my modes\n[Other]\nWidth=1\n\n[ screen ]\n  width = 800  \nHEIGHT=600\n"
         "# note\nBitsperPel\t=\t16\nFrequency=75\nDepth=9\n\n[Last]\nFrequency=5\n"},
        {"missing keys go after the last key line, before the blank and comment leading on",
         "[Screen]\r\nHeight=2\r\nOther=x\r\n\r\n; next\r\n[Next]\r\nWidth=7\r\n",
         "[Screen]\r\nHeight=600\r\nOther=x\r\nWidth=800\r\nBitsperPel=16\r\nFrequency=75\r\n"
         "\r\n; next\r\n[Next]\r\nWidth=7\r\n"},
        {"empty section gets its keys under the header", "[Screen]\n[B]\nx=1\n",
         "[Screen]\nWidth=800\nHeight=600\nBitsperPel=16\nFrequency=75\n[B]\nx=1\n"},
        {"missing section is appended, line ends copied, final line closed", "[A]\nx=1",
         "[A]\nx=1\n[Screen]\nWidth=800\nHeight=600\nBitsperPel=16\nFrequency=75\n"},
        {"section ending the file without a line end stays so", "[Screen]\nWidth=5",
         "[Screen]\nWidth=800\nHeight=600\nBitsperPel=16\nFrequency=75"},
        {"only the first of two sections and of two keys is changed",
         "[Screen]\nWidth=1\nWidth=2\n[SCREEN]\nHeight=3\n",
         "[Screen]\nWidth=800\nWidth=2\nHeight=600\nBitsperPel=16\nFrequency=75\n[SCREEN]\nHeight="
         "3\n"},
        {"lone CR line ends and an empty value", "[Screen]\rWidth=\rHeight=1   \r",
         "[Screen]\rWidth=800\rHeight=600   \rBitsperPel=16\rFrequency=75\r"},
        {"UTF-8 byte-order mark stays", "\xEF\xBB\xBF[Screen]\r\nWidth=1\r\n",
         "\xEF\xBB\xBF[Screen]\r\nWidth=800\r\nHeight=600\r\nBitsperPel=16\r\nFrequency=75\r\n"},
        {"empty file", "",
         "[Screen]\r\nWidth=800\r\nHeight=600\r\nBitsperPel=16\r\nFrequency=75\r\n"},
        {"a key without = is that key: its line takes the value", "[Screen]\nWidth\nHeight  \n",
         "[Screen]\nWidth=800\nHeight=600  \nBitsperPel=16\nFrequency=75\n"},
        {"[ without ] opens no section: a proper one is added", "[Screen\nWidth=1\n",
         "[Screen\nWidth=1\n[Screen]\nWidth=800\nHeight=600\nBitsperPel=16\nFrequency=75\n"},
        {"a value with a NUL byte is replaced whole",
         "[Screen]\nWidth=8\0"
         "00\n"s,
         "[Screen]\nWidth=800\nHeight=600\nBitsperPel=16\nFrequency=75\n"},
    };
    for (const EditCase& c : cases) {
        // A new folder for each case, so the listing below can expect a single file.
        TempDir dir;
        WriteFile(dir / "m.ini", c.before);
        WriteDisplayMode(dir / "m.ini", {800, 600, 16, 75});
        EXPECT_EQ(ReadFile(dir / "m.ini"), c.after) << c.name;
        // Reading back proves that the edited key is the one the reader picks, which matters when
        // a key or a section occurs twice.
        EXPECT_EQ(ReadDisplayMode(dir / "m.ini"), (TDisplayMode{800, 600, 16, 75})) << c.name;
        EXPECT_EQ(dir.Listing(), "m.ini\n") << c.name;
    }
}

struct ReadCase {
    // The text is the file's content and the mode is what reading must give, with defaults for
    // keys that are absent or have bad values.
    const char* name;
    std::string text;
    TDisplayMode mode;
};

TEST(ReadDisplayMode, TakesEachKeyAloneWithItsDefault) {
    // One short of the 2047 bytes that count. Followed by "12", the cut falls after the 1 and the
    // value is 1. With one more zero in front, the x falls outside and the value is 0; were it
    // read, the value would be bad and give 1024.
    const std::string long_zeros(2046, '0');
    // Each key falls back alone: a bad Width does not spoil a good Height. Hex values are taken as
    // 32 bits, so $FFFFFFFF is -1, while the decimal 4294967295 is beyond the signed range and
    // gives the default. 0x780 is 1920 and $438 is 1080. A value ends at a NUL byte, so the bytes
    // 8, NUL, 0, 0 read as 8.
    const ReadCase cases[] = {
        {"only Height", "[Screen]\r\nHeight=600\r\n", {1024, 600, 32, 60}},
        {"no Screen section", "[Other]\nWidth=800\n", kDefaults},
        {"hex forms", "[Screen]\nWidth=0x780\nHeight=$438\n", {1920, 1080, 32, 60}},
        {"bad values", "[Screen]\nWidth=1920px\nHeight=1920.0\nBitsperPel=\nFrequency=4294967295\n",
         kDefaults},
        {"$FFFFFFFF is -1", "[Screen]\nFrequency=$FFFFFFFF\n", {1024, 768, 32, -1}},
        {"names in any case, blanks and quotes",
         "[  sCrEeN ]\n\tWIDTH \t=  '800'\nheight=\"600\"\n",
         {800, 600, 32, 60}},
        {"a tab inside quotes is part of the value", "[Screen]\nWidth=\"\t800\"\n", kDefaults},
        {"blanks inside quotes are the integer's own",
         "[Screen]\nWidth=\"  800\"\n",
         {800, 768, 32, 60}},
        {"first section and first key count",
         "[Screen]\nWidth=800\nWidth=640\n[Screen]\nHeight=600\n",
         {800, 768, 32, 60}},
        {"comments are not keys", "[Screen]\n;Width=800\n#Height=600\n", kDefaults},
        {"keys before any section are not Screen's", "Width=800\n[Screen]\n", kDefaults},
        {"UTF-8 BOM and lone CR",
         "\xEF\xBB\xBF[Screen]\rWidth=800\rHeight=600",
         {800, 600, 32, 60}},
        {"value judged by its first 2047 bytes",
         "[Screen]\nWidth=" + long_zeros + "12\n",
         {1, 768, 32, 60}},
        {"2047 zeros then more", "[Screen]\nWidth=0" + long_zeros + "x\n", {0, 768, 32, 60}},
        {"UTF-16LE with BOM", Utf16(u"[Screen]\r\nWidth=800\r\n", false), {800, 768, 32, 60}},
        {"UTF-16BE with BOM", Utf16(u"[Screen]\nHeight=600", true), {1024, 600, 32, 60}},
        {"a key without = has no value", "[Screen]\nWidth\nHeight=600\n", {1024, 600, 32, 60}},
        {"[ without ] opens no section", "[Screen\nWidth=800\n", kDefaults},
        {"a value ends at a NUL byte",
         "[Screen]\nWidth=8\0"
         "00\n"s,
         {8, 768, 32, 60}},
        {"quotes around a value cut at a NUL byte", "[Screen]\nWidth='8'\0x\n"s, {8, 768, 32, 60}},
    };
    for (const ReadCase& c : cases) {
        TempDir dir;
        WriteFile(dir / "r.ini", c.text);
        EXPECT_EQ(ReadDisplayMode(dir / "r.ini"), c.mode) << c.name;
        // Reading must leave the file's bytes as they were, however broken the text is.
        EXPECT_EQ(ReadFile(dir / "r.ini"), c.text) << c.name;
    }
}

// A missing file, a missing parent folder and a path that is itself a folder all give the defaults
// without an exception.
TEST(ReadDisplayMode, MissingPathOrFolderGivesDefaultsAndCreatesNothing) {
    TempDir dir;
    EXPECT_EQ(ReadDisplayMode(dir / "missing.ini"), kDefaults);
    EXPECT_EQ(ReadDisplayMode((dir.path() / "no" / "such" / "folder.ini").string()), kDefaults);
    EXPECT_EQ(ReadDisplayMode(dir.path().string()), kDefaults);  // a folder
    EXPECT_EQ(dir.Listing(), "");
}

TEST(WriteDisplayMode, Utf16FileStaysUtf16WithOtherTextIntact) {
    TempDir dir;
    // Non-ASCII names, a lone surrogate and an odd last byte.
    const std::string before = Utf16(u"[\u00C4]\r\n\U0001F600=1\r\n\xD800\r\n", false) + "Z";
    // The text has no Screen section, so the write has to append one, and in the file's own
    // encoding.
    WriteFile(dir / "u.ini", before);
    WriteDisplayMode(dir / "u.ini", {800, 600, 16, 75});
    std::string after = ReadFile(dir / "u.ini");
    ASSERT_GT(after.size(), before.size());
    // The old bytes (less the odd last one) stand first, unchanged.
    EXPECT_EQ(after.substr(0, before.size() - 1), before.substr(0, before.size() - 1));
    // The odd byte is half a code unit. The new section goes in before it, because text added
    // after it would be shifted by one byte and become unreadable.
    EXPECT_EQ(after.back(), 'Z');
    EXPECT_EQ(ReadDisplayMode(dir / "u.ini"), (TDisplayMode{800, 600, 16, 75}));
}

// Two ways to fail: the parent folder does not exist, or a folder already has the file's name. The
// %s and %n in the path must reach the message unchanged.
TEST(WriteDisplayMode, RefusedWriteRaisesWithTheLiteralPathAndLeavesNothing) {
    TempDir dir;
    const std::string missing_folder = (dir.path() / "no %s %n folder" / "x.ini").string();
    EXPECT_EQ(WriteFailure(missing_folder), "Unable to write to " + missing_folder);
    std::filesystem::create_directory(dir / "folder.ini");
    EXPECT_EQ(WriteFailure(dir / "folder.ini"), "Unable to write to " + (dir / "folder.ini"));
    // The failed writes neither created the missing parent folder nor left a partial file.
    EXPECT_EQ(dir.Listing(), "folder.ini\n");
    EXPECT_TRUE(std::filesystem::is_empty(dir / "folder.ini"));
}

}  // namespace
