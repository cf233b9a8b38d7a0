#!/usr/bin/env python3
"""Translates the 16-bit assembly clang makes for its msp430 target into
8086 assembly for GNU as (AT&T syntax, .code16, .arch i8086).

    msp430_to_8086.py IN.s OUT.s [--ir IN.ll]

IN.ll, the LLVM IR of the same compilation, tells which registers each
call passes and each return hands back; without it all of r12 to r15 are
taken to.

Both CPUs have 16-bit registers, pointers and int, and a near call that
pushes one word, so a function's stack frame and calling convention carry
over as they are. What differs is mended here, instruction by instruction:

- Registers: r12, r13, r14, r15, r10 and r9 live in AX, BX, CX, DX, SI and
  DI; the other general registers (r4 to r8, r11) are words in memory,
  __r4 and so on, which the run time defines. Within a function its most
  used saved registers may take SI and DI instead (place_registers). BP is
  this translator's, and so is any register whose value is dead (a
  register liveness pass says which); others it needs are saved on the
  stack around the instruction.
- Addressing: only BX, SI, DI and BP can be a base on the 8086, and none
  of them is SP, so a base elsewhere is copied to BP (kept while the
  register is unchanged) or a free register first, and a stack slot is
  reached through BP = SP. Memory to memory goes through a register or the
  stack.
- Byte forms: a byte written to a register clears its high byte, where a
  later instruction reads that; SI and DI have no byte half, so a byte
  operation on them goes through a byte register, by copy or exchange.
- Multiplication (__mspabi_mpyi) is done in place with MUL.
- Flags: the x86 flags are kept equal to the msp430 ones wherever a later
  instruction reads them (a backward liveness pass says where): carry after
  a subtraction is NOT borrow there (cmc), AND/BIT/SXT/XOR set carry to NOT
  zero, RRC sets N and Z, BIC/BIS keep every flag, and "mov r2, x" builds
  the status register's layout (C bit 0, Z bit 1, N bit 2, V bit 8). A
  compare whose carry one jump alone reads leaves the borrow, and the jump
  tests the opposite.

Anything it does not know how to translate exactly ends the build with a
message, never with a guess.
"""

import re
import sys


class TranslateError(Exception):
    pass


# msp430 register -> 8086 register; the rest are words in memory.
DEFAULT_REGS = {12: "ax", 13: "bx", 14: "cx", 15: "dx", 10: "si", 9: "di"}
MEMORY_REGS = (4, 5, 6, 7, 8, 11)
DEFAULT_HOMES = {n: f"__r{n}" for n in MEMORY_REGS}
# Where each register lives in the function being translated: the
# callee-saved ones (r4 to r10) may trade places within a function, see
# place_registers().
REGS = dict(DEFAULT_REGS)
HOMES = dict(DEFAULT_HOMES)
BYTE_CAPABLE = ("ax", "bx", "cx", "dx")
BASES = ("bx", "si", "di", "bp")
FLAGS = frozenset("CZNV")

# Conditional jumps: with the x86 flags holding the msp430 ones, each is the
# jump that tests the same bits.
JUMPS = {
    "jne": ("jne", "Z"), "jnz": ("jne", "Z"),
    "jeq": ("je", "Z"), "jz": ("je", "Z"),
    "jnc": ("jnc", "C"), "jlo": ("jnc", "C"),
    "jc": ("jc", "C"), "jhs": ("jc", "C"),
    "jn": ("js", "N"),
    "jge": ("jge", "NV"), "jl": ("jl", "NV"),
}

TWO_OPERAND = {"mov", "add", "addc", "sub", "subc", "cmp", "and", "bit", "bic", "bis", "xor"}

# The emulated instructions, as the msp430 assembler defines them.
def expand_alias(op, size, args):
    one = args[0] if args else None
    table = {
        "clr": ("mov", ["#0", one]),
        "tst": ("cmp", ["#0", one]),
        "inc": ("add", ["#1", one]),
        "incd": ("add", ["#2", one]),
        "dec": ("sub", ["#1", one]),
        "decd": ("sub", ["#2", one]),
        "inv": ("xor", ["#-1", one]),
        "rla": ("add", [one, one]),
        "rlc": ("addc", [one, one]),
        "adc": ("addc", ["#0", one]),
        "sbc": ("subc", ["#0", one]),
        "pop": ("mov", ["@r1+", one]),
        "br": ("mov", [one, "r0"]),
    }
    if op in table:
        new, new_args = table[op]
        return new, size, new_args
    return op, size, args


class Operand:
    """One msp430 operand: kind is reg, imm, abs, idx (offset(reg)),
    ind (@reg) or inc (@reg+)."""

    def __init__(self, kind, reg=None, expr=None):
        self.kind, self.reg, self.expr = kind, reg, expr

    def __repr__(self):
        return f"Operand({self.kind}, {self.reg}, {self.expr})"


REG_NAMES = {"pc": 0, "sp": 1, "sr": 2, "cg": 3}


