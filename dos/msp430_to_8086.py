#!/usr/bin/env python3
"""Translates the 16-bit assembly clang makes for its msp430 target into
8086 assembly for GNU as (AT&T syntax, .code16, .arch i8086).

    msp430_to_8086.py IN.s OUT.s

Both CPUs have 16-bit registers, pointers and int, and a near call that
pushes one word, so a function's stack frame and calling convention carry
over as they are. What differs is mended here, instruction by instruction:

- Registers: r12, r13, r14, r15 and r10 live in AX, BX, CX, DX and SI; the
  other general registers (r4 to r9, r11) are words in memory, __r4 and so
  on, which the run time defines. DI and BP are this translator's scratch.
- Addressing: only BX, SI, DI and BP can be a base on the 8086, and none
  of them is SP, so a base elsewhere is copied to DI (or BP) first and a
  stack slot is reached through BP = SP. Memory to memory goes through a
  scratch register or the stack.
- Byte forms: a byte written to a register clears its high byte; SI has no
  byte half, so a byte operation on r10 borrows one by exchange.
- Flags: the x86 flags are kept equal to the msp430 ones wherever a later
  instruction reads them (a backward liveness pass says where): carry after
  a subtraction is NOT borrow there (cmc), AND/BIT/SXT/XOR set carry to NOT
  zero, RRC sets N and Z, BIC/BIS keep every flag, and "mov r2, x" builds
  the status register's layout (C bit 0, Z bit 1, N bit 2, V bit 8).

Anything it does not know how to translate exactly ends the build with a
message, never with a guess.
"""

import re
import sys


class TranslateError(Exception):
    pass


# msp430 register -> 8086 register; the rest are words in memory.
REGS = {12: "ax", 13: "bx", 14: "cx", 15: "dx", 10: "si"}
MEMORY_REGS = (4, 5, 6, 7, 8, 9, 11)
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
ONE_OPERAND = {"rrc", "rra", "swpb", "sxt", "push", "call"}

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

    def uses_reg(self, n):
        return self.reg == n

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


def split_operands(text):
    parts, depth, current = [], 0, ""
    for c in text:
        if c == "(":
            depth += 1
        elif c == ")":
            depth -= 1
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


def analyse_flags(items):
    """Which msp430 flags each instruction's successors may read: a backward
    pass to a fixed point over the file's own jumps."""
    insns = [i for i in items if isinstance(i, Insn)]
    labels = {}
    pending = []
    for item in items:
        if isinstance(item, tuple) and item[0] == "label":
            pending.append(item[1])
        elif isinstance(item, Insn):
            for name in pending:
                labels[name] = item
            pending = []
    successors = {}
    for n, insn in enumerate(insns):
        nxt = [insns[n + 1]] if n + 1 < len(insns) else []
        op = insn.op
        is_branch = op == "mov" and insn.args[1].kind == "reg" and insn.args[1].reg == 0
        if op == "jmp" or is_branch or op in ("ret", "reti"):
            nxt = []
        if op == "jmp" or op in JUMPS:
            target = insn.args[0].expr if insn.args else None
            if target in labels:
                nxt.append(labels[target])
        successors[id(insn)] = nxt
    live_in = {id(i): set() for i in insns}
    changed = True
    while changed:
        changed = False
        for insn in reversed(insns):
            out = set()
            for s in successors[id(insn)]:
                out |= live_in[id(s)]
            insn.live_out = out
            new_in = insn.reads | (out - insn.defs)
            if new_in != live_in[id(insn)]:
                live_in[id(insn)] = new_in
                changed = True


def low(reg):
    return reg[0] + "l"


def high(reg):
    return reg[0] + "h"


