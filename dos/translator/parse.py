"""Pass 1: the msp430 assembly as items (Label, Directive, Insn), each
instruction's operands read and counted."""

import re
from dataclasses import dataclass, field

from .errors import TranslateError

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
TWO_OPERAND = frozenset({"mov", "add", "addc", "sub", "subc", "cmp", "and", "bit", "bic", "bis",
                         "xor"})
SHIFTS = frozenset({"rrc", "rra", "swpb", "sxt"})
FLAGS = frozenset("CZNV")

# The emulated instructions, as the msp430 assembler defines them: each
# takes one operand, `x` below.
ALIASES = {
    "clr": ("mov", ["#0", "x"]),
    "tst": ("cmp", ["#0", "x"]),
    "inc": ("add", ["#1", "x"]),
    "incd": ("add", ["#2", "x"]),
    "dec": ("sub", ["#1", "x"]),
    "decd": ("sub", ["#2", "x"]),
    "inv": ("xor", ["#-1", "x"]),
    "rla": ("add", ["x", "x"]),
    "rlc": ("addc", ["x", "x"]),
    "adc": ("addc", ["#0", "x"]),
    "sbc": ("subc", ["#0", "x"]),
    "pop": ("mov", ["@r1+", "x"]),
    "br": ("mov", ["x", "r0"]),
}

# How many operands each instruction takes; one not named here is refused
# when it is lowered, with its name.
ARITY = {op: 2 for op in TWO_OPERAND}
ARITY.update({op: 1 for op in SHIFTS | {"push", "call", "jmp"} | set(JUMPS) | set(ALIASES)})
ARITY.update({op: 0 for op in ("ret", "reti", "nop", "clrc", "setc")})

REG_NAMES = {"pc": 0, "sp": 1, "sr": 2, "cg": 3}


@dataclass(frozen=True)
class Operand:
    """One msp430 operand: kind is reg, imm, abs, idx (offset(reg)), ind
    (@reg) or inc (@reg+)."""
    kind: str
    reg: int = None
    expr: str = None


@dataclass
class Label:
    name: str


@dataclass
class Directive:
    text: str


@dataclass(eq=False)
class Insn:
    """One instruction; the analysis passes fill in the rest."""
    op: str
    size: int  # 1 for .b, 2 for words
    args: list
    line: int
    function: str = None
    target: str = None  # a local jump target
    reads: set = field(default_factory=set)  # flags it reads
    defs: set = field(default_factory=set)  # flags it sets
    live_out: set = field(default_factory=set)  # flags read after it
    regs_out: frozenset = None  # registers read after it
    whole_out: frozenset = None  # of those, the ones whose high byte is read
    busy: frozenset = None  # registers it uses or defines, or live after it
    reg_defs: frozenset = None  # registers it writes
    borrow_for_jump: bool = False  # a compare whose carry only a jump reads
    invert_carry: bool = False  # that jump

    def __post_init__(self):
        self.reads, self.defs = flag_effects(self)


def flag_effects(insn):
    """The msp430 flags an instruction reads and those it sets."""
    op = insn.op
    if op in TWO_OPERAND and insn.args[0].kind == "reg" and insn.args[0].reg == 2:
        # The status register as a source reads every flag.
        reads = set(FLAGS)
        return reads, set() if op in ("mov", "bic", "bis") else set(FLAGS)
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
    return set(), set()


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
    if not text:
        raise TranslateError("an empty operand")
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


def instruction(op, size, texts, line):
    """An Insn from its mnemonic, size and operand texts, aliases expanded."""
    want = ARITY.get(op)
    if want is not None and len(texts) != want:
        raise TranslateError(f"'{op}' takes {want} operand{'s' if want != 1 else ''}, "
                             f"not {len(texts)}", line)
    if op in ALIASES:
        op, pattern = ALIASES[op]
        texts = [texts[0] if t == "x" else t for t in pattern]
    try:
        args = [parse_operand(t) for t in texts]
    except TranslateError as e:
        raise TranslateError(e.message, line) from None
    return Insn(op, size, args, line)


# Sections and directives that mean nothing to GNU as for the PC.
DROPPED_DIRECTIVES = (".addrsig", ".addrsig_sym")
DROPPED_SECTIONS = (".linker-options",)
SECTION_WORDS = (".section", ".text", ".data", ".bss", ".pushsection", ".popsection", ".previous")


def parse(lines):
    """The file's lines as a list of Label, Directive and Insn."""
    items = []
    dropping = False
    for number, raw in enumerate(lines, 1):
        stripped = strip_comment(raw).strip()
        if not stripped:
            continue
        m = re.match(r"^([A-Za-z_.$][\w.$]*):(.*)$", stripped)
        if m:
            items.append(Label(m.group(1)))
            stripped = m.group(2).strip()
            if not stripped:
                continue
        if stripped.startswith("."):
            words = stripped.split()
            word = words[0].rstrip(",")
            if word in SECTION_WORDS:
                dropping = word == ".section" and len(words) > 1 and any(
                    words[1].strip('"').startswith(s) for s in DROPPED_SECTIONS)
            if dropping or word in DROPPED_DIRECTIVES:
                continue
            items.append(Directive(stripped))
            continue
        if dropping:
            continue
        m = re.match(r"^([a-z]+)(?:\.([bw]))?(?:\s+(.*))?$", stripped, re.I)
        if not m:
            raise TranslateError(f"cannot read '{stripped}'", number)
        op, size = m.group(1).lower(), 2 if (m.group(2) or "w").lower() == "w" else 1
        items.append(instruction(op, size, split_operands(m.group(3) or ""), number))
    return items
