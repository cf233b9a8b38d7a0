"""Which registers each function takes and returns, from the LLVM IR of
the same compilation."""

import re

from .parse import split_operands

ARGUMENTS = frozenset({12, 13, 14, 15})


def ir_registers(type_text):
    """How many argument registers a value of this LLVM type takes: 1 for
    16 bits or less and pointers, 2 for 32, 4 for 64; None for anything
    else (passed or returned some other way, or not known here)."""
    t = type_text.split()[0] if type_text.split() else ""
    if t in ("i1", "i8", "i16") or t.endswith("*") or t == "ptr":
        return 1
    return {"i32": 2, "i64": 4}.get(t)


IGNORED_WORDS = frozenset((
    "dso_local", "internal", "fastcc", "noundef", "zeroext", "signext", "hidden",
    "local_unnamed_addr", "unnamed_addr", "nonnull", "noalias", "private", "linkonce_odr",
    "weak_odr", "dllexport"))


def parse_ir(text):
    """Function name -> (argument registers, return registers): which of r12
    to r15 a call passes values in, and which a return hands back. What it
    cannot read is taken to use all four."""
    functions = {}
    for line in text.splitlines():
        m = re.match(r'^(?:define|declare)\b(.*?)@"?([\w.$]+)"?\((.*)\)', line)
        if not m:
            continue
        head, name, params = m.groups()
        words = [w for w in head.split() if w not in IGNORED_WORDS]
        ret = words[-1] if words else "?"
        if ret == "void":
            returns = set()
        else:
            n = ir_registers(ret)
            returns = set(range(12, 12 + n)) if n else set(ARGUMENTS)
        args, reg = set(), 12
        for part in split_operands(params, "({[<", ")}]>"):
            n = ir_registers(part)
            if n is None or "byval" in part or part == "..." or reg + n > 16:
                args = set(ARGUMENTS)
                break
            args |= set(range(reg, reg + n))
            reg += n
        functions[name] = (args, returns)
    return functions
