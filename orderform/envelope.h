// `adaptix PRINT`: the order form that folds into its own envelope.
#pragma once

// The form, a row of up to 80 characters each, "endend" after its last.
extern const char printMsg[66][81];

// Prompt, then print the form on PRN, or cancel; a key stops the printing.
void printEnvelope();