def parse_reg(text):
    text = text.strip().lower()
    if text in REG_NAMES:
        return REG_NAMES[text]
    m = re.fullmatch(r"r(\d+)", text)
    if not m or int(m.group(1)) > 15:
        raise TranslateError(f"not a register: {text}")
    return int(m.group(1))


def parse_operand(text):
    text = text.strip()
    if text.startswith("#"):
        return Operand("imm", expr=text[1:].strip())
    if text.startswith("&"):
        return Operand("abs", expr=text[1:].strip())
    if text.startswith("@"):
        if text.endswith("+"):
            return Operand("inc", reg=parse_reg(text[1:-1]))
        return Operand("ind", reg=parse_reg(text[1:]))
    m = re.fullmatch(r"(.*)\((\w+)\)", text)
    if m:
        return Operand("idx", reg=parse_reg(m.group(2)), expr=m.group(1).strip() or "0")
    if re.fullmatch(r"(r\d+|pc|sp|sr|cg)", text, re.I):
        return Operand("reg", reg=parse_reg(text))
    # A bare expression is the symbolic (PC-relative) mode: the same
    # address as the absolute one here.
    return Operand("abs", expr=text)


def split_operands(text, opening="(", closing=")"):
    """The comma-separated parts of text, stripped; a comma inside brackets
    (any of `opening` to any of `closing`) does not separate."""
    parts, depth, current = [], 0, ""
    for c in text:
        depth += c in opening
        depth -= c in closing
        if c == "," and depth == 0:
            parts.append(current)
            current = ""
        else:
            current += c
    if current.strip():
        parts.append(current)
    return [p.strip() for p in parts]


def strip_comment(line):
    """Drops a ';' comment, leaving strings alone."""
    out, in_string, escape = "", False, False
    for c in line:
        if in_string:
            out += c
            if escape:
                escape = False
            elif c == "\\":
                escape = True
            elif c == '"':
                in_string = False
        elif c == '"':
            in_string = True
            out += c
        elif c == ";":
            break
        else:
            out += c
    return out.rstrip()


class Insn:
    def __init__(self, op, size, args, line):
        self.op, self.size, self.line = op, size, line
        self.args = [parse_operand(a) for a in args]
        self.target = None  # a local jump target
        self.reads, self.defs = self._flags()
        self.live_out = set()
        self.regs_out = set(ALL_REGS)
        self.busy = set(ALL_REGS)
        self.whole_out = set(ALL_REGS)  # registers whose high byte is read later
        self.function = None
        self.reg_defs = set(ALL_REGS)
        self.borrow_for_jump = False  # a compare whose carry only a jump reads
        self.invert_carry = False  # that jump

    def _flags(self):
        op = self.op
        if op in JUMPS:
            return set(JUMPS[op][1]), set()
        if op in ("add", "sub", "cmp", "and", "bit", "xor", "sxt", "rra"):
            return set(), set(FLAGS)
        if op in ("addc", "subc", "rrc"):
            return {"C"}, set(FLAGS)
        if op == "call":
            return set(), set(FLAGS)  # the callee leaves them undefined
        if op in ("clrc", "setc"):
            return set(), {"C"}
        if op == "mov" and self.args[0].kind == "reg" and self.args[0].reg == 2:
            return set(FLAGS), set()
        return set(), set()


# Sections and directives that mean nothing to GNU as for the PC.
DROPPED_DIRECTIVES = (".addrsig", ".addrsig_sym")
DROPPED_SECTIONS = (".linker-options",)


def parse(lines):
    """The file as a list of items: ("text", line), ("label", name) or
    Insn."""
    items = []
    dropping = False
    for number, raw in enumerate(lines, 1):
        line = strip_comment(raw)
        stripped = line.strip()
        if not stripped:
            continue
        m = re.match(r"^([A-Za-z_.$][\w.$]*):(.*)$", stripped)
        if m:
            items.append(("label", m.group(1)))
            stripped = m.group(2).strip()
            if not stripped:
                continue
        if stripped.startswith("."):
            word = stripped.split()[0].rstrip(",")
            if word in (".section", ".text", ".data", ".bss", ".pushsection", ".popsection",
                        ".previous"):
                dropping = word == ".section" and any(
                    stripped.split()[1].strip('"').startswith(s) for s in DROPPED_SECTIONS)
            if dropping or word in DROPPED_DIRECTIVES:
                continue
            items.append(("text", stripped))
            continue
        if dropping:
            continue
        m = re.match(r"^([a-z]+)(?:\.([bw]))?\s*(.*)$", stripped, re.I)
        if not m:
            raise TranslateError(f"line {number}: cannot read '{stripped}'")
        op, size = m.group(1).lower(), 2 if (m.group(2) or "w").lower() == "w" else 1
        args = split_operands(m.group(3))
        op, size, args = expand_alias(op, size, args)
        try:
            items.append(Insn(op, size, args, number))
        except TranslateError as e:
            raise TranslateError(f"line {number}: {e}") from None
    return items


