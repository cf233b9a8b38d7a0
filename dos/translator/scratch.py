"""The one allocator of scratch registers: for each instruction it knows
which 8086 registers hold msp430 values that are still read (the liveness
pass's `busy`), which the instruction's operands use, and which it has
handed out already. A dead register is taken freely; a live one is saved
on the stack around the instruction; BP is the translator's own."""

from .errors import InternalError, TranslateError

BYTE_CAPABLE = ("ax", "bx", "cx", "dx")
WORD = ("ax", "bx", "cx", "dx", "si", "di")
BASE = ("bx", "si", "di")
POOLS = {"base": BASE, "word": WORD, "byte": BYTE_CAPABLE}


def dead_registers(insn, placement):
    """The 8086 registers whose msp430 values are dead across `insn`."""
    return {x for r, x in placement.regs.items() if r not in insn.busy}


class Scratch:
    """Registers for one instruction's lowering. `used`: the 8086 registers
    its operands name; `taken`: ones it must leave alone besides."""

    def __init__(self, out, insn, placement, used, taken=()):
        self.out, self.insn = out, insn
        self.used = set(used)
        self.taken = set(taken)
        self.free = dead_registers(insn, placement) - self.used
        self.bp_used = False
        self.restores = []  # the pops that undo the saves, in order
        self.saves = 0  # words saved on the stack so far

    def refuse(self, text):
        raise TranslateError(text, self.insn.line)

    def take_bp(self):
        """BP, the translator's own register, unless this instruction has it
        already."""
        if self.bp_used:
            raise InternalError("BP taken twice for one instruction", self.insn.line)
        self.bp_used = True
        self.taken.add("bp")
        self.out.forget_bp()
        return "bp"

    def dead(self, pool):
        """A register of `pool` whose value is dead and that nothing here
        uses, taken; None when there is none."""
        for r in pool:
            if r in self.free and r not in self.taken:
                self.taken.add(r)
                return r
        return None

    def has_dead(self):
        return bool(self.free - self.taken)

    def save(self, pool, kind):
        """A register of `pool` that the operands do not name, its value
        saved on the stack until the instruction is done."""
        for r in pool:
            if r not in self.used and r not in self.taken:
                self.out.emit(f"pushw\t%{r}")
                self.restores.insert(0, f"popw\t%{r}")
                self.saves += 1
                self.taken.add(r)
                return r
        self.refuse(f"no {kind} register left")

    def exchange_partner(self):
        """A byte register the operands do not name, for an exchange that
        gives it back unchanged: its value need not be dead."""
        for r in BYTE_CAPABLE:
            if r not in self.used and r not in self.taken:
                self.taken.add(r)
                return r
        self.refuse("no byte register left")

    def live(self, x86):
        """Whether the msp430 value in `x86` is read after the instruction,
        so that an instruction that changes it must save it."""
        return x86 not in self.free and x86 not in self.used
