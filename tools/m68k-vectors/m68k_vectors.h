#pragma once
// Single-instruction 68000 vectors: a known register and memory state, one
// instruction, the state after it, as recorded from a real 68000. Read from gzip'd text
// files (one block per test: test, init, iram, final, fram, aerr, cycles, end) and run
// through the one-instruction seam of tests/support/cpu68k_test.h on the flat test memory.
//
// This machine differs from a real 68000 on purpose in a few places; the tests that
// land there are skipped (m68k_vector_skip_reason) or compared with a mask
// (m68k_vector_run), and nothing else is excused.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct m68k_vector_state {
    uint32_t d[8];
    uint32_t a[7];
    uint32_t usp, ssp;
    uint32_t sr;
    uint32_t pc;  // the instruction's address + 4, as the real CPU's prefetch leaves it
    std::vector<std::pair<uint32_t, uint8_t>> ram;  // 24-bit address, byte
};

struct m68k_vector {
    std::string name;
    m68k_vector_state init, final;
    bool address_error;  // the real 68000 takes an address error here
    uint16_t opcode;     // the instruction word, from the initial memory
};

// Why a test is not run. M68K_VECTOR_RUN: it is.
enum m68k_vector_skip : int {
    M68K_VECTOR_RUN = 0,
    M68K_SKIP_ADDRESS_ERROR,    // no address-error exception here
    M68K_SKIP_TRACE,            // tracing is not modelled
    M68K_SKIP_NO_DEFINITION,    // ILLEGAL is an error report; other opcodes halt the CPU
    M68K_SKIP_STOP,             // the CPU waits on the STOP itself
    M68K_SKIP_PRIVILEGE,        // the next instruction's address is stacked; RESET is unprivileged
    M68K_SKIP_CCR_FROM_MEMORY,  // MOVE <mem>,CCR reads the byte at the address, not a word
    M68K_SKIP_A7_FRAME,         // LINK A7 and UNLK A7
    M68K_SKIP_TRAPV_TAS,
    M68K_SKIP_RAM_ALIAS,        // two of its addresses share one byte of the 64 KB work RAM
    M68K_SKIP_REASONS
};

// A short text for each reason, for reports.
const char* m68k_vector_skip_name(int reason);

// Reads every vector of one file. On failure returns false with a message in *error
// and leaves *out empty.
bool m68k_vectors_load(const std::string& path, std::vector<m68k_vector>* out, std::string* error);

// Initialises the 68000 and lays the flat test memory over the map. Call once before
// running vectors; false when the CPU tables or the memory cannot be set up.
bool m68k_vectors_prepare();

// The reason to skip `v` that shows before it runs (all but the work-RAM alias).
int m68k_vector_skip_reason(const m68k_vector& v);

// The handler variant a vector runs through: the one that sets the condition codes, or
// the plain one that the block builder picks where no later instruction reads them.
enum m68k_vector_variant : int { M68K_FLAGS_VARIANT, M68K_PLAIN_VARIANT };

// Runs one vector from its initial state, compares the result and clears the memory it
// used. Returns a skip reason (nothing ran) or M68K_VECTOR_RUN; then *diff is empty
// when everything compared matched, else it lists what differed. The plain variant must
// end like the real CPU in everything but the condition codes, which it leaves as they
// were: a change to them shows in *diff as "sr".
int m68k_vector_run(const m68k_vector& v, std::string* diff, m68k_vector_variant variant = M68K_FLAGS_VARIANT);

// The counts of one file.
struct m68k_vector_file_result {
    int passed = 0, failed = 0, skipped = 0;
    int skipped_by[M68K_SKIP_REASONS] = {};
    std::vector<std::string> failures;  // "test name: differences", the first few
    std::string error;                  // set when the file could not be read
};

// Runs every vector of the file whose opcode lies on one of the opcode lines in
// `line_mask` (bit n: line n); the others are not counted. Keeps the texts of at most
// `keep_failures` failures. False when the file could not be read.
bool m68k_vectors_run_file(const std::string& path, m68k_vector_file_result* out, uint32_t line_mask = 0xFFFF,
                           size_t keep_failures = 5);
