#!/usr/bin/env python3
"""Translates the 16-bit assembly clang makes for its msp430 target into
8086 assembly for GNU as: the translator package beside this file.

    msp430_to_8086.py IN.s OUT.s [--ir IN.ll]

IN.ll, the LLVM IR of the same compilation, tells which registers each
call passes and each return hands back; without it all of r12 to r15 are
taken to. What it refuses is said as IN.s:LINE: message (status 1); a
fault of its own as an internal error (status 3).
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from translator.cli import main  # noqa: E402

if __name__ == "__main__":
    sys.exit(main(sys.argv))
