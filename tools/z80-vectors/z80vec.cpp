/*
 * Reads gzip'd Z80 vector files one `test` … `end` block at a time and runs each block's single
 * instruction on a flat 64 KB RAM. It then compares the registers and memory against the block's
 * final state. `z80vec_run_file` swaps the flat RAM into the memz80 page tables, then restores
 * them once the file has been read. It skips tests whose outcome this setup cannot reproduce and
 * hands the rest to `run_test`. `run_test` clears only the addresses the previous test touched,
 * loads the initial state, runs the instruction and checks the result, telling an R-only
 * difference apart from a failure. The RAM, the touched list and the parsed test are shared
 * statics, so files must run one at a time.
 */
#include "z80vec.h"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "z80/memz80.h"
#include "z80/z80.h"

namespace {

// The flat RAM, and the addresses that a test listed or wrote, so the next test
// starts from zeros without clearing 64 KB.
uint8_t ram[0x10000];
// `touched_mark` keeps each address in `touched` at most once, so `touched_count` never exceeds
// 0x10000 entries.
uint8_t touched_mark[0x10000];
uint16_t touched[0x10000];
int touched_count;

void touch(uint16_t a) {
    if (touched_mark[a]) return;
    touched_mark[a] = 1;
    touched[touched_count++] = a;
}

uint8_t flat_fetch(uint16_t a) { return ram[a]; }
// Every write is recorded, so `run_test` both compares it against the expected bytes and clears it
// before the next test.
void flat_store(uint16_t a, uint8_t v) {
    ram[a] = v;
    touch(a);
}

// A block listing more cells than this on one `iram` or `fram` line is treated as malformed rather
// than truncated.
constexpr int MAX_CELLS = 256;

struct cell {
    uint16_t address;
    uint8_t value;
};

// Register order of the init and final lines.
enum {
    // The order must match the columns of the `init` and `final` lines, which `parse_regs` reads
    // by position.
    R_PC, R_SP, R_A, R_B, R_C, R_D, R_E, R_F, R_H, R_L, R_I, R_R, R_EI, R_WZ, R_IX, R_IY,
    R_AF2, R_BC2, R_DE2, R_HL2, R_IM, R_P, R_Q, R_IFF1, R_IFF2, R_COUNT
};

// Indexed by the enum above; used only to name registers in failure descriptions.
const char* const REG_NAMES[R_COUNT] = {"pc", "sp",  "a",   "b",   "c",   "d",   "e",  "f",  "h",
                                        "l",  "i",   "r",   "ei",  "wz",  "ix",  "iy", "af'", "bc'",
                                        "de'", "hl'", "im", "p",   "q",   "iff1", "iff2"};

// One parsed block. `cycles` stays -1 when the block has no `cycles` line, and `ops` keeps at most
// the first four opcode words.
struct vector_test {
    char name[64];
    uint8_t ops[4];
    int op_count;
    uint32_t init[R_COUNT], final[R_COUNT];
    cell iram[MAX_CELLS], fram[MAX_CELLS];
    int iram_count, fram_count;
    bool has_ports;
    int cycles;
};

// Splits `line` in place into whitespace-separated words.
int split(char* line, char** words, int max) {
    // `strtok_r` writes NULs into `line`, so the words point into it; words beyond `max` are
    // dropped silently.
    int n = 0;
    char* save = nullptr;
    for (char* w = strtok_r(line, " \t\r\n", &save); w && n < max; w = strtok_r(nullptr, " \t\r\n", &save))
        words[n++] = w;
    return n;
}

// Empty words and words with trailing characters are rejected; the result is cut to 32 bits by the
// cast.
bool parse_hex(const char* s, uint32_t* out) {
    char* end = nullptr;
    uint64_t v = std::strtoull(s, &end, 16);
    if (!end || *end || end == s) return false;
    *out = uint32_t(v);
    return true;
}

bool parse_regs(char** words, int n, uint32_t* regs) {
    // `words[0]` is the key, so a valid line has exactly R_COUNT + 1 = 26 words.
    if (n != R_COUNT + 1) return false;
    for (int i = 0; i < R_COUNT; i++)
        if (!parse_hex(words[i + 1], &regs[i])) return false;
    return true;
}

// Each word is hex `address=value`, for example `8000=3E` becomes {0x8000, 0x3E}; the `=` is
// overwritten with NUL in place so both halves parse separately.
bool parse_cells(char** words, int n, cell* cells, int* count) {
    *count = 0;
    for (int i = 1; i < n; i++) {
        char* eq = std::strchr(words[i], '=');
        if (!eq || *count >= MAX_CELLS) return false;
        *eq = 0;
        uint32_t a, v;
        if (!parse_hex(words[i], &a) || !parse_hex(eq + 1, &v) || a > 0xFFFF || v > 0xFF) return false;
        cells[(*count)++] = {uint16_t(a), uint8_t(v)};
    }
    return true;
}

// Reads the next block; 1 read, 0 end of file, -1 malformed.
int read_test(gzFile f, vector_test* t) {
    static char line[1 << 16];
    char* words[1024];
    bool in_test = false;
    while (gzgets(f, line, sizeof line)) {
        if (line[0] == '#') continue;
        int n = split(line, words, 1024);
        if (n == 0) continue;
        const char* key = words[0];
        if (!std::strcmp(key, "test")) {
            // Clearing the whole struct on each `test` line keeps counts, cells and `has_ports`
            // from leaking out of the previous block.
            std::memset(t, 0, sizeof *t);
            in_test = true;
            t->cycles = -1;
            size_t used = 0;
            for (int i = 1; i < n; i++) {
                // Joins the words with single spaces. `used` is capped at 63, so later words get a
                // one-byte buffer and the name stays NUL-terminated.
                int len = std::snprintf(t->name + used, sizeof t->name - used, "%s%s", i > 1 ? " " : "", words[i]);
                if (len > 0) used += size_t(len);
                if (used >= sizeof t->name) used = sizeof t->name - 1;
            }
            // The opcode bytes come before the test's number; "__" is a displacement.
            for (int i = 1; i < n - 1 && t->op_count < 4; i++) {
                // Every word but the last counts as an opcode byte, up to four; a word that is not
                // hex, such as `__`, is stored as 0.
                uint32_t b = 0;
                if (parse_hex(words[i], &b)) t->ops[t->op_count++] = uint8_t(b);
                else t->ops[t->op_count++] = 0;
            }
        } else if (!in_test) {
            // Any key other than `test` before the first `test` line makes the file malformed.
            return -1;
        } else if (!std::strcmp(key, "init")) {
            if (!parse_regs(words, n, t->init)) return -1;
        } else if (!std::strcmp(key, "final")) {
            if (!parse_regs(words, n, t->final)) return -1;
        } else if (!std::strcmp(key, "iram")) {
            if (!parse_cells(words, n, t->iram, &t->iram_count)) return -1;
        } else if (!std::strcmp(key, "fram")) {
            if (!parse_cells(words, n, t->fram, &t->fram_count)) return -1;
        } else if (!std::strcmp(key, "ports")) {
            // Only whether the `ports` line lists anything matters; the port values themselves are
            // not kept.
            t->has_ports = n > 1;
        } else if (!std::strcmp(key, "cycles")) {
            uint32_t c;
            // A `cycles` line with no value, or a value that is not hex, makes the block
            // malformed.
            if (n < 2 || !parse_hex(words[1], &c)) return -1;
            t->cycles = int(std::strtol(words[1], nullptr, 10));
        } else if (!std::strcmp(key, "end")) {
            return 1;
        } else {
            return -1;
        }
    }
    // End of file inside an open block is malformed; end of file between blocks is the normal end.
    return in_test ? -1 : 0;
}

// The instruction byte after any DD or FD prefix, or -1 for the CB and ED groups.
int main_opcode(const vector_test& t) {
    // For example DD 76 gives 0x76, DD CB gives -1 and a lone DD gives -1.
    if (t.op_count == 0) return -1;
    int i = (t.ops[0] == 0xDD || t.ops[0] == 0xFD) ? 1 : 0;
    if (i >= t.op_count) return -1;
    if (t.ops[0] == 0xCB || t.ops[0] == 0xED || t.ops[i] == 0xCB) return -1;
    return t.ops[i];
}

bool is_reti(const vector_test& t) {
    // RETI here is ED followed by 4D, 5D, 6D or 7D, and only as a two-byte test.
    if (t.op_count != 2 || t.ops[0] != 0xED) return false;
    uint8_t op = t.ops[1];
    return op == 0x4D || op == 0x5D || op == 0x6D || op == 0x7D;
}

void load_state(const vector_test& t) {
    // Any field not assigned below keeps whatever `z80_reset` leaves in it.
    z80_reset();
    z80_context_t& c = z80_context;
    const uint32_t* r = t.init;
    c.pc = uint16_t(r[R_PC]);
    c.sp = uint16_t(r[R_SP]);
    // A forms the high byte and F the low byte, so A=12 with F=34 gives af 0x1234.
    c.af = uint16_t(r[R_A] << 8 | (r[R_F] & 0xFF));
    c.bc = uint16_t(r[R_B] << 8 | (r[R_C] & 0xFF));
    c.de = uint16_t(r[R_D] << 8 | (r[R_E] & 0xFF));
    c.hl = uint16_t(r[R_H] << 8 | (r[R_L] & 0xFF));
    c.i = uint8_t(r[R_I]);
    c.r = uint8_t(r[R_R]);
    // R's bit 7 is kept apart in `r7`; `read_state` joins it back as `(r & 0x7F) | r7`.
    c.r7 = uint8_t(r[R_R] & 0x80);
    c.ix = uint16_t(r[R_IX]);
    c.iy = uint16_t(r[R_IY]);
    c.af2 = uint16_t(r[R_AF2]);
    c.bc2 = uint16_t(r[R_BC2]);
    c.de2 = uint16_t(r[R_DE2]);
    c.hl2 = uint16_t(r[R_HL2]);
    c.im = uint8_t(r[R_IM]);
    // Only bit 0 of each interrupt flip-flop is loaded.
    c.iff1 = uint8_t(r[R_IFF1] & 1);
    c.iff2 = uint8_t(r[R_IFF2] & 1);
}

// The model's registers in the vector's order; -1 for those it does not keep.
void read_state(int64_t* out) {
    const z80_context_t& c = z80_context;
    // Entries left at -1 (WZ, the EI latch, P and Q) are skipped by the comparison. Every other
    // entry comes from an unsigned field, so it is never negative.
    for (int i = 0; i < R_COUNT; i++) out[i] = -1;
    out[R_PC] = c.pc;
    out[R_SP] = c.sp;
    out[R_A] = c.af >> 8;
    out[R_F] = c.af & 0xFF;
    out[R_B] = c.bc >> 8;
    out[R_C] = c.bc & 0xFF;
    out[R_D] = c.de >> 8;
    out[R_E] = c.de & 0xFF;
    out[R_H] = c.hl >> 8;
    out[R_L] = c.hl & 0xFF;
    out[R_I] = c.i;
    out[R_R] = (c.r & 0x7F) | c.r7;
    out[R_IX] = c.ix;
    out[R_IY] = c.iy;
    out[R_AF2] = c.af2;
    out[R_BC2] = c.bc2;
    out[R_DE2] = c.de2;
    out[R_HL2] = c.hl2;
    out[R_IM] = c.im;
    out[R_IFF1] = c.iff1;
    out[R_IFF2] = c.iff2;
}

// A `fram` entry wins over an `iram` entry; among duplicates the first listed wins. An address
// that was only written is expected to hold 0.
uint8_t expected_at(const vector_test& t, uint16_t a) {
    for (int i = 0; i < t.fram_count; i++)
        if (t.fram[i].address == a) return t.fram[i].value;
    for (int i = 0; i < t.iram_count; i++)
        if (t.iram[i].address == a) return t.iram[i].value;
    return 0;
}

enum outcome { PASSED, FAILED, R_ONLY };

// Runs one test; describes a failure into `why`.
outcome run_test(const vector_test& t, bool* timing_differs, char* why, size_t why_len) {
    // Resets only the previous test's addresses, so the RAM is all zeros again at a cost
    // proportional to what that test touched.
    for (int i = 0; i < touched_count; i++) {
        ram[touched[i]] = 0;
        touched_mark[touched[i]] = 0;
    }
    touched_count = 0;
    for (int i = 0; i < t.iram_count; i++) {
        ram[t.iram[i].address] = t.iram[i].value;
        touch(t.iram[i].address);
    }
    // `fram` addresses are marked without being written, so a byte the instruction should have
    // written but did not is still compared.
    for (int i = 0; i < t.fram_count; i++) touch(t.fram[i].address);
    load_state(t);

    // A run of 0 T-states executes exactly one instruction. An ignored DD or FD prefix
    // is an instruction of its own here, so the one after it takes a second run.
    uint16_t start = z80_context.pc;
    int32_t used = z80_execute(0);
    int steps = 1;
    uint8_t first = ram[start];
    // The second run happens when the first byte was DD or FD, PC moved by exactly one (the prefix
    // ran alone) and the next byte is not E9.
    if ((first == 0xDD || first == 0xFD) && z80_context.pc == uint16_t(start + 1) &&
        ram[uint16_t(start + 1)] != 0xE9) {
        used += z80_execute(0);
        steps = 2;
    }
    *timing_differs = used != t.cycles;

    int64_t got[R_COUNT];
    read_state(got);
    size_t at = 0;
    why[0] = 0;
    bool r_differs = false;
    for (int i = 0; i < R_COUNT; i++) {
        if (got[i] < 0) continue;  // WZ, P, Q and the EI latch
        int64_t want = t.final[i];
        int64_t have = got[i];
        // F is compared under 0xD7, which leaves bits 5 and 3 out.
        if (i == R_F) {
            want &= 0xD7;
            have &= 0xD7;
        }
        // R is compared on its low seven bits only, and apart from the rest, so that an R-only
        // difference can be classified below.
        if (i == R_R) {
            if (((want ^ have) & 0x7F) != 0) r_differs = true;
            continue;
        }
        // `snprintf` returns the untruncated length, so `at` can pass `why_len`; this check then
        // stops further appends.
        if (want != have && at < why_len) {
            int n = std::snprintf(why + at, why_len - at, " %s %llX want %llX", REG_NAMES[i],
                                  (unsigned long long)have, (unsigned long long)want);
            if (n > 0) at += size_t(n);
        }
    }
    // Covers both the listed cells and every address the instruction wrote, so a write to an
    // unlisted address fails unless it stored 0.
    for (int i = 0; i < touched_count; i++) {
        uint16_t a = touched[i];
        uint8_t want = expected_at(t, a);
        if (ram[a] != want && at < why_len) {
            int n = std::snprintf(why + at, why_len - at, " (%04X) %02X want %02X", a, ram[a], want);
            if (n > 0) at += size_t(n);
        }
    }
    if (at == 0 && !r_differs) return PASSED;
    // The difference is taken on seven bits, so it wraps: have 0x05 with want 0x04 gives 1, and
    // have 0x00 with want 0x7F gives (0 - 127) & 0x7F = 1.
    int r_delta = int((got[R_R] - int64_t(t.final[R_R])) & 0x7F);
    // R_ONLY requires no other difference, two runs, and R exactly one count ahead; anything else
    // involving R is a failure.
    if (at == 0 && steps == 2 && r_delta == 1) return R_ONLY;
    if (r_differs && at < why_len) {
        int n = std::snprintf(why + at, why_len - at, " r %llX want %X", (unsigned long long)got[R_R],
                              unsigned(t.final[R_R]));
        if (n > 0) at += size_t(n);
    }
    return FAILED;
}

const char* base_name(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

}  // namespace

void z80vec_add(z80vec_counts* into, const z80vec_counts& from) {
    into->passed += from.passed;
    into->failed += from.failed;
    into->skipped += from.skipped;
    into->r_only += from.r_only;
    into->timing += from.timing;
    into->skip_io += from.skip_io;
    into->skip_halt += from.skip_halt;
    into->skip_ei += from.skip_ei;
    into->skip_reti += from.skip_reti;
}

int z80vec_run_file(const char* path, z80vec_counts* counts, std::FILE* log, int max_reports) {
    // A file that cannot be opened returns -1 before the page tables are touched.
    gzFile f = gzopen(path, "rb");
    if (!f) return -1;

    // Install the flat RAM for the run and put the machine's map back afterwards. Reads
    // take the bytes in place, as the RAM's do; writes go through the handler, which
    // notes every address written.
    memz80_fetch_fn saved_fetch[MEMZ80_PAGES];
    memz80_store_fn saved_store[MEMZ80_PAGES];
    uintptr_t saved_fetch_base[MEMZ80_PAGES];
    uintptr_t saved_store_base[MEMZ80_PAGES];
    std::memcpy(saved_fetch, memz80_fetch_table, sizeof saved_fetch);
    std::memcpy(saved_store, memz80_store_table, sizeof saved_store);
    std::memcpy(saved_fetch_base, memz80_fetch_base, sizeof saved_fetch_base);
    std::memcpy(saved_store_base, memz80_store_base, sizeof saved_store_base);
    for (int p = 0; p < MEMZ80_PAGES; p++) {
        memz80_fetch_table[p] = flat_fetch;
        memz80_store_table[p] = flat_store;
        // Page p fetches from `ram + p * 256`. A null store page makes writes go through
        // `flat_store`.
        memz80_set_fetch_page(p, ram + (p << 8));
        memz80_set_store_page(p, nullptr);
    }

    static vector_test t;
    int reports = 0;
    int rc;
    while ((rc = read_test(f, &t)) == 1) {
        int op = main_opcode(t);
        // The skip checks run in this order, so a test matching several reasons is counted under
        // the first one only.
        if (t.has_ports) {
            counts->skipped++;
            counts->skip_io++;
            continue;
        }
        if (op == 0x76) {
            counts->skipped++;
            counts->skip_halt++;
            continue;
        }
        if (op == 0xFB) {
            counts->skipped++;
            counts->skip_ei++;
            continue;
        }
        // RETI is skipped only when the initial IFF1 and IFF2 differ; other RETI tests run
        // normally.
        if (is_reti(t) && (t.init[R_IFF1] & 1) != (t.init[R_IFF2] & 1)) {
            counts->skipped++;
            counts->skip_reti++;
            continue;
        }
        // The speed-ups burn only budget left after the instruction, and a run of 0
        // T-states leaves none, so none of them can change a step here.
        bool timing_differs = false;
        char why[512];
        outcome o = run_test(t, &timing_differs, why, sizeof why);
        // A timing difference is counted for every test that runs, whether it passed or not, and
        // never fails it.
        if (timing_differs) counts->timing++;
        if (o == PASSED) {
            counts->passed++;
        } else if (o == R_ONLY) {
            // R-only results count as neither passed nor failed.
            counts->r_only++;
        } else {
            counts->failed++;
            if (log && reports < max_reports) {
                std::fprintf(log, "%s: %s:%s\n", base_name(path), t.name, why);
                reports++;
            }
        }
    }
    gzclose(f);
    // The saved tables are restored even when the file stopped at a malformed block.
    std::memcpy(memz80_fetch_table, saved_fetch, sizeof saved_fetch);
    std::memcpy(memz80_store_table, saved_store, sizeof saved_store);
    std::memcpy(memz80_fetch_base, saved_fetch_base, sizeof saved_fetch_base);
    std::memcpy(memz80_store_base, saved_store_base, sizeof saved_store_base);
    // `rc` is 0 at a clean end of file and -1 at a malformed block; counts from the blocks before
    // it stay added.
    return rc < 0 ? -1 : 0;
}
