"""The liveness pass: registers and flags read after each instruction,
through jumps and loops, calls and returns as the IR says."""

import unittest

from translator.ir import parse_ir
from translator.liveness import analyse, pair_borrows
from translator.parse import parse

IR = """define dso_local i16 @f(i16 noundef %0, i16 noundef %1) {
declare dso_local void @g(i16 noundef)
define dso_local void @h(i8* noundef %0) {
define dso_local i32 @wide(i32 noundef %0, i64 %1) {
"""


def insns(code, ir=IR):
    items = parse(code.split("\n"))
    found = analyse(items, parse_ir(ir) if ir is not None else None)
    pair_borrows(items)
    return found


class Registers(unittest.TestCase):
    def test_ir_says_what_calls_pass_and_return(self):
        functions = parse_ir(IR)
        self.assertEqual(functions["f"], ({12, 13}, {12}))
        self.assertEqual(functions["g"], ({12}, set()))
        self.assertEqual(functions["h"], ({12}, set()))
        self.assertEqual(functions["wide"], ({12, 13, 14, 15}, {12, 13}))

    def test_overwritten_and_returned(self):
        # f returns r12 only: r13 is dead once added, r14 is never read.
        code = insns("f:\nadd r13, r12\nmov #1, r13\nmov #2, r14\nret")
        self.assertIn(12, code[0].regs_out)
        self.assertNotIn(13, code[0].regs_out)
        self.assertNotIn(14, code[2].regs_out)
        self.assertTrue({4, 5, 6, 7, 8, 9, 10} <= code[3].busy)  # callee-saved, kept

    def test_without_ir_every_argument_register_counts(self):
        code = insns("f:\nmov #2, r14\nret", ir=None)
        self.assertIn(14, code[0].regs_out)

    def test_loop_keeps_its_registers_live(self):
        # r14 is read on the way round again, after the last instruction of
        # the body that mentions it.
        code = insns("f:\nmov #3, r13\n.L1:\nadd r14, r12\ndec r13\njne .L1\nret")
        self.assertIn(14, code[2].regs_out)
        self.assertIn(14, code[3].regs_out)
        self.assertNotIn(14, code[4].regs_out)

    def test_call_uses_its_arguments_and_ends_the_scratch_registers(self):
        code = insns("f:\nmov #1, r12\nmov #2, r13\ncall #g\nmov #0, r12\nret")
        self.assertNotIn(13, code[1].regs_out)  # g takes r12 alone
        self.assertIn(12, code[1].regs_out)
        self.assertEqual(code[2].reg_defs, {11, 12, 13, 14, 15})

    def test_byte_reads_leave_the_high_byte_dead(self):
        code = insns("h:\nmov r12, r13\nmov.b r13, 0(r12)\nret")
        self.assertIn(13, code[0].regs_out)
        self.assertNotIn(13, code[0].whole_out)
        self.assertIn(12, code[0].whole_out)  # a base is read whole


class Flags(unittest.TestCase):
    def test_only_what_a_later_instruction_reads(self):
        code = insns("f:\ncmp r13, r12\njne .L1\nmov #0, r12\n.L1:\nret")
        self.assertEqual(code[0].live_out, {"Z"})
        self.assertEqual(code[1].live_out, set())

    def test_through_moves_to_a_signed_jump(self):
        code = insns("f:\ncmp r13, r12\nmov #1, r14\njl .L1\nclr r12\n.L1:\nret")
        self.assertEqual(code[0].live_out, {"N", "V"})
        self.assertEqual(code[1].live_out, {"N", "V"})

    def test_status_register_read_as_a_source(self):
        # NOT carry as the compiler makes it: every flag is read by the BIC.
        code = insns("f:\ncmp r13, r12\nmov #1, r12\nbic r2, r12\nret")
        self.assertEqual(code[0].live_out, {"C", "Z", "N", "V"})
        self.assertEqual(code[2].live_out, set())

    def test_borrow_left_for_one_carry_jump(self):
        cases = [
            # (code, whether the compare leaves the borrow)
            ("f:\ncmp r13, r12\nmov #1, r14\njlo .L1\nclr r12\n.L1:\nret", True),
            # the carry read again after the jump: kept as the msp430's
            ("f:\ncmp r13, r12\njlo .L1\naddc #0, r12\n.L1:\nret", False),
            # another way into the jump
            ("f:\ncmp r13, r12\n.L2:\njlo .L1\nclr r12\n.L1:\nret", False),
        ]
        for code, paired in cases:
            with self.subTest(code):
                found = insns(code)
                self.assertEqual(found[0].borrow_for_jump, paired)
                jump = next(i for i in found if i.op == "jlo")
                self.assertEqual(jump.invert_carry, paired)


if __name__ == "__main__":
    unittest.main()
