// msp430_to_8086.py against the msp430's own rules: each row is a few
// msp430 instructions with the registers, memory and flags they must leave
// by that CPU's semantics. The rows are translated and assembled together
// with the DOS run time's 8086 helpers (start.S, divide.S), as the build does it, and each is
// run on its own in an x86 emulator (Unicorn, in 16-bit mode). After a
// row, "mov r2, &srOut" stores the status register as the translation
// rebuilds it, so the flags are read the way compiled code reads them.
#include <gtest/gtest.h>
#include <unicorn/unicorn.h>

#include <stdint.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// msp430 register number -> value; `any` after a call for the registers a
// callee need not keep (r11 to r15).
using Registers = std::map<int, int>;
constexpr int any = -1;

struct Row {
    const char* name;
    const char* code;                 // msp430 assembly, one instruction a line
    Registers in;                     // registers before; the rest are 0
    Registers out;                    // registers after; the others must keep their values
    const char* flags;                // C, Z, N and V after: '1', '0', or '-' for any
    std::vector<uint8_t> memIn = {};  // the bytes at 9000h before
    std::vector<uint8_t> memOut = {}; // and after
};

constexpr uint16_t buffer = 0x9000;

// Every register a value of its own, then `set`: with the harness reading
// all of them after the row, a lowering that borrows one it should have
// left alone shows.
Registers live(Registers set) {
    Registers all;
    for (int r = 4; r <= 15; ++r) all[r] = 0xA000 + r * 0x0111;
    for (auto [r, v] : set) all[r] = v;
    return all;
}

// A jump row: r14 is 1 when the jump was taken, 0 when it was not. The
// "mov #1, r14" between compare and jump must leave the flags alone. In
// the row the flags are read again after the jump; in its "_alone" twin
// only the jump reads the carry (clrc sets it anew), which the translation
// may test as the 8086's borrow instead.
#define JUMP(name, jump, a, b, taken)                                                              \
    Row{name,                                                                                      \
        "cmp r13, r12\nmov #1, r14\n" jump " .L" name "\nmov #0, r14\n.L" name ":",                \
        {{12, a}, {13, b}},                                                                        \
        {{14, taken ? 1 : 0}},                                                                     \
        "----"},                                                                                   \
        Row {                                                                                      \
        name "_alone",                                                                             \
            "cmp r13, r12\nmov #1, r14\n" jump " .L" name "_alone\nmov #0, r14\n.L" name           \
            "_alone:\nclrc",                                                                       \
            {{12, a}, {13, b}}, {{14, taken ? 1 : 0}}, "0---"                                      \
    }

// A call of one of the run time's helpers: r12 op r13, or over 32 bits
// r13:r12 op r15:r14 (a shift's count in r14), the result in r12 (r13:r12);
// r11 to r15 are the callee's, every other register must be kept.
#define HELPER16(name, helper, a, b, result)                                                       \
    Row {                                                                                          \
        name, "call #__mspabi_" helper, live({{12, a}, {13, b}}),                                  \
            {{12, result}, {11, any}, {13, any}, {14, any}, {15, any}}, "----"                     \
    }
#define HELPER32(name, helper, a, b, result)                                                       \
    Row {                                                                                          \
        name, "call #__mspabi_" helper,                                                            \
            live({{12, (a)&0xFFFF}, {13, (a) >> 16}, {14, (b)&0xFFFF}, {15, (b) >> 16}}),          \
            {{12, (result)&0xFFFF}, {13, (result) >> 16}, {11, any}, {14, any}, {15, any}}, "----" \
    }