ALL_REGS = frozenset(range(4, 16))
ARGUMENTS = frozenset({12, 13, 14, 15})
CALLEE_SAVED = frozenset(range(4, 11))
# Helpers whose registers this translator knows exactly: r12 * r13 -> r12.
KNOWN_HELPERS = {"__mspabi_mpyi": ({12, 13}, {12})}


def is_branch(insn):
    return insn.op == "mov" and insn.args[1].kind == "reg" and insn.args[1].reg == 0


def ir_registers(type_text):
    """How many argument registers a value of this LLVM type takes: 1 for
    16 bits or less and pointers, 2 for 32, 4 for 64; None for anything
    else (passed or returned some other way, or not known here)."""
    t = type_text.split()[0] if type_text.split() else ""
    if t in ("i1", "i8", "i16") or t.endswith("*") or t == "ptr":
        return 1
    return {"i32": 2, "i64": 4}.get(t)


def parse_ir(text):
    """Function name -> (argument registers, return registers) from the LLVM
    IR of the same compilation: which of r12 to r15 a call passes values
    in, and which a return hands back. What it cannot read is taken to use
    all four."""
    functions = {}
    for line in text.splitlines():
        m = re.match(r'^(?:define|declare)\b(.*?)@"?([\w.$]+)"?\((.*)\)', line)
        if not m:
            continue
        head, name, params = m.groups()
        words = [w for w in head.split() if w not in (
            "dso_local", "internal", "fastcc", "noundef", "zeroext", "signext", "hidden",
            "local_unnamed_addr", "unnamed_addr", "nonnull", "noalias", "private", "linkonce_odr",
            "weak_odr", "dllexport")]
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


def register_effects(insn, local_target, functions, current):
    """The msp430 registers (r4 to r15) an instruction reads, writes, and
    reads whole (more than its low byte); `current` is the function it
    belongs to."""
    uses, defs = set(), set()
    whole = set()  # of `uses`: those read as words
    args_of = lambda name: functions[name][0] if name in functions else ARGUMENTS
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


def analyse(items, functions=None):
    """Which msp430 flags and registers each instruction's successors may
    read: backward passes to a fixed point over the file's own jumps.
    `functions` is parse_ir's answer, or None: every call passes, and every
    return hands back, r12 to r15."""
    functions = functions or {}
    insns = [i for i in items if isinstance(i, Insn)]
    labels = {}
    pending = []
    current, function_of = None, {}
    for item in items:
        if isinstance(item, tuple) and item[0] == "label":
            pending.append(item[1])
            if not item[1].startswith(".L"):
                current = item[1]
        elif isinstance(item, Insn):
            for name in pending:
                labels[name] = item
            pending = []
            function_of[id(item)] = current
            item.function = current
    successors = {}
    effects = {}
    for n, insn in enumerate(insns):
        nxt = [insns[n + 1]] if n + 1 < len(insns) else []
        op = insn.op
        local = None
        if op == "jmp" or op in JUMPS:
            local = insn.args[0].expr if insn.args else None
        elif is_branch(insn) and insn.args[0].kind == "imm":
            local = insn.args[0].expr
        if op == "jmp" or is_branch(insn) or op in ("ret", "reti"):
            nxt = []
        if local in labels:
            nxt.append(labels[local])
        successors[id(insn)] = nxt
        effects[id(insn)] = register_effects(insn, local in labels, functions,
                                             function_of[id(insn)])
        insn.reg_defs = effects[id(insn)][1]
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
            insn.regs_out = regs_out
            insn.whole_out = whole_out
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
        busy = uses | defs | insn.regs_out
        insn.busy = busy


def low(reg):
    return reg[0] + "l"


def high(reg):
    return reg[0] + "h"


