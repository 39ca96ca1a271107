// Opcode line 4. The machine starts in supervisor mode with A7 = 0xFF8000 and
// pc = 0x1000; exceptions stack 6 bytes below A7 and go to the handlers of the fixture.
#include <string>

#include "base/emu.h"
#include "line04_fixture.h"

namespace {

constexpr uint32_t S = 0x2000;
// The exception frame below A7 = 0xFF8000.
constexpr uint32_t FRAME = 0xFF7FFA;

// NEG.B of 0x80 gives 0x80 again, a sign overflow, so N, V and C are set. NEGX clears Z only on a
// nonzero result: 0 - 0 with X clear keeps Z as it was, while with X set it gives 0xFFFF and
// clears Z. NBCD subtracts from decimal 100: 0x45 becomes 0x55 with a borrow, 0x01 becomes 0x99,
// and the upper bytes of D0 stay. TAS D0 sets N and Z from 0x01 before setting bit 7. EXT.L of
// 0x7FFF clears the upper word.
const insn_case SINGLE_OPERAND_CASES[] = {
    {"NEG.B of 0x80", {0x4400}, S, {{D0, 0x12345680}}, {}, {}, {}, S | SR_X | SR_N | SR_V | SR_C, 0x1002},
    {"NEG.W of 0 clears X and C", {0x4440}, S | SR_X | SR_C, {{D0, 0xFFFF0000}}, {}, {}, {}, S | SR_Z, 0x1002},
    {"NEG.L (A0)", {0x4490}, S, {{A0, 0xFF1000}}, {{0xFF1000, 1, 4}}, {}, {{0xFF1000, 0xFFFFFFFF, 4}},
     S | SR_X | SR_N | SR_C, 0x1002},
    {"NEGX.W of 0, X clear, keeps Z set", {0x4040}, S | SR_Z, {{D0, 0}}, {}, {}, {}, S | SR_Z, 0x1002},
    {"NEGX.W of 0, X clear, keeps Z clear", {0x4040}, S | SR_N | SR_V, {{D0, 0}}, {}, {}, {}, S, 0x1002},
    {"NEGX.W of 0 with X set", {0x4040}, S | SR_X | SR_Z, {{D0, 0x55550000}}, {}, {{D0, 0x5555FFFF}}, {},
     S | SR_X | SR_N | SR_C, 0x1002},
    {"NEGX.B of 0x80", {0x4000}, S, {{D0, 0x80}}, {}, {}, {}, S | SR_X | SR_N | SR_V | SR_C, 0x1002},
    {"NEGX.L (A0)+", {0x4098}, S | SR_X, {{A0, 0xFF1000}}, {{0xFF1000, 0x00000001, 4}}, {{A0, 0xFF1004}},
     {{0xFF1000, 0xFFFFFFFE, 4}}, S | SR_X | SR_N | SR_C, 0x1002},
    {"NEGX plain variant leaves SR", {0x4040}, S | SR_X | SR_Z, {{D0, 0}}, {}, {{D0, 0xFFFF}}, {},
     S | SR_X | SR_Z, 0x1002, false},
    {"NOT.B D0", {0x4600}, S | SR_X | SR_V | SR_C, {{D0, 0x123456F0}}, {}, {{D0, 0x1234560F}}, {}, S | SR_X,
     0x1002},
    {"NOT.L D0 to 0", {0x4680}, S, {{D0, 0xFFFFFFFF}}, {}, {{D0, 0}}, {}, S | SR_Z, 0x1002},
    {"CLR.L D0 keeps X", {0x4280}, S | SR_X | SR_N | SR_V | SR_C, {{D0, 0x12345678}}, {}, {{D0, 0}}, {},
     S | SR_X | SR_Z, 0x1002},
    {"CLR.B (A0)+", {0x4218}, S, {{A0, 0xFF1000}}, {{0xFF1000, 0xAB, 1}, {0xFF1001, 0xCD, 1}}, {{A0, 0xFF1001}},
     {{0xFF1000, 0x00, 1}, {0xFF1001, 0xCD, 1}}, S | SR_Z, 0x1002},
    {"CLR.W plain variant leaves SR", {0x4240}, S | SR_N, {{D0, 0x12345678}}, {}, {{D0, 0x12340000}}, {},
     S | SR_N, 0x1002, false},
    {"NBCD of 0x01", {0x4800}, S | SR_Z, {{D0, 0x01}}, {}, {{D0, 0x99}}, {}, S | SR_X | SR_N | SR_C, 0x1002},
    {"NBCD of 0 keeps Z", {0x4800}, S | SR_Z | SR_N | SR_C, {{D0, 0}}, {}, {}, {}, S | SR_Z, 0x1002},
    {"NBCD of 0 with X set", {0x4800}, S | SR_X, {{D0, 0}}, {}, {{D0, 0x99}}, {}, S | SR_X | SR_N | SR_C, 0x1002},
    {"NBCD of 0x45", {0x4800}, S, {{D0, 0xAB45}}, {}, {{D0, 0xAB55}}, {}, S | SR_X | SR_V | SR_C, 0x1002},
    {"NBCD (A0) of 0x10", {0x4810}, S, {{A0, 0xFF1000}}, {{0xFF1000, 0x10, 1}}, {}, {{0xFF1000, 0x90, 1}},
     S | SR_X | SR_N | SR_C, 0x1002},
    {"TAS (A0) of 0", {0x4AD0}, S | SR_N, {{A0, 0xFF1000}}, {{0xFF1000, 0x00, 1}}, {}, {{0xFF1000, 0x80, 1}},
     S | SR_Z, 0x1002},
    {"TAS D0 tests the byte before setting bit 7", {0x4AC0}, S, {{D0, 0x12345601}}, {}, {{D0, 0x12345681}}, {}, S,
     0x1002},
    {"SWAP D0", {0x4840}, S, {{D0, 0x12348765}}, {}, {{D0, 0x87651234}}, {}, S | SR_N, 0x1002},
    {"EXT.W D0", {0x4880}, S, {{D0, 0x123456F0}}, {}, {{D0, 0x1234FFF0}}, {}, S | SR_N, 0x1002},
    {"EXT.L D0 of 0x7FFF", {0x48C0}, S | SR_N, {{D0, 0x12347FFF}}, {}, {{D0, 0x00007FFF}}, {}, S, 0x1002},
    {"EXT.L D0 of 0x8000", {0x48C0}, S, {{D0, 0x00008000}}, {}, {{D0, 0xFFFF8000}}, {}, S | SR_N, 0x1002},
};

// MOVE from SR runs in user mode. MOVE to SR and MOVE to USP trap there, stacking pc 0x1002, and
// A0 stays 0xFF1000. MOVE (A0)+,CCR points A0 at the opcode 0x44D8 itself, so the byte read is
// 0x44; through A7 the step becomes 2. MOVE to CCR takes the low byte of the word, 0x1F out of
// 0xAB1F, and keeps all eight bits, so 0xFF gives 0x27FF. MOVE D0,SR with S clear swaps A7 and SP.
const insn_case SR_MOVE_CASES[] = {
    {"MOVE SR,D0", {0x40C0}, 0x271F, {{D0, 0xAAAA0000}}, {}, {{D0, 0xAAAA271F}}, {}, 0x271F, 0x1002},
    {"MOVE SR,-(A0)", {0x40E0}, 0x2704, {{A0, 0xFF1002}}, {}, {{A0, 0xFF1000}}, {{0xFF1000, 0x2704, 2}}, 0x2704,
     0x1002},
    {"MOVE SR,D0 is allowed in user mode", {0x40C0}, 0x0004, {{D0, 0}}, {}, {{D0, 0x0004}}, {}, 0x0004, 0x1002},
    {"MOVE (A0)+,CCR reads one byte and steps 1", {0x44D8}, S, {{A0, 0x1000}}, {}, {{A0, 0x1001}}, {}, S | 0x44,
     0x1002},
    {"MOVE (A7)+,CCR steps 2", {0x44DF}, S, {{A7, 0xFF7000}}, {{0xFF7000, 0x1F, 1}}, {{A7, 0xFF7002}}, {},
     S | 0x1F, 0x1002},
    {"MOVE #imm,CCR takes the low byte", {0x44FC, 0xAB1F}, S, {}, {}, {}, {}, S | 0x1F, 0x1004},
    {"MOVE D0,CCR loads all eight bits", {0x44C0}, 0x2700, {{D0, 0x123456FF}}, {}, {}, {}, 0x27FF, 0x1002},
    {"MOVE D0,CCR plain variant loads them too", {0x44C0}, 0x2700, {{D0, 0x12345601}}, {}, {}, {}, 0x2701, 0x1002,
     false},
    {"MOVE D0,SR drops to user mode", {0x46C0}, S, {{D0, 0x0015}, {A7, 0xFF8000}, {SP, 0xF000}}, {},
     {{A7, 0xF000}, {SP, 0xFF8000}}, {}, 0x0015, 0x1002},
    {"MOVE #0x2700,SR", {0x46FC, 0x2700}, S, {}, {}, {}, {}, 0x2700, 0x1004},
    {"MOVE #imm,SR plain variant", {0x46FC, 0x2701}, S, {}, {}, {}, {}, 0x2701, 0x1004, false},
    {"MOVE (A0)+,SR in user mode leaves A0 and raises vector 8", {0x46D8}, 0x0000,
     {{A0, 0xFF1000}, {A7, 0xF000}, {SP, 0xFF8000}}, {}, {{A7, FRAME}, {SP, 0xF000}},
     {{FRAME, 0x0000, 2}, {FRAME + 2, 0x1002, 4}}, S, PRIV_HANDLER},
    {"MOVE USP,A0", {0x4E68}, S, {{SP, 0x1234}}, {}, {{A0, 0x1234}}, {}, S, 0x1002},
    {"MOVE A0,USP in user mode is refused", {0x4E60}, 0x0000, {{A0, 0x1234}, {A7, 0xF000}, {SP, 0xFF8000}}, {},
     {{A7, FRAME}, {SP, 0xF000}}, {{FRAME + 2, 0x1002, 4}}, S, PRIV_HANDLER},
};

// The extension word picks the index and the displacement. 0x1810 adds D1.L and 0x10: 0x100000 +
// 0x20000 + 0x10 = 0x120010. 0x9002 adds A1.W = 0xFFF0 (-16) and 2, giving 0xFFFF2. PC-relative
// bases are the extension word's address, 0x1002: LEA with 0x100 gives 0x1102, and PEA with D0.W =
// 0x10 and 0xFE (-2) gives 0x1010. PEA 4(A7) computes from A7 before the push. abs.W 0x8000 fills
// all 32 bits of A0 with 0xFFFF8000.
const insn_case ADDRESS_CASES[] = {
    {"LEA d8(A0,D1.L),A2", {0x45F0, 0x1810}, S, {{A0, 0x00100000}, {D1, 0x00020000}}, {}, {{A2, 0x00120010}}, {},
     S, 0x1004},
    {"LEA d8(A0,A1.W),A0 with a negative word index", {0x41F0, 0x9002}, S, {{A0, 0x00100000}, {A1, 0x1234FFF0}},
     {}, {{A0, 0x000FFFF2}}, {}, S, 0x1004},
    {"LEA abs.W,A0 sign-extends", {0x41F8, 0x8000}, S, {}, {}, {{A0, 0xFFFF8000}}, {}, S, 0x1004},
    {"LEA d16(PC),A1", {0x43FA, 0x0100}, S, {}, {}, {{A1, 0x1102}}, {}, S, 0x1004},
    {"PEA 4(A7) pushes the old A7 + 4", {0x486F, 0x0004}, S, {}, {}, {{A7, 0xFF7FFC}}, {{0xFF7FFC, 0xFF8004, 4}},
     S, 0x1004},
    {"PEA (A0) pushes all 32 bits", {0x4850}, S, {{A0, 0x12345678}}, {}, {{A7, 0xFF7FFC}},
     {{0xFF7FFC, 0x12345678, 4}}, S, 0x1002},
    {"PEA d8(PC,D0.W)", {0x487B, 0x00FE}, S, {{D0, 0x10}}, {}, {{A7, 0xFF7FFC}}, {{0xFF7FFC, 0x1010, 4}}, S,
     0x1004},
    // The work RAM repeats every 64 KB: a push across the end of one repeat puts its low
    // word at the start of the next, where it reads back.
    {"PEA (A2) pushed across the end of a work-RAM repeat", {0x4852}, S, {{A2, 0x00ABCDEF}, {A7, 0xEF0002}}, {},
     {{A7, 0xEEFFFE}}, {{0xEEFFFE, 0x00AB, 2}, {0xEF0000, 0xCDEF, 2}}, S, 0x1002},
};

// JSR pushes the address after itself, 0x1002 or 0x1004, and JSR (A7) takes its target before the
// push. RTR keeps the system byte: popping 0xA0FF over 0x2700 gives 0x27FF. RTS from 0xFFFFFE
// reads its low word at 0xFF0000 and leaves all 32 bits of A7 + 4. LINK pushes the old An, copies
// the new A7 into it, then adds the sign-extended displacement: 0xFF7FFC - 8 = 0xFF7FF4. UNLK A7
// ends at 0xFF8000 and drops the popped long. TRAP from user mode stacks the user SR, Z, and
// enters with S | Z. RESET never traps.
const insn_case CONTROL_CASES[] = {
    {"JSR (A7) jumps to A7 from before the push", {0x4E97}, S, {}, {}, {{A7, 0xFF7FFC}}, {{0xFF7FFC, 0x1002, 4}},
     S, 0xFF8000},
    {"JSR d16(PC)", {0x4EBA, 0x0100}, S, {}, {}, {{A7, 0xFF7FFC}}, {{0xFF7FFC, 0x1004, 4}}, S, 0x1102},
    {"JMP abs.L", {0x4EF9, 0x0001, 0x2000}, S, {}, {}, {}, {}, S, 0x12000},
    {"RTS", {0x4E75}, S, {{A7, 0xFF7FFC}}, {{0xFF7FFC, 0x2000, 4}}, {{A7, 0xFF8000}}, {}, S, 0x2000},
    {"RTS pops a long across the end of the work RAM", {0x4E75}, S, {{A7, 0xFFFFFE}},
     {{0xFFFFFE, 0x0001, 2}, {0xFF0000, 0x2000, 2}}, {{A7, 0x01000002}}, {}, S, 0x12000},
    {"RTR loads the CCR byte only", {0x4E77}, 0x2700, {{A7, FRAME}}, {{FRAME, 0xA0FF, 2}, {FRAME + 2, 0x3000, 4}},
     {{A7, 0xFF8000}}, {}, 0x27FF, 0x3000},
    {"RTE within supervisor mode", {0x4E73}, 0x2700, {{A7, FRAME}}, {{FRAME, 0x2715, 2}, {FRAME + 2, 0x4000, 4}},
     {{A7, 0xFF8000}}, {}, 0x2715, 0x4000},
    {"RTE into user mode exchanges the stacks", {0x4E73}, 0x2700, {{A7, FRAME}, {SP, 0xF000}},
     {{FRAME, 0x0008, 2}, {FRAME + 2, 0x4000, 4}}, {{A7, 0xF000}, {SP, 0xFF8000}}, {}, 0x0008, 0x4000},
    {"RTE plain variant", {0x4E73}, 0x2700, {{A7, FRAME}}, {{FRAME, 0x2001, 2}, {FRAME + 2, 0x4000, 4}},
     {{A7, 0xFF8000}}, {}, 0x2001, 0x4000, false},
    {"RTE in user mode raises vector 8", {0x4E73}, 0x0000, {{A7, 0xF000}, {SP, 0xFF8000}}, {},
     {{A7, FRAME}, {SP, 0xF000}}, {{FRAME, 0x0000, 2}, {FRAME + 2, 0x1002, 4}}, S, PRIV_HANDLER},
    {"LINK A6,#-8 sign-extends the displacement", {0x4E56, 0xFFF8}, S, {{A6, 0x11111111}},
     {}, {{A6, 0xFF7FFC}, {A7, 0xFF7FF4}}, {{0xFF7FFC, 0x11111111, 4}}, S, 0x1004},
    {"LINK A6,#8", {0x4E56, 0x0008}, S, {{A6, 0x11111111}}, {}, {{A6, 0xFF7FFC}, {A7, 0xFF8004}},
     {{0xFF7FFC, 0x11111111, 4}}, S, 0x1004},
    {"LINK A7,#0 pushes A7 from before", {0x4E57, 0x0000}, S, {}, {}, {{A7, 0xFF7FFC}}, {{0xFF7FFC, 0xFF8000, 4}},
     S, 0x1004},
    {"UNLK A6", {0x4E5E}, S, {{A6, 0xFF7FFC}, {A7, 0xFF7000}}, {{0xFF7FFC, 0x11111111, 4}},
     {{A6, 0x11111111}, {A7, 0xFF8000}}, {}, S, 0x1002},
    {"UNLK A7 leaves its old value + 4", {0x4E5F}, S, {{A7, 0xFF7FFC}}, {{0xFF7FFC, 0x12345678, 4}},
     {{A7, 0xFF8000}}, {}, S, 0x1002},
    {"TRAP #3", {0x4E43}, S | SR_Z, {}, {}, {{A7, FRAME}}, {{FRAME, S | SR_Z, 2}, {FRAME + 2, 0x1002, 4}},
     S | SR_Z, TRAP3_HANDLER},
    {"TRAP #3 from user mode", {0x4E43}, SR_Z, {{A7, 0xF000}, {SP, 0xFF8000}}, {}, {{A7, FRAME}, {SP, 0xF000}},
     {{FRAME, SR_Z, 2}, {FRAME + 2, 0x1002, 4}}, S | SR_Z, TRAP3_HANDLER},
    {"TRAPV with V clear", {0x4E76}, S | SR_C, {}, {}, {}, {}, S | SR_C, 0x1002},
    {"TRAPV with V set", {0x4E76}, S | SR_V, {}, {}, {{A7, FRAME}}, {{FRAME, S | SR_V, 2}, {FRAME + 2, 0x1002, 4}},
     S | SR_V, TRAPV_HANDLER},
    {"RESET only steps", {0x4E70}, S, {}, {}, {}, {}, S, 0x1002},
    {"RESET in user mode only steps too", {0x4E70}, 0x0000, {{A7, 0xF000}}, {}, {}, {}, 0x0000, 0x1002},
    {"NOP", {0x4E71}, S | 0x1F, {}, {}, {}, {}, S | 0x1F, 0x1002},
};

// CHK D1,D0 unless noted.
const insn_case CHK_CASES[] = {
    {"within bounds", {0x4181}, S | SR_N, {{D1, 10}, {D0, 5}}, {}, {}, {}, S | SR_N, 0x1002},
    {"equal to the bound", {0x4181}, S, {{D1, 10}, {D0, 10}}, {}, {}, {}, S, 0x1002},
    {"zero", {0x4181}, S, {{D1, 10}, {D0, 0}}, {}, {}, {}, S, 0x1002},
    {"upper halves ignored", {0x4181}, S, {{D1, 0x0001000A}, {D0, 0xFFFF0005}}, {}, {}, {}, S, 0x1002},
    {"above the bound: N = 0", {0x4181}, S | SR_N, {{D1, 10}, {D0, 11}}, {}, {{A7, FRAME}},
     {{FRAME, S, 2}, {FRAME + 2, 0x1002, 4}}, S, CHK_HANDLER},
    {"negative register: N = 0", {0x4181}, S | SR_N, {{D1, 10}, {D0, 0xFFFF}}, {}, {{A7, FRAME}},
     {{FRAME, S, 2}, {FRAME + 2, 0x1002, 4}}, S, CHK_HANDLER},
    {"negative bound: N = 1", {0x4181}, S, {{D1, 0xFFFF}, {D0, 0}}, {}, {{A7, FRAME}},
     {{FRAME, S | SR_N, 2}, {FRAME + 2, 0x1002, 4}}, S | SR_N, CHK_HANDLER},
    {"negative bound and register: N = 1", {0x4181}, S, {{D1, 0xFFFF}, {D0, 0xFFFF}}, {}, {{A7, FRAME}},
     {{FRAME, S | SR_N, 2}, {FRAME + 2, 0x1002, 4}}, S | SR_N, CHK_HANDLER},
    {"plain variant leaves N", {0x4181}, S, {{D1, 0xFFFF}, {D0, 0}}, {}, {{A7, FRAME}},
     {{FRAME, S, 2}, {FRAME + 2, 0x1002, 4}}, S, CHK_HANDLER, false},
    {"CHK #5,D0 stacks the next instruction", {0x41BC, 0x0005}, S, {{D0, 6}}, {}, {{A7, FRAME}},
     {{FRAME + 2, 0x1004, 4}}, S, CHK_HANDLER},
    {"CHK (A0)+,D0 steps A0", {0x4198}, S, {{A0, 0xFF1000}, {D0, 3}}, {{0xFF1000, 0x0003, 2}}, {{A0, 0xFF1002}},
     {}, S, 0x1002},
};

// For -(An) the mask runs from A7 at bit 0 up to D0 at bit 15, and values go to falling addresses;
// in 0xC080, bit 7 is A0, stored highest at 0xFFFDFC. For other modes bit 0 is D0 and bit 15 is
// A7. A register stored through its own -(An) is written with its earlier value, and A7 = 0xFF8000
// stores the low word 0x8000. Word loads sign-extend into data and address registers alike. (A0)+
// loading A0 ends with the final address 0xFF1008, while d16(A0) keeps the loaded 0xFFFFFFFE. An
// empty mask leaves A7.
const insn_case MOVEM_CASES[] = {
    {"MOVEM.L D0-D1/A0,-(A7)", {0x48E7, 0xC080}, S,
     {{A7, 0xFFFE00}, {D0, 0x11111111}, {D1, 0x22222222}, {A0, 0x33333333}}, {}, {{A7, 0xFFFDF4}},
     {{0xFFFDFC, 0x33333333, 4}, {0xFFFDF8, 0x22222222, 4}, {0xFFFDF4, 0x11111111, 4}}, S, 0x1004},
    {"MOVEM.W D0/D7/A7,-(A0) writes low words, A7 first", {0x48A0, 0x8101}, S,
     {{A0, 0xFF1000}, {D0, 0xAAAA1111}, {D7, 0xBBBB7777}}, {}, {{A0, 0xFF0FFA}},
     {{0xFF0FFE, 0x8000, 2}, {0xFF0FFC, 0x7777, 2}, {0xFF0FFA, 0x1111, 2}}, S, 0x1004},
    {"MOVEM.L A1,-(A1) stores A1 from before", {0x48E1, 0x0040}, S, {{A1, 0xFF1000}}, {}, {{A1, 0xFF0FFC}},
     {{0xFF0FFC, 0xFF1000, 4}}, S, 0x1004},
    {"MOVEM.L D0/A7,(A1) at rising addresses, A1 kept", {0x48D1, 0x8001}, S, {{A1, 0xFF1000}, {D0, 0x01020304}},
     {}, {}, {{0xFF1000, 0x01020304, 4}, {0xFF1004, 0xFF8000, 4}}, S, 0x1004},
    {"MOVEM.W D0-D1,abs.W", {0x48B8, 0x0003, 0x9000}, S, {{D0, 0xAAAA1234}, {D1, 0xBBBB5678}}, {}, {},
     {{0xFF9000, 0x1234, 2}, {0xFF9002, 0x5678, 2}}, S, 0x1006},
    {"MOVEM.W (A7)+,D0 sign-extends into a data register", {0x4C9F, 0x0001}, S, {{A7, 0xFF7000}},
     {{0xFF7000, 0x8000, 2}}, {{D0, 0xFFFF8000}, {A7, 0xFF7002}}, {}, S, 0x1004},
    {"MOVEM.L (A0)+,A0/A1 leaves A0 after the last long", {0x4CD8, 0x0300}, S, {{A0, 0xFF1000}},
     {{0xFF1000, 0x11111111, 4}, {0xFF1004, 0x22222222, 4}}, {{A0, 0xFF1008}, {A1, 0x22222222}}, {}, S, 0x1004},
    {"MOVEM.W d16(A0),D0-D1/A0 loads A0", {0x4CA8, 0x0103, 0x0010}, S, {{A0, 0xFF1000}},
     {{0xFF1010, 0x7FFF, 2}, {0xFF1012, 0x8001, 2}, {0xFF1014, 0xFFFE, 2}},
     {{D0, 0x00007FFF}, {D1, 0xFFFF8001}, {A0, 0xFFFFFFFE}}, {}, S, 0x1006},
    {"MOVEM.L d16(PC),D2", {0x4CFA, 0x0004, 0x0010}, S, {}, {{0x1014, 0xCAFEF00D, 4}}, {{D2, 0xCAFEF00D}}, {}, S,
     0x1006},
    {"MOVEM.L d8(A0,D1.W),D3/A6", {0x4CF0, 0x4008, 0x1004}, S, {{A0, 0xFF1000}, {D1, 4}},
     {{0xFF1008, 0x0000AAAA, 4}, {0xFF100C, 0x0000BBBB, 4}}, {{D3, 0xAAAA}, {A6, 0xBBBB}}, {}, S, 0x1006},
    {"empty list to -(A7) leaves A7", {0x48E7, 0x0000}, S, {}, {}, {}, {}, S, 0x1004},
    {"empty list from (A7)+ leaves A7", {0x4CDF, 0x0000}, S, {}, {}, {}, {}, S, 0x1004},
};

TEST_F(Line04Test, SingleOperandOperations) {
    for (const insn_case& c : SINGLE_OPERAND_CASES) {
        SCOPED_TRACE(c.name);
        run(c);
    }
}

TEST_F(Line04Test, StatusRegisterMoves) {
    for (const insn_case& c : SR_MOVE_CASES) {
        SCOPED_TRACE(c.name);
        run(c);
    }
}

TEST_F(Line04Test, EffectiveAddresses) {
    for (const insn_case& c : ADDRESS_CASES) {
        SCOPED_TRACE(c.name);
        run(c);
    }
}

TEST_F(Line04Test, ControlAndExceptions) {
    for (const insn_case& c : CONTROL_CASES) {
        SCOPED_TRACE(c.name);
        run(c);
    }
}

TEST_F(Line04Test, Chk) {
    for (const insn_case& c : CHK_CASES) {
        SCOPED_TRACE(c.name);
        run(c);
        EXPECT_EQ(cpu68k_block_left != 0, c.pc_out == CHK_HANDLER) << "the block goes on only without a trap";
    }
}

TEST_F(Line04Test, Movem) {
    for (const insn_case& c : MOVEM_CASES) {
        SCOPED_TRACE(c.name);
        run(c);
    }
}

// Every register out to the stack and back: the two orders mirror each other.
TEST_F(Line04Test, MovemRoundTripOfEveryRegister) {
    // Each opcode pushes all 16 registers with mask 0xFFFF to -(A7); the matching (A7)+ form then
    // pops them, first as longs, then as words.
    for (uint16_t op : {0x48E7, 0x48A7}) {  // MOVEM.L, MOVEM.W
        SCOPED_TRACE(op);
        SetUp();
        bool lng = op == 0x48E7;
        code_at(TEST_CODE, {op, 0xFFFF, uint16_t(lng ? 0x4CDF : 0x4C9F), 0xFFFF});
        uint32_t want[16];
        // XOR with 0x8000 makes every low word negative, for example 0x01010101 ^ 0x8000 =
        // 0x01018101 for D0, so the word pass must sign-extend to restore it. A7, index 15, keeps
        // its starting value.
        for (int r = 0; r < 15; r++) reg_ref(r) = 0x01010101u * uint32_t(r + 1) ^ 0x8000;
        // A word pop sign-extends, so the expected values are the low words widened; want[15] is
        // A7 before the push.
        for (int r = 0; r < 16; r++) want[r] = lng ? reg_ref(r) : uint32_t(int32_t(int16_t(reg_ref(r))));
        uint32_t top = cpu68k_regs.a[7];
        cpu68k_step();
        uint32_t size = lng ? 4 : 2;
        EXPECT_EQ(cpu68k_regs.a[7], top - 16 * size);
        // Slot r lies r sizes above the new A7, so D0 is lowest and A7 is highest, holding its
        // pre-push value.
        for (int r = 0; r < 16; r++)
            EXPECT_EQ(peek(top - 16 * size + uint32_t(r) * size, int(size)), lng ? want[r] : want[r] & 0xFFFF)
                << "register " << r;
        // The registers are cleared so the pop must restore them; A7 is checked separately because
        // it returns as the end address.
        for (int r = 0; r < 15; r++) reg_ref(r) = 0;
        cpu68k_step();
        // A7 itself comes back as the address after the last value read.
        EXPECT_EQ(cpu68k_regs.a[7], top);
        for (int r = 0; r < 15; r++) EXPECT_EQ(reg_ref(r), want[r]) << "register " << r;
    }
}

// One STOP check: the starting sr and stopped flag, the immediate, and the expected sr, stopped
// flag and pc.
struct stop_case {
    const char* name;
    uint32_t sr;
    uint16_t stopped;
    uint16_t imm;
    uint32_t sr_out;
    uint16_t stopped_out;
    uint32_t pc_out;
};

// While stopped, pc stays on the STOP at 0x1000. An immediate without S, or any STOP in user mode,
// traps instead: the SR becomes S with the old flags, and the frame holds 0x1004, past the
// operand. A second STOP while stopped changes nothing.
const stop_case STOP_CASES[] = {
    {"STOP #0x2000 waits with pc on the STOP", 0x2700, 0, 0x2000, 0x2000, 1, 0x1000},
    {"STOP #0x2715 loads every flag", 0x2000, 0, 0x2715, 0x2715, 1, 0x1000},
    {"STOP #0x0700 would leave supervisor mode", 0x2000, 0, 0x0700, 0x2000, 0, PRIV_HANDLER},
    {"STOP in user mode", 0x0000, 0, 0x2000, 0x2000, 0, PRIV_HANDLER},
    {"STOP while stopped does nothing", 0x2700, 1, 0x2000, 0x2700, 1, 0x1000},
};

TEST_F(Line04Test, Stop) {
    for (const stop_case& c : STOP_CASES) {
        for (bool flags : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (flags ? "" : ", plain variant"));
            SetUp();
            code_at(TEST_CODE, {0x4E72, c.imm});
            cpu68k_regs.sr = c.sr;
            // User-mode rows move the supervisor stack into SP and give A7 a user stack, so a trap
            // frame lands at FRAME.
            if (!(c.sr & SR_S)) {
                cpu68k_regs.sp = cpu68k_regs.a[7];
                cpu68k_regs.a[7] = 0xF000;
            }
            cpu68k_regs.stopped = c.stopped;
            // The step takes the variant; both variants expect the same sr, stopped flag and pc.
            cpu68k_step(flags);
            EXPECT_EQ(sr(), c.sr_out);
            EXPECT_EQ(cpu68k_regs.stopped, c.stopped_out);
            EXPECT_EQ(cpu68k_regs.pc, c.pc_out);
            if (c.pc_out == PRIV_HANDLER) {
                EXPECT_EQ(peek32(FRAME + 2), 0x1004u) << "stacked pc";
            }
        }
    }
}

