// What reaches standard error of words from outside: every control
// character shown as an escape, in a UTF-8 locale and in an 8-bit one,
// whatever the bytes (cut off, no UTF-8 at all) and however little room.
#include "linux/shown_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::string shown(const std::string& in, bool utf8, bool keepLineEnds = false) {
    char out[256];
    ShownText r = shownText(in.data(), in.size(), out, sizeof out, utf8, keepLineEnds, false);
    EXPECT_EQ(r.used, in.size());
    return std::string(out, r.length);
}

TEST(ShownText, ControlCharactersBecomeEscapes) {
    struct Case {
        const char* what;
        std::string in;
        std::string utf8, eightBit; // as shown in each locale
    } cases[] = {
        {"printable ASCII", "queue-1 (A4) ~", "queue-1 (A4) ~", "queue-1 (A4) ~"},
        {"a retitle and a clear", "x\x1b]0;PWNED\x07\x1b[2J", "x\\e]0;PWNED\\x07\\e[2J",
         "x\\e]0;PWNED\\x07\\e[2J"},
        {"line end, tab, return, DEL, NUL",
         std::string("a\nb\tc\rd\x7f"
                     "e\0f",
                     11),
         "a\\x0ab\\x09c\\x0dd\\x7fe\\x00f", "a\\x0ab\\x09c\\x0dd\\x7fe\\x00f"},
        {"UTF-8 letters", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x96\xa8",
         "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x96\xa8",
         // 8-bit: 0x82, 0x96 are controls there, the rest printable
         "caf\xc3\xa9 \xe2\\x82\xac \xf0\\x9f\\x96\xa8"},
        {"a C1 CSI as UTF-8 (U+009B)",
         "\xc2\x9b"
         "2J",
         "\\xc2\\x9b2J",
         "\xc2\\x9b"
         "2J"},
        {"a raw 8-bit CSI",
         "\x9b"
         "2J",
         "\\x9b2J", "\\x9b2J"},
        {"no UTF-8: overlong, surrogate, past U+10FFFF, a lone lead",
         "\xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80 \xe2",
         "\\xc0\\xaf \\xed\\xa0\\x80 \\xf4\\x90\\x80\\x80 \\xe2",
         "\xc0\xaf \xed\xa0\\x80 \xf4\\x90\\x80\\x80 \xe2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(shown(c.in, true), c.utf8);
        EXPECT_EQ(shown(c.in, false), c.eightBit);
    }
    EXPECT_EQ(shown("one\ntwo\x1b\n", true, true), "one\ntwo\\e\n"); // line ends kept
}

// Output stops before a character whose form does not fit; a character cut
// off at the end waits for the rest where more is to come, and is shown as
// bytes where nothing follows.
TEST(ShownText, RoomAndCutOffCharacters) {
    char out[8];
    ShownText r = shownText("ab\x1b"
                            "cd",
                            5, out, 4, true, false, false);
    EXPECT_EQ(std::string(out, r.length), "ab\\e");
    EXPECT_EQ(r.used, 3u);
    r = shownText("ab\x07", 3, out, 5, true, false, false); // \x07 needs 4
    EXPECT_EQ(std::string(out, r.length), "ab");
    EXPECT_EQ(r.used, 2u);
    r = shownText("ab\xe2\x82", 4, out, sizeof out, true, false, true);
    EXPECT_EQ(std::string(out, r.length), "ab");
    EXPECT_EQ(r.used, 2u);
    r = shownText("\xe2\x82", 2, out, sizeof out, true, false, false);
    EXPECT_EQ(std::string(out, r.length), "\\xe2\\x82");
}

TEST(ShownText, TheLocaleSaysWhetherItIsUtf8) {
    struct Case {
        const char *all, *ctype, *lang;
        bool utf8;
    } cases[] = {
        {nullptr, nullptr, "C.UTF-8", true},
        {nullptr, nullptr, "en_GB.utf8", true},
        {nullptr, nullptr, "de_DE.ISO-8859-1", false},
        {nullptr, nullptr, nullptr, false},
        {"C", nullptr, "C.UTF-8", false},    // LC_ALL first
        {nullptr, "fr_FR.UTF-8", "C", true}, // then LC_CTYPE
        {"", "", "en_US.UTF-8", true},       // empty ones are not set
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.all ? c.all : "-") + " " + (c.ctype ? c.ctype : "-") + " " +
                     (c.lang ? c.lang : "-"));
        auto set = [](const char* name, const char* value) {
            value ? setenv(name, value, 1) : unsetenv(name);
        };
        set("LC_ALL", c.all);
        set("LC_CTYPE", c.ctype);
        set("LANG", c.lang);
        EXPECT_EQ(shownTextUtf8(), c.utf8);
    }
}

} // namespace