const Row rows[] = {
    // Addition: carry, overflow, the byte forms clearing the high byte.
    {"add_overflow", "add r13, r12", {{12, 0x7FFF}, {13, 1}}, {{12, 0x8000}}, "0011"},
    {"add_carry_zero", "add r13, r12", {{12, 0xFFFF}, {13, 1}}, {{12, 0}}, "1100"},
    {"add_byte", "add.b r13, r12", {{12, 0x12FF}, {13, 1}}, {{12, 0}}, "1100"},
    {"add_byte_overflow", "add.b #1, r12", {{12, 0x347F}}, {{12, 0x0080}}, "0011"},
    {"inc_sets_carry", "inc r12", {{12, 0xFFFF}}, {{12, 0}}, "1100"},
    {"incd", "incd r12", {{12, 0xFFFE}}, {{12, 0}}, "1100"},
    {"rla_carry_overflow", "rla r12", {{12, 0x8001}}, {{12, 0x0002}}, "1001"},
    {"rlc_carry_in", "setc\nrlc r12", {{12, 0x4000}}, {{12, 0x8001}}, "0011"},
    {"addc_chain",
     "add #1, r12\naddc #0, r13",
     {{12, 0xFFFF}, {13, 0}},
     {{12, 0}, {13, 1}},
     "0000"},
    // Subtraction: carry is NOT borrow.
    {"sub_no_borrow", "sub r13, r12", {{12, 5}, {13, 3}}, {{12, 2}}, "1000"},
    {"sub_borrow", "sub r13, r12", {{12, 3}, {13, 5}}, {{12, 0xFFFE}}, "0010"},
    {"dec_from_zero", "dec r12", {{12, 0}}, {{12, 0xFFFF}}, "0010"},
    {"cmp_overflow", "cmp r13, r12", {{12, 0x8000}, {13, 1}}, {}, "1001"},
    {"cmp_equal", "cmp r12, r12", {{12, 0x1234}}, {}, "1100"},
    {"cmp_byte", "cmp.b #-128, r12", {{12, 0x1200}}, {}, "0011"},
    {"tst_negative", "tst r12", {{12, 0x8000}}, {}, "1010"},
    {"subc_carry_clear", "clrc\nsubc r13, r12", {{12, 5}, {13, 3}}, {{12, 1}}, "1000"},
    {"subc_carry_set", "setc\nsubc r13, r12", {{12, 5}, {13, 3}}, {{12, 2}}, "1000"},
    // 10000h - 1 over two words: no borrow out, high word 0.
    {"subc_chain",
     "sub r14, r12\nsubc r15, r13",
     {{12, 0}, {13, 1}, {14, 1}, {15, 0}},
     {{12, 0xFFFF}, {13, 0}},
     "1100"},
    // Logic: carry is NOT zero after AND, BIT, XOR; BIC and BIS keep flags.
    {"and_nonzero", "and r13, r12", {{12, 0xF0F0}, {13, 0x0FF0}}, {{12, 0x00F0}}, "1000"},
    {"and_byte_zero", "and.b #15, r12", {{12, 0x12F0}}, {{12, 0}}, "0100"},
    {"bit_negative", "bit #-32768, r12", {{12, 0x8001}}, {}, "1010"},
    {"bit_zero", "bit r13, r12", {{12, 0x0F00}, {13, 0x00F0}}, {}, "0100"},
    {"bis_keeps_flags", "cmp r12, r12\nbis #16, r13", {{13, 1}}, {{13, 0x11}}, "1100"},
    {"bic_keeps_flags",
     "sub #1, r12\nbic #255, r13",
     {{12, 0}, {13, 0x1234}},
     {{12, 0xFFFF}, {13, 0x1200}},
     "0010"},
    {"bic_register", "bic r14, r13", {{13, 0xFFFF}, {14, 0x0F0F}}, {{13, 0xF0F0}}, "----"},
    {"bic_byte", "bic.b r14, r13", {{13, 0x12FF}, {14, 0x000F}}, {{13, 0x00F0}}, "----"},
    {"xor_both_negative", "xor r13, r12", {{12, 0x8000}, {13, 0x8001}}, {{12, 1}}, "1001"},
    {"xor_zero", "xor r13, r12", {{12, 0x00FF}, {13, 0x00FF}}, {{12, 0}}, "0100"},
    {"inv_of_zero", "inv r12", {{12, 0}}, {{12, 0xFFFF}}, "1010"},
    {"inv_of_minus_one", "inv r12", {{12, 0xFFFF}}, {{12, 0}}, "0101"},
    {"xor_byte_negative", "xor.b r13, r12", {{12, 0x0080}, {13, 0x01FF}}, {{12, 0x007F}}, "1001"},
    // Shifts: RRA keeps the sign, RRC goes through the carry, both set N and Z.
    {"rra", "rra r12", {{12, 0x8003}}, {{12, 0xC001}}, "1010"},
    {"rra_byte", "rra.b r12", {{12, 0x1281}}, {{12, 0x00C0}}, "1010"},
    {"rrc_carry_in", "setc\nrrc r12", {{12, 2}}, {{12, 0x8001}}, "0010"},
    {"rrc_to_zero", "clrc\nrrc r12", {{12, 1}}, {{12, 0}}, "1100"},
    {"rrc_byte", "setc\nrrc.b r12", {{12, 0x12FE}}, {{12, 0x00FF}}, "0010"},
    {"rrc_memory_register", "clrc\nrrc r9", {{9, 3}}, {{9, 1}}, "1000"},
    // Byte swap and sign extension.
    {"swpb_keeps_flags", "cmp r12, r12\nswpb r12", {{12, 0x1234}}, {{12, 0x3412}}, "1100"},
    {"swpb_r10", "swpb r10", {{10, 0xABCD}}, {{10, 0xCDAB}}, "----"},
    {"swpb_memory_register", "swpb r11", {{11, 0x00FF}}, {{11, 0xFF00}}, "----"},
    {"sxt_negative", "sxt r12", {{12, 0x0080}}, {{12, 0xFF80}}, "1010"},
    {"sxt_other_register", "sxt r13", {{13, 0x127F}}, {{13, 0x007F}}, "1000"},
    {"sxt_zero", "sxt r14", {{14, 0x1200}}, {{14, 0}}, "0100"},
    // r10 has no byte half on the 8086; r4 to r9 and r11 live in memory.
    {"byte_into_r10", "mov.b r13, r10", {{13, 0x1234}, {10, 0xFFFF}}, {{10, 0x0034}}, "----"},
    {"byte_add_r10", "add.b r10, r10", {{10, 0x1281}}, {{10, 0x0002}}, "1001"},
    {"byte_immediate_into_r10", "mov.b #-1, r10", {{10, 0x1234}}, {{10, 0x00FF}}, "----"},
    // Flags set anew after the move: the byte may be read as a word and cut.
    {"byte_memory_into_r9",
     "mov.b 1(r12), r9\ntst r15",
     {{12, buffer}, {9, 0xFFFF}},
     {{9, 0x0080}},
     "1100",
     {0x7F, 0x80, 0x7F},
     {0x7F, 0x80, 0x7F}},
    {"byte_register_into_r9",
     "mov.b r13, r9\ntst r15",
     {{13, 0x1234}, {9, 0xFFFF}},
     {{9, 0x0034}},
     "1100"},
    {"byte_r9_into_register", "mov.b r9, r14", {{9, 0xABCD}, {14, 0xFFFF}}, {{14, 0x00CD}}, "----"},
    {"byte_into_memory_register", "mov.b #5, r11", {{11, 0xFFFF}}, {{11, 5}}, "----"},
    {"byte_add_memory_registers",
     "add.b r11, r9",
     {{9, 0x12F0}, {11, 0x0020}},
     {{9, 0x0010}},
     "1000"},
    {"memory_register_to_memory_register", "mov r11, r9", {{11, 0xBEEF}}, {{9, 0xBEEF}}, "----"},
    {"add_memory_registers", "add r11, r9", {{11, 1}, {9, 0xFFFF}}, {{9, 0}}, "1100"},
    // Addressing through every kind of base.
    {"autoincrement_word",
     "mov @r13+, r12",
     {{13, buffer}},
     {{12, 0x1234}, {13, buffer + 2}},
     "----",
     {0x34, 0x12},
     {0x34, 0x12}},
    {"autoincrement_byte",
     "mov.b @r12+, r14",
     {{12, buffer}, {14, 0xFFFF}},
     {{12, buffer + 1}, {14, 0x00FF}},
     "----",
     {0xFF},
     {0xFF}},
    {"autoincrement_keeps_flags",
     "cmp r15, r15\nmov @r14+, r12",
     {{14, buffer}},
     {{12, 0x0201}, {14, buffer + 2}},
     "1100",
     {1, 2},
     {1, 2}},
    {"indexed_to_indexed",
     "mov 2(r12), 4(r14)",
     {{12, buffer}, {14, buffer}},
     {},
     "----",
     {0, 0, 0xAB, 0xCD, 0, 0},
     {0, 0, 0xAB, 0xCD, 0xAB, 0xCD}},
    // One base copy serves the next instruction with that base, and no
    // longer once the register changes.
    {"base_kept_then_changed",
     "mov 2(r12), r13\nmov 4(r12), r14\nadd #2, r12\nmov 0(r12), r15",
     {{12, buffer}},
     {{12, buffer + 2}, {13, 0x2211}, {14, 0x4433}, {15, 0x2211}},
     "----",
     {0, 0, 0x11, 0x22, 0x33, 0x44},
     {0, 0, 0x11, 0x22, 0x33, 0x44}},
    {"add_to_own_target",
     "add r13, 2(r13)",
     {{13, buffer}},
     {},
     "0010",
     {0, 0, 1, 0},
     {0, 0, 0x01, 0x90}},
    {"byte_through_memory_register",
     "mov.b @r11, r9",
     {{11, buffer}, {9, 0xFFFF}},
     {{9, 0x0080}},
     "----",
     {0x80},
     {0x80}},
    {"byte_memory_to_memory", "mov.b 1(r12), &36864", {{12, buffer}}, {}, "----", {1, 2}, {2, 2}},
    {"absolute_word", "add #1, &36864", {}, {}, "1100", {0xFF, 0xFF}, {0, 0}},
    // The stack, reached through BP.
    {"stack_slots",
     "push r12\npush r13\nmov 2(r1), r14\nmov @r1, r15\nadd #4, r1",
     {{12, 0x1111}, {13, 0x2222}},
     {{14, 0x1111}, {15, 0x2222}},
     "----"},
    {"stack_to_indexed",
     "push r13\nmov 0(r1), 0(r12)\npop r15",
     {{12, buffer}, {13, 0x5AA5}},
     {{15, 0x5AA5}},
     "----",
     {0, 0},
     {0xA5, 0x5A}},
    {"push_immediate_pop_memory_register", "push #22136\npop r9", {}, {{9, 0x5678}}, "----"},
    {"stack_frame",
     "sub #4, r1\nmov r12, 2(r1)\nmov.b #7, 0(r1)\nmov.b @r1, r13\nmov 2(r1), r14\nadd #4, r1",
     {{12, 0x4321}},
     {{13, 7}, {14, 0x4321}},
     "----"},
    // A function that saves the register it works with: that register may
    // live in SI or DI within it, its callers' registers stay where they were.
    {"saved_register_in_another_home",
     "push r8\nmov r12, r8\nmov @r8, r12\nadd 2(r8), r12\nadd 4(r8), r12\nmov.b 6(r8), r13\n"
     "add r13, r12\nmov #0, r8\npop r8",
     {{12, buffer}, {8, 0x1357}, {10, 0x2468}, {9, 0x1111}},
     {{12, 10}, {13, 4}},
     "----",
     {1, 0, 2, 0, 3, 0, 4},
     {1, 0, 2, 0, 3, 0, 4}},
    // Each lowering that needs scratch registers, with every other
    // register live and holding a value of its own.
    {"push_immediate_keeps_r9",
     "mov #5, r9\npush #3\npop r12\nadd r9, r12",
     live({}),
     {{9, 5}, {12, 8}},
     "0000"},
    {"push_immediate_all_live", "push #4660\npop r11", live({}), {{11, 0x1234}}, "----"},
    {"word_memory_to_memory_all_live",
     "mov 2(r12), 4(r14)",
     live({{12, buffer}, {14, buffer}}),
     {},
     "----",
     {0, 0, 0xAB, 0xCD, 0, 0},
     {0, 0, 0xAB, 0xCD, 0xAB, 0xCD}},
    {"byte_memory_to_memory_all_live",
     "mov.b 1(r12), 3(r13)",
     live({{12, buffer}, {13, buffer}}),
     {},
     "----",
     {1, 2, 3, 4},
     {1, 2, 3, 2}},
    {"bases_in_memory_registers_all_live",
     "mov 2(r11), 0(r8)",
     live({{11, buffer}, {8, buffer}}),
     {},
     "----",
     {0, 0, 0xAB, 0xCD},
     {0xAB, 0xCD, 0xAB, 0xCD}},
    {"autoincrement_memory_register_all_live",
     "mov @r11+, r12",
     live({{11, buffer}}),
     {{12, 0x1234}, {11, buffer + 2}},
     "----",
     {0x34, 0x12},
     {0x34, 0x12}},
    {"stack_slot_to_memory_all_live",
     "push r12\nmov 0(r1), 2(r13)\nadd #2, r1",
     live({{13, buffer}}),
     {},
     "----",
     {0, 0, 0, 0},
     {0, 0, 0xCC, 0xAC}},
    {"byte_add_r9_all_live",
     "add.b r13, r9",
     live({{9, 0x12F0}, {13, 0x0020}}),
     {{9, 0x0010}},
     "1000"},
    {"byte_memory_into_r10_all_live",
     "mov.b @r11, r10",
     live({{11, buffer}}),
     {{10, 0x0080}},
     "----",
     {0x80, 0x7F},
     {0x80, 0x7F}},
    {"status_register_to_memory_all_live",
     "cmp r12, r12\nmov r2, 0(r13)",
     live({{13, buffer}}),
     {},
     "1100",
     {0xFF, 0xFF},
     {0x03, 0x00}},
    {"sign_extend_memory_register_all_live",
     "sxt r11",
     live({{11, 0x0080}}),
     {{11, 0xFF80}},
     "1010"},
    {"swap_bytes_r9_all_live", "swpb r9", live({{9, 0x1234}}), {{9, 0x3412}}, "----"},
    {"rrc_memory_register_all_live", "setc\nrrc r11", live({{11, 2}}), {{11, 0x8001}}, "0010"},
    {"xor_overflow_all_live",
     "xor r13, r12",
     live({{12, 0x8000}, {13, 0x8001}}),
     {{12, 1}},
     "1001"},
    // Found by the differential runs (tools/difftest), reduced: a byte
    // moved onto itself, or between two addresses that are the same, and a
    // byte of r10 or r9 stored through that register, with no register dead.
    {"byte_memory_register_onto_itself",
     "mov.b r11, r11",
     live({{11, 0x1234}}),
     {{11, 0x0034}},
     "----"},
    {"byte_r10_onto_itself", "mov.b r10, r10", live({{10, 0x1234}}), {{10, 0x0034}}, "----"},
    {"byte_memory_to_same_memory",
     "mov.b @r12, 0(r13)",
     live({{12, buffer}, {13, buffer}}),
     {},
     "----",
     {0x5A, 0xA5},
     {0x5A, 0xA5}},
    {"byte_r10_through_itself",
     "mov.b r10, 1(r10)",
     live({{10, buffer}}),
     {},
     "----",
     {0x11, 0x22},
     {0x11, 0x00}},
    // NOT carry as the compiler makes it, from the status register, the
    // compare's flags kept.
    {"bic_status_register_carry_clear",
     "cmp r13, r12\nmov #1, r14\nbic r2, r14",
     live({{12, 1}, {13, 2}}),
     {{14, 1}},
     "0010"},
    {"bic_status_register_into_memory",
     "cmp r13, r12\nmov #1, 0(r14)\nbic r2, 0(r14)",
     live({{12, 1}, {13, 2}, {14, buffer}}),
     {},
     "0010",
     {0xFF, 0xFF},
     {0x01, 0x00}},
    // The status register as a byte (C, Z and N), and into the stack with
    // every register live: the one saved moves the stack slots by a word.
    {"status_register_byte", "cmp r12, r12\nmov.b r2, r13", live({{12, 5}}), {{13, 3}}, "1100"},
    {"status_register_byte_into_memory_register",
     "cmp r12, r12\nmov.b r2, r11",
     live({{12, 5}}),
     {{11, 3}},
     "1100"},
    {"status_register_byte_into_memory_all_live",
     "cmp r12, r12\nmov.b r2, 1(r13)",
     live({{13, buffer}}),
     {},
     "1100",
     {0xFF, 0xFF, 0xFF},
     {0xFF, 0x03, 0xFF}},
    {"status_register_to_stack_all_live",
     "push #-1\ncmp r12, r12\nmov r2, 0(r1)\nmov 0(r1), 0(r13)\nadd #2, r1",
     live({{13, buffer}}),
     {},
     "----",
     {0xFF, 0xFF},
     {0x03, 0x00}},
    {"bic_status_register_on_stack_all_live",
     "push #2\ncmp r12, r12\nbic r2, 0(r1)\nmov r2, 2(r14)\nmov @r1, 0(r14)\nadd #2, r1",
     live({{14, buffer}}),
     {},
     "----",
     {0xFF, 0xFF, 0xFF, 0xFF},
     {0x00, 0x00, 0x03, 0x00}},
    {"bis_status_register",
     "cmp r12, r12\nmov #16, r13\nbis r2, r13",
     live({{12, 5}}),
     {{13, 0x13}},
     "1100"},
    {"bic_status_register_carry_set",
     "cmp r13, r12\nmov #1, r14\nbic r2, r14",
     live({{12, 2}, {13, 1}}),
     {{14, 0}},
     "1000"},
    {"multiply_all_live",
     "call #__mspabi_mpyi",
     live({{12, 300}, {13, 0xFFFD}}),
     {{12, 0xFC7C}},
     "----"},
    // Conditional jumps, signed and unsigned, with the flags living across a mov.
    JUMP("jl_taken", "jl", 0xFFFF, 1, true),
    JUMP("jl_overflow", "jl", 0x8000, 1, true),
    JUMP("jge_not_taken", "jge", 0x8000, 1, false),
    JUMP("jge_taken", "jge", 1, 0xFFFF, true),
    JUMP("jlo_not_taken", "jlo", 0xFFFF, 1, false),
    JUMP("jlo_taken", "jlo", 1, 0xFFFF, true),
    JUMP("jhs_equal", "jhs", 7, 7, true),
    JUMP("jhs_not_taken", "jhs", 6, 7, false),
    JUMP("jeq_taken", "jeq", 7, 7, true),
    JUMP("jne_not_taken", "jne", 7, 7, false),
    JUMP("jn_taken", "jn", 0, 1, true),
    JUMP("jn_not_taken", "jn", 1, 0, false),
    // A boolean from the status register, as the compiler makes one.
    {"status_register_zero",
     "tst r12\nmov r2, r13\nrra r13\nmov #1, r12\nbic r13, r12",
     {{12, 0}},
     {{12, 0}, {13, 0x0001}},
     "----"},
    {"status_register_not_zero",
     "tst r12\nmov r2, r13\nrra r13\nmov #1, r12\nbic r13, r12",
     {{12, 5}},
     {{12, 1}, {13, 0x0000}},
     "----"},
    // Multiplication, done in place, and the run time's helpers, called as compiled code
    // calls them.
    {"multiply_signed", "call #__mspabi_mpyi", {{12, 300}, {13, 0xFFFD}}, {{12, 0xFC7C}}, "----"},
    {"multiply_low_word",
     "call #__mspabi_mpyi",
     {{12, 0x1234}, {13, 0x100}},
     {{12, 0x3400}},
     "----"},
    // The run time's division helpers, against the msp430's own: by zero,
    // the most negative number by -1 and by 1, signs of quotient and remainder.
    HELPER16("divu_100_by_7", "divu", 0x0064, 0x0007, 0x000e),
    HELPER16("remu_100_by_7", "remu", 0x0064, 0x0007, 0x0002),
    HELPER16("divu_65535_by_1", "divu", 0xffff, 0x0001, 0xffff),
    HELPER16("divu_5_by_0", "divu", 0x0005, 0x0000, 0x0000),
    HELPER16("divu_0_by_0", "divu", 0x0000, 0x0000, 0x0001),
    HELPER16("remu_5_by_0", "remu", 0x0005, 0x0000, 0x0005),
    HELPER16("divi_m7_by_2", "divi", 0xfff9, 0x0002, 0xfffd),
    HELPER16("remi_m7_by_2", "remi", 0xfff9, 0x0002, 0xffff),
    HELPER16("divi_7_by_m2", "divi", 0x0007, 0xfffe, 0xfffd),
    HELPER16("remi_7_by_m2", "remi", 0x0007, 0xfffe, 0x0001),
    HELPER16("divi_m32768_by_m1", "divi", 0x8000, 0xffff, 0x8000),
    HELPER16("remi_m32768_by_m1", "remi", 0x8000, 0xffff, 0x0000),
    HELPER16("divi_m32768_by_1", "divi", 0x8000, 0x0001, 0x8000),
    HELPER16("divi_m5_by_0", "divi", 0xfffb, 0x0000, 0x0000),
    HELPER16("remi_m5_by_0", "remi", 0xfffb, 0x0000, 0xfffb),
    HELPER16("divi_0_by_0", "divi", 0x0000, 0x0000, 0x0001),
    HELPER32("divul_12345678_by_1234", "divul", 0x12345678, 0x00001234, 0x00010004),
    HELPER32("remul_12345678_by_1234", "remul", 0x12345678, 0x00001234, 0x00000da8),
    HELPER32("divul_ffffffff_by_80000001", "divul", 0xffffffff, 0x80000001, 0x00000001),
    HELPER32("remul_ffffffff_by_80000001", "remul", 0xffffffff, 0x80000001, 0x7ffffffe),
    HELPER32("divul_ffffffff_by_ffffffff", "divul", 0xffffffff, 0xffffffff, 0x00000001),
    HELPER32("divul_7_by_0", "divul", 0x00000007, 0x00000000, 0x00000000),
    HELPER32("remul_7_by_0", "remul", 0x00000007, 0x00000000, 0x00000007),
    HELPER32("divul_0_by_0", "divul", 0x00000000, 0x00000000, 0x00000001),
    HELPER32("divli_fffe7960_by_7", "divli", 0xfffe7960, 0x00000007, 0xffffc833),
    HELPER32("remli_fffe7960_by_7", "remli", 0xfffe7960, 0x00000007, 0xfffffffb),
    HELPER32("divli_186a0_by_fffffff9", "divli", 0x000186a0, 0xfffffff9, 0xffffc833),
    HELPER32("remli_186a0_by_fffffff9", "remli", 0x000186a0, 0xfffffff9, 0x00000005),
    HELPER32("divli_80000000_by_ffffffff", "divli", 0x80000000, 0xffffffff, 0x80000000),
    HELPER32("remli_80000000_by_ffffffff", "remli", 0x80000000, 0xffffffff, 0x00000000),
    HELPER32("divli_fffffff7_by_0", "divli", 0xfffffff7, 0x00000000, 0x00000000),
    HELPER32("remli_fffffff7_by_0", "remli", 0xfffffff7, 0x00000000, 0xfffffff7),
    HELPER32("mpyl_12345678_by_9abcdef0", "mpyl", 0x12345678, 0x9abcdef0, 0x242d2080),
    HELPER32("mpyl_ffffffff_by_ffffffff", "mpyl", 0xffffffff, 0xffffffff, 0x00000001),
    HELPER32("slll_80000001_by_1", "slll", 0x80000001, 0x00000001, 0x00000002),
    HELPER32("slll_12345_by_10", "slll", 0x00012345, 0x00000010, 0x23450000),
    HELPER32("srll_80000000_by_1f", "srll", 0x80000000, 0x0000001f, 0x00000001),
    HELPER32("sral_80000000_by_4", "sral", 0x80000000, 0x00000004, 0xf8000000),
    HELPER32("sral_12345678_by_0", "sral", 0x12345678, 0x00000000, 0x12345678),
    // memmove over overlapping bytes, either way, and of none.
    {"memmove_up",
     "call #memmove",
     live({{12, buffer + 1}, {13, buffer}, {14, 3}}),
     {{12, buffer + 1}, {11, any}, {13, any}, {14, any}, {15, any}},
     "----",
     {1, 2, 3, 4, 5},
     {1, 1, 2, 3, 5}},
    {"memmove_down",
     "call #memmove",
     live({{12, buffer}, {13, buffer + 1}, {14, 3}}),
     {{12, buffer}, {11, any}, {13, any}, {14, any}, {15, any}},
     "----",
     {1, 2, 3, 4, 5},
     {2, 3, 4, 4, 5}},
    {"memmove_nothing",
     "call #memmove",
     live({{12, buffer + 1}, {13, buffer}, {14, 0}}),
     {{12, buffer + 1}, {11, any}, {13, any}, {14, any}, {15, any}},
     "----",
     {1, 2},
     {1, 2}},
    {"memset",
     "call #memset",
     {{12, buffer}, {13, 0xAA}, {14, 3}},
     {{12, buffer}, {13, any}, {14, any}, {15, any}},
     "----",
     {0, 0, 0, 0},
     {0xAA, 0xAA, 0xAA, 0}},
    {"memcpy_keeps_r10",
     "call #memcpy",
     {{12, buffer + 4}, {13, buffer}, {14, 2}, {10, 0x7777}},
     {{12, buffer + 4}, {13, any}, {14, any}, {15, any}},
     "----",
     {1, 2, 3, 0, 0, 0},
     {1, 2, 3, 0, 1, 2}},
};

