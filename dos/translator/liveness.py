"""Pass 2: which msp430 flags and registers each instruction's successors
may read, by backward passes to a fixed point over the file's own jumps;
and which compares may leave the 8086's borrow for the one jump that
reads it."""

from .ir import ARGUMENTS
from .parse import FLAGS, JUMPS, TWO_OPERAND, Insn, Label

ALL_REGS = frozenset(range(4, 16))
CALLEE_SAVED = frozenset(range(4, 11))
# Helpers whose registers this translator knows exactly: r12 * r13 -> r12.
KNOWN_HELPERS = {"__mspabi_mpyi": ({12, 13}, {12})}


def is_branch(insn):
    return insn.op == "mov" and insn.args[1].kind == "reg" and insn.args[1].reg == 0


def register_effects(insn, local_target, functions, current):
    """The msp430 registers (r4 to r15) an instruction reads, writes, and
    reads whole (more than its low byte); `current` is the function it
    belongs to."""
    uses, defs = set(), set()
    whole = set()  # of `uses`: those read as words

    def args_of(name):
        return functions[name][0] if name in functions else ARGUMENTS

    returned = functions[current][1] if current in functions else ARGUMENTS

    def address(a):
        if a.kind in ("idx", "ind", "inc"):
            uses.add(a.reg)
            whole.add(a.reg)
        if a.kind == "inc":
            defs.add(a.reg)

    op = insn.op
    if op in TWO_OPERAND:
        src, dst = insn.args
        if src.kind == "reg":
            uses.add(src.reg)
            if insn.size == 2:
                whole.add(src.reg)
        address(src)
        address(dst)
        if dst.kind == "reg":
            if op != "mov":
                uses.add(dst.reg)
                if insn.size == 2:
                    whole.add(dst.reg)
            if op not in ("cmp", "bit"):
                defs.add(dst.reg)
        if is_branch(insn) and not local_target:
            if src.kind == "imm":  # a tail call
                uses |= args_of(src.expr) | CALLEE_SAVED
            elif src.kind == "inc" and src.reg == 1:  # a return
                uses |= returned | CALLEE_SAVED
            else:
                uses |= ARGUMENTS | CALLEE_SAVED
    elif op in ("rrc", "rra", "swpb", "sxt", "push"):
        a = insn.args[0]
        if a.kind == "reg":
            uses.add(a.reg)
            if insn.size == 2 and op != "sxt":
                whole.add(a.reg)
            if op != "push":
                defs.add(a.reg)
        address(a)
    elif op == "call":
        a = insn.args[0]
        if a.kind == "imm" and a.expr in KNOWN_HELPERS:
            u, d = KNOWN_HELPERS[a.expr]
            uses |= u
            defs |= d
        else:
            if a.kind == "reg":
                uses.add(a.reg)
            address(a)
            uses |= args_of(a.expr) if a.kind == "imm" else ARGUMENTS
            defs |= {11, 12, 13, 14, 15}
    elif op in ("ret", "reti"):
        uses |= returned | CALLEE_SAVED
    # What leaves the function, or goes to another, counts whole.
    if op in ("call", "ret", "reti") or is_branch(insn):
        whole |= uses
    return uses & ALL_REGS, defs & ALL_REGS, whole & ALL_REGS


def successors_of(insns, labels):
    """Each instruction's successors within the file, and its local jump
    target (a label of the file) or None."""
    successors, targets = {}, {}
    for n, insn in enumerate(insns):
        nxt = [insns[n + 1]] if n + 1 < len(insns) else []
        op = insn.op
        local = None
        if op == "jmp" or op in JUMPS:
            local = insn.args[0].expr
        elif is_branch(insn) and insn.args[0].kind == "imm":
            local = insn.args[0].expr
        if op == "jmp" or is_branch(insn) or op in ("ret", "reti"):
            nxt = []
        if local in labels:
            nxt.append(labels[local])
        successors[id(insn)] = nxt
        targets[id(insn)] = local if local in labels else None
    return successors, targets


def analyse(items, functions=None):
    """Fills in each Insn's function, live_out, regs_out, whole_out, busy and
    reg_defs. `functions` is parse_ir's answer, or None: every call passes,
    and every return hands back, r12 to r15."""
    functions = functions or {}
    insns = [i for i in items if isinstance(i, Insn)]
    labels, pending, current = {}, [], None
    for item in items:
        if isinstance(item, Label):
            pending.append(item.name)
            if not item.name.startswith(".L"):
                current = item.name
        elif isinstance(item, Insn):
            for name in pending:
                labels[name] = item
            pending = []
            item.function = current
    successors, targets = successors_of(insns, labels)
    effects = {}
    for insn in insns:
        insn.target = targets[id(insn)]
        effects[id(insn)] = register_effects(insn, insn.target is not None, functions,
                                             insn.function)
        insn.reg_defs = frozenset(effects[id(insn)][1])
    flags_in = {id(i): set() for i in insns}
    regs_in = {id(i): set() for i in insns}
    whole_in = {id(i): set() for i in insns}
    changed = True
    while changed:
        changed = False
        for insn in reversed(insns):
            out, regs_out, whole_out = set(), set(), set()
            for s in successors[id(insn)]:
                out |= flags_in[id(s)]
                regs_out |= regs_in[id(s)]
                whole_out |= whole_in[id(s)]
            insn.live_out = out
            insn.regs_out = frozenset(regs_out)
            insn.whole_out = frozenset(whole_out)
            new_in = insn.reads | (out - insn.defs)
            if new_in != flags_in[id(insn)]:
                flags_in[id(insn)] = new_in
                changed = True
            uses, defs, whole = effects[id(insn)]
            new_regs = uses | (regs_out - defs)
            if new_regs != regs_in[id(insn)]:
                regs_in[id(insn)] = new_regs
                changed = True
            new_whole = whole | (whole_out - defs)
            if new_whole != whole_in[id(insn)]:
                whole_in[id(insn)] = new_whole
                changed = True
    for insn in insns:
        uses, defs, _ = effects[id(insn)]
        insn.busy = frozenset(uses | defs | insn.regs_out)
    return insns


def pair_borrows(items):
    """A subtraction or compare whose carry is read by one conditional jump
    alone, across nothing but moves, leaves the 8086's borrow as it is and
    the jump tests the opposite: one CMC fewer."""
    for n, item in enumerate(items):
        if not (isinstance(item, Insn) and item.op in ("sub", "subc", "cmp")
                and "C" in item.live_out):
            continue
        for later in items[n + 1:]:
            if not isinstance(later, Insn):
                break  # a label: another way in
            if later.op in JUMPS:
                if JUMPS[later.op][0] in ("jc", "jnc") and "C" not in later.live_out:
                    item.borrow_for_jump = later.invert_carry = True
                break
            moves = later.op in ("mov", "push") and not is_branch(later) and not later.reads
            if not moves:
                break


__all__ = ["ALL_REGS", "CALLEE_SAVED", "FLAGS", "KNOWN_HELPERS", "analyse", "is_branch",
           "pair_borrows", "register_effects"]
