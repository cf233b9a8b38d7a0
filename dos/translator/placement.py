"""Pass 3: where each msp430 register lives in one function: r12, r13,
r14, r15, r10 and r9 in AX, BX, CX, DX, SI and DI, the others in words of
memory (__r4 and so on, which the run time defines), and within a
function its most used saved registers may take SI and DI instead."""

from dataclasses import dataclass

DEFAULT_REGS = {12: "ax", 13: "bx", 14: "cx", 15: "dx", 10: "si", 9: "di"}
MEMORY_REGS = (4, 5, 6, 7, 8, 11)
DEFAULT_HOMES = {n: f"__r{n}" for n in MEMORY_REGS}


@dataclass(frozen=True)
class Placement:
    regs: dict  # msp430 register -> 8086 register
    homes: dict  # msp430 register -> the word in memory that holds it

    def x86(self, reg):
        return self.regs.get(reg)


DEFAULT = Placement(dict(DEFAULT_REGS), dict(DEFAULT_HOMES))


def place_registers(insns):
    """Homes for one function's registers. Callee-saved registers that a
    function saves and restores, or never mentions, may trade homes within
    it: it saves and restores them through their homes, and every callee
    keeps every home, so a caller finds its values where it left them. The
    ones used most as bases and words, least as bytes (SI and DI have no
    byte half), get SI and DI."""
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
    return Placement(regs, homes)
