// The terminal's control strings with their parameters filled in, the
// common ones without terminfo's interpreter: both must agree.
#include <gtest/gtest.h>
#include <term.h>

#include <cstring>
#include <string>

#include "linux/terminal/caps.h"
#include "linux/terminal/format.h"
#include "linux/terminal/info.h"

namespace {

TermInfo description; // what each test loads into

// Reads the result up to its first NUL; `p2` stays 0 for strings of one parameter, such as
// `setaf`.
std::string format(const char* cap, int p1, int p2 = 0) {
    char out[64];
    capsFormat(cap, p1, p2, out, sizeof out);
    return out;
}

TEST(Caps, CommonStringsComeOutAsTerminfoMakesThem) {
    for (const char* term : {"xterm-256color", "xterm", "linux", "tmux-256color", "vt100"}) {
        TermCaps caps;
        ASSERT_TRUE(capsLoad(term, &caps, &description)) << term;
        for (int row = 0; row < 130; row += 7)
            for (int col = 0; col < 130; col += 11)
                EXPECT_EQ(format(caps.cup, row, col), tiparm(caps.cup, row, col))
                    << term << " " << row << "," << col;
        for (int colour = 0; colour < caps.colors && colour < 256; ++colour) {
            EXPECT_EQ(format(caps.setaf, colour), tiparm(caps.setaf, colour)) << term;
            EXPECT_EQ(format(caps.setab, colour), tiparm(caps.setab, colour)) << term;
        }
    }
    TermCaps caps;
    capsLoad("xterm-256color", &caps, &description);
    EXPECT_EQ(format(caps.cup, 24, 79), "\x1b[25;80H");
    EXPECT_EQ(format(caps.setaf, 15), "\x1b[97m");
    EXPECT_EQ(format(caps.setab, 4), "\x1b[44m");
}

// The strings filled in without the formatter are kept without asking it
// whether it takes them: it must, or a terminal would get a string the
// formatter refuses.
TEST(Caps, StringsFilledInWithoutTheFormatterAreOnesItTakes) {
    for (const char* s : {"\x1b[%i%p1%d;%p2%dH", "\x1b[3%p1%dm", "\x1b[4%p1%dm",
                          "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m",
                          "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m"}) {
        EXPECT_TRUE(termFormatAccepts(s)) << s;
        for (int p : {0, 7, 15, 255, 998, 999}) {
            char ours[64], formatted[64];
            ASSERT_GT(capsFormat(s, p, p, ours, sizeof ours), 0) << s;
            ASSERT_GT(termFormat(s, p, p, formatted, sizeof formatted), 0) << s;
            EXPECT_STREQ(ours, formatted) << s << " " << p;
        }
    }
}

// A string as long as a common form and all but one byte of it (one in the
// first words, one in the last) is not filled in as that form.
TEST(Caps, AStringThatDiffersFromACommonFormByOneByteComesOutAsItSays) {
    for (const char* s : {"\x1b[%?%p2%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m",
                          "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;6;%p1%d%;m",
                          "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;n",
                          "\x1b[%?%p1%{9}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m",
                          "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;6;%p1%d%;m",
                          "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;n"})
        for (int p : {0, 9, 15, 200}) {
            char ours[64], formatted[64];
            ASSERT_GT(termFormat(s, p, 0, formatted, sizeof formatted), 0) << s;
            ASSERT_EQ(capsFormat(s, p, 0, ours, sizeof ours), static_cast<int>(strlen(formatted)))
                << s;
            EXPECT_STREQ(ours, formatted) << s << " " << p;
        }
}

TEST(Caps, PaddingIsLeftOut) {
    TermCaps caps;
    ASSERT_TRUE(capsLoad("vt100", &caps, &description));
    EXPECT_EQ(std::string(caps.sgr0), "\x1b[m\x0f"); // "\E[m^O$<2>" in the description
    EXPECT_EQ(format(caps.cup, 4, 9), "\x1b[5;10H"); // "...H$<5>"
    EXPECT_EQ(caps.colors, 0);
}

TEST(Caps, AnUnknownTerminalOffersNothing) {
    TermCaps caps;
    EXPECT_FALSE(capsLoad("no-such-terminal", &caps, &description));
    EXPECT_FALSE(caps.found);
    EXPECT_STREQ(caps.cup, "");
    EXPECT_TRUE(capsLoad("dumb", &caps, &description));
    EXPECT_STREQ(caps.cup, ""); // known, but cannot address the cursor
}

} // namespace
