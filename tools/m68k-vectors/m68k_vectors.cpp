/*
 * Loads gzip-compressed 68000 test vectors from a line-based text format, runs each one as a
 * single instruction on the cpu68k core, and reports where the core's final state differs from the
 * recorded one. m68k_vectors_load turns the text into m68k_vector records holding initial and
 * final registers, sparse RAM bytes, an address-error flag and the opcode found at pc - 4.
 * m68k_vector_skip_reason and aliases_work_ram set aside cases that this harness does not
 * reproduce. m68k_vector_run writes the initial state into the core's global registers and memory,
 * steps once, compares with per-instruction masks, and then zeroes the bytes it touched.
 * m68k_vectors_prepare must succeed before any run, because byte_at writes into the test memory
 * and cpu68k_ram that it sets up.
 */
#include "m68k_vectors.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "cpu68k/cpu68k.h"
#include "cpu68k/mem68k.h"
#include "tests/support/cpu68k_test.h"

namespace {

// Mnemonic ids of the instruction definitions that the skip and mask rules name.
constexpr uint32_t M_ILLEGAL = 0, M_ORSR = 2, M_ANDSR = 4, M_EORSR = 6, M_MOVETSR = 26, M_MOVETUSP = 29,
                   M_MOVEFUSP = 30, M_ABCD = 35, M_SBCD = 36, M_NBCD = 37, M_TAS = 44, M_CHK = 45, M_TRAPV = 46,
                   M_STOP = 50, M_LINK = 51, M_UNLK = 52, M_RTE = 53, M_RTR = 55, M_DIVU = 64, M_DIVS = 65;

// Decompressed files larger than this are refused rather than held in memory.
constexpr size_t MAX_FILE_BYTES = size_t(256) << 20;

// Indexed by the reason code that m68k_vector_skip_reason returns, so its order follows those
// reason constants.
const char* const SKIP_NAMES[M68K_SKIP_REASONS] = {
    "run",
    "address error",
    "trace bit set",
    "ILLEGAL or no definition",
    "STOP",
    "privilege violation or user-mode RESET",
    "MOVE to CCR from memory",
    "LINK A7 or UNLK A7",
    "TRAPV or TAS",
    "work-RAM alias",
};

// Appends the decompressed bytes to *text, so callers pass an empty string. On any failure *text
// may keep a partial read, and *error names the path.
bool read_gz(const std::string& path, std::string* text, std::string* error) {
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) {
        *error = "cannot open " + path;
        return false;
    }
    char buf[65536];
    for (;;) {
        int n = gzread(f, buf, sizeof buf);
        if (n < 0) {
            *error = "cannot decompress " + path;
            gzclose(f);
            return false;
        }
        if (n == 0) break;
        // Checked before appending, so text never grows past MAX_FILE_BYTES even by one buffer.
        if (text->size() + size_t(n) > MAX_FILE_BYTES) {
            *error = path + " is too large";
            gzclose(f);
            return false;
        }
        text->append(buf, size_t(n));
    }
    gzclose(f);
    return true;
}

// A hexadecimal number of at most 8 digits at *p, which moves past it and the blanks
// after it.
bool hex_word(const char*& p, const char* end, uint32_t* v) {
    int digits = 0;
    uint32_t x = 0;
    for (; p < end; p++, digits++) {
        char c = *p;
        uint32_t d;
        if (c >= '0' && c <= '9') d = uint32_t(c - '0');
        else if (c >= 'a' && c <= 'f') d = uint32_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') d = uint32_t(c - 'A' + 10);
        else break;
        // A ninth digit fails the whole number instead of truncating it, so "123456789" is
        // rejected. No 0x prefix is accepted: "0x10" reads 0 and stops at the x.
        if (digits == 8) return false;
        x = x << 4 | d;
    }
    if (digits == 0) return false;
    *v = x;
    return true;
}

// Carriage returns count as blanks, so a stray CR inside a line does not break parsing.
void skip_blanks(const char*& p, const char* end) {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r')) p++;
}

