"""Register placement: which saved registers take SI and DI in a
function."""

import unittest

from translator.liveness import analyse
from translator.parse import parse
from translator.placement import DEFAULT, place_registers


def place(code):
    return place_registers(analyse(parse(code.split("\n"))))


class Placement(unittest.TestCase):
    def test_saved_base_takes_a_register(self):
        p = place("f:\npush r8\nmov r12, r8\nmov @r8, r12\nadd 2(r8), r12\n"
                  "add 4(r8), r12\npop r8\nret")
        self.assertIn(p.regs[8], ("si", "di"))
        # The register it displaced lives in r8's word for the function.
        leaving = next(n for n in (9, 10) if n not in p.regs)
        self.assertEqual(p.homes[leaving], "__r8")
        self.assertNotIn(8, p.homes)

    def test_unsaved_or_byte_registers_stay(self):
        cases = [
            # changed and not saved: its home is where callers look
            "f:\nmov r12, r8\nmov @r8, r12\nadd 2(r8), r12\nadd 4(r8), r12\nret",
            # saved but used as bytes: SI and DI have no byte half
            "f:\npush r8\nmov.b r12, r8\nadd.b r8, r8\nmov.b r8, r12\npop r8\nret",
        ]
        for code in cases:
            with self.subTest(code):
                self.assertEqual(place(code), DEFAULT)


if __name__ == "__main__":
    unittest.main()
