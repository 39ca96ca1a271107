/*
 * Loads single-instruction 68000 vectors from gzip'd text files and runs each one once through
 * cpu68k_step. m68k_vectors_load reads line by line: a "test" line starts a fresh record,
 * "init"/"final" fill registers through parse_regs, "iram"/"fram" add address=byte pairs through
 * parse_ram, "aerr" sets the flag, and "end" appends the record. m68k_vector_run lays the init
 * bytes into memory through byte_at, loads the registers, steps, compares against the final state
 * and zeroes every byte either list named. byte_at folds addresses at or above 0xE00000 onto the
 * 64K work RAM, so run first checks that no two listed addresses share a byte.
 */
#include "vectors.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include "cpu68k/cpu68k.h"
#include "cpu68k/cpu68k_test.h"

namespace {

// Takes 19 hex numbers in file order: D0-D7, A0-A6, USP, SSP, SR, PC. strtoul skips leading
// whitespace, so separators need no handling; a missing number fails, and text after the
// nineteenth is ignored.
bool parse_regs(const char* p, m68k_vector_state* s) {
    uint32_t v[19];
    for (int i = 0; i < 19; i++) {
        char* end;
        unsigned long x = std::strtoul(p, &end, 16);
        if (end == p) return false;
        v[i] = uint32_t(x);
        p = end;
    }
    for (int i = 0; i < 8; i++) s->d[i] = v[i];
    for (int i = 0; i < 7; i++) s->a[i] = v[8 + i];
    s->usp = v[15];
    s->ssp = v[16];
    s->sr = v[17];
    s->pc = v[18];
    return true;
}

// Parses space-separated "address=byte" pairs; for example "ff0010=02" becomes (0xFF0010, 0x02). A
// number not followed by '=' or a '=' with no value fails the line.
bool parse_ram(const char* p, m68k_vector_state* s) {
    while (*p) {
        while (*p == ' ' || *p == '\n' || *p == '\r') p++;
        if (!*p) break;
        char* end;
        unsigned long a = std::strtoul(p, &end, 16);
        if (end == p || *end != '=') return false;
        p = end + 1;
        unsigned long b = std::strtoul(p, &end, 16);
        if (end == p) return false;
        p = end;
        s->ram.emplace_back(uint32_t(a) & 0xFFFFFF, uint8_t(b));
    }
    return true;
}

// Example: 0xFF0010 and 0xE00010 both land on work-RAM offset 0x10; anything below 0xE00000
// indexes the flat test memory directly.
uint8_t* byte_at(uint32_t a) {
    a &= 0xFFFFFF;
    if (a >= 0xE00000) return cpu68k_ram + (a & 0xFFFF);
    return cpu68k_test_memory() + a;
}

}  // namespace

// The environment variable, when set, overrides the folder compiled in.
std::string m68k_vectors_dir() {
    const char* root = std::getenv("ROVA_SOURCE_DIR");
    return std::string(root ? root : ROVA_SOURCE_DIR) + "/../shared/testdata/m68000";
}

bool m68k_vectors_load(const std::string& path, std::vector<m68k_vector>* out) {
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return false;
    char line[16384];
    m68k_vector v{};
    bool ok = true;
    // Blank lines and lines starting with '#' are skipped; a "test" line resets the record, so
    // fields left over from the previous test never carry into the next.
    while (gzgets(f, line, sizeof line)) {
        if (line[0] == '#' || line[0] == '\n') continue;
        if (!std::strncmp(line, "test ", 5)) {
            v = m68k_vector{};
            v.name = std::string(line + 5);
            while (!v.name.empty() && (v.name.back() == '\n' || v.name.back() == '\r')) v.name.pop_back();
        } else if (!std::strncmp(line, "init ", 5)) {
            // Once ok is false, the && stops later lines from being parsed, but reading goes on
            // and the false is returned at the end.
            ok = ok && parse_regs(line + 5, &v.init);
        } else if (!std::strncmp(line, "final ", 6)) {
            ok = ok && parse_regs(line + 6, &v.final);
        } else if (!std::strncmp(line, "iram", 4)) {
            ok = ok && parse_ram(line + 4, &v.init);
        } else if (!std::strncmp(line, "fram", 4)) {
            ok = ok && parse_ram(line + 4, &v.final);
        } else if (!std::strncmp(line, "aerr ", 5)) {
            // Only the character '1' counts as an address error; any other value reads as false.
            v.address_error = line[5] == '1';
        } else if (!std::strncmp(line, "end", 3)) {
            out->push_back(v);
        }
    }
    gzclose(f);
    // A file with no "end" line, which leaves out empty, also counts as unreadable.
    return ok && !out->empty();
}

