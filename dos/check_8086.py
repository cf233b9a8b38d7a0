#!/usr/bin/env python3
"""Fails when the code of a linked DOS program holds an instruction the
8086 does not have.

    check_8086.py OBJDUMP PROGRAM.elf

Every executable section is disassembled as 8086 code, and each
instruction's opcode is looked at after its prefixes: the 186's and 286's
additions (PUSHA, PUSH immediate, shifts by an immediate count, ENTER,
LEAVE, BOUND, INS/OUTS, IMUL immediate), anything behind the 0Fh escape
(the 286's and 386's system and extension instructions, MOVZX, SETcc...),
the operand- and address-size prefixes, the FS and GS segments and the
coprocessor escapes are refused, with their address, bytes and name.
Data kept among the code (the resident helpers' variables) is skipped
where a symbol of type object with its size says where it lies.
"""

import re
import subprocess
import sys

PREFIXES = {0x26, 0x2E, 0x36, 0x3E, 0xF0, 0xF2, 0xF3}
# Opcodes the 8086 lacks or runs as something else.
LATER = {0x0F, 0xC0, 0xC1, 0xC8, 0xC9, 0xD6, 0xF1, 0x64, 0x65, 0x66, 0x67}
LATER |= set(range(0x60, 0x70))  # PUSHA to OUTS, and the size prefixes
LATER |= set(range(0xD8, 0xE0))  # the coprocessor


def code_ranges(objdump, program):
    """The address ranges of the executable sections, less the objects
    (data with a size) within them."""
    def run(option):
        return subprocess.run([objdump, option, "-w", program], check=True,
                              capture_output=True, text=True).stdout
    sections = []
    for line in run("-h").splitlines():
        f = line.split()
        if len(f) >= 7 and f[0].isdigit() and "CODE" in line:
            sections.append((int(f[3], 16), int(f[3], 16) + int(f[2], 16)))
    data = []
    for line in run("-t").splitlines():
        m = re.match(r"^([0-9a-f]+) .{6}O (\S+)\s+([0-9a-f]+)\s", line)
        if m and int(m.group(3), 16):
            data.append((int(m.group(1), 16), int(m.group(1), 16) + int(m.group(3), 16)))
    ranges = []
    for start, stop in sections:
        for d_start, d_stop in sorted(data):
            if start < d_stop and d_start < stop:
                if d_start > start:
                    ranges.append((start, d_start))
                start = max(start, d_stop)
        if start < stop:
            ranges.append((start, stop))
    return ranges


def main(argv):
    if len(argv) != 3:
        print("usage: check_8086.py OBJDUMP PROGRAM.elf", file=sys.stderr)
        return 2
    objdump, program = argv[1], argv[2]
    listing = "".join(
        subprocess.run([objdump, "-d", "-w", "-m", "i8086", f"--start-address={start:#x}",
                        f"--stop-address={stop:#x}", program], check=True,
                       capture_output=True, text=True).stdout
        for start, stop in code_ranges(objdump, program))
    faults, count = [], 0
    for line in listing.splitlines():
        m = re.match(r"^\s*([0-9a-f]+):\t([0-9a-f ]+)\t(.*)$", line)
        if not m:
            continue
        count += 1
        code = [int(b, 16) for b in m.group(2).split()]
        text = m.group(3).strip()
        i = 0
        while i < len(code) and code[i] in PREFIXES:
            i += 1
        opcode = code[i] if i < len(code) else None
        if opcode is None or opcode in LATER or re.search(r"%e(ax|bx|cx|dx|si|di|bp|sp|ip)\b", text) or "(bad)" in text:
            faults.append(f"{program}: {m.group(1)}: {m.group(2).strip()}  {text}")
    if count == 0:
        print(f"{program}: no code found to check", file=sys.stderr)
        return 1
    for f in faults:
        print(f, file=sys.stderr)
    if faults:
        print(f"{program}: {len(faults)} instructions the 8086 does not have", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