// Expects exactly 19 numbers in the order d0-d7, a0-a6, usp, ssp, sr, pc, and trailing text is an
// error. A7 is not stored; it is rebuilt from usp or ssp according to S. *s is written only after
// all 19 numbers parse.
bool parse_regs(const char* p, const char* end, m68k_vector_state* s) {
    uint32_t v[19];
    for (uint32_t& x : v) {
        skip_blanks(p, end);
        if (!hex_word(p, end, &x)) return false;
    }
    skip_blanks(p, end);
    if (p != end) return false;
    for (int i = 0; i < 8; i++) s->d[i] = v[i];
    for (int i = 0; i < 7; i++) s->a[i] = v[8 + i];
    s->usp = v[15];
    s->ssp = v[16];
    s->sr = v[17];
    s->pc = v[18];
    return true;
}

// Reads blank-separated address=byte pairs with no blanks around the '='. Each address is cut to
// 24 bits, and each pair is appended, so several iram or fram lines for one test accumulate.
bool parse_ram(const char* p, const char* end, m68k_vector_state* s) {
    for (;;) {
        skip_blanks(p, end);
        if (p == end) return true;
        uint32_t a, b;
        if (!hex_word(p, end, &a) || p == end || *p != '=') return false;
        p++;
        if (!hex_word(p, end, &b) || b > 0xFF) return false;
        s->ram.emplace_back(a & 0xFFFFFF, uint8_t(b));
    }
}

bool starts(const char* p, const char* end, const char* word) {
    size_t n = std::strlen(word);
    // The word must end the line or be followed by a space, so "testing" does not match "test" and
    // a tab after the keyword is not accepted.
    return size_t(end - p) >= n && std::memcmp(p, word, n) == 0 && (size_t(end - p) == n || p[n] == ' ');
}

// The opcode word from the test's initial memory, at pc - 4.
bool find_opcode(m68k_vector* v) {
    // For example, pc 0x1004 takes the high byte from 0x1000 and the low byte from 0x1001. pc 2
    // wraps to 0xFFFFFE. If an address is listed twice, its last entry wins.
    uint32_t at = (v->init.pc - 4) & 0xFFFFFF;
    int found = 0;
    uint16_t op = 0;
    for (const auto& [a, b] : v->init.ram) {
        if (a == at) op = uint16_t((op & 0x00FF) | b << 8), found |= 1;
        if (a == ((at + 1) & 0xFFFFFF)) op = uint16_t((op & 0xFF00) | b), found |= 2;
    }
    v->opcode = op;
    return found == 3;
}

// From 0xE00000 up, only the low 16 bits pick the byte in the 64 KB work RAM, so 0xE01234 and
// 0xFF1234 are the same byte. Lower addresses index the test memory directly.
uint8_t* byte_at(uint32_t a) {
    a &= 0xFFFFFF;
    if (a >= 0xE00000) return cpu68k_ram + (a & 0xFFFF);
    return cpu68k_test_memory() + a;
}

// Two different addresses of the test that land on one byte of the work RAM (its
// mirrors from 0xE00000 up) cannot both hold their own value here.
bool aliases_work_ram(const m68k_vector& v) {
    // Maps each work-RAM offset to the first full address seen for it; the same address listed
    // again in both lists is not an alias.
    std::map<uint32_t, uint32_t> owner;
    for (const auto* list : {&v.init.ram, &v.final.ram})
        for (const auto& [a, b] : *list) {
            if (a < 0xE00000) continue;
            auto [it, fresh] = owner.emplace(a & 0xFFFF, a);
            if (!fresh && it->second != a) return true;
        }
    return false;
}

// This relies on the memory operand types forming one contiguous run of values from CPU68K_OT_AIND
// to CPU68K_OT_PCIDX.
bool is_memory_type(uint32_t t) { return t >= CPU68K_OT_AIND && t <= CPU68K_OT_PCIDX; }

// Appends text such as " d3=5 want 7;" to *diff, so an empty diff means every compared item
// matched.
void add_diff(std::string* diff, const char* what, uint32_t got, uint32_t want) {
    char b[96];
    std::snprintf(b, sizeof b, " %s=%X want %X;", what, unsigned(got), unsigned(want));
    *diff += b;
}

}  // namespace