std::string m68k_vector_run(const m68k_vector& v, bool* skipped) {
    *skipped = false;
    // Keyed by 16-bit offset: 0xE00010 and 0xFF0010 would both write offset 0x10, so such a vector
    // is skipped. One address listed twice, even in both lists, maps to itself and is allowed.
    std::map<uint32_t, uint32_t> ram_owner;
    for (const auto* list : {&v.init.ram, &v.final.ram})
        for (const auto& [a, b] : *list) {
            if (a < 0xE00000) continue;
            auto [it, fresh] = ram_owner.emplace(a & 0xFFFF, a);
            if (!fresh && it->second != a) {
                *skipped = true;
                return "";
            }
        }

    for (const auto& [a, b] : v.init.ram) *byte_at(a) = b;
    const m68k_vector_state& s = v.init;
    for (int i = 0; i < 8; i++) cpu68k_regs.d[i] = s.d[i];
    for (int i = 0; i < 7; i++) cpu68k_regs.a[i] = s.a[i];
    // The emulator keeps the active stack pointer in a[7] and the other one in sp; the S bit
    // decides which of USP and SSP goes where.
    bool super = s.sr & CPU68K_SR_S;
    cpu68k_regs.a[7] = super ? s.ssp : s.usp;
    cpu68k_regs.sp = super ? s.usp : s.ssp;
    cpu68k_regs.sr = s.sr;
    // Vector pc is the instruction's address + 4; the emulator's pc is the instruction's address
    // itself, so 4 is subtracted here and again at the pc comparison.
    cpu68k_regs.pc = s.pc - 4;
    cpu68k_regs.stopped = 0;
    cpu68k_regs.pending = 0;

    // true runs the handler that also sets condition codes; a negative result is reported as an
    // invalid opcode, but the rest is still compared.
    int32_t clocks = cpu68k_step(true);

    std::ostringstream diff;
    diff << std::hex;
    if (clocks < 0) diff << " invalid opcode;";
    const m68k_vector_state& f = v.final;
    for (int i = 0; i < 8; i++)
        if (cpu68k_regs.d[i] != f.d[i]) diff << " d" << i << "=" << cpu68k_regs.d[i] << " want " << f.d[i] << ";";
    for (int i = 0; i < 7; i++)
        if (cpu68k_regs.a[i] != f.a[i]) diff << " a" << i << "=" << cpu68k_regs.a[i] << " want " << f.a[i] << ";";
    bool fsuper = f.sr & CPU68K_SR_S;
    // The two stack pointers are read back by the final S bit, since the instruction may have
    // switched mode.
    uint32_t usp = fsuper ? cpu68k_regs.sp : cpu68k_regs.a[7];
    uint32_t ssp = fsuper ? cpu68k_regs.a[7] : cpu68k_regs.sp;
    if (usp != f.usp) diff << " usp=" << usp << " want " << f.usp << ";";
    if (ssp != f.ssp) diff << " ssp=" << ssp << " want " << f.ssp << ";";
    // Only the low 16 bits of the emulator's SR are compared.
    if ((cpu68k_regs.sr & 0xFFFF) != f.sr) diff << " sr=" << (cpu68k_regs.sr & 0xFFFF) << " want " << f.sr << ";";
    if (cpu68k_regs.pc != f.pc - 4) diff << " pc=" << cpu68k_regs.pc << " want " << f.pc - 4 << ";";
    for (const auto& [a, b] : f.ram)
        if (*byte_at(a) != b) diff << " [" << a << "]=" << int(*byte_at(a)) << " want " << int(b) << ";";

    // Zeroing both lists leaves no byte this vector wrote behind for the next one.
    for (const auto* list : {&v.init.ram, &v.final.ram})
        for (const auto& [a, b] : *list) *byte_at(a) = 0;
    return diff.str();
}
