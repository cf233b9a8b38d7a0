// Descriptions built in for the terminals whose compiled ones are most
// often missing (the far end of an ssh link rarely has the entries of
// kitty, alacritty, foot or wezterm): chosen by TERM's name when no
// compiled description is found.
#pragma once
#include "linux/terminal/caps.h"

// Fills `caps` with the built-in set for `term`'s family: xterm's (xterm*,
// kitty, alacritty, foot, wezterm, and any *-256color), the Linux
// console's (linux*), or GNU screen's and tmux's (screen*, tmux*). False,
// and `caps` offering nothing, for any other name (dumb, none at all).
bool capsFallback(const char* term, TermCaps* caps);