class Emitter:
    """Lowers one instruction at a time, tracking whether BP still equals SP."""

    def __init__(self):
        self.out = []
        self.bp_is_sp = False
        self.label_count = 0

    def emit(self, text):
        self.out.append("\t" + text)

    def local(self):
        self.label_count += 1
        return f".Lx86_{self.label_count}"

    # ---- one instruction -------------------------------------------------

    def insn(self, i):
        op = i.op
        if op in JUMPS:
            self.emit(f"{JUMPS[op][0]}\t{self.target(i)}")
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

    def call(self, i):
        a = i.args[0]
        if a.kind == "imm":
            self.emit(f"call\t{a.expr}")
        else:
            plan = Plan(self, i, [a])
            plan.begin()
            self.emit(f"call\t*{plan.operand(0, 2)}")
            plan.end()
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
            plan = Plan(self, i, [a])
            plan.begin()
            self.emit(f"pushw\t{plan.operand(0, 2)}")
            plan.end()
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
                t = plan.free_byte_reg()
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
                if plan.uses_x86("ax") and x is None:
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
                plan = Plan(self, i, [src])
                plan.begin()
                self.emit(f"jmp\t*{plan.operand(0, 2)}")
                plan.end()
            self.bp_is_sp = False
            return
        if src.kind == "inc" and src.reg == 1:
            if op != "mov" or size != 2:
                raise TranslateError(f"line {i.line}: @r1+ other than a pop")
            if dst.kind in ("idx", "ind") and dst.reg == 1:
                raise TranslateError(f"line {i.line}: a pop into the stack")
            plan = Plan(self, i, [dst])
            plan.begin()
            self.emit(f"popw\t{plan.operand(0, 2)}")
            plan.end()
            self.bp_is_sp = False
            return
        if src.kind == "reg" and src.reg == 2:
            if op != "mov" or size != 2:
                raise TranslateError(f"line {i.line}: the status register read other than by mov")
            self.status_register(i, dst)
            return
        if any(a.kind == "reg" and a.reg in (0, 2, 3) for a in (src, dst)):
            raise TranslateError(f"line {i.line}: a special register as an operand")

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
            if xor_overflow and "bp" in plan.reserved:
                raise TranslateError(f"line {i.line}: V read after xor on the stack")
            if op == "bit" and b.startswith("$"):
                a, b = b, a
            if op == "subc":
                self.emit("cmc")  # SBB subtracts a borrow, the msp430 adds a carry
            self.emit(f"{mnemonic}{s}\t{a}, {b}")
            if op in ("sub", "subc", "cmp") and "C" in live:
                self.emit("cmc")  # the msp430's carry is NOT borrow
            if op in ("and", "bit", "xor") and "C" in live:
                self.carry_is_not_zero()
            if xor_overflow:
                self.xor_overflow(src, a, size)
        plan.end()
        if dst.kind == "reg" and dst.reg == 1:
            self.bp_is_sp = False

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
        self.bp_is_sp = False

    def status_register(self, i, dst):
        # C stays at bit 0; ZF (bit 6) goes to bit 1, SF (7) to 2, OF (11) to 8.
        self.emit("pushf")
        self.emit("pushf")
        self.emit("popw\t%bp")
        self.emit("movw\t%bp, %di")
        self.emit("andw\t$1, %di")
        for x86_bit, msp_bit in ((0x40, 2), (0x80, 4), (0x800, 0x100)):
            skip = self.local()
            self.emit(f"testw\t${x86_bit}, %bp")
            self.emit(f"jz\t{skip}")
            self.emit(f"orw\t${msp_bit}, %di")
            self.out.append(f"{skip}:")
        self.emit("popf")
        self.bp_is_sp = False
        plan = Plan(self, i, [dst], value_in_di=True)
        plan.begin()
        self.emit(f"movw\t%di, {plan.operand(0, 2)}")
        plan.end()


