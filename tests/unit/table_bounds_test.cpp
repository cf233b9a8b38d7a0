// Built with AddressSanitizer: any read or write outside the table's and
// the banner's 81-byte lines stops the run.
#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "console/lines.h"
#include "console/table.h"
#include "tests/unit/screen_text.h"

namespace {

int lineLength(const char* line) {
    int n = 0;
    while (n < 81 && line[n]) ++n;
    return n;
}

void expectTerminated() {
    for (const char* line : {top1, top2, mid, bot}) ASSERT_EQ(line[80], '\0');
}

TEST(TableBounds, EveryLengthFrom0To200StaysInsideTheLines) {
    for (int length = 0; length <= 200; ++length) {
        std::string text(length, 'x');
        SCOPED_TRACE("length " + std::to_string(length));
        int built = length < 78 ? length : 78;

        // A banner, then the text opening the table, then closing it.
        freshState();
        lineNum = 5;
        printAdapt(text.c_str());
        printWhat(text.c_str());
        expectTerminated();
        EXPECT_EQ(lineLength(mid), built + 2);
        EXPECT_EQ(lineLength(top1), built + 2);
        printWhat("BOTTOMLINE");

        // The text as a later row of a table opened by a short row, and of
        // one opened by the longest row.
        for (int opener : {0, 10, 78}) {
            freshState();
            startPrintWhat = 1;
            printWhat(std::string(opener, 'o').c_str());
            printWhat(text.c_str());
            printWhat("BOTTOMLINE");
            expectTerminated();
            EXPECT_LE(lineLength(mid), 80);
        }

        // The sentinel meeting a table armed with no frame ever built.
        freshState();
        startPrintWhat = 0;
        printWhat("BOTTOMLINE");
        printWhat(text.c_str());
        expectTerminated();
    }
}

} // namespace