// msp430 register -> where the 8086 code keeps it.
int unicornRegister(int reg) {
    switch (reg) {
    case 12:
        return UC_X86_REG_AX;
    case 13:
        return UC_X86_REG_BX;
    case 14:
        return UC_X86_REG_CX;
    case 15:
        return UC_X86_REG_DX;
    case 10:
        return UC_X86_REG_SI;
    case 9:
        return UC_X86_REG_DI;
    default:
        return -1;
    }
}
constexpr int allRegisters[] = {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

std::string run(const std::string& command) {
    std::string full = command + " 2>&1";
    FILE* p = popen(full.c_str(), "r");
    std::string out;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, p)) > 0) out.append(chunk, n);
    int rc = pclose(p);
    if (rc != 0) throw std::runtime_error(command + " failed:\n" + out);
    return out;
}

// The rows, translated, assembled and linked once for every test.
struct Image {
    std::vector<uint8_t> bytes; // loaded at 100h
    std::map<std::string, uint16_t> symbols;
    std::string error;
};

// Translates, assembles and links `source` (with the LLVM IR `ir`, when
// there is one) with the run time's 8086 code, as the build does it.
Image assemble(const std::string& name, const std::string& source, const std::string& ir) {
    Image im;
    try {
        fs::path dir =
            fs::temp_directory_path() / ("translator_test." + std::to_string(getpid()) + name);
        fs::create_directories(dir);
        std::ofstream(dir / "rows.s") << source;
        std::string d = dir.string();
        std::string irOption;
        if (!ir.empty()) {
            std::ofstream(dir / "rows.ll") << ir;
            irOption = " --ir " + d + "/rows.ll";
        }
        run(PYTHON " " TRANSLATOR " " + d + "/rows.s " + d + "/rows.x86.s" + irOption);
        run("as --32 -o " + d + "/rows.o " + d + "/rows.x86.s");
        run("ld -m elf_i386 -Ttext=0x100 -e _start --defsym=__memory_needed=0 "
            "--defsym=__bss_start=0 --defsym=__bss_end=0 --defsym=dosMain=0 -o " +
            d + "/rows.elf " + d + "/rows.o " START_OBJECT " " DIVIDE_OBJECT);
        run("objcopy -O binary -j .text -j .data " + d + "/rows.elf " + d + "/rows.bin");
        std::ifstream bin(dir / "rows.bin", std::ios::binary);
        im.bytes.assign(std::istreambuf_iterator<char>(bin), {});
        std::istringstream nm(run("nm " + d + "/rows.elf"));
        for (std::string line; std::getline(nm, line);) {
            std::istringstream f(line);
            std::string address, type, symbol;
            if (f >> address >> type >> symbol)
                im.symbols[symbol] = static_cast<uint16_t>(std::stoul(address, nullptr, 16));
        }
        fs::remove_all(dir);
    } catch (const std::exception& e) {
        im.error = e.what();
    }
    return im;
}

