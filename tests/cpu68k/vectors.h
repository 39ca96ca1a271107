#pragma once
// Single-instruction 68000 vectors: a known register and memory state, one
// instruction, the state after it. Read from the gzip'd text files of the shared test
// data (see its README for the format).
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
    std::vector<std::pair<uint32_t, uint8_t>> ram;
};

struct m68k_vector {
    std::string name;
    m68k_vector_state init, final;
    bool address_error;
};

// Reads every vector of one file; false when the file cannot be read or is malformed.
bool m68k_vectors_load(const std::string& path, std::vector<m68k_vector>* out);

// Sets the CPU and memory to `v.init` (through cpu68k_test memory and the work RAM),
// runs the instruction with cpu68k_step, compares with `v.final` and puts the touched
// memory back to 0. Returns an empty string when everything matches, else what
// differed. `skipped` is set instead when the vector cannot be laid out in this
// machine's memory (two of its addresses share one work-RAM byte).
std::string m68k_vector_run(const m68k_vector& v, bool* skipped);

// Folder of the shared vectors.
std::string m68k_vectors_dir();
