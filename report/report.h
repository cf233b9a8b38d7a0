// The adapter report: banner, "Graphic Modes" table, key prompt.
#pragma once
#include <stdint.h>

// Lists the banner and modes for a detected driver code and mode, given
// the text mode in force, and closes the table.
void listAdapter(int16_t driver, int16_t mode, unsigned char currmode);

// The whole report stage: text mode, detection, the list, the prompt and
// the wait for a key. `driver` and `mode` receive the detection's answer.
void reportAdapter(int16_t* driver, int16_t* mode);
