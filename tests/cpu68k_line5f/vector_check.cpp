/*
 * Decides whether a recorded 68000 vector can run here, runs one instruction from its start state
 * and describes how the end state differs. vector_skip_reason filters out vectors with an address
 * error, the trace bit set, folded work-RAM addresses, an unclaimed opcode, or a definition below
 * index 784. vector_check loads the start state into the core's global registers and memory and
 * steps once. It then compares the registers, SR under a mask of undefined flags, pc and memory.
 * Last it zeroes every byte the vector names, so the next vector starts on cleared memory. Vector
 * pc values sit 4 above the core's pc, both when loading and when comparing.
 */
#include "vector_check.h"

#include <map>
#include <sstream>

#include "cpu68k/cpu68k.h"
#include "cpu68k/cpu68k_test.h"

namespace {

// Mnemonic ids of the definitions whose flags are compared with a mask.
constexpr uint32_t M_ABCD = 35, M_SBCD = 36, M_NBCD = 37;

// Addresses from 0xE00000 fold onto the 64 KB work RAM by their low 16 bits, so 0xE01234 and
// 0xFF1234 reach the same byte. Lower addresses index the flat test memory directly.
uint8_t* byte_at(uint32_t a) {
    a &= 0xFFFFFF;
    if (a >= 0xE00000) return cpu68k_ram + (a & 0xFFFF);
    return cpu68k_test_memory() + a;
}

// owner keeps the first full address seen for each folded offset. A second, different address with
// the same low 16 bits means byte_at would let one write overwrite the other. The same address
// listed in both init and final is not a conflict.
bool aliased(const m68k_vector& v) {
    std::map<uint32_t, uint32_t> owner;
    for (const auto* list : {&v.init.ram, &v.final.ram})
        for (const auto& [a, b] : *list) {
            if (a < 0xE00000) continue;
            auto [it, fresh] = owner.emplace(a & 0xFFFF, a);
            if (!fresh && it->second != a) return true;
        }
    return false;
}

}  // namespace

const char* vector_skip_name(vector_skip s) {
    switch (s) {
    case vector_skip::NONE: return "run";
    case vector_skip::ADDRESS_ERROR: return "address error";
    case vector_skip::TRACE: return "trace bit set";
    case vector_skip::ALIASED: return "aliases in work RAM";
    case vector_skip::NO_DEFINITION: return "no definition";
    case vector_skip::OTHER_LINES: return "opcode of lines 0-4";
    }
    return "?";
}

// The opcode is assembled big-endian from the two initial-RAM bytes at the adjusted pc. A byte the
// vector does not list reads as zero.
uint16_t vector_opcode(const m68k_vector& v) {
    uint32_t pc = (v.init.pc - 4) & 0xFFFFFF;
    uint16_t op = 0;
    for (const auto& [a, b] : v.init.ram) {
        if (a == pc) op = uint16_t(op | b << 8);
        if (a == pc + 1) op = uint16_t(op | b);
    }
    return op;
}

vector_skip vector_skip_reason(const m68k_vector& v) {
    if (v.address_error) return vector_skip::ADDRESS_ERROR;
    if (v.init.sr & CPU68K_SR_T) return vector_skip::TRACE;
    if (aliased(v)) return vector_skip::ALIASED;
    const iib_record* iib = cpu68k_opcode_iib[vector_opcode(v)];
    if (!iib) return vector_skip::NO_DEFINITION;
    if (iib->index < 784) return vector_skip::OTHER_LINES;
    return vector_skip::NONE;
}

