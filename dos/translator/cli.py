"""The command line: msp430_to_8086.py IN.s OUT.s [--ir IN.ll]. A refusal
is reported as IN.s:LINE: message with status 1, a fault of the translator
as an internal error with status 3; neither leaves OUT.s behind."""

import sys
import traceback

from . import InternalError, TranslateError, translate

USAGE = "usage: msp430_to_8086.py IN.s OUT.s [--ir IN.ll]"


def where(path, line):
    return f"{path}:{line}" if line is not None else path


def main(argv):
    ir = None
    if len(argv) == 5 and argv[3] == "--ir":
        with open(argv[4], encoding="utf-8") as f:
            ir = f.read()
    elif len(argv) != 3:
        print(USAGE, file=sys.stderr)
        return 2
    with open(argv[1], encoding="utf-8") as f:
        source = f.read()
    try:
        result = translate(source, ir)
    except TranslateError as e:
        print(f"{where(argv[1], e.line)}: {e.message}", file=sys.stderr)
        return 1
    except InternalError as e:
        if e.__cause__ is not None:
            traceback.print_exception(e.__cause__, file=sys.stderr)
        print(f"{where(argv[1], e.line)}: internal error in the translator: {e.message}",
              file=sys.stderr)
        return 3
    with open(argv[2], "w", encoding="utf-8") as f:
        f.write(result)
    return 0