void writeRow(std::ostream& s, const std::string& label, const char* code) {
    s << "\t.section\t.text." << label << ",\"ax\",@progbits\n"
      << "\t.globl\t" << label << "\n"
      << label << ":\n";
    std::istringstream lines(code);
    for (std::string line; std::getline(lines, line);)
        s << (line.back() == ':' ? "" : "\t") << line << "\n";
}

const Image& image() {
    static Image built = [] {
        std::ostringstream s;
        int n = 0;
        for (const Row& r : rows) {
            writeRow(s, "row" + std::to_string(n++), r.code);
            // Every register is read whole after the row, as a caller
            // that looks at all of them would.
            s << "\tmov\tr2, &srOut\n";
            for (int r : allRegisters) s << "\tpush\tr" << r << "\n";
            s << "\tadd\t#24, r1\n\tret\n";
        }
        s << "\t.section\t.bss.srOut,\"aw\",@nobits\n\t.globl\tsrOut\nsrOut:\n\t.zero\t2\n";
        return assemble("", s.str(), "");
    }();
    return built;
}

uint16_t readWord(uc_engine* uc, uint16_t address) {
    uint8_t b[2];
    uc_mem_read(uc, address, b, 2);
    return static_cast<uint16_t>(b[0] | b[1] << 8);
}

