// The program's own reader of compiled terminal descriptions and its
// formatter, against ncurses' libtinfo (linked into this test alone): the
// same capabilities for every description installed on the machine, the
// same strings out of the formatter; and what ncurses would crash on,
// read or refused safely.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <term.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "linux/environment.h"
#include "linux/terminal/caps.h"
#include "linux/terminal/format.h"
#include "linux/terminal/info.h"

namespace {

const char* const systemDirs[] = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};

// Every terminal name installed: the files and links in the letter folders.
std::vector<std::string> installedNames() {
    std::set<std::string> names;
    for (const char* root : systemDirs) {
        DIR* top = opendir(root);
        if (!top) continue;
        while (dirent* letter = readdir(top)) {
            if (letter->d_name[0] == '.') continue;
            std::string dir = std::string(root) + "/" + letter->d_name;
            DIR* d = opendir(dir.c_str());
            if (!d) continue;
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.') names.insert(e->d_name);
            closedir(d);
        }
        closedir(top);
    }
    return {names.begin(), names.end()};
}

// ncurses' absent and cancelled values, as ours reports them.
int normalNumber(int n) {
    return n < 0 ? -1 : n;
}
std::string normalString(const char* s) {
    return s == nullptr || s == reinterpret_cast<const char*>(-1) ? "<absent>" : s;
}

std::string ours(const char* cap, int p1, int p2) {
    char out[4096];
    int n = termFormat(cap, p1, p2, out, sizeof out);
    return n < 0 ? "<refused>" : std::string(out, n);
}

// ncurses keeps its static variables (%PA to %PZ) from one string to the
// next; ours start at 0 in each. So every comparison starts them at 0.
void clearStaticVariables() {
    std::string clear;
    for (char v = 'A'; v <= 'Z'; ++v) clear += std::string("%{0}%P") + v;
    tiparm(clear.c_str());
}

std::string theirs(const char* cap, int p1, int p2) {
    clearStaticVariables();
    const char* s = tiparm(cap, p1, p2, 0, 0, 0, 0, 0, 0, 0);
    return s ? s : "<refused>";
}

// What makes a string one the formatter refuses: a string parameter, or
// a parameter past the second.
bool takesWhatIsRefused(const std::string& cap) {
    for (const char* form : {"%s", "%l", "%p3", "%p4", "%p5", "%p6", "%p7", "%p8", "%p9"})
        if (cap.find(form) != std::string::npos) return true;
    return false;
}