const char* m68k_vector_skip_name(int reason) {
    return reason >= 0 && reason < M68K_SKIP_REASONS ? SKIP_NAMES[reason] : "?";
}

// A test runs from "test <name>" to "end". Blank lines and '#' lines are ignored, and a trailing
// CR is trimmed. Any error clears *out and reports path:line.
bool m68k_vectors_load(const std::string& path, std::vector<m68k_vector>* out, std::string* error) {
    out->clear();
    std::string text;
    if (!read_gz(path, &text, error)) return false;
    auto fail = [&](size_t line, const char* what) {
        *error = path + ":" + std::to_string(line) + ": " + what;
        out->clear();
        return false;
    };
    m68k_vector v{};
    bool open = false, have_init = false, have_final = false;
    size_t line = 0;
    for (size_t pos = 0; pos < text.size();) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        const char* p = text.data() + pos;
        const char* end = text.data() + nl;
        pos = nl + 1;
        line++;
        if (end > p && end[-1] == '\r') end--;
        if (p == end || *p == '#') continue;
        if (starts(p, end, "test")) {
            if (open) return fail(line, "test without end");
            v = m68k_vector{};
            // min guards a bare "test" line, which gives an empty name.
            v.name.assign(p + std::min<size_t>(5, size_t(end - p)), end);
            open = true;
            have_init = have_final = false;
            continue;
        }
        if (!open) return fail(line, "line outside a test");
        if (starts(p, end, "init")) {
            // The offset lands on the space that starts guaranteed, or on the end of the line,
            // which parse_regs then rejects.
            if (!parse_regs(p + 4, end, &v.init)) return fail(line, "bad init registers");
            have_init = true;
        } else if (starts(p, end, "final")) {
            if (!parse_regs(p + 5, end, &v.final)) return fail(line, "bad final registers");
            have_final = true;
        } else if (starts(p, end, "iram")) {
            if (!parse_ram(p + 4, end, &v.init)) return fail(line, "bad iram");
        } else if (starts(p, end, "fram")) {
            if (!parse_ram(p + 4, end, &v.final)) return fail(line, "bad fram");
        } else if (starts(p, end, "aerr")) {
            const char* q = p + 4;
            uint32_t x;
            skip_blanks(q, end);
            // Only 0 or 1 is allowed.
            if (!hex_word(q, end, &x) || x > 1) return fail(line, "bad aerr");
            v.address_error = x == 1;
        } else if (starts(p, end, "cycles")) {
            // Clocks are not compared: every instruction charges one fixed count here.
        } else if (starts(p, end, "end")) {
            if (!have_init || !have_final) return fail(line, "test without init or final");
            // iram itself is optional, but the two opcode bytes must be in it.
            if (!find_opcode(&v)) return fail(line, "test without its opcode in iram");
            out->push_back(std::move(v));
            open = false;
        } else {
            return fail(line, "unknown line");
        }
    }
    // Catches a test left open at the end of the file.
    if (open) return fail(line, "test without end");
    // A file with no complete test is an error, not an empty success.
    if (out->empty()) return fail(line, "no tests");
    return true;
}

// The order matters: memory is installed after init, and reset comes last so that cpu68k_ram
// exists. Returns false if any step fails.
bool m68k_vectors_prepare() {
    if (cpu68k_init() != 0) return false;
    uint8_t* mem = cpu68k_test_install_memory();
    if (!mem) return false;
    cpu68k_reset();  // allocates the work RAM
    return cpu68k_ram != nullptr;
}