std::string vector_check(const m68k_vector& v, bool flags) {
    const iib_record* iib = cpu68k_opcode_iib[vector_opcode(v)];
    const m68k_vector_state& s = v.init;
    const m68k_vector_state& f = v.final;

    for (const auto& [a, b] : s.ram) *byte_at(a) = b;
    for (int i = 0; i < 8; i++) cpu68k_regs.d[i] = s.d[i];
    for (int i = 0; i < 7; i++) cpu68k_regs.a[i] = s.a[i];
    bool super = s.sr & CPU68K_SR_S;
    cpu68k_regs.a[7] = super ? s.ssp : s.usp;
    cpu68k_regs.sp = super ? s.usp : s.ssp;
    cpu68k_regs.sr = s.sr;
    cpu68k_regs.pc = s.pc - 4;
    cpu68k_regs.stopped = 0;
    cpu68k_regs.pending = 0;
    cpu68k_halted = 0;

    int32_t clocks = cpu68k_step(flags);

    // Which status bits are compared. The decimal operations leave N and V undefined;
    // a divide overflow leaves N and Z undefined; a divide by zero all the flags, in SR
    // and in the stacked SR.
    uint32_t m = iib ? iib->mnemonic : 0;
    bool divide = m == CPU68K_M_DIVU || m == CPU68K_M_DIVS;
    // A divide by zero is recognised by its outcome: the instruction ends in supervisor mode with
    // 6 bytes pushed on the supervisor stack, which is the size of an SR and pc exception frame.
    bool divide_by_zero = divide && f.ssp == s.ssp - 6 && (f.sr & CPU68K_SR_S);
    uint32_t care = 0xFFFF;
    if (m == M_ABCD || m == M_SBCD || m == M_NBCD) care &= ~(CPU68K_SR_N | CPU68K_SR_V);
    if (divide && (f.sr & CPU68K_SR_V)) care &= ~(CPU68K_SR_N | CPU68K_SR_Z);
    // The low five SR bits are the condition codes X, N, Z, V and C.
    if (divide_by_zero) care &= ~0x1Fu;
    uint32_t want_sr = f.sr;
    // The plain variant computes no flags: the condition codes stay as they were.
    if (!flags) want_sr = (want_sr & ~0xFFu) | (s.sr & 0xFF);

    std::ostringstream diff;
    diff << std::hex;
    if (clocks < 0) diff << " invalid opcode;";
    if (cpu68k_halted) diff << " halted;";
    for (int i = 0; i < 8; i++)
        if (cpu68k_regs.d[i] != f.d[i]) diff << " d" << i << "=" << cpu68k_regs.d[i] << " want " << f.d[i] << ";";
    for (int i = 0; i < 7; i++)
        if (cpu68k_regs.a[i] != f.a[i]) diff << " a" << i << "=" << cpu68k_regs.a[i] << " want " << f.a[i] << ";";
    // The live stack is chosen from the expected final S bit. A wrong S bit in the core then shows
    // up as swapped usp and ssp as well as in sr.
    bool fsuper = f.sr & CPU68K_SR_S;
    uint32_t usp = fsuper ? cpu68k_regs.sp : cpu68k_regs.a[7];
    uint32_t ssp = fsuper ? cpu68k_regs.a[7] : cpu68k_regs.sp;
    if (usp != f.usp) diff << " usp=" << usp << " want " << f.usp << ";";
    if (ssp != f.ssp) diff << " ssp=" << ssp << " want " << f.ssp << ";";
    uint32_t sr = cpu68k_regs.sr & 0xFFFF;
    if ((sr & care) != (want_sr & care)) diff << " sr=" << sr << " want " << want_sr << ";";
    if (cpu68k_regs.pc != f.pc - 4) diff << " pc=" << cpu68k_regs.pc << " want " << f.pc - 4 << ";";
    for (const auto& [a, b] : f.ram) {
        uint32_t byte_care = 0xFF;
        // The low byte of a stacked SR.
        if (divide_by_zero && a == ((f.ssp + 1) & 0xFFFFFF)) byte_care = ~0x1Fu & 0xFF;
        if ((*byte_at(a) & byte_care) != (b & byte_care))
            diff << " [" << a << "]=" << int(*byte_at(a)) << " want " << int(b) << ";";
    }

    // Both lists are cleared because the final state can write bytes the initial state never
    // listed.
    for (const auto* list : {&v.init.ram, &v.final.ram})
        for (const auto& [a, b] : *list) *byte_at(a) = 0;
    return diff.str();
}