class Emitter:
    """Lowers one instruction at a time, tracking what BP holds: SP's value
    (bp_is_sp), or a copy of an msp430 register used as a base (bp_holds)."""

    def __init__(self):
        self.out = []
        self.bp_is_sp = False
        self.bp_holds = None
        self.label_count = 0

    def forget_bp(self):
        self.bp_is_sp = False
        self.bp_holds = None

    def emit(self, text):
        self.out.append("\t" + text)

    def local(self):
        self.label_count += 1
        return f".Lx86_{self.label_count}"

    # ---- one instruction -------------------------------------------------

    def insn(self, i):
        op = i.op
        if op in JUMPS:
            jump = JUMPS[op][0]
            if i.invert_carry:  # the flags hold a borrow, not a carry
                jump = {"jc": "jnc", "jnc": "jc"}[jump]
            self.emit(f"{jump}\t{self.target(i)}")
        elif op == "jmp":
            self.emit(f"jmp\t{self.target(i)}")
        elif op == "ret":
            self.emit("ret")
            self.bp_is_sp = False
        elif op == "nop":
            self.emit("nop")
        elif op == "clrc":
            self.emit("clc")
        elif op == "setc":
            self.emit("stc")
        elif op == "call":
            self.call(i)
        elif op == "push":
            self.push(i)
        elif op in TWO_OPERAND:
            self.two(i)
        elif op in ("rrc", "rra", "swpb", "sxt"):
            self.one(i)
        else:
            raise TranslateError(f"line {i.line}: no 8086 form for '{op}'")

    def target(self, i):
        a = i.args[0]
        if a.kind != "abs":
            raise TranslateError(f"line {i.line}: a jump to something else than a label")
        return a.expr

    def with_word(self, i, arg, insn, taken=()):
        """One instruction on the word operand `arg`: insn(operand) is its
        text, with whatever reaches the operand set up before it and undone
        after; `taken` are registers the operand must leave alone."""
        plan = Plan(self, i, [arg], taken=taken)
        plan.begin()
        self.emit(insn(plan.operand(0, 2)))
        plan.end()

    def call(self, i):
        a = i.args[0]
        if a.kind == "imm" and a.expr == "__mspabi_mpyi":
            # The multiplication in place: MUL leaves the high word in DX.
            if 15 in i.regs_out:
                self.emit("pushw\t%dx")
            self.emit("mulw\t%bx")
            if 15 in i.regs_out:
                self.emit("popw\t%dx")
        elif a.kind == "imm":
            self.emit(f"call\t{a.expr}")
        else:
            self.with_word(i, a, lambda x: f"call\t*{x}")
        self.bp_is_sp = False

    def push(self, i):
        if i.size != 2:
            raise TranslateError(f"line {i.line}: push.b")
        a = i.args[0]
        if a.kind == "imm":
            # The 8086 has no push of an immediate.
            self.emit(f"movw\t${a.expr}, %di")
            self.emit("pushw\t%di")
        elif a.kind == "inc":
            raise TranslateError(f"line {i.line}: push of @rN+")
        else:
            self.with_word(i, a, lambda x: f"pushw\t{x}")
        self.bp_is_sp = False

    def one(self, i):
        op, size = i.op, i.size
        a = i.args[0]
        if a.kind in ("imm", "inc"):
            raise TranslateError(f"line {i.line}: {op} of {a.kind}")
        plan = Plan(self, i, [a])
        live = i.live_out
        if op == "swpb":
            plan.begin()
            x = plan.reg_of(0)
            if x in BYTE_CAPABLE:
                self.emit(f"xchgb\t%{low(x)}, %{high(x)}")
            else:
                t = plan.swap_byte_reg()
                self.emit(f"xchgw\t%{t}, {plan.operand(0, 2)}")
                self.emit(f"xchgb\t%{low(t)}, %{high(t)}")
                self.emit(f"xchgw\t%{t}, {plan.operand(0, 2)}")
            plan.end()
        elif op == "sxt":
            plan.begin()
            x = plan.reg_of(0)
            if x == "ax":
                self.emit("cbw")
            else:
                if "ax" in plan.used and x is None:
                    raise TranslateError(f"line {i.line}: sxt of memory addressed through r12")
                dst = f"%{x}" if x else plan.operand(0, 2)
                self.emit(f"xchgw\t%ax, {dst}")
                self.emit("cbw")
                self.emit(f"xchgw\t%ax, {dst}")
            self.emit(f"cmpw\t$0, {plan.operand(0, 2)}")
            if "C" in live:
                self.carry_is_not_zero()
            plan.end()
        else:  # rra, rrc
            plan.begin(byte_dest=size == 1)
            dst = plan.operand(0, size)
            mnemonic = "sar" if op == "rra" else "rcr"
            self.emit(f"{mnemonic}{'b' if size == 1 else 'w'}\t{dst}")
            if op == "rrc" and live & set("ZNV"):
                # RCR leaves N and Z as they were: set them from the result,
                # keeping the carry it shifted out.
                carry, done = self.local(), self.local()
                s = "b" if size == 1 else "w"
                self.emit(f"jc\t{carry}")
                self.emit(f"cmp{s}\t$0, {dst}")
                self.emit(f"jmp\t{done}")
                self.out.append(f"{carry}:")
                self.emit(f"cmp{s}\t$0, {dst}")
                self.emit("stc")
                self.out.append(f"{done}:")
            plan.end()

    def carry_is_not_zero(self):
        # After AND, TEST or a compare with 0, CF is 0 here: set it when
        # the result is not zero.
        skip = self.local()
        self.emit(f"jz\t{skip}")
        self.emit("stc")
        self.out.append(f"{skip}:")

    def two(self, i):
        op, size = i.op, i.size
        src, dst = i.args
        s = "b" if size == 1 else "w"
        live = i.live_out
        if dst.kind == "imm":
            raise TranslateError(f"line {i.line}: an immediate destination")
        if dst.kind == "inc":
            raise TranslateError(f"line {i.line}: @rN+ as destination")

        # The stack pointer and the program counter.
        if dst.kind == "reg" and dst.reg == 0:
            if op != "mov" or size != 2:
                raise TranslateError(f"line {i.line}: arithmetic on the program counter")
            if src.kind == "imm":
                self.emit(f"jmp\t{src.expr}")
            elif src.kind == "inc" and src.reg == 1:
                self.emit("ret")
            else:
                self.with_word(i, src, lambda x: f"jmp\t*{x}")
            self.bp_is_sp = False
            return
        if src.kind == "inc" and src.reg == 1:
            if op != "mov" or size != 2:
                raise TranslateError(f"line {i.line}: @r1+ other than a pop")
            if dst.kind in ("idx", "ind") and dst.reg == 1:
                raise TranslateError(f"line {i.line}: a pop into the stack")
            self.with_word(i, dst, lambda x: f"popw\t{x}")
            self.bp_is_sp = False
            return
        if src.kind == "reg" and src.reg == 2:
            if op != "mov" or size != 2:
                raise TranslateError(f"line {i.line}: the status register read other than by mov")
            self.status_register(i, dst)
            return
        if any(a.kind == "reg" and a.reg in (0, 2, 3) for a in (src, dst)):
            raise TranslateError(f"line {i.line}: a special register as an operand")

        if op == "mov" and size == 1 and self.byte_move(i, src, dst):
            return
        plan = Plan(self, i, [src, dst])
        keeps_flags = op in ("mov", "bic", "bis")
        wrap = op in ("bic", "bis") and bool(live)
        plan.begin(byte_dest=size == 1 and op not in ("cmp", "bit"), save_flags=wrap,
                   flag_safe_increment=keeps_flags or op in ("addc", "subc"),
                   need_value=True)
        a = plan.operand(0, size)
        b = plan.operand(1, size)
        if op == "mov":
            if a == b:
                pass
            else:
                self.emit(f"mov{s}\t{a}, {b}")
        elif op == "bic":
            if src.kind == "imm":
                self.emit(f"and{s}\t$~({src.expr}), {b}")
            elif a.startswith("%") and a != b:
                self.emit(f"not{s}\t{a}")
                self.emit(f"and{s}\t{a}, {b}")
                self.emit(f"not{s}\t{a}")
            else:
                raise TranslateError(f"line {i.line}: bic from memory")
        else:
            mnemonic = {"add": "add", "addc": "adc", "sub": "sub", "subc": "sbb", "cmp": "cmp",
                        "and": "and", "bit": "test", "bis": "or", "xor": "xor"}[op]
            xor_overflow = op == "xor" and "V" in live
            if xor_overflow and plan.bp_used:
                raise TranslateError(f"line {i.line}: V read after xor on the stack")
            if op == "bit" and b.startswith("$"):
                a, b = b, a
            if op == "subc":
                self.emit("cmc")  # SBB subtracts a borrow, the msp430 adds a carry
            self.emit(f"{mnemonic}{s}\t{a}, {b}")
            if op in ("sub", "subc", "cmp") and "C" in live and not i.borrow_for_jump:
                self.emit("cmc")  # the msp430's carry is NOT borrow
            if op in ("and", "bit", "xor") and "C" in live:
                self.carry_is_not_zero()
            if xor_overflow:
                self.xor_overflow(src, a, size)
        plan.end()
        if dst.kind == "reg" and dst.reg == 1:
            self.bp_is_sp = False

    def byte_move(self, i, src, dst):
        """mov.b to or from SI or DI (r10, r9), which have no byte half, in
        fewer instructions than by exchange where it can. False: not here."""
        d = REGS.get(dst.reg) if dst.kind == "reg" else None
        r = REGS.get(src.reg) if src.kind == "reg" else None
        if d in ("si", "di"):
            if src.kind == "imm":
                self.emit(f"movw\t$(({src.expr}) & 255), %{d}")
                return True
            if (i.live_out and dst.reg in i.whole_out) or src.kind == "inc" or (
                    r is None and src.kind == "reg"):
                return False  # AND would change flags that are read later
            # A word read of the byte and the next one, and the high byte
            # dropped: our segment is plain memory throughout.
            self.with_word(i, src, lambda x: f"movw\t{x}, %{d}", taken=(d,))
            if dst.reg in i.whole_out:
                self.emit(f"andw\t$255, %{d}")
            return True
        if r in ("si", "di") and d in BYTE_CAPABLE:
            self.emit(f"movw\t%{r}, %{d}")
            if dst.reg in i.whole_out:
                self.emit(f"movb\t$0, %{high(d)}")
            return True
        return False

    def xor_overflow(self, src, a, size):
        # The msp430 sets V when both operands were negative, that is when
        # the source is negative and the result is not; XOR cleared OF.
        sign = "$0x80" if size == 1 else "$0x8000"
        s = "b" if size == 1 else "w"
        if src.kind == "imm":
            done = self.local()
            self.emit(f".if (({src.expr}) & {sign[1:]})")
            self.emit(f"js\t{done}")
            self.emit("pushf")
            self.emit("popw\t%bp")
            self.emit("orw\t$0x0800, %bp")
            self.emit("pushw\t%bp")
            self.emit("popf")
            self.out.append(f"{done}:")
            self.emit(".endif")
        else:
            done, skip = self.local(), self.local()
            self.emit(f"js\t{done}")
            self.emit("pushf")
            self.emit("popw\t%bp")
            self.emit(f"test{s}\t{sign}, {a}")
            self.emit(f"jz\t{skip}")
            self.emit("orw\t$0x0800, %bp")
            self.out.append(f"{skip}:")
            self.emit("pushw\t%bp")
            self.emit("popf")
            self.out.append(f"{done}:")
        self.forget_bp()

    def status_register(self, i, dst):
        # C stays at bit 0; ZF (bit 6) goes to bit 1, SF (7) to 2, OF (11)
        # to 8. The value is built in the destination register itself, or
        # in a dead one.
        if dst.kind == "reg" and dst.reg in REGS:
            w, saved = REGS[dst.reg], False
        else:
            used = {REGS[dst.reg]} if dst.reg in REGS else set()
            w = next((r for r in ("ax", "bx", "cx", "dx", "si", "di")
                      if r in free_x86(i) and r not in used), None)
            saved = w is None
            if saved:
                if dst.kind in ("idx", "ind") and dst.reg == 1:
                    raise TranslateError(f"line {i.line}: the status register to the stack")
                w = next(r for r in ("ax", "bx", "cx", "dx") if r not in used)
                self.emit(f"pushw\t%{w}")
        self.emit("pushf")
        self.emit("pushf")
        self.emit("popw\t%bp")
        self.emit(f"movw\t%bp, %{w}")
        self.emit(f"andw\t$1, %{w}")
        for x86_bit, msp_bit in ((0x40, 2), (0x80, 4), (0x800, 0x100)):
            skip = self.local()
            self.emit(f"testw\t${x86_bit}, %bp")
            self.emit(f"jz\t{skip}")
            self.emit(f"orw\t${msp_bit}, %{w}")
            self.out.append(f"{skip}:")
        self.emit("popf")
        self.forget_bp()
        if not (dst.kind == "reg" and REGS.get(dst.reg) == w):
            self.with_word(i, dst, lambda x: f"movw\t%{w}, {x}", taken=(w,))
        if saved:
            self.emit(f"popw\t%{w}")


