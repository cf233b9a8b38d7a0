"""The scratch allocator: dead registers first, a live one only saved and
restored, never one the operands name, BP once."""

import unittest

from translator.errors import InternalError, TranslateError
from translator.liveness import analyse
from translator.parse import parse
from translator.placement import DEFAULT
from translator.scratch import BYTE_CAPABLE, WORD, Scratch


class Out:
    def __init__(self):
        self.lines, self.forgot = [], 0

    def emit(self, text):
        self.lines.append(text)

    def forget_bp(self):
        self.forgot += 1


def scratch_for(code, used=()):
    """A Scratch for the first instruction of `code` (a function returning
    nothing: only what it reads later is live)."""
    insn = analyse(parse(code.split("\n")), {"f": (set(), set())})[0]
    out = Out()
    return Scratch(out, insn, DEFAULT, used), out


class Allocation(unittest.TestCase):
    def test_dead_first_live_never(self):
        # r12 and r14 are read after the nop; r13 and r15 are not.
        s, out = scratch_for("f:\nnop\nadd r12, r14\nmov r14, &x\nret")
        taken = [s.dead(WORD), s.dead(WORD)]
        self.assertEqual(set(taken), {"bx", "dx"})
        self.assertIsNone(s.dead(BYTE_CAPABLE))
        self.assertEqual(out.lines, [])
        self.assertTrue(s.live("ax") and s.live("cx"))
        self.assertFalse(s.live("bx"))

    def test_live_one_saved_and_restored(self):
        s, out = scratch_for("f:\nnop\nmov r12, &x\nmov r13, &x\nmov r14, &x\nmov r15, &x\n"
                             "mov r9, &x\nmov r10, &x\nret", used={"ax"})
        r = s.save(WORD, "word")
        self.assertNotEqual(r, "ax")  # the operands' own register
        self.assertEqual(out.lines, [f"pushw\t%{r}"])
        self.assertEqual(s.restores, [f"popw\t%{r}"])
        self.assertEqual(s.saves, 1)

    def test_none_left(self):
        s, _ = scratch_for("f:\nnop\nret", used={"ax", "bx", "cx", "dx"})
        with self.assertRaises(TranslateError) as caught:
            s.exchange_partner()
        self.assertEqual(caught.exception.line, 2)

    def test_bp_once(self):
        s, out = scratch_for("f:\nnop\nret")
        self.assertEqual(s.take_bp(), "bp")
        self.assertEqual(out.forgot, 1)  # what BP held is gone
        with self.assertRaises(InternalError):
            s.take_bp()


if __name__ == "__main__":
    unittest.main()
