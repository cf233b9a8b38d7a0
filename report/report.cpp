/*
 * Turns a detected driver code and mode into table rows, then holds them on screen until a key is
 * pressed.
 */
#include "report/report.h"
#include "console/console.h"
#include "console/lines.h"
#include "console/table.h"
#include "report/catalogue.h"
#include "report/detect.h"

static_assert(sizeof adapters / sizeof adapters[0] == pc3270Driver - cgaDriver + 1);

void listAdapter(int16_t driver, int16_t mode, unsigned char currmode) {
    if (driver >= cgaDriver && driver <= pc3270Driver) {
        const Adapter& adapter = adapters[driver - cgaDriver];
        printAdapt(adapter.banner);
        // VGA with mode 2 lists modes 2, 1 and 0; a mode out of range leaves the banner without
        // rows.
        if (mode >= 0 && mode <= adapter.highestMode)
            for (int16_t m = mode; m >= 0; --m) printWhat(adapter.modes[m]);
    } else if (driver == noGraphicsAdapter) {
        // No graphics adapter: on a monochrome text screen that is a plain
        // monochrome display adapter; otherwise there is nothing to list.
        if (currmode == 7) {
            // No printAdapt call comes before this row, so the flag is set here.
            startPrintWhat = 1;
            printWhat(monochromeRow);
        }
    } else {
        startPrintWhat = 1;
        printWhat(noInformationRow);
    }
    // Reached on every path, even when no row was listed.
    printWhat("BOTTOMLINE");
}

void reportAdapter(int16_t* driver, int16_t* mode) {
    text_info info;
    gettextinfo(&info);
    detectgraph(driver, mode);
    listAdapter(*driver, *mode, info.currmode);
    ln();
    printc("Press any key...");
    getkey();
}
