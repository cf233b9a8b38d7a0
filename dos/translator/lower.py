"""Pass 4: each msp430 instruction as 8086 instructions, chosen by a table
from the instruction and its operands' kinds (RULES), with the flags kept
equal to the msp430's wherever a later instruction reads them.

- Addressing: only BX, SI, DI and BP can be a base on the 8086, and none
  of them is SP, so a base elsewhere is copied to BP (kept while the
  register is unchanged) or a scratch register first, and a stack slot is
  reached through BP = SP. Memory to memory goes through a register or the
  stack.
- Byte forms: a byte written to a register clears its high byte, where a
  later instruction reads that; SI and DI have no byte half, so a byte
  operation on them goes through a byte register, by copy or exchange.
- Multiplication (__mspabi_mpyi) is done in place with MUL.
- Flags: carry after a subtraction is NOT borrow on the msp430 (cmc),
  AND/BIT/SXT/XOR set carry to NOT zero, RRC sets N and Z, BIC/BIS keep
  every flag, and "mov r2, x" builds the status register's layout (C bit
  0, Z bit 1, N bit 2, V bit 8). A compare whose carry one jump alone
  reads leaves the borrow, and the jump tests the opposite.
"""

from .errors import TranslateError
from .parse import JUMPS, SHIFTS, TWO_OPERAND
from .scratch import BYTE_CAPABLE, POOLS, WORD, Scratch

BASES = ("bx", "si", "di", "bp")
SPECIAL = (0, 2, 3)  # PC, SR and the constant generator
ALU = {"add": "add", "addc": "adc", "sub": "sub", "subc": "sbb", "cmp": "cmp", "and": "and",
       "bit": "test", "bis": "or", "xor": "xor"}


def low(reg):
    return reg[0] + "l"


def high(reg):
    return reg[0] + "h"


# ---- the lowering table ----------------------------------------------------

def matches(pattern, a):
    """Whether operand `a` is of the kind `pattern` names: a kind (reg, imm,
    abs, idx, ind, inc), "*" for any, "pc"/"sp"/"sr" for that register,
    "pop" for @sp+, "special" for PC, SR or CG, or "call:NAME" for #NAME."""
    if pattern == "*":
        return True
    if pattern in ("pc", "sp", "sr"):
        return a.kind == "reg" and a.reg == {"pc": 0, "sp": 1, "sr": 2}[pattern]
    if pattern == "pop":
        return a.kind == "inc" and a.reg == 1
    if pattern == "special":
        return a.kind == "reg" and a.reg in SPECIAL
    if pattern.startswith("call:"):
        return a.kind == "imm" and a.expr == pattern[5:]
    return a.kind == pattern


class Refuse:
    """A table entry for a form with no exact 8086 translation."""

    def __init__(self, text):
        self.text = text


def rule_for(insn):
    for ops, kinds, size, lowering in RULES:
        if insn.op in ops and len(kinds) == len(insn.args) and (
                size is None or size == insn.size) and all(
                    matches(k, a) for k, a in zip(kinds, insn.args)):
            return lowering
    return Refuse(f"no 8086 form for '{insn.op}'")


# ---- operands --------------------------------------------------------------