// A clean environment: no description of the user's own anywhere.
class Environment : public ::testing::Test {
  protected:
    std::string home;
    void SetUp() override {
        char dir[] = "/tmp/terminfo-test-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        home = dir;
        setenv("HOME", dir, 1);
        unsetenv("TERMINFO");
        unsetenv("TERMINFO_DIRS");
        unsetenv("LINES");
        unsetenv("COLUMNS");
    }
    void TearDown() override {
        std::string cmd = "rm -rf '" + home + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
};

using Installed = Environment;

TEST_F(Installed, EveryDescriptionReadsAsNcursesReadsIt) {
    std::vector<std::string> names = installedNames();
    ASSERT_GT(names.size(), 2500u) << "ncurses-base and ncurses-term installed?";
    static TermInfo ti;
    int compared = 0, unscreened = 0, extended = 0, formatted = 0, refused = 0;
    const int rows[] = {0, 1, 9, 10, 24, 99, 100, 254, 999};
    for (const std::string& name : names) {
        int error = 0;
        if (cur_term) del_curterm(cur_term);
        cur_term = nullptr;
        bool theirsLoaded = setupterm(name.c_str(), -1, &error) == 0;
        bool oursLoaded = termInfoLoad(name.c_str(), &ti);
        if (oursLoaded && !theirsLoaded) {
            // setupterm refuses a printer (hc) or a generic entry (gn) for
            // want of a screen; its values cannot be asked for then.
            EXPECT_TRUE(termInfoFlag(&ti, 6) || termInfoFlag(&ti, 7)) << name;
            ++unscreened;
            continue;
        }
        ASSERT_EQ(oursLoaded, theirsLoaded) << name;
        if (!oursLoaded) continue;
        ++compared;
        for (int i = 0; boolnames[i]; ++i)
            ASSERT_EQ(termInfoFlag(&ti, i), tigetflag(boolnames[i]) > 0)
                << name << " " << boolnames[i];
        for (int i = 0; numnames[i]; ++i) {
            int number = normalNumber(tigetnum(numnames[i]));
            // setupterm puts its 80 x 24 in place of a size the entry lacks
            if (termInfoNumber(&ti, i) == -1 &&
                ((i == 0 && number == 80) || (i == 2 && number == 24)))
                continue;
            ASSERT_EQ(termInfoNumber(&ti, i), number) << name << " " << numnames[i];
        }
        for (int i = 0; strnames[i]; ++i)
            ASSERT_EQ(normalString(termInfoString(&ti, i)), normalString(tigetstr(strnames[i])))
                << name << " " << strnames[i];
        // The extended capabilities: the same names, in the same order, with
        // the same values.
        const TERMTYPE& tt = cur_term->type;
        int count = tt.ext_Booleans + tt.ext_Numbers + tt.ext_Strings;
        ASSERT_EQ(termInfoExtendedCount(&ti), count) << name;
        for (int i = 0; i < count; ++i) {
            TermInfoExtended e = termInfoExtended(&ti, i);
            ASSERT_NE(e.name, nullptr) << name << " " << i;
            ASSERT_STREQ(e.name, tt.ext_Names[i]) << name;
            switch (e.kind) {
            case TermInfoKind::flag:
                ASSERT_LT(i, tt.ext_Booleans);
                ASSERT_EQ(e.flag, tigetflag(e.name) > 0) << name << " " << e.name;
                break;
            case TermInfoKind::number:
                ASSERT_EQ(e.number, normalNumber(tigetnum(e.name))) << name << " " << e.name;
                break;
            case TermInfoKind::string:
                ASSERT_EQ(normalString(e.string), normalString(tigetstr(e.name)))
                    << name << " " << e.name;
                break;
            }
            ++extended;
        }
        // The parameterised strings the program uses, over a grid of
        // arguments: cursor addresses, and every colour up to 255.
        struct {
            const char* cap;
            bool colour;
        } strings[] = {
            {"cup", false}, {"setaf", true}, {"setab", true}, {"setf", true}, {"setb", true}};
        int colours = tigetnum("colors");
        for (auto s : strings) {
            const char* cap = tigetstr(s.cap);
            if (cap == nullptr || cap == reinterpret_cast<const char*>(-1)) continue;
            if (!termFormatAccepts(cap)) {
                EXPECT_TRUE(takesWhatIsRefused(cap)) << name << " " << s.cap << ": " << cap;
                ++refused;
                continue;
            }
            if (s.colour) {
                for (int c = 0; c < 256 && c < (colours > 0 ? colours : 8); ++c) {
                    ASSERT_EQ(ours(cap, c, 0), theirs(cap, c, 0)) << name << " " << s.cap << c;
                    ++formatted;
                }
            } else {
                for (int r : rows)
                    for (int c : rows) {
                        ASSERT_EQ(ours(cap, r, c), theirs(cap, r, c))
                            << name << " cup " << r << "," << c << ": " << cap;
                        ++formatted;
                    }
            }
        }
    }
    EXPECT_GT(compared, 2500);
    std::cout << compared << " descriptions (and " << unscreened << " printers or generic ones), "
              << extended << " extended capabilities, " << formatted << " strings formatted alike, "
              << refused << " refused\n";
}

} // namespace