class Plan:
    """How one instruction's operands become 8086 operands: which scratch
    registers hold bases and values, what is saved around it."""

    def __init__(self, em, insn, args, value_in_di=False):
        self.em, self.insn, self.args = em, insn, args
        self.reserved = {"di"} if value_in_di else set()
        self.after = []
        self.pushed = 0
        self.resolved = {}
        self.x86_used = set()
        for a in args:
            if a.kind in ("reg", "idx", "ind", "inc") and a.reg in REGS:
                self.x86_used.add(REGS[a.reg])

    def uses_x86(self, reg):
        return reg in self.x86_used

    def err(self, text):
        raise TranslateError(f"line {self.insn.line}: {text}")

    def reg_of(self, n):
        a = self.args[n]
        if a.kind == "reg" and a.reg in REGS:
            return REGS[a.reg]
        return None

    def free_byte_reg(self):
        for r in BYTE_CAPABLE:
            if r not in self.x86_used:
                return r
        self.err("no byte register left")

    def scratch(self):
        for r in ("di", "bp"):
            if r not in self.reserved:
                self.reserved.add(r)
                if r == "bp":
                    self.em.bp_is_sp = False
                return r
        self.err("out of scratch registers")

    def begin(self, byte_dest=False, save_flags=False, flag_safe_increment=True,
              need_value=False):
        em = self.em
        size = self.insn.size
        if save_flags:
            em.emit("pushf")
            self.pushed += 1
            em.bp_is_sp = False
            self.after.append("popf")
        stack = any(a.kind in ("idx", "ind") and a.reg == 1 for a in self.args)
        if stack:
            self.reserved.add("bp")
        # Bases that are not 8086 base registers go to a scratch register.
        bases = {}
        for n, a in enumerate(self.args):
            if a.kind in ("idx", "ind", "inc") and a.reg != 1:
                r = REGS.get(a.reg)
                if r in BASES:
                    bases[n] = r
                else:
                    bases[n] = None
        # Post-increments: copy the base first, then step the register.
        for n, a in enumerate(self.args):
            if a.kind == "inc":
                for m, b in enumerate(self.args):
                    if m != n and b.kind != "imm" and b.reg == a.reg:
                        self.err("@rN+ with the same register elsewhere")
                r = REGS.get(a.reg)
                base = self.scratch()
                self.load_reg(a.reg, base)
                bases[n] = base
                step = size
                if flag_safe_increment:
                    em.emit("pushf")
                self.add_to_reg(a.reg, step)
                if flag_safe_increment:
                    em.emit("popf")
        for n, a in enumerate(self.args):
            if a.kind in ("idx", "ind") and a.reg != 1 and bases[n] is None:
                base = self.scratch()
                self.load_reg(a.reg, base)
                bases[n] = base
        if stack and not em.bp_is_sp:
            em.emit("movw\t%sp, %bp")
            em.bp_is_sp = True
        # The 8086 operands.
        ops = []
        for n, a in enumerate(self.args):
            ops.append(self.plain(a, bases.get(n)))
        # Byte operations on SI: the value goes through a byte register by
        # exchange for the one instruction.
        swapped = None
        if size == 1:
            for n, a in enumerate(self.args):
                if a.kind == "reg" and REGS.get(a.reg) == "si":
                    if swapped is None:
                        swapped = self.free_byte_reg()
                        em.emit(f"xchgw\t%si, %{swapped}")
                    ops[n] = ("reg", swapped)
        # Two memory operands: the source goes through a register.
        if len(ops) == 2 and ops[0][0] == "mem" and ops[1][0] == "mem" and need_value:
            if size == 2 and self.insn.op == "mov":
                em.emit(f"pushw\t{self.text(ops[0], 2)}")
                em.emit(f"popw\t{self.text(ops[1], 2)}")
                ops[0] = ops[1] = ("skip", None)
            elif size == 2:
                t = self.scratch()
                em.emit(f"movw\t{self.text(ops[0], 2)}, %{t}")
                ops[0] = ("reg", t)
            else:
                t = self.free_byte_reg()
                if self.insn.op == "mov":
                    em.emit(f"xchgb\t%{low(t)}, {self.text(ops[0], 1)}")
                    em.emit(f"movb\t%{low(t)}, {self.text(ops[1], 1)}")
                    em.emit(f"xchgb\t%{low(t)}, {self.text(ops[0], 1)}")
                    ops[0] = ops[1] = ("skip", None)
                else:
                    em.emit(f"pushw\t%{t}")
                    self.pushed += 1
                    if stack:
                        em.bp_is_sp = False
                        self.err("a byte register borrowed beside a stack operand")
                    em.emit(f"movb\t{self.text(ops[0], 1)}, %{low(t)}")
                    ops[0] = ("reg", t)
                    self.after.insert(0, f"popw\t%{t}")
        self.ops = ops
        # A byte written to a register clears its high byte.
        if byte_dest and ops[-1][0] != "skip":
            a = self.args[-1]
            if a.kind == "reg":
                if ops[-1][0] == "reg":
                    self.after.insert(0, f"movb\t$0, %{high(ops[-1][1])}")
                else:
                    self.after.insert(0, f"movb\t$0, {ops[-1][1]}+1")
        elif byte_dest and ops[-1][0] == "skip" and self.args[-1].kind == "reg":
            self.after.insert(0, f"movb\t$0, __r{self.args[-1].reg}+1")
        if swapped:
            self.after.insert(len(self.after) - (1 if save_flags else 0), f"xchgw\t%si, %{swapped}")
        self.byte_dest = byte_dest

    def plain(self, a, base):
        if a.kind == "reg":
            if a.reg == 1:
                return ("reg", "sp")
            if a.reg in REGS:
                return ("reg", REGS[a.reg])
            return ("mem", f"__r{a.reg}")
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
        elif reg in MEMORY_REGS:
            self.em.emit(f"movw\t__r{reg}, %{into}")
        else:
            self.err(f"r{reg} as a base")

    def add_to_reg(self, reg, step):
        if reg in REGS:
            self.em.emit(f"addw\t${step}, %{REGS[reg]}")
        else:
            self.em.emit(f"addw\t${step}, __r{reg}")

    def end(self):
        for line in self.after:
            self.em.emit(line)
        if self.pushed or "bp" in self.reserved and not any(
                a.kind in ("idx", "ind") and a.reg == 1 for a in self.args):
            self.em.bp_is_sp = False


def translate(text):
    items = parse(text.splitlines())
    analyse_flags(items)
    em = Emitter()
    em.out.append("\t.code16")
    em.out.append("\t.arch i8086")
    for item in items:
        if isinstance(item, Insn):
            try:
                em.insn(item)
            except TranslateError:
                raise
            except Exception as e:  # a malformed operand list
                raise TranslateError(f"line {item.line}: {e}") from None
        elif item[0] == "label":
            em.out.append(f"{item[1]}:")
            em.bp_is_sp = False
        else:
            em.out.append("\t" + item[1])
    return "\n".join(em.out) + "\n"


def main(argv):
    if len(argv) != 3:
        print("usage: msp430_to_8086.py IN.s OUT.s", file=sys.stderr)
        return 2
    with open(argv[1], encoding="utf-8") as f:
        source = f.read()
    try:
        result = translate(source)
    except TranslateError as e:
        print(f"{argv[1]}:{e}", file=sys.stderr)
        return 1
    with open(argv[2], "w", encoding="utf-8") as f:
        f.write(result)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