// The first matching rule wins, so a vector with both an address error and the trace bit counts as
// an address error.
int m68k_vector_skip_reason(const m68k_vector& v) {
    if (v.address_error) return M68K_SKIP_ADDRESS_ERROR;
    if (v.init.sr & CPU68K_SR_T) return M68K_SKIP_TRACE;
    const iib_record* iib = cpu68k_opcode_def(v.opcode);
    if (!iib || iib->mnemonic == M_ILLEGAL) return M68K_SKIP_NO_DEFINITION;
    uint32_t m = iib->mnemonic;
    if (m == M_STOP) return M68K_SKIP_STOP;
    // MOVE to and from USP are treated as privileged even when the definition's flags do not mark
    // them.
    bool privileged = (iib->flags & CPU68K_IIB_PRIVILEGED) || m == M_MOVETUSP || m == M_MOVEFUSP;
    if (privileged && !(v.init.sr & CPU68K_SR_S)) return M68K_SKIP_PRIVILEGE;
    // This is the byte-sized form of the MOVE-to-SR definition with a memory source.
    if (m == M_MOVETSR && iib->size == 1 && is_memory_type(iib->stype)) return M68K_SKIP_CCR_FROM_MEMORY;
    // The low three opcode bits give the address register, and 7 selects A7.
    if ((m == M_LINK || m == M_UNLK) && (v.opcode & 7) == 7) return M68K_SKIP_A7_FRAME;
    if (m == M_TRAPV || m == M_TAS) return M68K_SKIP_TRAPV_TAS;
    return M68K_VECTOR_RUN;
}