class Plan:
    """How one instruction's operands become 8086 operands: which registers
    hold bases and values on the way (from its Scratch), and what is undone
    after it."""

    def __init__(self, lo, insn, args, taken=()):
        self.lo, self.insn, self.args = lo, insn, args
        self.place = lo.place
        used = set()
        for a in args:
            if a.kind in ("reg", "idx", "ind", "inc") and a.reg in self.place.regs:
                used.add(self.place.regs[a.reg])
        self.s = Scratch(lo, insn, self.place, used, taken)
        self.used = self.s.used
        self.after = self.s.restores  # the restores and every other line for after
        self.pushed = 0  # words pushed before BP was set to SP
        self.synced = False
        self.stack = any(a.kind in ("idx", "ind") and a.reg == 1 for a in args)
        self.s.bp_used = self.stack

    @property
    def bp_used(self):
        return self.s.bp_used

    def refuse(self, text):
        raise TranslateError(text, self.insn.line)

    def reg_of(self, n):
        a = self.args[n]
        if a.kind == "reg" and a.reg in self.place.regs:
            return self.place.regs[a.reg]
        return None

    def scratch(self, kind):
        """A register for the lowering: kind "base" (an address), "word" or
        "byte" (a value). BP first, then a dead one, then one saved."""
        if kind != "byte" and not self.s.bp_used:
            return self.s.take_bp()
        r = self.s.dead(POOLS[kind])
        if r:
            return r
        if any(a.kind == "reg" and a.reg == 1 for a in self.args):
            self.refuse("a register saved on the stack beside SP as an operand")
        r = self.s.save(POOLS[kind], kind)
        if not self.synced:
            self.pushed += 1
        self.lo.bp_is_sp = self.lo.bp_is_sp and self.synced
        return r

    def begin(self, byte_dest=False, save_flags=False, flag_safe_increment=True,
              need_value=False):
        lo = self.lo
        size = self.insn.size
        if save_flags:
            lo.emit("pushf")
            self.pushed += 1
            lo.bp_is_sp = False
            self.after.append("popf")
        bases = {}
        for n, a in enumerate(self.args):
            if a.kind not in ("idx", "ind", "inc") or a.reg == 1:
                continue
            r = self.place.regs.get(a.reg)
            if a.kind == "inc":
                for m, b in enumerate(self.args):
                    if m != n and b.kind != "imm" and b.reg == a.reg:
                        self.refuse("@rN+ with the same register elsewhere")
            if r in BASES:
                bases[n] = r
                if a.kind == "inc":
                    self.after.insert(0, f"leaw\t{size}(%{r}), %{r}")  # LEA keeps the flags
                continue
            if lo.bp_holds == a.reg and a.kind != "inc" and not self.s.bp_used:
                # BP still holds this base from an instruction before.
                self.s.bp_used = True
                self.s.taken.add("bp")
                bases[n] = "bp"
                continue
            base = self.scratch("base")
            self.load_reg(a.reg, base)
            bases[n] = base
            if base == "bp" and a.kind != "inc":
                lo.bp_holds = a.reg
            if a.kind == "inc":
                if flag_safe_increment:
                    lo.emit("pushf")
                self.add_to_reg(a.reg, size)
                if flag_safe_increment:
                    lo.emit("popf")
        if self.stack and not lo.bp_is_sp:
            lo.emit("movw\t%sp, %bp")
            lo.bp_is_sp = True
            lo.bp_holds = None
        self.synced = True
        ops = [self.plain(a, bases.get(n)) for n, a in enumerate(self.args)]
        swaps = self.byte_halves(ops, byte_dest) if size == 1 else {}
        if len(ops) == 2 and ops[0][0] == "mem" and ops[1][0] == "mem" and need_value:
            self.memory_to_memory(ops)
        self.ops = ops
        # A byte written to a register clears its high byte.
        clear = []
        if byte_dest and self.args[-1].kind == "reg" and self.args[-1].reg in self.insn.whole_out:
            if ops[-1][0] == "reg":
                clear.append(f"movb\t$0, %{high(ops[-1][1])}")
            else:
                clear.append(f"movb\t$0, {self.place.homes[self.args[-1].reg]}+1")
        back = [f"xchgw\t%{r}, %{t}" for r, t in swaps.items()]
        self.after[:0] = clear + back

    def byte_halves(self, ops, byte_dest):
        """Byte operations on SI or DI: a value only read goes to a dead byte
        register by copy, when there is one; otherwise it goes through a
        byte register by exchange for the one instruction. The exchanges
        to undo after."""
        swaps, copies = {}, {}
        for n, a in enumerate(self.args):
            r = self.place.regs.get(a.reg) if a.kind == "reg" else None
            if r not in ("si", "di"):
                continue
            written = any(m == len(self.args) - 1 and byte_dest for m, b in
                          enumerate(self.args) if b.kind == "reg" and b.reg == a.reg)
            if not written and r not in copies:
                t = self.s.dead(BYTE_CAPABLE)
                if t:
                    copies[r] = t
                    self.lo.emit(f"movw\t%{r}, %{t}")
            if r in copies:
                ops[n] = ("reg", copies[r])
                continue
            if any(b.kind in ("idx", "ind", "inc") and b.reg == a.reg for b in self.args):
                # Exchanged, it would no longer hold the address.
                if written:
                    self.refuse(f"a byte operation on {r} addressed through {r}")
                t = self.scratch("byte")
                copies[r] = t
                self.lo.emit(f"movw\t%{r}, %{t}")
                ops[n] = ("reg", t)
                continue
            if r not in swaps:
                swaps[r] = self.s.exchange_partner()
                self.lo.emit(f"xchgw\t%{r}, %{swaps[r]}")
            ops[n] = ("reg", swaps[r])
        return swaps

    def memory_to_memory(self, ops):
        """Two memory operands: the source goes through a register, or for a
        word move with none to spare, through the stack."""
        lo, size = self.lo, self.insn.size
        mov = self.insn.op == "mov"
        if mov and ops[0] == ops[1]:
            ops[0] = ops[1] = ("skip", None)  # onto itself: nothing moves
            return
        if size == 2:
            if mov and not self.s.has_dead():
                lo.emit(f"pushw\t{self.text(ops[0], 2)}")
                lo.emit(f"popw\t{self.text(ops[1], 2)}")
                ops[0] = ops[1] = ("skip", None)
            else:
                t = self.scratch("word")
                lo.emit(f"movw\t{self.text(ops[0], 2)}, %{t}")
                ops[0] = ("reg", t)
            return
        # A byte register, saved if it must be: an exchange with the source
        # would lose its value when the two addresses are the same.
        t = self.s.dead(BYTE_CAPABLE)
        if t is None:
            t = self.scratch("byte")
        lo.emit(f"movb\t{self.text(ops[0], 1)}, %{low(t)}")
        ops[0] = ("reg", t)

    def plain(self, a, base):
        if a.kind == "reg":
            if a.reg == 1:
                return ("reg", "sp")
            if a.reg in self.place.regs:
                return ("reg", self.place.regs[a.reg])
            return ("mem", self.place.homes[a.reg])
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
                    self.refuse(f"no byte form of {value}")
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
        if reg in self.place.regs:
            self.lo.emit(f"movw\t%{self.place.regs[reg]}, %{into}")
        elif reg in self.place.homes:
            self.lo.emit(f"movw\t{self.place.homes[reg]}, %{into}")
        else:
            self.refuse(f"r{reg} as a base")

    def add_to_reg(self, reg, step):
        if reg in self.place.regs:
            self.lo.emit(f"addw\t${step}, %{self.place.regs[reg]}")
        else:
            self.lo.emit(f"addw\t${step}, {self.place.homes[reg]}")

    def end(self):
        for line in self.after:
            self.lo.emit(line)