void writeWord(uc_engine* uc, uint16_t address, uint16_t value) {
    uint8_t b[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    uc_mem_write(uc, address, b, 2);
}

class Translation : public ::testing::TestWithParam<int> {};

TEST_P(Translation, LeavesWhatTheMsp430Would) {
    const Image& im = image();
    ASSERT_EQ(im.error, "");
    const Row& row = rows[GetParam()];
    std::string name = "row" + std::to_string(GetParam());
    ASSERT_TRUE(im.symbols.count(name) && im.symbols.count("srOut"));
    ASSERT_TRUE(im.symbols.count("__r4")) << "the run time's memory registers";

    uc_engine* uc;
    ASSERT_EQ(uc_open(UC_ARCH_X86, UC_MODE_16, &uc), UC_ERR_OK);
    ASSERT_EQ(uc_mem_map(uc, 0, 0x10000, UC_PROT_ALL), UC_ERR_OK);
    uc_mem_write(uc, 0x100, im.bytes.data(), im.bytes.size());
    if (!row.memIn.empty()) uc_mem_write(uc, buffer, row.memIn.data(), row.memIn.size());

    Registers before;
    for (int r : allRegisters) before[r] = 0;
    for (auto [r, v] : row.in) before[r] = v;
    auto memoryRegister = [&](int r) { return im.symbols.at("__r" + std::to_string(r)); };
    for (auto [r, v] : before) {
        int u = unicornRegister(r);
        if (u >= 0) {
            int value = v;
            uc_reg_write(uc, u, &value);
        } else {
            writeWord(uc, memoryRegister(r), static_cast<uint16_t>(v));
        }
    }
    // The scratch register starts as garbage; the row returns to F000h.
    int garbage = 0x5A5A, sp = 0xFFEE, flags = 0x0002;
    uc_reg_write(uc, UC_X86_REG_BP, &garbage);
    uc_reg_write(uc, UC_X86_REG_SP, &sp);
    uc_reg_write(uc, UC_X86_REG_EFLAGS, &flags);
    writeWord(uc, 0xFFEE, 0xF000);
    uc_err err = uc_emu_start(uc, im.symbols.at(name), 0xF000, 1000000, 100000);
    ASSERT_EQ(err, UC_ERR_OK) << uc_strerror(err);
    int after_sp = 0;
    uc_reg_read(uc, UC_X86_REG_SP, &after_sp);
    EXPECT_EQ(after_sp & 0xFFFF, 0xFFF0) << "the stack is not as it was";

    Registers expected = before;
    for (auto [r, v] : row.out) expected[r] = v;
    for (auto [r, want] : expected) {
        if (want == any) continue;
        int u = unicornRegister(r);
        uint16_t got;
        if (u >= 0) {
            int value = 0;
            uc_reg_read(uc, u, &value);
            got = static_cast<uint16_t>(value);
        } else {
            got = readWord(uc, memoryRegister(r));
        }
        EXPECT_EQ(got, static_cast<uint16_t>(want))
            << "r" << r << " (hex " << std::hex << got << ", wanted " << want << ")";
    }
    uint16_t sr = readWord(uc, im.symbols.at("srOut"));
    const char* names = "CZNV";
    const uint16_t bits[] = {0x0001, 0x0002, 0x0004, 0x0100};
    for (int f = 0; f < 4; ++f) {
        if (row.flags[f] == '-') continue;
        EXPECT_EQ((sr & bits[f]) != 0, row.flags[f] == '1') << names[f] << " flag";
    }
    EXPECT_EQ(sr & ~0x0107, 0) << "status register bits that are no flags";
    if (!row.memOut.empty()) {
        std::vector<uint8_t> mem(row.memOut.size());
        uc_mem_read(uc, buffer, mem.data(), mem.size());
        EXPECT_EQ(mem, row.memOut);
    }
    uc_close(uc);
}

INSTANTIATE_TEST_SUITE_P(Rows, Translation,
                         ::testing::Range(0, static_cast<int>(sizeof rows / sizeof rows[0])),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(rows[info.param].name);
                         });