class Plan:
    """How one instruction's operands become 8086 operands: which registers
    hold bases and values on the way, and what is saved around it. A
    register whose msp430 value is dead after the instruction (and that
    it does not use) is taken freely; any other is saved on the stack."""

    def __init__(self, em, insn, args, taken=()):
        self.em, self.insn, self.args = em, insn, args
        self.used = set()
        for a in args:
            if a.kind in ("reg", "idx", "ind", "inc") and a.reg in REGS:
                self.used.add(REGS[a.reg])
        self.taken = set(taken)
        self.free = free_x86(insn) - self.used
        self.after = []
        self.pushed = 0  # words pushed before BP was set to SP
        self.synced = False
        self.stack = any(a.kind in ("idx", "ind") and a.reg == 1 for a in args)
        self.bp_used = self.stack

    def err(self, text):
        raise TranslateError(f"line {self.insn.line}: {text}")

    def reg_of(self, n):
        a = self.args[n]
        if a.kind == "reg" and a.reg in REGS:
            return REGS[a.reg]
        return None

    def scratch(self, kind):
        """A register for the lowering: kind "base" (an address), "word" or
        "byte" (a value)."""
        pool = {"base": ("bx", "si", "di"), "word": ("ax", "bx", "cx", "dx", "si", "di"),
                "byte": BYTE_CAPABLE}[kind]
        if kind != "byte" and not self.bp_used:
            self.bp_used = True
            self.em.forget_bp()
            self.taken.add("bp")
            return "bp"
        for r in pool:
            if r in self.free and r not in self.taken:
                self.taken.add(r)
                return r
        for r in pool:
            if r not in self.used and r not in self.taken:
                if any(a.kind == "reg" and a.reg == 1 for a in self.args):
                    self.err("a register saved on the stack beside SP as an operand")
                self.em.emit(f"pushw\t%{r}")
                self.after.insert(0, f"popw\t%{r}")
                if not self.synced:
                    self.pushed += 1
                self.em.bp_is_sp = self.em.bp_is_sp and self.synced
                self.taken.add(r)
                return r
        self.err(f"no {kind} register left")

    def swap_byte_reg(self):
        """A byte register the instruction does not use, for an exchange."""
        for r in BYTE_CAPABLE:
            if r not in self.used and r not in self.taken:
                self.taken.add(r)
                return r
        self.err("no byte register left")

    def begin(self, byte_dest=False, save_flags=False, flag_safe_increment=True,
              need_value=False):
        em = self.em
        size = self.insn.size
        if save_flags:
            em.emit("pushf")
            self.pushed += 1
            em.bp_is_sp = False
            self.after.append("popf")
        bases = {}
        for n, a in enumerate(self.args):
            if a.kind not in ("idx", "ind", "inc") or a.reg == 1:
                continue
            r = REGS.get(a.reg)
            if a.kind == "inc":
                for m, b in enumerate(self.args):
                    if m != n and b.kind != "imm" and b.reg == a.reg:
                        self.err("@rN+ with the same register elsewhere")
            if r in BASES:
                bases[n] = r
                if a.kind == "inc":
                    self.after.insert(0, f"leaw\t{size}(%{r}), %{r}")  # LEA keeps the flags
                continue
            if em.bp_holds == a.reg and a.kind != "inc" and not self.bp_used:
                # BP still holds this base from an instruction before.
                self.bp_used = True
                self.taken.add("bp")
                bases[n] = "bp"
                continue
            base = self.scratch("base")
            self.load_reg(a.reg, base)
            bases[n] = base
            if base == "bp" and a.kind != "inc":
                em.bp_holds = a.reg
            if a.kind == "inc":
                if flag_safe_increment:
                    em.emit("pushf")
                self.add_to_reg(a.reg, size)
                if flag_safe_increment:
                    em.emit("popf")
        if self.stack and not em.bp_is_sp:
            em.emit("movw\t%sp, %bp")
            em.bp_is_sp = True
            em.bp_holds = None
        self.synced = True
        ops = [self.plain(a, bases.get(n)) for n, a in enumerate(self.args)]
        # Byte operations on SI or DI: the value goes through a byte
        # register by exchange for the one instruction.
        # A value only read goes to a dead byte register instead, when there
        # is one.
        swaps, copies = {}, {}
        if size == 1:
            for n, a in enumerate(self.args):
                r = REGS.get(a.reg) if a.kind == "reg" else None
                if r not in ("si", "di"):
                    continue
                written = any(m == len(self.args) - 1 and byte_dest for m, b in
                              enumerate(self.args) if b.kind == "reg" and b.reg == a.reg)
                if not written and r not in copies:
                    t = next((x for x in BYTE_CAPABLE if x in self.free and x not in self.taken),
                             None)
                    if t:
                        self.taken.add(t)
                        copies[r] = t
                        em.emit(f"movw\t%{r}, %{t}")
                if r in copies:
                    ops[n] = ("reg", copies[r])
                    continue
                if r not in swaps:
                    swaps[r] = self.swap_byte_reg()
                    em.emit(f"xchgw\t%{r}, %{swaps[r]}")
                ops[n] = ("reg", swaps[r])
        # Two memory operands: the source goes through a register.
        if len(ops) == 2 and ops[0][0] == "mem" and ops[1][0] == "mem" and need_value:
            mov = self.insn.op == "mov"
            if size == 2:
                if mov and not (self.free - self.taken):
                    em.emit(f"pushw\t{self.text(ops[0], 2)}")
                    em.emit(f"popw\t{self.text(ops[1], 2)}")
                    ops[0] = ops[1] = ("skip", None)
                else:
                    t = self.scratch("word")
                    em.emit(f"movw\t{self.text(ops[0], 2)}, %{t}")
                    ops[0] = ("reg", t)
            else:
                t = next((r for r in BYTE_CAPABLE if r in self.free and r not in self.taken), None)
                if t is None and mov:
                    t = self.swap_byte_reg()
                    em.emit(f"xchgb\t%{low(t)}, {self.text(ops[0], 1)}")
                    em.emit(f"movb\t%{low(t)}, {self.text(ops[1], 1)}")
                    em.emit(f"xchgb\t%{low(t)}, {self.text(ops[0], 1)}")
                    ops[0] = ops[1] = ("skip", None)
                else:
                    if t is None:
                        t = self.scratch("byte")
                    else:
                        self.taken.add(t)
                    em.emit(f"movb\t{self.text(ops[0], 1)}, %{low(t)}")
                    ops[0] = ("reg", t)
        self.ops = ops
        # A byte written to a register clears its high byte.
        clear = []
        if byte_dest and self.args[-1].kind == "reg" and self.args[-1].reg in self.insn.whole_out:
            if ops[-1][0] == "reg":
                clear.append(f"movb\t$0, %{high(ops[-1][1])}")
            else:
                clear.append(f"movb\t$0, {HOMES[self.args[-1].reg]}+1")
        back = [f"xchgw\t%{r}, %{t}" for r, t in swaps.items()]
        self.after = clear + back + self.after

    def plain(self, a, base):
        if a.kind == "reg":
            if a.reg == 1:
                return ("reg", "sp")
            if a.reg in REGS:
                return ("reg", REGS[a.reg])
            return ("mem", HOMES[a.reg])
        if a.kind == "imm":
            return ("imm", a.expr)
        if a.kind == "abs":
            return ("mem", a.expr)
        offset = a.expr if a.kind == "idx" else "0"
        if a.reg == 1:
            if self.pushed:
                offset = f"{offset}+{2 * self.pushed}"
            return ("mem", f"{offset}(%bp)")
        return ("mem", f"{offset}(%{base})")

    def text(self, op, size):
        kind, value = op
        if kind == "reg":
            if size == 1:
                if value not in BYTE_CAPABLE:
                    self.err(f"no byte form of {value}")
                return f"%{low(value)}"
            return f"%{value}"
        if kind == "imm":
            return f"${value}"
        return value

    def operand(self, n, size):
        op = self.ops[n]
        if op[0] == "skip":
            return "skip"
        return self.text(op, size)

    def load_reg(self, reg, into):
        if reg in REGS:
            self.em.emit(f"movw\t%{REGS[reg]}, %{into}")
        elif reg in HOMES:
            self.em.emit(f"movw\t{HOMES[reg]}, %{into}")
        else:
            self.err(f"r{reg} as a base")

    def add_to_reg(self, reg, step):
        if reg in REGS:
            self.em.emit(f"addw\t${step}, %{REGS[reg]}")
        else:
            self.em.emit(f"addw\t${step}, {HOMES[reg]}")

    def end(self):
        for line in self.after:
            self.em.emit(line)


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


