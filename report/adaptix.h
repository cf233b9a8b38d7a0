#pragma once

// The whole run: title, order form or introduction, check, report, notice.
// Returns the exit status.
int adaptix(int argc, char** argv);