int m68k_vector_run(const m68k_vector& v, std::string* diff, m68k_vector_variant variant) {
    diff->clear();
    int reason = m68k_vector_skip_reason(v);
    if (reason != M68K_VECTOR_RUN) return reason;
    // Checked after the other rules, so a vector that matches one of them is counted under that
    // reason instead.
    if (aliases_work_ram(v)) return M68K_SKIP_RAM_ALIAS;
    const iib_record* iib = cpu68k_opcode_def(v.opcode);
    uint32_t m = iib->mnemonic;

    for (const auto& [a, b] : v.init.ram) *byte_at(a) = b;
    const m68k_vector_state& s = v.init;
    for (int i = 0; i < 8; i++) cpu68k_regs.d[i] = s.d[i];
    for (int i = 0; i < 7; i++) cpu68k_regs.a[i] = s.a[i];
    bool super = s.sr & CPU68K_SR_S;
    // a7 holds the stack pointer that S selects, and sp holds the other one.
    cpu68k_regs.a[7] = super ? s.ssp : s.usp;
    cpu68k_regs.sp = super ? s.usp : s.ssp;
    cpu68k_regs.sr = s.sr;
    // The vector's pc is 4 past the opcode, while the core's pc points at it.
    cpu68k_regs.pc = s.pc - 4;
    cpu68k_regs.stopped = 0;
    cpu68k_regs.pending = 0;
    cpu68k_halted = 0;

    const bool plain = variant == M68K_PLAIN_VARIANT;
    int32_t clocks = cpu68k_step(!plain);
    bool trapped = cpu68k_block_left != 0;

    const m68k_vector_state& f = v.final;
    // The real CPU went on at the next instruction unless it took an exception.
    bool want_trapped = f.pc != s.pc + 2 * iib->words;
    // The plain variant keeps the condition codes it found; the rest of SR ends as on
    // the 68000 (an exception sets S). Where an instruction loads the whole SR both
    // variants load it.
    uint32_t want_sr = f.sr;
    // For example, s.sr 0x2704 and f.sr 0x2700 give want_sr 0x2704 in the plain variant.
    if (plain && cpu68k_iib_set(iib->flags)) want_sr = (f.sr & ~0xFFu) | (s.sr & 0xFF);

    // What is compared, by instruction.
    uint32_t sr_mask = 0xFFFF;
    bool memory = true;
    uint32_t stacked_flags_at = 0xFFFFFFFF;  // address of a stacked SR low byte whose flags are ignored
    if (m == M_ORSR || m == M_ANDSR || m == M_EORSR || m == M_MOVETSR || m == M_RTE || m == M_RTR) {
        // The SR loads keep the bits the 68000 does not implement.
        sr_mask = 0xA71F;
    }
    // N and V after BCD arithmetic are not compared.
    if (m == M_ABCD || m == M_SBCD || m == M_NBCD) sr_mask &= ~(CPU68K_SR_N | CPU68K_SR_V);
    if (m == M_CHK) {
        // Only whether it trapped, the registers and the pc: the flags are the 68000's
        // undocumented ones, on the stack as well.
        sr_mask = 0;
        memory = false;
    }
    if (m == M_DIVU || m == M_DIVS) {
        if (want_trapped) {
            // On a divide by zero the 68000 leaves and stacks flags of its own; the
            // flags variant sets others and the plain one keeps those it found.
            sr_mask &= ~0x1Fu;
            // The stacked SR word sits at the final ssp, and its low byte, which holds the flags,
            // is at ssp + 1.
            stacked_flags_at = (f.ssp + 1) & 0xFFFFFF;
        } else if (!plain && (f.sr & CPU68K_SR_V)) {
            // After an overflow in the flags variant, N and Z are not compared.
            sr_mask &= ~(CPU68K_SR_N | CPU68K_SR_Z);
        }
    }

    if (clocks < 0) *diff += " invalid opcode;";
    if (cpu68k_halted) *diff += " halted;";
    // Trapping is compared directly only for CHK; for the others the pc comparison shows it.
    if (m == M_CHK && trapped != want_trapped) add_diff(diff, "trapped", trapped, want_trapped);
    static const char* const DNAME[8] = {"d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7"};
    static const char* const ANAME[7] = {"a0", "a1", "a2", "a3", "a4", "a5", "a6"};
    for (int i = 0; i < 8; i++)
        if (cpu68k_regs.d[i] != f.d[i]) add_diff(diff, DNAME[i], cpu68k_regs.d[i], f.d[i]);
    for (int i = 0; i < 7; i++)
        if (cpu68k_regs.a[i] != f.a[i]) add_diff(diff, ANAME[i], cpu68k_regs.a[i], f.a[i]);
    // usp and ssp are taken back out of a7 and sp according to the final S bit.
    bool fsuper = cpu68k_regs.sr & CPU68K_SR_S;
    uint32_t usp = fsuper ? cpu68k_regs.sp : cpu68k_regs.a[7];
    uint32_t ssp = fsuper ? cpu68k_regs.a[7] : cpu68k_regs.sp;
    if (usp != f.usp) add_diff(diff, "usp", usp, f.usp);
    if (ssp != f.ssp) add_diff(diff, "ssp", ssp, f.ssp);
    if ((cpu68k_regs.sr ^ want_sr) & sr_mask) add_diff(diff, "sr", cpu68k_regs.sr & 0xFFFF, want_sr);
    // Both sides are in the core's pc terms, 4 below the vector's pc.
    if (cpu68k_regs.pc != f.pc - 4) add_diff(diff, "pc", cpu68k_regs.pc, f.pc - 4);
    if (memory) {
        for (const auto& [a, b] : f.ram) {
            // At the stacked flags byte, only its top three bits are compared.
            uint32_t mask = a == stacked_flags_at ? 0xE0 : 0xFF;
            uint32_t got = *byte_at(a);
            if ((got ^ b) & mask) {
                char what[16];
                std::snprintf(what, sizeof what, "[%06X]", unsigned(a));
                add_diff(diff, what, got, b);
            }
        }
    }

    // Zeroes every address listed in either list, so the next vector does not see this one's bytes
    // there.
    for (const auto* list : {&v.init.ram, &v.final.ram})
        for (const auto& [a, b] : *list) *byte_at(a) = 0;
    cpu68k_halted = 0;
    return M68K_VECTOR_RUN;
}

bool m68k_vectors_run_file(const std::string& path, m68k_vector_file_result* out, uint32_t line_mask,
                           size_t keep_failures) {
    *out = m68k_vector_file_result{};
    std::vector<m68k_vector> vectors;
    if (!m68k_vectors_load(path, &vectors, &out->error)) return false;
    for (const m68k_vector& v : vectors) {
        // Bit n of line_mask selects opcodes whose top nibble is n. For example, 0x0400 runs only
        // 0x4xxx opcodes.
        if (!(line_mask >> (v.opcode >> 12) & 1)) continue;
        std::string diff;
        int reason = m68k_vector_run(v, &diff);
        if (reason != M68K_VECTOR_RUN) {
            out->skipped++;
            out->skipped_by[reason]++;
        } else if (diff.empty()) {
            out->passed++;
        } else {
            out->failed++;
            // keep_failures limits only the stored messages; failed still counts every failure.
            if (out->failures.size() < keep_failures) out->failures.push_back(v.name + ":" + diff);
        }
    }
    return true;
}