def free_x86(insn):
    """The 8086 registers whose msp430 values are dead across `insn`."""
    return {x for r, x in REGS.items() if r not in insn.busy}


def place_registers(insns):
    """Homes for one function's registers. Callee-saved registers that a
    function saves and restores, or never mentions, may trade homes within
    it: it saves and restores them through their homes, and every callee
    keeps every home, so a caller finds its values where it left them. The ones used most as
    bases and words, least as bytes (SI and DI have no byte half), get SI
    and DI."""
    weight = {n: 0 for n in range(4, 11)}
    pushed, popped, changed = set(), set(), set()
    for i in insns:
        if i.op == "push" and i.args[0].kind == "reg":
            pushed.add(i.args[0].reg)
        if i.op == "mov" and i.args[0].kind == "inc" and i.args[0].reg == 1:
            if i.args[1].kind == "reg":
                popped.add(i.args[1].reg)
        changed |= i.reg_defs
        for a in i.args:
            if a.reg in weight:
                if a.kind == "reg":
                    weight[a.reg] += 2 if i.size == 2 else -1
                elif a.kind in ("idx", "ind", "inc"):
                    weight[a.reg] += 3
    saved = pushed & popped
    mentioned = {a.reg for i in insns for a in i.args if a.reg is not None} | changed
    movable = [n for n in weight if n in saved or n not in mentioned]
    regs, homes = dict(DEFAULT_REGS), dict(DEFAULT_HOMES)
    wanted = sorted((n for n in movable if n not in (9, 10) and weight[n] > 0),
                    key=lambda n: -weight[n])
    for coming in wanted[:2]:
        leaving = min((n for n in (10, 9) if n in movable and n in regs),
                      key=lambda n: weight[n], default=None)
        if leaving is None or weight[leaving] >= weight[coming]:
            break
        regs[coming] = regs.pop(leaving)
        homes[leaving] = homes.pop(coming)
        movable.remove(leaving)
    return regs, homes


