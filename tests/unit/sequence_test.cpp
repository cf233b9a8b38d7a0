/*
 * Runs the whole program through adaptix with scripted keys and checks the screens it passes
 * through. The fake console keeps a copy of the screen at each key wait, so a test can look back
 * at the introduction and the report after the program has ended, while the live screen shows the
 * end state. Keys and adapter must be set before the run, and after freshState.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keystrokes.h"
#include "console/screen.h"
#include "fakes/console_fake.h"
#include "fakes/detect_fake.h"
#include "fakes/printer_fake.h"
#include "report/adaptix.h"
#include "tests/unit/order_screens.h"
#include "tests/unit/report_screens.h"
#include "tests/unit/screen_text.h"

namespace {

// Runs the program with these arguments after the program name.
int runProgram(std::vector<std::string> args) {
    // The pointers lead into args, which is a copy, so the program may change its arguments in
    // place without touching the caller's strings.
    std::vector<char*> argv;
    static char name[] = "adaptix";
    argv.push_back(name);
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The closing null is in argv but not in the count, as for a real main.
    return adaptix(static_cast<int>(argv.size() - 1), argv.data());
}

class Sequence : public ::testing::Test {
  protected:
    void SetUp() override {
        freshState();
        memorySetAdapter(9, 2);
    }
};

TEST_F(Sequence, TitleIntroductionReportAndNotice) {
    memoryKey('\r');
    memoryKey(' ');
    EXPECT_EQ(runProgram({}), 0);

    // Stops the test here if a wait is missing, because the screens of waits 0 and 1 are read
    // below.
    ASSERT_EQ(memoryKeyWaits(), 2);
    const Screen& opening = memoryScreenAtKeyWait(0);
    EXPECT_EQ(screenText(opening), goldenText(openingScreen));
    EXPECT_EQ(screenColours(opening), goldenColours(openingScreen));
    EXPECT_TRUE(allWhiteOnColour(opening));
    EXPECT_EQ(opening.curX, 51); // right after the key box
    EXPECT_EQ(opening.curY, 21);

    const Screen& report = memoryScreenAtKeyWait(1);
    EXPECT_EQ(screenText(report), goldenText(vgaMode2));
    EXPECT_EQ(screenColours(report), goldenColours(vgaMode2));

    EXPECT_EQ(screenText(), goldenText(noticeScreen));
    EXPECT_EQ(screenColours(), goldenColours(noticeScreen));
    EXPECT_TRUE(allWhiteOnColour());
    EXPECT_EQ(screen.curX, 7); // two blank rows under the notice
    EXPECT_EQ(screen.curY, 18);
    EXPECT_FALSE(memoryRanOutOfKeys());
    EXPECT_EQ(memoryPrinterOpens(), 0);
}

// On DOS an extended key arrives as two codes, a zero and a scan code. If the introduction took
// only the first, the second would answer the report's wait and 'x' would be left over.
TEST_F(Sequence, AnExtendedKeyAtTheIntroductionDoesNotSkipTheReport) {
    memoryKey(keyF1);
    memoryKey('x');
    runProgram({});
    EXPECT_EQ(memoryKeyWaits(), 2);
    EXPECT_EQ(memoryKeysLeft(), 0);
    EXPECT_FALSE(memoryRanOutOfKeys()) << "the report's wait got its own key";
    EXPECT_EQ(screenText(memoryScreenAtKeyWait(1)), goldenText(vgaMode2));
}

TEST_F(Sequence, TheNoticeFollowsAReportThatListedNothing) {
    // Replaces the adapter chosen in SetUp; the notice must still come after a report with no mode
    // rows.
    memorySetAdapter(-2, 0);
    memoryKey('a');
    memoryKey('b');
    runProgram({});
    EXPECT_EQ(screenText(memoryScreenAtKeyWait(1)), goldenText(noGraphicsColour));
    EXPECT_EQ(screenText(), goldenText(noticeScreen));
}

TEST_F(Sequence, TheFirstArgumentSelectsTheOrderForm) {
    struct Case {
        std::vector<std::string> args;
        bool orderForm;
        const char* firstAfter; // argv[1] once the program looked at it
    };
    // The first argument is put in capitals and must then match as a whole: "print " becomes
    // "PRINT " and is refused for its trailing space. A later PRINT doesn't count.
    const Case cases[] = {
        {{"PRINT"}, true, "PRINT"},
        {{"print"}, true, "PRINT"},
        {{"Print"}, true, "PRINT"},
        {{"pRiNt"}, true, "PRINT"},
        {{"PRINT", "extra"}, true, "PRINT"},
        {{"print", "PRINTER"}, true, "PRINT"},
        {{"PRINTER"}, false, "PRINTER"},
        {{"/PRINT"}, false, "/PRINT"},
        {{"PRIN"}, false, "PRIN"},
        {{"print "}, false, "PRINT "},
        {{""}, false, ""},
        {{"x", "PRINT"}, false, "X"},
        {{}, false, nullptr},
    };
    for (const Case& c : cases) {
        freshState();
        memorySetAdapter(9, 2);
        memoryKey(keyEscape); // cancels the form; the normal run takes it as any key
        memoryKey(keyEscape);
        // Works on a copy, so the capitals don't reach the table or the label.
        std::vector<std::string> args = c.args;
        // argv is built here and not through runProgram, because argv[1] is looked at after the
        // run.
        std::vector<char*> argv{const_cast<char*>("adaptix")};
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::string label = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(adaptix(static_cast<int>(argv.size() - 1), argv.data()), 0) << label;
        const Screen& firstWait = memoryScreenAtKeyWait(0);
        if (c.orderForm) {
            EXPECT_EQ(screenText(firstWait), goldenText(printPromptScreen)) << label;
            EXPECT_EQ(memoryKeyWaits(), 1) << label;
        } else {
            EXPECT_EQ(screenText(firstWait), goldenText(openingScreen)) << label;
            EXPECT_EQ(memoryKeyWaits(), 2) << label;
        }
        // Null stands for the case without arguments, where argv[1] is only the closing null.
        if (c.firstAfter) {
            EXPECT_STREQ(argv[1], c.firstAfter) << label;
        }
    }
}

} // namespace
