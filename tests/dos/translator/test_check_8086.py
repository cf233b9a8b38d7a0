"""check_8086.py on a linked program: a later CPU's instruction in the
code is refused, the same bytes in data marked as an object are not."""

import os
import subprocess
import tempfile
import unittest
from pathlib import Path

CHECKER = Path(__file__).resolve().parents[3] / "dos" / "check_8086.py"

PROGRAM = """
    .code16
    .arch i386
    .text
    .globl _start
_start:
    jmp     code
    .type   table, @object
table:
    .byte   0x60, 0xC8, 0x0F, 0x66  # PUSHA, ENTER, 0Fh and 66h as data
    .size   table, 4
code:
    nop
    {later}
    ret
"""


def check(later):
    with tempfile.TemporaryDirectory() as d:
        Path(d, "p.s").write_text(PROGRAM.format(later=later))
        subprocess.run(["as", "--32", "-o", f"{d}/p.o", f"{d}/p.s"], check=True)
        subprocess.run(["ld", "-m", "elf_i386", "-Ttext=0x100", "-o", f"{d}/p.elf", f"{d}/p.o"],
                       check=True)
        r = subprocess.run(["python3", str(CHECKER), "objdump", f"{d}/p.elf"],
                           capture_output=True, text=True, env=dict(os.environ))
        return r.returncode, r.stderr


class Check(unittest.TestCase):
    def test_code_refused_data_skipped(self):
        self.assertEqual(check("nop"), (0, ""))
        for later in ("pusha", "push $5", "shl $2, %ax", "movzbw %al, %ax"):
            with self.subTest(later):
                rc, err = check(later)
                self.assertEqual(rc, 1)
                self.assertIn("1 instructions the 8086 does not have", err)


if __name__ == "__main__":
    unittest.main()