// Rows as functions of their own, with the LLVM IR that says they take
// r12 and return nothing: r11 to r15 are dead at their ends, so the
// translation may use them freely and leave out high bytes nobody reads.
// What they leave is in memory, and every saved register must be as it was.
struct FunctionRow {
    const char* name;
    const char* code;
    std::vector<uint8_t> memIn, memOut; // at 9000h, whose address is in r12
};

const FunctionRow functionRows[] = {
    {"byte_memory_to_memory",
     "mov.b 1(r12), 0(r12)\nmov.b &36866, 3(r12)",
     {1, 2, 3, 0},
     {2, 2, 3, 3}},
    {"byte_compare_on_r9",
     "push r9\nmov.b @r12, r9\ncmp.b #5, r9\njeq .Lr9\nmov.b #1, 1(r12)\n"
     ".Lr9:\npop r9",
     {4, 0},
     {4, 1}},
    {"byte_compare_on_r9_equal",
     "push r9\nmov.b @r12, r9\ncmp.b #5, r9\njeq .Lr9e\n"
     "mov.b #1, 1(r12)\n.Lr9e:\npop r9",
     {5, 0},
     {5, 0}},
    {"byte_through_r10",
     "push r10\nmov.b @r12, r10\nadd.b #1, r10\nmov.b r10, 1(r12)\npop r10",
     {0xAB, 0},
     {0xAB, 0xAC}},
    {"byte_widened_in_r10",
     "push r10\nmov.b @r12, r10\nmov r10, 2(r12)\npop r10",
     {0xAB, 0x77, 0x55, 0x55},
     {0xAB, 0x77, 0xAB, 0x00}},
    // r15 is read after the multiplication, so MUL may not leave it changed.
    {"multiply_keeps_a_live_r15",
     "mov r12, r15\nmov @r15, r12\nmov 2(r15), r13\n"
     "call #__mspabi_mpyi\nmov r12, 4(r15)",
     {0x2C, 0x01, 0xFD, 0xFF, 0, 0},
     {0x2C, 0x01, 0xFD, 0xFF, 0x7C, 0xFC}},
    {"saved_registers_in_other_homes",
     "push r8\npush r7\nmov r12, r8\nmov r12, r7\nmov @r8, r13\nadd 2(r8), r13\n"
     "add 4(r7), r13\nmov r13, 6(r7)\nclr r8\nclr r7\npop r7\npop r8",
     {1, 0, 2, 0, 3, 0, 0, 0},
     {1, 0, 2, 0, 3, 0, 6, 0}},
};