# ---- the lowerings -----------------------------------------------------------

class Lowering:
    """Lowers one instruction at a time into `out`, tracking what BP holds:
    SP's value (bp_is_sp), or a copy of an msp430 register used as a base
    (bp_holds). `place` is the Placement of the function at hand."""

    def __init__(self, out):
        self.out = out
        self.place = None
        self.bp_is_sp = False
        self.bp_holds = None

    def forget_bp(self):
        self.bp_is_sp = False
        self.bp_holds = None

    def emit(self, text):
        self.out.emit(text)

    def label(self, name):
        self.out.label(name)

    def insn(self, i):
        lowering = rule_for(i)
        if isinstance(lowering, Refuse):
            raise TranslateError(lowering.text.format(op=i.op), i.line)
        if isinstance(lowering, str):
            self.emit(lowering.format(*(a.expr for a in i.args)))
        else:
            lowering(self, i)
        if i.op in ("ret", "call", "push") or (i.op in TWO_OPERAND and (
                matches("pop", i.args[0]) or (i.args[1].kind == "reg" and i.args[1].reg in (0, 1)))):
            self.bp_is_sp = False  # SP changed, or the code went elsewhere
        if self.bp_holds in i.reg_defs or i.op in ("call", "ret", "reti"):
            self.bp_holds = None

    def with_word(self, i, arg, insn, taken=(), pushed=0, size=2):
        """One instruction on the operand `arg`: insn(operand) is its text,
        with whatever reaches the operand set up before it and undone after;
        `taken` are registers the operand must leave alone, `pushed` the
        words the caller has pushed since the instruction began."""
        plan = Plan(self, i, [arg], taken=taken)
        plan.pushed = pushed
        if pushed:
            self.bp_is_sp = False
        plan.begin()
        self.emit(insn(plan.operand(0, size)))
        plan.end()

    def jump(self, i):
        jump = JUMPS[i.op][0]
        if i.invert_carry:  # the flags hold a borrow, not a carry
            jump = {"jc": "jnc", "jnc": "jc"}[jump]
        self.emit(f"{jump}\t{i.args[0].expr}")

    def multiply(self, i):
        # The multiplication in place: MUL leaves the high word in DX.
        s = Scratch(self, i, self.place, ())
        keep = s.live("dx")
        if keep:
            self.emit("pushw\t%dx")
        self.emit("mulw\t%bx")
        if keep:
            self.emit("popw\t%dx")

    def call_indirect(self, i):
        self.with_word(i, i.args[0], lambda x: f"call\t*{x}")

    def branch(self, i):
        self.with_word(i, i.args[0], lambda x: f"jmp\t*{x}")

    def push_immediate(self, i):
        # The 8086 has no push of an immediate: it goes through a register
        # whose value is dead, or BP.
        s = Scratch(self, i, self.place, ())
        r = s.dead(WORD) or s.take_bp()
        self.emit(f"movw\t${i.args[0].expr}, %{r}")
        self.emit(f"pushw\t%{r}")

    def push_word(self, i):
        self.with_word(i, i.args[0], lambda x: f"pushw\t{x}")

    def pop(self, i):
        self.with_word(i, i.args[1], lambda x: f"popw\t{x}")

    def pop_to_stack(self, i):
        if i.args[1].reg == 1:
            raise TranslateError("a pop into the stack", i.line)
        self.pop(i)

    def swap_bytes(self, i):
        plan = Plan(self, i, [i.args[0]])
        plan.begin()
        x = plan.reg_of(0)
        if x in BYTE_CAPABLE:
            self.emit(f"xchgb\t%{low(x)}, %{high(x)}")
        else:
            t = plan.s.exchange_partner()
            self.emit(f"xchgw\t%{t}, {plan.operand(0, 2)}")
            self.emit(f"xchgb\t%{low(t)}, %{high(t)}")
            self.emit(f"xchgw\t%{t}, {plan.operand(0, 2)}")
        plan.end()

    def sign_extend(self, i):
        plan = Plan(self, i, [i.args[0]])
        plan.begin()
        x = plan.reg_of(0)
        if x == "ax":
            self.emit("cbw")
        else:
            if "ax" in plan.used and x is None:
                raise TranslateError("sxt of memory addressed through r12", i.line)
            dst = f"%{x}" if x else plan.operand(0, 2)
            self.emit(f"xchgw\t%ax, {dst}")
            self.emit("cbw")
            self.emit(f"xchgw\t%ax, {dst}")
        self.emit(f"cmpw\t$0, {plan.operand(0, 2)}")
        if "C" in i.live_out:
            self.carry_is_not_zero()
        plan.end()

    def rotate(self, i):
        size = i.size
        plan = Plan(self, i, [i.args[0]])
        plan.begin(byte_dest=size == 1)
        dst = plan.operand(0, size)
        mnemonic = "sar" if i.op == "rra" else "rcr"
        s = "b" if size == 1 else "w"
        self.emit(f"{mnemonic}{s}\t{dst}")
        if i.op == "rrc" and i.live_out & set("ZNV"):
            # RCR leaves N and Z as they were: set them from the result,
            # keeping the carry it shifted out.
            carry, done = self.out.local(), self.out.local()
            self.emit(f"jc\t{carry}")
            self.emit(f"cmp{s}\t$0, {dst}")
            self.emit(f"jmp\t{done}")
            self.label(carry)
            self.emit(f"cmp{s}\t$0, {dst}")
            self.emit("stc")
            self.label(done)
        plan.end()

    def carry_is_not_zero(self):
        # After AND, TEST or a compare with 0, CF is 0 here: set it when
        # the result is not zero.
        skip = self.out.local()
        self.emit(f"jz\t{skip}")
        self.emit("stc")
        self.label(skip)

    def byte_move(self, i):
        if not self.byte_move_short(i):
            self.two(i)

    def two(self, i):
        op, size = i.op, i.size
        src, dst = i.args
        s = "b" if size == 1 else "w"
        live = i.live_out
        plan = Plan(self, i, [src, dst])
        keeps_flags = op in ("mov", "bic", "bis")
        wrap = op in ("bic", "bis") and bool(live)
        plan.begin(byte_dest=size == 1 and op not in ("cmp", "bit"), save_flags=wrap,
                   flag_safe_increment=keeps_flags or op in ("addc", "subc"),
                   need_value=True)
        a = plan.operand(0, size)
        b = plan.operand(1, size)
        if op == "mov":
            if a != b:
                self.emit(f"mov{s}\t{a}, {b}")
        elif op == "bic":
            if src.kind == "imm":
                self.emit(f"and{s}\t$~({src.expr}), {b}")
            elif a == b:
                self.emit(f"mov{s}\t$0, {b}")  # x & ~x, and MOV keeps the flags too
            elif a.startswith("%"):
                self.emit(f"not{s}\t{a}")
                self.emit(f"and{s}\t{a}, {b}")
                self.emit(f"not{s}\t{a}")
            else:
                # From memory: the complement in a scratch register.
                t = plan.scratch("byte" if size == 1 else "word")
                t = low(t) if size == 1 else t
                self.emit(f"mov{s}\t{a}, %{t}")
                self.emit(f"not{s}\t%{t}")
                self.emit(f"and{s}\t%{t}, {b}")
        else:
            xor_overflow = op == "xor" and "V" in live
            if xor_overflow and plan.bp_used:
                raise TranslateError("V read after xor on the stack", i.line)
            if op == "bit" and b.startswith("$"):
                a, b = b, a
            if op == "subc":
                self.emit("cmc")  # SBB subtracts a borrow, the msp430 adds a carry
            self.emit(f"{ALU[op]}{s}\t{a}, {b}")
            if op in ("sub", "subc", "cmp") and "C" in live and not i.borrow_for_jump:
                self.emit("cmc")  # the msp430's carry is NOT borrow
            if op in ("and", "bit", "xor") and "C" in live:
                self.carry_is_not_zero()
            if xor_overflow:
                plan.s.take_bp()
                self.xor_overflow(src, a, size)
        plan.end()

    def byte_move_short(self, i):
        """mov.b to or from SI or DI (r10, r9), which have no byte half, in
        fewer instructions than by exchange where it can. False: not here."""
        src, dst = i.args
        regs = self.place.regs
        d = regs.get(dst.reg) if dst.kind == "reg" else None
        r = regs.get(src.reg) if src.kind == "reg" else None
        if d in ("si", "di"):
            if src.kind == "imm":
                self.emit(f"movw\t$(({src.expr}) & 255), %{d}")
                return True
            if (i.live_out and dst.reg in i.whole_out) or src.kind == "inc" or (
                    r is None and src.kind == "reg"):
                return False  # AND would change flags that are read later
            if r is not None:
                if r != d:
                    self.emit(f"movw\t%{r}, %{d}")
            else:
                # A word read of the byte and the next one, and the high
                # byte dropped: our segment is plain memory throughout.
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
            done = self.out.local()
            self.emit(f".if (({src.expr}) & {sign[1:]})")
            self.emit(f"js\t{done}")
            self.emit("pushf")
            self.emit("popw\t%bp")
            self.emit("orw\t$0x0800, %bp")
            self.emit("pushw\t%bp")
            self.emit("popf")
            self.label(done)
            self.emit(".endif")
        else:
            done, skip = self.out.local(), self.out.local()
            self.emit(f"js\t{done}")
            self.emit("pushf")
            self.emit("popw\t%bp")
            self.emit(f"test{s}\t{sign}, {a}")
            self.emit(f"jz\t{skip}")
            self.emit("orw\t$0x0800, %bp")
            self.label(skip)
            self.emit("pushw\t%bp")
            self.emit("popf")
            self.label(done)
        self.forget_bp()

    def status_register(self, i):
        # The value is built in the destination register itself, or in a
        # dead one, or in one saved around it. A byte of it (mov.b) has C,
        # Z and N; in a register its high byte is 0 then.
        dst = i.args[1]
        regs = self.place.regs
        byte = i.size == 1
        s = Scratch(self, i, self.place,
                    {regs[dst.reg]} if dst.kind != "abs" and dst.reg in regs else ())
        if dst.kind == "reg" and dst.reg in regs:
            w = regs[dst.reg]
        else:
            pool = BYTE_CAPABLE if byte else WORD
            w = s.dead(pool) or s.save(BYTE_CAPABLE, "word")
        self.build_status(w, byte)
        if not (dst.kind == "reg" and regs.get(dst.reg) == w):
            if byte and dst.kind != "reg":  # a register's high byte is cleared
                self.with_word(i, dst, lambda x: f"movb\t%{low(w)}, {x}", taken=(w,),
                               pushed=s.saves, size=1)
            else:
                self.with_word(i, dst, lambda x: f"movw\t%{w}, {x}", taken=(w,),
                               pushed=s.saves)
        for line in s.restores:
            self.emit(line)
        if s.saves:
            self.bp_is_sp = False  # BP was set with the saved word on the stack

    def bic_status_register(self, i):
        # x &= ~SR (NOT carry, as the compiler makes it) or x |= SR: the
        # status register in a scratch register; BIC and BIS keep the flags.
        dst = i.args[1]
        regs = self.place.regs
        used = {regs[dst.reg]} if dst.kind != "abs" and dst.reg in regs else ()
        s = Scratch(self, i, self.place, used)
        w = s.dead(WORD) or s.save(BYTE_CAPABLE, "word")
        self.build_status(w)
        if i.op == "bic":
            self.emit(f"notw\t%{w}")
        mnemonic = "andw" if i.op == "bic" else "orw"
        if i.live_out:
            self.emit("pushf")
        self.with_word(i, dst, lambda x: f"{mnemonic}\t%{w}, {x}", taken=(w,),
                       pushed=s.saves + bool(i.live_out))
        if i.live_out:
            self.emit("popf")
        for line in s.restores:
            self.emit(line)
        if s.saves or i.live_out:
            self.bp_is_sp = False  # BP was set with more on the stack

    def build_status(self, w, byte=False):
        # C stays at bit 0; ZF (bit 6) goes to bit 1, SF (7) to 2, OF (11)
        # to 8 (not in the low byte alone). The flags are kept.
        self.emit("pushf")
        self.emit("pushf")
        self.emit("popw\t%bp")
        self.emit(f"movw\t%bp, %{w}")
        self.emit(f"andw\t$1, %{w}")
        for x86_bit, msp_bit in ((0x40, 2), (0x80, 4)) + (() if byte else ((0x800, 0x100),)):
            skip = self.out.local()
            self.emit(f"testw\t${x86_bit}, %bp")
            self.emit(f"jz\t{skip}")
            self.emit(f"orw\t${msp_bit}, %{w}")
            self.label(skip)
        self.emit("popf")
        self.forget_bp()


