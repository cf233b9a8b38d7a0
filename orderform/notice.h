#pragma once

// The shareware notice, from the row the caller set, on a screen it cleared.
void giveShareWareMessage();