const Image& functionImage() {
    static Image built = [] {
        std::ostringstream s, ir;
        int n = 0;
        for (const FunctionRow& r : functionRows) {
            std::string label = "function" + std::to_string(n++);
            writeRow(s, label, r.code);
            s << "\tret\n";
            ir << "define dso_local void @" << label << "(i8* noundef %0) {\n  ret void\n}\n";
        }
        return assemble(".functions", s.str(), ir.str());
    }();
    return built;
}

class CallInformation : public ::testing::TestWithParam<int> {};

TEST_P(CallInformation, LeavesMemoryAndSavedRegisters) {
    const Image& im = functionImage();
    ASSERT_EQ(im.error, "");
    const FunctionRow& row = functionRows[GetParam()];
    std::string name = "function" + std::to_string(GetParam());
    ASSERT_TRUE(im.symbols.count(name));

    uc_engine* uc;
    ASSERT_EQ(uc_open(UC_ARCH_X86, UC_MODE_16, &uc), UC_ERR_OK);
    ASSERT_EQ(uc_mem_map(uc, 0, 0x10000, UC_PROT_ALL), UC_ERR_OK);
    uc_mem_write(uc, 0x100, im.bytes.data(), im.bytes.size());
    uc_mem_write(uc, buffer, row.memIn.data(), row.memIn.size());
    // Each saved register a value of its own; r12 the buffer.
    std::map<int, uint16_t> saved;
    for (int r = 4; r <= 10; ++r) {
        saved[r] = static_cast<uint16_t>(0x1111 * (r - 3));
        int u = unicornRegister(r);
        if (u >= 0) {
            int value = saved[r];
            uc_reg_write(uc, u, &value);
        } else {
            writeWord(uc, im.symbols.at("__r" + std::to_string(r)), saved[r]);
        }
    }
    int r12 = buffer, sp = 0xFFEE, flags = 0x0002;
    uc_reg_write(uc, UC_X86_REG_AX, &r12);
    uc_reg_write(uc, UC_X86_REG_SP, &sp);
    uc_reg_write(uc, UC_X86_REG_EFLAGS, &flags);
    writeWord(uc, 0xFFEE, 0xF000);
    uc_err err = uc_emu_start(uc, im.symbols.at(name), 0xF000, 1000000, 100000);
    ASSERT_EQ(err, UC_ERR_OK) << uc_strerror(err);
    int afterSp = 0;
    uc_reg_read(uc, UC_X86_REG_SP, &afterSp);
    EXPECT_EQ(afterSp & 0xFFFF, 0xFFF0) << "the stack is not as it was";
    for (auto [r, want] : saved) {
        int u = unicornRegister(r);
        int value = 0;
        if (u >= 0)
            uc_reg_read(uc, u, &value);
        else
            value = readWord(uc, im.symbols.at("__r" + std::to_string(r)));
        EXPECT_EQ(static_cast<uint16_t>(value), want) << "saved register r" << r;
    }
    std::vector<uint8_t> mem(row.memOut.size());
    uc_mem_read(uc, buffer, mem.data(), mem.size());
    EXPECT_EQ(mem, row.memOut);
    uc_close(uc);
}

