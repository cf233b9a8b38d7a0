// How long a test waits, at most, for the condition it checks, as
// safety_limit.h has it for the C++ tests: the time given on an idle
// machine, stretched by the one-minute load average over the processors
// this process may run on. Only a safety net: every wait ends as soon as
// its condition holds.
"use strict";
const os = require("node:os");

function safetyLimitMs(idleMs) {
    const cpus = os.availableParallelism ? os.availableParallelism() : os.cpus().length;
    return Math.round(idleMs * Math.max(1, os.loadavg()[0] / Math.max(1, cpus)));
}

module.exports = { safetyLimitMs };
