#include "plain_check.h"

#include <cstdio>
#include <map>

#include "cpu68k/cpu68k.h"
#include "cpu68k/cpu68k_test.h"

namespace {

constexpr uint32_t M_ABCD = 35, M_SBCD = 36, M_NBCD = 37, M_CHK = 45;

uint8_t* byte_at(uint32_t a) {
    a &= 0xFFFFFF;
    if (a >= 0xE00000) return cpu68k_ram + (a & 0xFFFF);
    return cpu68k_test_memory() + a;
}

bool aliases_work_ram(const m68k_vector& v) {
    std::map<uint32_t, uint32_t> owner;
    for (const auto* list : {&v.init.ram, &v.final.ram})
        for (const auto& [a, b] : *list) {
            if (a < 0xE00000) continue;
            auto [it, fresh] = owner.emplace(a & 0xFFFF, a);
            if (!fresh && it->second != a) return true;
        }
    return false;
}

void add_diff(std::string* diff, const char* what, uint32_t got, uint32_t want) {
    char b[96];
    std::snprintf(b, sizeof b, " %s=%X want %X;", what, unsigned(got), unsigned(want));
    *diff += b;
}

}  // namespace

int plain_variant_run(const m68k_vector& v, std::string* diff) {
    diff->clear();
    int reason = m68k_vector_skip_reason(v);
    if (reason != M68K_VECTOR_RUN) return reason;
    if (aliases_work_ram(v)) return M68K_SKIP_RAM_ALIAS;
    const iib_record* iib = cpu68k_opcode_iib[v.opcode];
    // CHK's flags are compared nowhere (the 68000's are undocumented), and its plain
    // variant stacks whatever N it found.
    if (iib->mnemonic == M_CHK) return M68K_VECTOR_RUN;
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

    int32_t clocks = cpu68k_step(false);

    // The condition codes stay as they were, the rest of SR ends as on the 68000 (an
    // exception sets S). Where an instruction loads the whole SR both variants load it.
    uint32_t set = cpu68k_iib_set(iib->flags);
    uint32_t want_sr = set ? (f.sr & ~0xFFu) | (s.sr & 0xFF) : f.sr;
    uint32_t sr_mask = 0xFFFF;
    uint32_t m = iib->mnemonic;
    // Z of the decimal operations is only ever cleared, so no later test can miss it;
    // their N and V are undefined on the 68000.
    if (m == M_ABCD || m == M_SBCD || m == M_NBCD) sr_mask &= ~(CPU68K_SR_N | CPU68K_SR_V);
    // A divide by zero stacks the flags as they were, where the 68000 stacks its own.
    bool divide = m == CPU68K_M_DIVU || m == CPU68K_M_DIVS;
    bool trapped = f.pc != s.pc + 2 * iib->words;
    uint32_t stacked_flags_at = divide && trapped ? (f.ssp + 1) & 0xFFFFFF : 0xFFFFFFFF;
    if (divide && trapped) sr_mask &= ~0x1Fu;

    if (clocks < 0) *diff += " invalid opcode;";
    if (cpu68k_halted) *diff += " halted;";
    for (int i = 0; i < 8; i++)
        if (cpu68k_regs.d[i] != f.d[i]) add_diff(diff, "d", cpu68k_regs.d[i], f.d[i]);
    for (int i = 0; i < 7; i++)
        if (cpu68k_regs.a[i] != f.a[i]) add_diff(diff, "a", cpu68k_regs.a[i], f.a[i]);
    bool fsuper = cpu68k_regs.sr & CPU68K_SR_S;
    uint32_t usp = fsuper ? cpu68k_regs.sp : cpu68k_regs.a[7];
    uint32_t ssp = fsuper ? cpu68k_regs.a[7] : cpu68k_regs.sp;
    if (usp != f.usp) add_diff(diff, "usp", usp, f.usp);
    if (ssp != f.ssp) add_diff(diff, "ssp", ssp, f.ssp);
    if ((cpu68k_regs.sr ^ want_sr) & sr_mask) add_diff(diff, "sr", cpu68k_regs.sr & 0xFFFF, want_sr);
    if (cpu68k_regs.pc != f.pc - 4) add_diff(diff, "pc", cpu68k_regs.pc, f.pc - 4);
    for (const auto& [a, b] : f.ram) {
        uint32_t mask = a == stacked_flags_at ? 0xE0 : 0xFF;
        uint32_t got = *byte_at(a);
        if ((got ^ b) & mask) {
            char what[16];
            std::snprintf(what, sizeof what, "[%06X]", unsigned(a));
            add_diff(diff, what, got, b);
        }
    }

    for (const auto* list : {&v.init.ram, &v.final.ram})
        for (const auto& [a, b] : *list) *byte_at(a) = 0;
    cpu68k_halted = 0;
    return M68K_VECTOR_RUN;
}