namespace {

// Crafted strings that ncurses fills in safely: ours must give the same.
TEST(Format, CraftedStringsComeOutAsNcursesMakesThem) {
    const char* const strings[] = {
        "\x1b[%i%p1%d;%p2%dH",         // the ANSI cursor address
        "\x1b=%p1%' '%+%c%p2%' '%+%c", // characters offset by a space
        "\x1b[%p1%c%p2%c",             // %c of 0 (sent as \200 by ncurses)
        "%p1%03d|%p2%-:5d|%p1%:-5x|%p2%#o|%p1%#X|% d|%p1%.3d|%p2%5.2d|%p1%05d", // printf's flags
        "%p1%{16}%/%d %p1%{16}%m%d %p1%{3}%*%d %p2%{7}%-%d",                    // arithmetic
        "%p1%{0}%/%d %p1%{0}%m%d",                             // division by zero gives 0, no trap
        "%p1%{2}%&%d %p1%{2}%|%d %p1%{3}%^%d %p1%~%d %p1%!%d", // bits and logic
        "%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m", // else-if chains
        "%?%p1%t%?%p2%tboth%enot2%;%eno1%;",                            // nesting
        "%p1%p2%A%d %p1%p2%O%d %p1%p2%=%d %p1%p2%>%d %p1%p2%<%d",
        "%p1%Pa%p2%Pb%ga%gb%+%d %gz%d",           // variables, one never set
        "%d;%d",                                  // termcap style: the parameters pushed first
        "%{5}%{0}%{0}%A%d%d %{5}%{1}%{1}%O%d%d",  // what the logical ones leave on the stack
        "%%%p1%d%%",                              // literal percent signs
        "%{2147483647}%{1}%+%d %{99999999999}%d", // wrapping constants and sums
        "%d%d%d%d",                               // pops of an empty stack give 0
        "%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%+%d", // past the depth
        "%p1%x%p1%X%p1%o", // negative numbers as unsigned
        "%'\\'%c%{65}%c",  // character constants
        "a%qb%",
        "%p",
        "%P",
        "%'",
        "%{12",  // cut short or unknown
        "%p0%d", // no such parameter
    };
    const int values[][2] = {{0, 0}, {1, 2}, {24, 79}, {-1, -7}, {255, 999}, {-2147483647 - 1, 5}};
    for (const char* s : strings)
        for (auto v : values) {
            ASSERT_TRUE(termFormatAccepts(s)) << s;
            EXPECT_EQ(ours(s, v[0], v[1]), theirs(s, v[0], v[1]))
                << s << " " << v[0] << "," << v[1];
        }
}

// Strings that crash ncurses' tiparm or read past its parameters: refused,
// so the capability counts as absent.
TEST(Format, StringParametersAndThirdParametersAreRefused) {
    for (const char* s : {"%p1%s", "%p1%l%d", "%p3%d", "%p9%d", "\x1b[%p1%d;%p2%d;%p4%dH", "%5#d",
                          "%1.2.3d", "%20000d", "%:s"})
        EXPECT_EQ(ours(s, 1, 2), "<refused>") << s;
    EXPECT_FALSE(termFormatAccepts("%p1%s"));
    // a %s inside a branch never taken is refused all the same
    EXPECT_EQ(ours("%?%{0}%t%p1%s%;x", 1, 2), "<refused>");
}

TEST(Format, OutputIsBoundedByItsRoom) {
    char out[8];
    EXPECT_EQ(termFormat("%p1%d", 1234567, 0, out, sizeof out), 7);
    EXPECT_STREQ(out, "1234567");
    EXPECT_EQ(termFormat("%p1%d", 12345678, 0, out, sizeof out), -1);
    EXPECT_EQ(termFormat("%p1%9999d", 1, 0, out, sizeof out), -1);
    EXPECT_EQ(termFormat("abc", 0, 0, out, 0), -1);
    char canary[16];
    memset(canary, 'x', sizeof canary);
    EXPECT_EQ(termFormat("0123456789", 0, 0, canary, 4), -1);
    EXPECT_EQ(canary[0], '\0') << "refused: nothing of it";
    EXPECT_EQ(canary[4], 'x');
    // measured without a buffer: the same answers
    EXPECT_EQ(termFormat("%p1%d", 1234567, 0, nullptr, sizeof out), 7);
    EXPECT_EQ(termFormat("%p1%d", 12345678, 0, nullptr, sizeof out), -1);
    EXPECT_EQ(termFormat("\x1b[%p1%s", 1, 0, nullptr, sizeof out), -1);
    EXPECT_EQ(termFormat("\x1b[%i%p1%d;%p2%dH", 998, 998, nullptr, 4096), 10); // "\E[999;999H"
}

// A compiled description made by tic from `source`, in `dir`'s letter
// folder; its path.
std::string compile(const std::string& dir, const std::string& source) {
    std::string src = dir + "/src";
    std::ofstream(src) << source;
    std::string cmd = "tic -x -o '" + dir + "' '" + src + "' 2>/dev/null";
    EXPECT_EQ(system(cmd.c_str()), 0) << source;
    std::string name = source.substr(0, source.find_first_of("|,"));
    return dir + "/" + name.substr(0, 1) + "/" + name;
}

std::string bytesOf(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// Names that are the start of others, or that others start with, and
// entries without a value: only the whole name before an "=" matches.
TEST(EnvironmentValue, FoundByItsWholeName) {
    char* entries[] = {const_cast<char*>("TERMINFO=/t"), const_cast<char*>("TER=short"),
                       const_cast<char*>("HOME"),        const_cast<char*>("TERM=xterm"),
                       const_cast<char*>("LANG="),       nullptr};
    char** saved = environ;
    environ = entries;
    const char* term = environmentValue("TERM");
    const char* terminfo = environmentValue("TERMINFO");
    const char* home = environmentValue("HOME");
    const char* lang = environmentValue("LANG");
    const char* te = environmentValue("TE");
    environ = nullptr;
    const char* none = environmentValue("TERM");
    environ = saved;
    EXPECT_STREQ(term, "xterm");
    EXPECT_STREQ(terminfo, "/t");
    EXPECT_EQ(home, nullptr) << "an entry without a value";
    EXPECT_STREQ(lang, "");
    EXPECT_EQ(te, nullptr);
    EXPECT_EQ(none, nullptr) << "no environment at all";
}

using Lookup = Environment;

TEST_F(Lookup, FoundWhereNcursesLooksInItsOrder) {
    // TERMINFO, then ~/.terminfo, then each of TERMINFO_DIRS, then the
    // system's: the first that has the name wins.
    std::string a = home + "/a", b = home + "/b", mine = home + "/.terminfo";
    for (const std::string& d : {a, b, mine}) mkdir(d.c_str(), 0755);
    compile(a, "probe|in a, cols#11,");
    compile(b, "probe|in b, cols#22,");
    compile(b, "xterm|in b, cols#33,");
    compile(mine, "probe|at home, cols#44,");
    static TermInfo ti;
    auto cols = [](const char* name) {
        return termInfoLoad(name, &ti) ? termInfoNumber(&ti, 0) : -100;
    };
    EXPECT_EQ(cols("probe"), 44);
    setenv("TERMINFO_DIRS", (home + "/none::" + b + ":" + a).c_str(), 1);
    EXPECT_EQ(cols("probe"), 44);
    unlink((mine + "/p/probe").c_str());
    EXPECT_EQ(cols("probe"), 22);
    EXPECT_EQ(cols("xterm"), 33) << "TERMINFO_DIRS comes before the system's";
    setenv("TERMINFO", a.c_str(), 1);
    EXPECT_EQ(cols("probe"), 11);
    // under the letter in hex, as some systems keep them
    mkdir((home + "/hex").c_str(), 0755);
    std::string path = compile(home + "/hex", "zhex|hex, cols#55,");
    mkdir((home + "/hex/7a").c_str(), 0755);
    rename(path.c_str(), (home + "/hex/7a/zhex").c_str());
    setenv("TERMINFO", (home + "/hex").c_str(), 1);
    EXPECT_EQ(cols("zhex"), 55);
    // in a directory whose path is long (past the search's own buffer,
    // well inside the longest a path may be), under its letter and in hex
    std::string deep = home;
    for (int i = 0; i < 12; ++i) {
        deep += "/" + std::string(100, 'd');
        mkdir(deep.c_str(), 0755);
    }
    ASSERT_GT(deep.size(), 1200u);
    compile(deep, "zlong|long path, cols#66,");
    setenv("TERMINFO", deep.c_str(), 1);
    EXPECT_EQ(cols("zlong"), 66);
    mkdir((deep + "/7a").c_str(), 0755);
    rename((deep + "/z/zlong").c_str(), (deep + "/7a/zlong").c_str());
    EXPECT_EQ(cols("zlong"), 66);
    // names that are paths are not looked up
    unsetenv("TERMINFO");
    unsetenv("TERMINFO_DIRS");
    for (const char* name : {"", "../x/xterm", "x/xterm", ".", "..", "/lib/terminfo/x/xterm"})
        EXPECT_EQ(cols(name), -100) << name;
    EXPECT_FALSE(termInfoLoad(nullptr, &ti));
}

TEST_F(Lookup, OnlyRegularFilesAreRead) {
    // A FIFO, a directory and a device in an entry's place: passed over
    // (a FIFO opened for reading would wait for a writer for ever).
    std::string dir = home + "/ti";
    mkdir(dir.c_str(), 0755);
    mkdir((dir + "/x").c_str(), 0755);
    ASSERT_EQ(mkfifo((dir + "/x/xterm").c_str(), 0644), 0);
    mkdir((dir + "/x/xfile").c_str(), 0755);
    symlink("/dev/zero", (dir + "/x/xzero").c_str());
    setenv("TERMINFO", dir.c_str(), 1);
    static TermInfo ti;
    EXPECT_TRUE(termInfoLoad("xterm", &ti)) << "the system's, after the FIFO";
    EXPECT_FALSE(termInfoLoad("xfile", &ti));
    EXPECT_FALSE(termInfoLoad("xzero", &ti));
    // larger than any description
    std::string big = compile(dir, "xbig|big, cols#1,");
    std::string bytes = bytesOf(big);
    bytes.resize(termInfoMaxSize + 1, '\0');
    std::ofstream(big, std::ios::binary) << bytes;
    EXPECT_FALSE(termInfoLoad("xbig", &ti));
    bytes.resize(termInfoMaxSize); // as large as one may be: trailing bytes after it, ignored
    std::ofstream(big, std::ios::binary) << bytes;
}

TEST(Reader, EveryCutOfADescriptionIsReadOrRefusedWithinIt) {
    // xterm-256color has both sections; cut anywhere in its standard part it
    // is refused, and nothing read ever points past what is there.
    static TermInfo ti;
    ASSERT_TRUE(termInfoLoad("xterm-256color", &ti));
    ASSERT_GT(termInfoExtendedCount(&ti), 0);
    const int size = ti.size, standardEnd = ti.tableAt + ti.tableSize;
    std::string whole(reinterpret_cast<char*>(ti.data), size);
    for (int cut = 0; cut < size; ++cut) {
        memset(ti.data, 0xAB, sizeof ti.data);
        memcpy(ti.data, whole.data(), cut);
        bool read = termInfoParse(&ti, cut);
        if (cut < standardEnd) {
            EXPECT_FALSE(read) << cut;
        }
        if (!read) continue;
        for (int i = 0; i < 414; ++i) {
            if (const char* s = termInfoString(&ti, i)) {
                EXPECT_LT(s + strlen(s), reinterpret_cast<char*>(ti.data) + cut) << cut;
            }
        }
    }
}

TEST(Reader, DamagedCountsAndOffsetsAreRefusedOrReadAsAbsent) {
    static TermInfo ti;
    ASSERT_TRUE(termInfoLoad("xterm", &ti));
    const std::string whole(reinterpret_cast<char*>(ti.data), ti.size);
    const int strAt = ti.strAt, size = ti.size;
    auto with = [&](int at, std::initializer_list<uint8_t> bytes) {
        memcpy(ti.data, whole.data(), size);
        int i = 0;
        for (uint8_t b : bytes) ti.data[at + i++] = b;
        return termInfoParse(&ti, size);
    };
    EXPECT_FALSE(with(0, {0x1B, 0x01})) << "unknown magic";
    EXPECT_FALSE(with(2, {0xFF, 0x7F})) << "names past the end";
    EXPECT_FALSE(with(4, {0xFE, 0xFF})) << "negative count";
    EXPECT_FALSE(with(8, {0xFF, 0x7F})) << "strings past the end";
    EXPECT_FALSE(with(10, {0xFF, 0x7F})) << "string table past the end";
    // an offset past the table, or to a string without its NUL: absent
    ASSERT_TRUE(with(strAt + 2 * 10, {0xFF, 0x7F}));
    EXPECT_EQ(termInfoString(&ti, 10), nullptr);
    ASSERT_TRUE(with(size - 1, {'x'}));
    int unterminated = 0;
    for (int i = 0; i < ti.strCount; ++i) unterminated += termInfoString(&ti, i) == nullptr;
    EXPECT_GT(unterminated, 0);
    // indexes past the counts are absent, not read
    EXPECT_EQ(termInfoString(&ti, 100000), nullptr);
    EXPECT_EQ(termInfoNumber(&ti, -1), -1);
    EXPECT_FALSE(termInfoFlag(&ti, 1 << 20));
    EXPECT_EQ(termInfoExtended(&ti, 1 << 20).name, nullptr);
}

} // namespace

namespace {

using Strings = Environment;

TEST_F(Strings, KeptWholeOrNotAtAllHoweverManyShareOneLongString) {
    // Every string the program keeps pointed at one sgr0 of 16,383 bytes:
    // two of them, each with its NUL, fill the room for them exactly, and
    // the rest cannot have any. Each comes out whole, or as absent.
    std::string dir = home + "/ti";
    mkdir(dir.c_str(), 0755);
    std::string source = "xlong|x, use=xterm-256color, sgr0=";
    for (int i = 0; i < 5461; ++i) source += "\\E[m";
    source += ",";
    std::ofstream(home + "/src") << source;
    ASSERT_EQ(system(("tic -x -o '" + dir + "' '" + home + "/src' 2>/dev/null").c_str()), 0);
    std::string bytes = bytesOf(dir + "/x/xlong");
    static TermInfo ti;
    memcpy(ti.data, bytes.data(), bytes.size());
    ASSERT_TRUE(termInfoParse(&ti, static_cast<int>(bytes.size())));
    const char* sgr0 = termInfoString(&ti, 39);
    ASSERT_NE(sgr0, nullptr);
    ASSERT_EQ(strlen(sgr0), 16383u);
    const uint8_t* at = ti.data + ti.strAt + 2 * 39;
    for (int index : {5, 10, 25, 27, 38, 39, 146, 155, 302, 303, 359, 360})
        memcpy(&bytes[ti.strAt + 2 * index], at, 2);
    TermCaps caps;
    ASSERT_TRUE(capsFromBytes(bytes.data(), static_cast<int>(bytes.size()), &caps, &ti));
    const std::string whole(sgr0);
    int kept = 0;
    for (const char* s :
         {caps.sgr0, caps.bold, caps.clear, caps.enacs, caps.smacs, caps.rmacs, caps.acsc}) {
        EXPECT_TRUE(s == whole || s[0] == '\0');
        kept += s == whole;
    }
    EXPECT_EQ(kept, 2) << "as many as fit in 32 KB";
    // as a cursor address or a colour, far too long: absent
    for (const char* s : {caps.cup, caps.setaf, caps.setab, caps.setf, caps.setb})
        EXPECT_STREQ(s, "");
}

} // namespace
