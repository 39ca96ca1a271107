// Unprefixed and CB instructions: the flag edge cases, conditional timings and wraps.
#include <gtest/gtest.h>

#include "z80_steps.h"

namespace {

// A above 0x99 with a low nibble above 9 makes DAA add 0x66: 0x9A becomes 0x00 with Z, H, P/V and
// C (0x55). After a subtraction with H, 0x15 - 6 is 0x0F, keeping N and H and gaining bit 3 and
// P/V (0x1E). 0x7F + 1 overflows to 0x80 with S, H and P/V (0x94).
TEST(Z80Ops, FlagEdgeCases) {
    // BIT sets Z from the tested bit, always sets H and keeps C. A set bit 7 also sets S, so 0x01
    // becomes 0x91, and a clear bit 0 gives Z, H and P/V (0x54). CCF moves the old C into H and
    // inverts C: 0xC5 becomes 0xD4. 0xF800 + 0x0800 carries out of bits 11 and 15, setting H and
    // C.
    run_step_cases({
        {"DAA after adding 9A", {0x27}, {.af = 0x9A00}, {}, {.af = 0x0055}, {}, 4},
        {"DAA after subtracting with H", {0x27}, {.af = 0x1512}, {}, {.af = 0x0F1E}, {}, 4},
        {"ADD A,B overflows", {0x80}, {.af = 0x7F00, .bc = 0x0100}, {}, {.af = 0x8094}, {}, 4},
        {"SBC A,B borrows", {0x98}, {.af = 0x0001, .bc = 0x0000}, {}, {.af = 0xFF93}, {}, 4},
        {"INC A keeps C", {0x3C}, {.af = 0xFF01}, {}, {.af = 0x0051}, {}, 4},
        {"CP B leaves A", {0xB8}, {.af = 0x4200, .bc = 0x4200}, {}, {.af = 0x4242}, {}, 4},
        {"SLL B", {0xCB, 0x30}, {.af = 0x0000, .bc = 0x8000}, {}, {.af = 0x0001, .bc = 0x0100}, {}, 8},
        {"BIT 7,A of a set bit", {0xCB, 0x7F}, {.af = 0x8001}, {}, {.af = 0x8091}, {}, 8},
        {"BIT 0,A of a clear bit", {0xCB, 0x47}, {.af = 0x8000}, {}, {.af = 0x8054}, {}, 8},
        {"BIT 0,(HL)", {0xCB, 0x46}, {.af = 0x0000, .hl = 0x4000}, {{0x4000, 0xFE}}, {.af = 0x0054}, {}, 12},
        {"SCF copies bits 5 and 3 from A", {0x37}, {.af = 0x2800}, {}, {.af = 0x2829}, {}, 4},
        {"RLCA keeps S, Z, P/V", {0x07}, {.af = 0x81FF}, {}, {.af = 0x03ED}, {}, 4},
        {"IN A,(n) loads 0 and leaves F", {0xDB, 0x12}, {.af = 0x55C3}, {}, {.af = 0x00C3, .pc = 2}, {}, 11},
        {"CPL", {0x2F}, {.af = 0x5A00}, {}, {.af = 0xA532}, {}, 4},
        {"CCF moves C into H", {0x3F}, {.af = 0x00C5}, {}, {.af = 0x00D4}, {}, 4},
        {"ADD HL,DE carries out of bits 11 and 15", {0x19}, {.af = 0x00C4, .de = 0x0800, .hl = 0xF800}, {},
         {.af = 0x00D5, .hl = 0x0000}, {}, 11},
    });
}

// INC (HL) from 0x7F overflows to 0x80 with S, H, P/V and the kept C (0x95). DEC (HL) from 0 gives
// 0xFF with S, H and N. CB writes to (HL) cost 15 against BIT's 12.
TEST(Z80Ops, ReadModifyWriteOnHl) {
    // RR (HL) rotates C into bit 7 and bit 0 into C: 0x02 becomes 0x81, with even parity giving S
    // and P/V (0x84).
    run_step_cases({
        {"INC (HL)", {0x34}, {.af = 0x0001, .hl = 0x4000}, {{0x4000, 0x7F}}, {.af = 0x0095}, {{0x4000, 0x80}}, 11},
        {"DEC (HL)", {0x35}, {.af = 0x0000, .hl = 0x4000}, {{0x4000, 0x00}}, {.af = 0x0092}, {{0x4000, 0xFF}}, 11},
        {"LD (HL),n", {0x36, 0x99}, {.hl = 0x4000}, {}, {.pc = 2}, {{0x4000, 0x99}}, 10},
        {"RR (HL)", {0xCB, 0x1E}, {.af = 0x0001, .hl = 0x4000}, {{0x4000, 0x02}}, {.af = 0x0084}, {{0x4000, 0x81}}, 15},
        {"RES 7,(HL)", {0xCB, 0xBE}, {.hl = 0x4000}, {{0x4000, 0xFF}}, {}, {{0x4000, 0x7F}}, 15},
        {"SET 0,(HL)", {0xCB, 0xC6}, {.hl = 0x4000}, {{0x4000, 0x10}}, {}, {{0x4000, 0x11}}, 15},
    });
}

// Taken branches cost more: DJNZ 13 against 8, JR cc 12 against 7, RET cc 11 against 5, CALL cc 17
// against 10; JP cc costs 10 either way. JR's signed offset counts from the next address: 0xFC
// from 2 is 0xFFFE.
TEST(Z80Ops, ControlFlowTimingsAndWraps) {
    // Writes wrap at 0xFFFF. RST 28 with SP 1 puts the return address's high byte at 0x0000 and
    // its low byte 0x01 at 0xFFFF. CALL pushes 0x0003, the address after its three bytes.
    run_step_cases({
        {"DJNZ with B = 1 falls through", {0x10, 0xFE}, {.bc = 0x0100}, {}, {.bc = 0x0000, .pc = 2}, {}, 8},
        {"DJNZ taken", {0x10, 0x10}, {.bc = 0x0500}, {}, {.bc = 0x0400, .pc = 0x12}, {}, 13},
        {"JR NZ taken backwards", {0x20, 0xFC}, {.af = 0x0000}, {}, {.pc = 0xFFFE}, {}, 12},
        {"JR Z not taken", {0x28, 0xFC}, {.af = 0x0000}, {}, {.pc = 2}, {}, 7},
        {"word store at 0xFFFF wraps", {0x22, 0xFF, 0xFF}, {.hl = 0x1234}, {}, {.pc = 3},
         {{0xFFFF, 0x34}, {0x0000, 0x12}}, 16},
        {"RET NZ taken", {0xC0}, {.af = 0x0000, .sp = 0x8000}, {{0x8000, 0x34}, {0x8001, 0x12}},
         {.sp = 0x8002, .pc = 0x1234}, {}, 11},
        {"RET NZ not taken", {0xC0}, {.af = 0x0040, .sp = 0x8000}, {}, {.sp = 0x8000, .pc = 1}, {}, 5},
        {"RET", {0xC9}, {.sp = 0x8000}, {{0x8000, 0x34}, {0x8001, 0x12}}, {.sp = 0x8002, .pc = 0x1234}, {}, 10},
        {"CALL nn", {0xCD, 0x34, 0x12}, {.sp = 0x8000}, {}, {.sp = 0x7FFE, .pc = 0x1234},
         {{0x7FFE, 0x03}, {0x7FFF, 0x00}}, 17},
        {"CALL C taken", {0xDC, 0x34, 0x12}, {.af = 0x0001, .sp = 0x8000}, {}, {.sp = 0x7FFE, .pc = 0x1234}, {}, 17},
        {"CALL C not taken", {0xDC, 0x34, 0x12}, {.af = 0x0000, .sp = 0x8000}, {}, {.sp = 0x8000, .pc = 3}, {}, 10},
        {"JP PE not taken", {0xEA, 0x34, 0x12}, {.af = 0x0000}, {}, {.pc = 3}, {}, 10},
        {"RST 28", {0xEF}, {.sp = 0x0001}, {}, {.sp = 0xFFFF, .pc = 0x28}, {{0xFFFF, 0x01}, {0x0000, 0x00}}, 11},
        {"POP AF takes F whole", {0xF1}, {.sp = 0x8000}, {{0x8000, 0xFF}, {0x8001, 0x12}}, {.af = 0x12FF}, {}, 10},
        {"EX (SP),HL", {0xE3}, {.hl = 0xBEEF, .sp = 0x8000}, {{0x8000, 0x34}, {0x8001, 0x12}}, {.hl = 0x1234},
         {{0x8000, 0xEF}, {0x8001, 0xBE}}, 19},
    });
}

// Operands read as words, and opcodes fetched, where the addresses cross from one page
// to the next or wrap at the top of memory.
TEST(Z80Ops, WordsAndFetchesAcrossPages) {
    // Code bytes sit from address 0, so a wrap to 0x0000 reads them. LD HL,(0xFFFF) gets the
    // opcode 0x2A as its high byte. LD BC,nn at 0xFFFE takes 0x12 from address 0 and resumes at
    // 0x0001. POP HL at SP 0xFFFF takes 0xE1 and leaves SP at 0x0001.
    run_step_cases({
        {"LD HL,(nn) across two pages", {0x2A, 0xFF, 0x10}, {}, {{0x10FF, 0x34}, {0x1100, 0x12}},
         {.hl = 0x1234, .pc = 3}, {}, 16},
        {"LD HL,(0xFFFF) takes its high byte at 0x0000", {0x2A, 0xFF, 0xFF}, {}, {{0xFFFF, 0x34}},
         {.hl = 0x2A34, .pc = 3}, {}, 16},
        {"JP nn with its operand across two pages", {}, {.pc = 0x00FE},
         {{0x00FE, 0xC3}, {0x00FF, 0x34}, {0x0100, 0x12}}, {.pc = 0x1234}, {}, 10},
        {"LD BC,nn with its operand wrapping", {0x12}, {.pc = 0xFFFE}, {{0xFFFE, 0x01}, {0xFFFF, 0x34}},
         {.bc = 0x1234, .pc = 0x0001}, {}, 10},
        {"NOP at 0xFFFF", {}, {.pc = 0xFFFF}, {}, {.pc = 0x0000}, {}, 4},
        {"JR from the top", {}, {.pc = 0xFFFE}, {{0xFFFE, 0x18}, {0xFFFF, 0x02}}, {.pc = 0x0002}, {}, 12},
        {"POP HL across the top", {0xE1}, {.sp = 0xFFFF}, {{0xFFFF, 0x34}}, {.hl = 0xE134, .sp = 0x0001}, {}, 10},
        {"LD (nn),HL across two pages", {0x22, 0xFF, 0x20}, {.hl = 0xBEEF}, {}, {.pc = 3},
         {{0x20FF, 0xEF}, {0x2100, 0xBE}}, 16},
    });
}

}  // namespace
