"""Lowering and the whole translation: the table's refusals, scratch
registers that leave live values alone, and faults of the translator said
as such."""

import io
import re
import tempfile
import unittest
from contextlib import redirect_stderr
from pathlib import Path
from unittest import mock

from translator import InternalError, TranslateError, translate
from translator.cli import main
from translator.lower import Plan

WRITES = re.compile(r"^\t(?:mov|add|sub|and|or|xor|pop|xchg|not|neg)[bw]?\t.*%(\w\w)$")


def written(text):
    """The 8086 registers the code writes, by its destination operands."""
    return {m.group(1) for line in text.splitlines() if (m := WRITES.match(line))}


class Lowerings(unittest.TestCase):
    def test_push_immediate_through_a_dead_register_or_bp(self):
        # All of r12 to r15, r9 and r10 are read after the push in the
        # first; r13 is dead in the second.
        all_live = ("f:\npush #3\nadd r12, r13\nadd r14, r15\nadd r9, r10\nadd r13, r15\n"
                    "add r10, r15\nmov r15, &x\nret")
        self.assertEqual(written(translate(all_live).split("push")[0]), {"bp"})
        # f returns nothing: r12 is dead across the push, BP's copy stays.
        out = translate("f:\nmov 2(r11), r13\npush #3\nmov 2(r11), r14\nret",
                        "define void @f() {")
        self.assertIn("\tmovw\t$3, %ax\n\tpushw\t%ax\n", out)
        self.assertEqual(out.count("movw\t__r11, %bp"), 1)

    def test_refusals_from_the_table(self):
        cases = [
            ("dadd r13, r12", "no 8086 form for 'dadd'"),
            ("push.b r12", "push.b"),
            ("mov #1, #2", "an immediate destination"),
            ("add r13, r0", "arithmetic on the program counter"),
            ("rra #1", "rra of imm"),
            ("jmp @r12", "a jump to something else than a label"),
            ("add r2, r12", "the status register read other than by mov"),
        ]
        for code, message in cases:
            with self.subTest(code), self.assertRaises(TranslateError) as caught:
                translate(f"f:\n\t{code}\n\tret\n")
            self.assertEqual((caught.exception.line, caught.exception.message), (2, message))

    def test_fault_of_the_translator_is_an_internal_error(self):
        with mock.patch.object(Plan, "begin", side_effect=KeyError("x")):
            with self.assertRaises(InternalError) as caught:
                translate("f:\n\tnop\n\tadd r12, r13\n\tret\n")
        self.assertEqual(caught.exception.line, 3)


class CommandLine(unittest.TestCase):
    def run_main(self, code, patch=None):
        with tempfile.TemporaryDirectory() as d:
            src, dst = Path(d, "in.s"), Path(d, "out.s")
            src.write_text(code)
            err = io.StringIO()
            with redirect_stderr(err):
                if patch:
                    with mock.patch.object(Plan, "begin", side_effect=patch):
                        rc = main(["x", str(src), str(dst)])
                else:
                    rc = main(["x", str(src), str(dst)])
            return rc, err.getvalue().replace(str(src), "in.s"), dst.exists()

    def test_refusal_and_internal_error_apart(self):
        self.assertEqual(self.run_main("f:\n\tmov r12\n"),
                         (1, "in.s:2: 'mov' takes 2 operands, not 1\n", False))
        rc, err, made = self.run_main("f:\n\tadd r12, r13\n", patch=IndexError("oops"))
        self.assertEqual((rc, made), (3, False))
        self.assertIn("in.s:2: internal error in the translator: IndexError: oops", err)

    def test_translates(self):
        rc, err, made = self.run_main("f:\n\tadd r12, r13\n\tret\n")
        self.assertEqual((rc, err, made), (0, "", True))


if __name__ == "__main__":
    unittest.main()
