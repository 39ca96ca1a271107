#pragma once
// The words of the 68000 instruction definitions: operand types and mnemonic ids. The
// generator writes the definition table in them and the core reads it in them.
#include <cstdint>

// Operand types of a definition's source and destination.
enum cpu68k_operand_type : uint32_t {
    CPU68K_OT_DN = 0,      // Dn
    CPU68K_OT_AN = 1,      // An
    CPU68K_OT_AIND = 2,    // (An)
    CPU68K_OT_AINC = 3,    // (An)+
    CPU68K_OT_ADEC = 4,    // -(An)
    CPU68K_OT_ADIS = 5,    // d16(An): pre-decoded displacement, sign-extended
    CPU68K_OT_AIDX = 6,    // d8(An,Xn): packed index word (see cpu68k_decode_ipc)
    CPU68K_OT_ABSW = 7,    // abs.W: pre-decoded address, sign-extended
    CPU68K_OT_ABSL = 8,    // abs.L: pre-decoded address
    CPU68K_OT_PCDIS = 9,   // d16(PC): pre-decoded absolute address
    CPU68K_OT_PCIDX = 10,  // d8(PC,Xn): packed index word with the absolute base
    CPU68K_OT_IMMB = 11,   // #byte: low byte of the extension word
    CPU68K_OT_IMMW = 12,   // #word: extension word, zero-extended
    CPU68K_OT_IMML = 13,   // #long: two extension words, high first
    CPU68K_OT_IMPL = 14,   // implied constant of the definition
    CPU68K_OT_F3 = 15,     // 3-bit opcode field
    CPU68K_OT_F4 = 16,     // 4-bit opcode field
    CPU68K_OT_F8U = 17,    // 8-bit opcode field, unsigned
    CPU68K_OT_F8S = 18,    // 8-bit opcode field, sign-extended
    CPU68K_OT_F12 = 19,    // 12-bit opcode field (line A, line F), bits 0-11
    CPU68K_OT_NONE = 20,
};

// Mnemonic ids: one per instruction, or per form of it where the forms differ in how
// the core treats them.
enum cpu68k_mnemonic : uint32_t {
    CPU68K_M_ILLEGAL = 0,
    CPU68K_M_OR = 1,
    CPU68K_M_ORSR = 2,
    CPU68K_M_AND = 3,
    CPU68K_M_ANDSR = 4,
    CPU68K_M_EOR = 5,
    CPU68K_M_EORSR = 6,
    CPU68K_M_SUB = 7,
    CPU68K_M_SUBA = 8,
    CPU68K_M_SUBX = 9,
    CPU68K_M_ADD = 10,
    CPU68K_M_ADDA = 11,
    CPU68K_M_ADDX = 12,
    CPU68K_M_MULU = 13,
    CPU68K_M_MULS = 14,
    CPU68K_M_CMP = 15,  // CMP, CMPI, CMPM, CMPA.L
    CPU68K_M_CMPA = 16,
    CPU68K_M_BTST = 17,
    CPU68K_M_BCHG = 18,
    CPU68K_M_BCLR = 19,
    CPU68K_M_BSET = 20,
    CPU68K_M_MOVE = 21,
    CPU68K_M_MOVEAW = 22,  // MOVEA.W; MOVEA.L is a MOVE
    CPU68K_M_MOVEPR = 23,
    CPU68K_M_MOVEPM = 24,
    CPU68K_M_MOVEFSR = 25,
    CPU68K_M_MOVETSR = 26,
    CPU68K_M_MOVEMM = 27,
    CPU68K_M_MOVEMR = 28,
    CPU68K_M_MOVETUSP = 29,
    CPU68K_M_MOVEFUSP = 30,
    CPU68K_M_NEG = 31,
    CPU68K_M_NEGX = 32,
    CPU68K_M_CLR = 33,
    CPU68K_M_NOT = 34,
    CPU68K_M_ABCD = 35,
    CPU68K_M_SBCD = 36,
    CPU68K_M_NBCD = 37,
    CPU68K_M_SWAP = 38,
    CPU68K_M_PEA = 39,
    CPU68K_M_LEA = 40,
    CPU68K_M_EXT = 41,
    CPU68K_M_EXG = 42,
    CPU68K_M_TST = 43,
    CPU68K_M_TAS = 44,
    CPU68K_M_CHK = 45,
    CPU68K_M_TRAPV = 46,
    CPU68K_M_TRAP = 47,
    CPU68K_M_RESET = 48,
    CPU68K_M_NOP = 49,
    CPU68K_M_STOP = 50,
    CPU68K_M_LINK = 51,
    CPU68K_M_UNLK = 52,
    CPU68K_M_RTE = 53,
    CPU68K_M_RTS = 54,
    CPU68K_M_RTR = 55,
    CPU68K_M_JSR = 56,
    CPU68K_M_JMP = 57,
    CPU68K_M_SCC = 58,
    CPU68K_M_SF = 59,
    CPU68K_M_DBCC = 60,
    CPU68K_M_DBF = 61,
    CPU68K_M_BCC = 62,  // Bcc and BRA (condition 0)
    CPU68K_M_BSR = 63,
    CPU68K_M_DIVU = 64,
    CPU68K_M_DIVS = 65,
    CPU68K_M_ASR = 66,
    CPU68K_M_LSR = 67,
    CPU68K_M_ROXR = 68,
    CPU68K_M_ROR = 69,
    CPU68K_M_ASL = 70,
    CPU68K_M_LSL = 71,
    CPU68K_M_ROXL = 72,
    CPU68K_M_ROL = 73,
    CPU68K_M_LINEA = 74,
    CPU68K_M_LINEF = 75,
};

// The instructions that can raise an exception and go on to its handler without ending
// their block (privileged ones in user mode, CHK, a divide by zero, TRAPV, MOVE USP):
// after one of them the rest of the block may not run, and before it every flag must
// be up to date, since the exception stacks the SR.
constexpr bool cpu68k_may_trap(uint32_t mnemonic, bool privileged) {
    return privileged || mnemonic == CPU68K_M_CHK || mnemonic == CPU68K_M_DIVU || mnemonic == CPU68K_M_DIVS ||
           mnemonic == CPU68K_M_TRAPV || mnemonic == CPU68K_M_MOVETUSP || mnemonic == CPU68K_M_MOVEFUSP;
}