def translate(text, ir=None):
    REGS.clear()
    REGS.update(DEFAULT_REGS)
    HOMES.clear()
    HOMES.update(DEFAULT_HOMES)
    items = parse(text.splitlines())
    analyse(items, parse_ir(ir) if ir is not None else None)
    pair_borrows(items)
    functions = {}
    for item in items:
        if isinstance(item, Insn):
            functions.setdefault(item.function, []).append(item)
    places = {name: place_registers(insns) for name, insns in functions.items()}
    em = Emitter()
    em.out.append("\t.code16")
    em.out.append("\t.arch i8086")
    for item in items:
        if isinstance(item, Insn):
            regs, homes = places[item.function]
            if regs != REGS:
                REGS.clear()
                REGS.update(regs)
                HOMES.clear()
                HOMES.update(homes)
            try:
                em.insn(item)
                if em.bp_holds in item.reg_defs or item.op in ("call", "ret", "reti"):
                    em.bp_holds = None
            except TranslateError:
                raise
            except Exception as e:  # a malformed operand list
                raise TranslateError(f"line {item.line}: {e}") from None
        elif item[0] == "label":
            em.out.append(f"{item[1]}:")
            em.forget_bp()
        else:
            em.out.append("\t" + item[1])
    return "\n".join(em.out) + "\n"


def main(argv):
    ir = None
    if len(argv) == 5 and argv[3] == "--ir":
        with open(argv[4], encoding="utf-8") as f:
            ir = f.read()
    elif len(argv) != 3:
        print("usage: msp430_to_8086.py IN.s OUT.s [--ir IN.ll]", file=sys.stderr)
        return 2
    with open(argv[1], encoding="utf-8") as f:
        source = f.read()
    try:
        result = translate(source, ir)
    except TranslateError as e:
        print(f"{argv[1]}:{e}", file=sys.stderr)
        return 1
    with open(argv[2], "w", encoding="utf-8") as f:
        f.write(result)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
