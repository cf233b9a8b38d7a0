"""The parse pass: operands read by kind, aliases expanded, operand counts
checked, what it refuses said with its line."""

import unittest

from translator.errors import TranslateError
from translator.parse import Directive, Insn, Label, Operand, parse


def one(text):
    items = [i for i in parse(["f:", "\t" + text]) if isinstance(i, Insn)]
    assert len(items) == 1
    return items[0]


class Operands(unittest.TestCase):
    def test_each_addressing_mode(self):
        cases = [
            ("r12", Operand("reg", 12)),
            ("SP", Operand("reg", 1)),
            ("#-1", Operand("imm", expr="-1")),
            ("#.L1+2", Operand("imm", expr=".L1+2")),
            ("&36864", Operand("abs", expr="36864")),
            ("table", Operand("abs", expr="table")),  # symbolic: the same address
            ("@r13", Operand("ind", 13)),
            ("@r1+", Operand("inc", 1)),
            ("2(r12)", Operand("idx", 12, "2")),
            ("x+4(r11)", Operand("idx", 11, "x+4")),
        ]
        for text, want in cases:
            with self.subTest(text):
                self.assertEqual(one(f"push {text}").args, [want])

    def test_aliases_become_their_instructions(self):
        cases = [
            ("pop r9", "mov", [Operand("inc", 1), Operand("reg", 9)]),
            ("rla.b r12", "add", [Operand("reg", 12), Operand("reg", 12)]),
            ("tst 2(r13)", "cmp", [Operand("imm", expr="0"), Operand("idx", 13, "2")]),
            ("br #f", "mov", [Operand("imm", expr="f"), Operand("reg", 0)]),
        ]
        for text, op, args in cases:
            with self.subTest(text):
                insn = one(text)
                self.assertEqual((insn.op, insn.args), (op, args))
        self.assertEqual(one("rla.b r12").size, 1)

    def test_comments_and_strings(self):
        items = parse(['\t.ascii "a;b" ; the text', "\tmov r12, r13 ; copy"])
        self.assertEqual(items[0], Directive('.ascii "a;b"'))
        self.assertEqual(items[1].args, [Operand("reg", 12), Operand("reg", 13)])

    def test_labels_and_dropped_sections(self):
        items = parse(["f: ret", '\t.section ".linker-options","e",@llvm_linker_options',
                       '\t.ascii "x"', "\t.text", "\t.addrsig", "g:"])
        self.assertEqual([type(i).__name__ for i in items], ["Label", "Insn", "Directive",
                                                             "Label"])
        self.assertEqual(items[0], Label("f"))
        self.assertEqual(items[2], Directive(".text"))


class Refusals(unittest.TestCase):
    def test_said_with_the_line(self):
        cases = [
            ("mov r12", "'mov' takes 2 operands, not 1"),
            ("jmp", "'jmp' takes 1 operand, not 0"),
            ("add r12, r13, r14", "'add' takes 2 operands, not 3"),
            ("clr", "'clr' takes 1 operand, not 0"),
            ("ret r12", "'ret' takes 0 operands, not 1"),
            ("mov r16, r12", "not a register: r16"),
            ("mov @r12+x, r13", "not a register: r12+x"),
            ("mov , r12", "an empty operand"),
            ("1234", "cannot read '1234'"),
        ]
        for text, message in cases:
            with self.subTest(text), self.assertRaises(TranslateError) as caught:
                parse(["f:", "", "\t" + text])
            self.assertEqual((caught.exception.line, caught.exception.message), (3, message))


if __name__ == "__main__":
    unittest.main()