# Instruction(s), operand kinds, size (None: either), and the lowering: a
# method of Lowering, a Refuse, or an 8086 template whose {0} is the first
# operand as written. The first entry that fits is taken.
ANY = None
RULES = (
    (set(JUMPS), ("abs",), ANY, Lowering.jump),
    ({"jmp"}, ("abs",), ANY, "jmp\t{0}"),
    (set(JUMPS) | {"jmp"}, ("*",), ANY, Refuse("a jump to something else than a label")),
    ({"ret"}, (), ANY, "ret"),
    ({"nop"}, (), ANY, "nop"),
    ({"clrc"}, (), ANY, "clc"),
    ({"setc"}, (), ANY, "stc"),
    ({"call"}, ("special",), ANY, Refuse("a special register as an operand")),
    ({"call"}, ("call:__mspabi_mpyi",), ANY, Lowering.multiply),
    ({"call"}, ("imm",), ANY, "call\t{0}"),
    ({"call"}, ("*",), ANY, Lowering.call_indirect),
    ({"push"}, ("*",), 1, Refuse("push.b")),
    ({"push"}, ("imm",), 2, Lowering.push_immediate),
    ({"push"}, ("inc",), 2, Refuse("push of @rN+")),
    ({"push"}, ("sp",), 2, Refuse("push of SP, which the 8086 pushes after the decrement")),
    ({"push"}, ("special",), 2, Refuse("a special register as an operand")),
    ({"push"}, ("*",), 2, Lowering.push_word),
    (SHIFTS, ("imm",), ANY, Refuse("{op} of imm")),
    (SHIFTS, ("inc",), ANY, Refuse("{op} of inc")),
    (SHIFTS, ("special",), ANY, Refuse("a special register as an operand")),
    ({"swpb"}, ("*",), ANY, Lowering.swap_bytes),
    ({"sxt"}, ("*",), ANY, Lowering.sign_extend),
    ({"rra", "rrc"}, ("*",), ANY, Lowering.rotate),
    (TWO_OPERAND, ("*", "imm"), ANY, Refuse("an immediate destination")),
    (TWO_OPERAND, ("*", "inc"), ANY, Refuse("@rN+ as destination")),
    ({"mov"}, ("pop", "pc"), 2, "ret"),
    ({"mov"}, ("imm", "pc"), 2, "jmp\t{0}"),
    ({"mov"}, ("*", "pc"), 2, Lowering.branch),
    (TWO_OPERAND, ("*", "pc"), ANY, Refuse("arithmetic on the program counter")),
    ({"mov"}, ("pop", "idx"), 2, Lowering.pop_to_stack),
    ({"mov"}, ("pop", "ind"), 2, Lowering.pop_to_stack),
    ({"mov"}, ("pop", "*"), 2, Lowering.pop),
    (TWO_OPERAND, ("pop", "*"), ANY, Refuse("@r1+ other than a pop")),
    ({"mov"}, ("sr", "*"), ANY, Lowering.status_register),
    ({"bic", "bis"}, ("sr", "*"), 2, Lowering.bic_status_register),
    (TWO_OPERAND, ("sr", "*"), ANY, Refuse("the status register read other than by mov")),
    (TWO_OPERAND, ("special", "*"), ANY, Refuse("a special register as an operand")),
    (TWO_OPERAND, ("*", "special"), ANY, Refuse("a special register as an operand")),
    ({"mov"}, ("*", "*"), 1, Lowering.byte_move),
    (TWO_OPERAND, ("*", "*"), ANY, Lowering.two),
)
