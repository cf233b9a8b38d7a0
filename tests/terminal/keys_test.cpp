// The key decoder: bytes as terminals send them -> the PC's keystrokes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "linux/terminal/keys.h"

namespace {

// A read of bytes, or the short wait after them running out ("" below).
constexpr const char* timeout = "";

// One row of the table: the reads go in order to a fresh decoder, and keys is everything it must
// give back. An empty keys list means the bytes are swallowed without a keystroke.
struct Case {
    const char* name;
    // Where the strings are divided matters, since each is drained before the next is fed. A
    // literal would end at a zero byte, so the ctrl-@ row builds its string with an explicit
    // length.
    std::vector<std::string> reads;
    std::vector<int> keys;
};

// Bytes of an unfinished sequence stay in d between reads, and between calls too, so a test can
// split a sequence or go on with the same decoder.
std::vector<int> decode(KeyDecoder* d, const std::vector<std::string>& reads) {
    std::vector<int> keys;
    for (const std::string& read : reads) {
        if (read.empty())
            keyDecoderTimeout(d);
        else
            for (char c : read) keyDecoderFeed(d, static_cast<uint8_t>(c));
        // Only a negative value means nothing is left to take. Draining after each read keeps the
        // decoder's buffer from filling up over a long case.
        for (int k; (k = keyDecoderTake(d)) >= 0;) keys.push_back(k);
    }
    return keys;
}

// The scan code goes in the high byte over a zero low byte: f(1) is 59 << 8 = 0x3B00 and f(10) is
// 68 << 8 = 0x4400. F11 and F12 don't continue that run, hence their own constants.
constexpr int f(int n) {
    return n <= 10 ? (58 + n) << 8 : n == 11 ? keyF11 : keyF12;
}
// As with function keys, the low byte is zero because there is no character: Alt-A has scan code
// 30, so alt(30) is 0x1E00.
constexpr int alt(int scan) {
    return scan << 8;
}

// A hex escape takes in every hex digit after it, so "\x1b" followed by A, 1 or 0 must be split
// into two literals, as in the alt row. Without the split, \x1bA would be a single, too large
// character.
const Case cases[] = {
    // bytes that are keys of their own
    {"printable", {"aZ1 ~"}, {'a', 'Z', '1', ' ', '~'}},
    {"enter tab backspace", {"\r\t\x7f\x08"}, {13, 9, 8, 8}},
    {"ctrl keys", {"\x01\x13\n"}, {1, 19, 10}},
    {"ctrl-@ is ASCII 0 with scan code 3", {std::string(1, '\0')}, {3 << 8}},
    // Escape
    {"lone escape after the wait", {"\x1b", timeout}, {27}},
    {"escape waits for the wait", {"\x1b"}, {}},
    {"two escapes", {"\x1b\x1b", timeout}, {27, 27}},
    {"escape then enter", {"\x1b\r"}, {27, 13}},
    {"escape then a control key", {"\x1b\t"}, {27, 9}},
    {"alt letters and digits",
     {"\x1bx\x1b"
      "A\x1b"
      "1\x1b"
      "0"},
     {alt(45), alt(30), alt(120), alt(129)}},
    // cursor keys, CSI and SS3, with xterm modifiers
    {"csi arrows", {"\x1b[A\x1b[B\x1b[C\x1b[D"}, {keyUp, keyDown, keyRight, keyLeft}},
    {"ss3 arrows", {"\x1bOA\x1bOB\x1bOC\x1bOD"}, {keyUp, keyDown, keyRight, keyLeft}},
    {"xterm modifiers", {"\x1b[1;5A\x1b[1;2D\x1b[1;3C"}, {keyUp, keyLeft, keyRight}},
    {"old modifier form", {"\x1bO5B"}, {keyDown}},
    {"home end", {"\x1b[H\x1b[F\x1bOH\x1bOF"}, {keyHome, keyEnd, keyHome, keyEnd}},
    // vt220 editing keys
    {"vt220 editing",
     {"\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~\x1b[7~\x1b[8~"},
     {keyHome, keyInsert, keyDelete, keyEnd, keyPgUp, keyPgDn, keyHome, keyEnd}},
    {"vt220 with modifier", {"\x1b[3;5~\x1b[6;2~"}, {keyDelete, keyPgDn}},
    // function keys
    {"ss3 f1-f4", {"\x1bOP\x1bOQ\x1bOR\x1bOS"}, {f(1), f(2), f(3), f(4)}},
    {"vt220 f1-f5", {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~"}, {f(1), f(2), f(3), f(4), f(5)}},
    {"f6-f12",
     {"\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~"},
     {f(6), f(7), f(8), f(9), f(10), f(11), f(12)}},
    {"linux console f1-f5",
     {"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E"},
     {f(1), f(2), f(3), f(4), f(5)}},
    {"xterm shift-f1", {"\x1b[1;2P"}, {f(1)}},
    // rxvt's forms
    {"rxvt modifier finals",
     {"\x1b[2^\x1b[3$\x1b[5@\x1b[7$"},
     {keyInsert, keyDelete, keyPgUp, keyHome}},
    {"rxvt shift and ctrl arrows",
     {"\x1b[a\x1b[b\x1bOc\x1bOd"},
     {keyUp, keyDown, keyRight, keyLeft}},
    {"shift-tab", {"\x1b[Z"}, {keyShiftTab}},
    {"application keypad", {"\x1bOM\x1bOp\x1bOy\x1bOk"}, {13, '0', '9', '+'}},
    // reads split anywhere
    {"split sequence", {"\x1b", "[", "1", ";5", "A"}, {keyUp}},
    {"split linux f-key", {"\x1b[", "[", "C"}, {f(3)}},
    {"keys around a sequence", {"x\x1b[Ay"}, {'x', keyUp, 'y'}},
    // sequences that are no key: swallowed whole
    {"unknown tilde code", {"\x1b[99~x"}, {'x'}},
    {"numbers past int: 2^32 + 5 is not PgUp's 5", {"\x1b[4294967301~x"}, {'x'}},
    {"numbers of any length", {"\x1b[99999999999999999999999999999;5~x"}, {'x'}},
    {"device attributes report", {"\x1b[?1;2c"}, {}},
    {"cursor position report", {"\x1b[24;80R"}, {}},
    {"sgr mouse report", {"\x1b[<0;10;5Mq"}, {'q'}},
    {"x10 mouse report", {"\x1b[M !!x"}, {'x'}},
    {"x10 mouse report of control and high bytes", {"\x1b[M\x23\x7f\xff", "y"}, {'y'}},
    {"x10 mouse report split", {"\x1b[M", " !", "!z"}, {'z'}},
    {"keypad five", {"\x1b[E\x1bOE"}, {}},
    {"intermediate byte", {"\x1b[1 q"}, {}},
    {"over-long sequence", {"\x1b[" + std::string(60, '1') + "~a"}, {'a'}},
    {"linux console unknown", {"\x1b[[Zb"}, {'b'}},
    // the wait running out in the middle
    {"cut after csi", {"\x1b[", timeout, "A"}, {'A'}},
    {"cut after parameters", {"\x1b[1;5", timeout, "z"}, {'z'}},
    {"cut after ss3", {"\x1bO", timeout}, {}},
    {"escape, wait, then a sequence's tail", {"\x1b", timeout, "[A"}, {27, '[', 'A'}},
    // a control byte breaks a sequence off
    {"enter inside a sequence", {"\x1b[1\r"}, {13}},
    {"escape inside a sequence", {"\x1b[1\x1b[B"}, {keyDown}},
};

// GoogleTest finds this by the type's namespace and prints the row's name in place of a dump of
// its bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class Decoder : public ::testing::TestWithParam<Case> {};

TEST_P(Decoder, GivesThePcKeystrokes) {
    KeyDecoder d;
    keyDecoderInit(&d, true);
    EXPECT_EQ(decode(&d, GetParam().reads), GetParam().keys);
    // every case ends between keystrokes, except a pending Escape
    bool pendingEscape = GetParam().reads.back() == "\x1b";
    // The whole last read is compared, so a row that leaves an Escape pending must put it in a
    // read of its own. reads must not be empty, or back() is undefined.
    EXPECT_EQ(keyDecoderWaiting(&d), pendingEscape);
}

INSTANTIATE_TEST_SUITE_P(Table, Decoder, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // GoogleTest accepts only letters, digits and underscores here, and
                             // names must be unique: two rows differing only in punctuation would
                             // collide.
                             std::string name;
                             for (char c : std::string(info.param.name))
                                 name += isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

TEST(Decoder, WaitsOnlyWhileAKeystrokeIsIncomplete) {
    KeyDecoder d;
    keyDecoderInit(&d, true);
    // One decoder serves all the prefixes, so each timeout must leave it ready for the next. The
    // last prefix is the first byte of a two-byte UTF-8 character, which has to wait just as an
    // Escape sequence does.
    for (const char* prefix : {"\x1b", "\x1b[", "\x1b[1;", "\x1bO", "\x1b[[", "\xc3"}) {
        decode(&d, {prefix});
        EXPECT_TRUE(keyDecoderWaiting(&d)) << prefix;
        // After the lone Escape this leaves a 27 not yet taken, which must not count as waiting;
        // the next decode drains it.
        keyDecoderTimeout(&d);
        EXPECT_FALSE(keyDecoderWaiting(&d)) << prefix;
    }
}

TEST(Decoder, Utf8CharactersBecomeOneCodePage437Keystroke) {
    KeyDecoder d;
    keyDecoderInit(&d, true);
    EXPECT_EQ(decode(&d, {"é", "Ñ£"}), (std::vector<int>{0x82, 0xA5, 0x9C}));
    EXPECT_EQ(decode(&d, {"\xc3", "\xa9"}), std::vector<int>{0x82}); // split
    // All three bytes of the euro sign are consumed without a keystroke, and the x after them
    // survives.
    EXPECT_EQ(decode(&d, {"€x"}), std::vector<int>{'x'});            // none in code page 437
    EXPECT_EQ(decode(&d, {"\xc3"
                          "A"}),
              std::vector<int>{'A'}); // broken off
    // These are the first two of three bytes; the wait drops them, so y is decoded afresh.
    EXPECT_EQ(decode(&d, {"\xe2\x82", timeout, "y"}), std::vector<int>{'y'});
}

TEST(Decoder, WithoutUtf8HighBytesAreKeysOfTheirOwn) {
    KeyDecoder d;
    keyDecoderInit(&d, false);
    // In UTF-8, E9 would start a three-byte character and 82 continue it; with the flag off
    // neither waits for more.
    EXPECT_EQ(decode(&d, {"\xe9\x82"}), (std::vector<int>{0xE9, 0x82}));
}

TEST(Decoder, TheTerminalsOwnKeyStringsComeFirst) {
    KeyDecoder d;
    keyDecoderInit(&d, true);
    // a console whose F1 and F2 send ESC [ M and ESC [ N, unknown to the common forms
    EXPECT_TRUE(keyDecoderAdd(&d, "\x1b[M", f(1)));
    // Without the added strings, ESC [ M would start a mouse report and swallow the three bytes of
    // ESC [ N as its data.
    EXPECT_TRUE(keyDecoderAdd(&d, "\x1b[N", f(2)));
    // one that is the start of a longer one is told apart by the wait
    EXPECT_TRUE(keyDecoderAdd(&d, "\x1bOq", keyEnd));
    EXPECT_TRUE(keyDecoderAdd(&d, "\x1bOq1", keyPgDn));
    EXPECT_FALSE(keyDecoderAdd(&d, "\x7f", 8));  // not an Escape sequence
    EXPECT_FALSE(keyDecoderAdd(&d, "\x1b", 27)); // too short
    EXPECT_EQ(decode(&d, {"\x1b[M\x1b[N\x1b[A"}), (std::vector<int>{f(1), f(2), keyUp}));
    // The longer string is complete at its last byte, so no timeout is needed here.
    EXPECT_EQ(decode(&d, {"\x1bOq1"}), std::vector<int>{keyPgDn});
    EXPECT_EQ(decode(&d, {"\x1bOq", timeout}), std::vector<int>{keyEnd});
}

TEST(Decoder, AFullBufferDropsFurtherKeystrokes) {
    KeyDecoder d;
    keyDecoderInit(&d, true);
    std::string many(100, 'k');
    EXPECT_EQ(decode(&d, {many}).size(), 64u); // decode takes after each read: 64 fit
    // decode has emptied the buffer, so this fills it from zero again, this time with nothing
    // taken.
    for (char c : many) keyDecoderFeed(&d, static_cast<uint8_t>(c));
    EXPECT_EQ(keyDecoderReady(&d), 64);
}

} // namespace
