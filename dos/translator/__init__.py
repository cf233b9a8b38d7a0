"""Translates the 16-bit assembly clang makes for its msp430 target into
8086 assembly for GNU as (AT&T syntax, .code16, .arch i8086).

Both CPUs have 16-bit registers, pointers and int, and a near call that
pushes one word, so a function's stack frame and calling convention carry
over as they are; what differs is mended instruction by instruction, in
passes:

    parse       the text as labels, directives and instructions, each
                instruction's operands read and counted (parse.py)
    liveness    which flags and registers are read after each instruction
                (liveness.py, with the calls' registers from the LLVM IR,
                ir.py)
    placement   where each msp430 register lives in each function
                (placement.py)
    lowering    each instruction as 8086 code, by a table from instruction
                and operand kinds (lower.py), every scratch register from
                the one allocator that knows what is live (scratch.py)
    emit        the text (emit.py)

Anything it does not know how to translate exactly is refused with a
TranslateError, never guessed; a fault of its own is an InternalError.
"""

from .emit import Output
from .errors import InternalError, TranslateError
from .ir import parse_ir
from .liveness import analyse, pair_borrows
from .lower import Lowering
from .parse import Directive, Insn, Label, parse
from .placement import place_registers

__all__ = ["InternalError", "TranslateError", "translate"]


def translate(text, ir=None):
    """The 8086 assembly for msp430 assembly `text`; `ir` is the LLVM IR of
    the same compilation, or None: every call then passes, and every
    return hands back, r12 to r15."""
    items = parse(text.splitlines())
    insns = analyse(items, parse_ir(ir) if ir is not None else None)
    pair_borrows(items)
    functions = {}
    for insn in insns:
        functions.setdefault(insn.function, []).append(insn)
    places = {name: place_registers(body) for name, body in functions.items()}
    out = Output()
    lowering = Lowering(out)
    for item in items:
        if isinstance(item, Insn):
            lowering.place = places[item.function]
            try:
                lowering.insn(item)
            except (TranslateError, InternalError):
                raise
            except Exception as e:  # noqa: BLE001 - any other is a fault of ours
                raise InternalError(f"{type(e).__name__}: {e}", item.line) from e
        elif isinstance(item, Label):
            out.label(item.name)
            lowering.forget_bp()
        elif isinstance(item, Directive):
            out.directive(item.text)
        else:
            raise InternalError(f"an item of unknown type {type(item).__name__}")
    return out.text()
