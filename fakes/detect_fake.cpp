/*
 * Answers detectgraph with the driver and mode last set, or with no adapter before that, and
 * counts the calls since the last setting.
 */
#include "fakes/detect_fake.h"
#include "report/detect.h"

namespace {
int16_t driverToReport = noGraphicsAdapter, modeToReport = 0;
int detections;
} // namespace

void memorySetAdapter(int16_t driver, int16_t mode) {
    driverToReport = driver;
    modeToReport = mode;
    detections = 0;
}

int memoryDetections() {
    return detections;
}

void detectgraph(int16_t* graphdriver, int16_t* graphmode) {
    ++detections;
    *graphdriver = driverToReport;
    *graphmode = modeToReport;
}
