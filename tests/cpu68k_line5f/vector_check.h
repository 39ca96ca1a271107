#pragma once
// Runs one processor vector through the single-instruction seam under the rules this
// machine keeps on purpose (what is skipped, which flags are not compared), so that a
// failure means a wrong handler.
#include <cstdint>
#include <string>

#include "../cpu68k/vectors.h"

enum class vector_skip {
    NONE,
    ADDRESS_ERROR,   // aerr 1: there is no address-error exception here
    TRACE,           // starts with T set: tracing is not modelled
    ALIASED,         // two of its addresses share one byte of the 64 KB work RAM
    NO_DEFINITION,   // an opcode that no definition claims
    OTHER_LINES,     // an opcode of lines 0-4, whose handlers are checked elsewhere
};
constexpr int VECTOR_SKIP_REASONS = 6;
const char* vector_skip_name(vector_skip s);

// The opcode of a vector: the word at its starting pc.
uint16_t vector_opcode(const m68k_vector& v);

// Why `v` is not run, or NONE.
vector_skip vector_skip_reason(const m68k_vector& v);

// Runs `v` (which must not be skipped) through the flags variant, or through the plain
// variant when `flags` is false: the plain variant must leave SR as it found it and
// otherwise end like the real CPU. Returns what differed, empty when nothing did.
std::string vector_check(const m68k_vector& v, bool flags);
