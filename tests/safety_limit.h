// How long a test waits, at most, for the condition it checks. Every wait
// ends as soon as its condition holds; the limit is only there so that a
// hang fails the test instead of holding up the suite. It is the time given
// on an idle machine, stretched by how busy the processors this test may
// run on are (the one-minute load average over their number), so that a
// loaded machine or a run pinned to two cores gets the time it needs.
#pragma once
#include <sched.h>
#include <stdlib.h>

inline double machineLoadFactor() {
    cpu_set_t cpus;
    int count = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
    double load = 0;
    if (getloadavg(&load, 1) != 1) load = 0;
    double factor = load / (count > 0 ? count : 1);
    return factor > 1 ? factor : 1;
}

// idleMs on an idle machine, more in proportion to the load.
inline int safetyLimitMs(int idleMs) {
    return static_cast<int>(idleMs * machineLoadFactor());
}
