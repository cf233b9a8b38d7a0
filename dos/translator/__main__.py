"""python3 -m translator IN.s OUT.s [--ir IN.ll]: see msp430_to_8086.py."""

import sys

from .cli import main

sys.exit(main(sys.argv))
