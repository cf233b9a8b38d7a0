// The detection back end for tests: reports whatever the test set.
#pragma once
#include <stdint.h>

void memorySetAdapter(int16_t driver, int16_t mode);
int memoryDetections(); // how often detectgraph was called