// An interrupt ends the wait and returns past the STOP and its operand.
TEST_F(Line04Test, StopEndsWithAnInterrupt) {
    // 0x78 is the level-6 autovector; the handler at 0x5000 is 0x60FE, a branch to itself.
    poke32(0x78, 0x5000);
    code_at(0x5000, {0x60FE});
    code_at(TEST_CODE, {0x4E72, 0x2000});
    // With no interrupt pending, the run leaves the machine stopped with pc still on the STOP.
    cpu68k_execute(40);
    EXPECT_EQ(cpu68k_regs.stopped, 1);
    EXPECT_EQ(cpu68k_regs.pc, TEST_CODE);
    // Level 6 exceeds the mask 0 that the STOP loaded, so the interrupt is taken: stopped clears,
    // and the frame holds 0x1004.
    cpu68k_interrupt(6);
    EXPECT_EQ(cpu68k_regs.stopped, 0);
    EXPECT_EQ(cpu68k_regs.pc, 0x5000u);
    EXPECT_EQ(peek32(FRAME + 2), 0x1004u);
}

// Inside a cached block: a CHK that traps ends the block, so the instruction after it
// does not run; the flags a line-4 instruction computes reach a later branch.
TEST_F(Line04Test, InsideBlocks) {
    // The CHK handler branches to itself, so execution stays there once the trap is taken.
    code_at(CHK_HANDLER, {0x60FE});
    code_at(TEST_CODE, {0x7401, 0x4181, 0x7402, 0x60FE});  // MOVEQ #1,D2; CHK D1,D0; MOVEQ #2,D2; BRA *
    // D0 = 11 exceeds the bound D1 = 10, so the CHK at 0x1002 traps and stacks 0x1004, and D2
    // keeps 1.
    cpu68k_regs.d[0] = 11;
    cpu68k_regs.d[1] = 10;
    cpu68k_execute(100);
    EXPECT_EQ(cpu68k_regs.d[2], 1u);
    EXPECT_EQ(cpu68k_regs.pc, CHK_HANDLER);
    EXPECT_EQ(peek32(FRAME + 2), 0x1004u);

    SetUp();
    // NEG.W D0; LEA (A0),A1; BCS +4; MOVEQ #1,D3; BRA *; MOVEQ #2,D3; BRA *
    code_at(TEST_CODE, {0x4440, 0x43D0, 0x6504, 0x7601, 0x60FE, 0x7602, 0x60FE});
    // NEG.W of 5 gives 0xFFFB with C set. The LEA leaves the flags, so the BCS at 0x1004 goes to
    // 0x1006 + 4 = 0x100A, MOVEQ #2,D3.
    cpu68k_regs.d[0] = 5;
    cpu68k_execute(100);
    EXPECT_EQ(cpu68k_regs.d[3], 2u) << "the carry of NEG reached the branch";
    EXPECT_EQ(cpu68k_regs.d[0], 0xFFFBu);
}

// ILLEGAL is an error report of the emulated machine, not an exception; its address is
// written as the invalid-opcode reports write theirs, eight hex digits.
TEST_F(Line04Test, IllegalReportsAndStepsOver) {
    code_at(0x1234, {0x4AFC});
    cpu68k_regs.pc = 0x1234;
    // The report goes both to stderr and to emu_error_text, so stderr is captured to check each.
    testing::internal::CaptureStderr();
    ASSERT_GE(cpu68k_step(), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_STREQ(emu_error_text(), "Illegal instruction @ 00001234");
    EXPECT_NE(err.find("Illegal instruction @ 00001234"), std::string::npos) << err;
    // pc moves past the two-byte opcode; A7 is unchanged because no frame is pushed.
    EXPECT_EQ(cpu68k_regs.pc, 0x1236u);
    EXPECT_EQ(cpu68k_regs.a[7], TEST_STACK);
    EXPECT_EQ(cpu68k_block_left, 0);
    EXPECT_EQ(cpu68k_halted, 0);
}

}  // namespace