INSTANTIATE_TEST_SUITE_P(Functions, CallInformation,
                         ::testing::Range(0, static_cast<int>(sizeof functionRows /
                                                              sizeof functionRows[0])),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(functionRows[info.param].name);
                         });

// Forms with no exact 8086 translation, and text that is no instruction,
// end the build with FILE:LINE: and a message, as a refusal (status 1).
struct Refused {
    const char* name;
    const char* code;
};

class Refuses : public ::testing::TestWithParam<Refused> {};

TEST_P(Refuses, WithAMessage) {
    fs::path dir = fs::temp_directory_path() /
                   ("translator_refuses." + std::to_string(getpid()) + "." + GetParam().name);
    fs::create_directories(dir);
    std::ofstream(dir / "in.s") << "f:\n\t" << GetParam().code << "\n\tret\n";
    std::string command = PYTHON " " TRANSLATOR " " + (dir / "in.s").string() + " " +
                          (dir / "out.s").string() + " 2>" + (dir / "err").string();
    int rc = std::system(command.c_str());
    std::ifstream err(dir / "err");
    std::string message((std::istreambuf_iterator<char>(err)), {});
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 1) << message;
    EXPECT_NE(message.find((dir / "in.s").string() + ":2: "), std::string::npos) << message;
    EXPECT_EQ(message.find("internal error"), std::string::npos) << message;
    EXPECT_FALSE(fs::exists(dir / "out.s"));
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, Refuses,
    ::testing::Values(Refused{"decimal_add", "dadd r13, r12"}, Refused{"push_byte", "push.b r12"},
                      Refused{"status_register_arithmetic", "add r2, r12"},
                      Refused{"unknown_register", "mov r16, r12"},
                      Refused{"one_operand_for_two", "mov r12"},
                      Refused{"jump_without_target", "jmp"},
                      Refused{"three_operands", "add r12, r13, r14"},
                      Refused{"alias_without_operand", "clr"},
                      Refused{"empty_operand", "mov , r12"}, Refused{"push_of_sp", "push r1"}),
    [](const ::testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

} // namespace
