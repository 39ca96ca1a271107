// The processor vectors of opcode lines 5-F, through the shared runner (the flags
// variant, with its skip and mask rules) and through the plain variant, which must end
// the same way with the condition codes left alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "m68k_vectors.h"

namespace {

constexpr uint32_t LINES_5_TO_F = 0xFFE0;

const char* const LINE5F_FILES[] = {
    "ABCD",   "SBCD",   "ADD.b",  "ADD.w",  "ADD.l",  "ADDA.w", "ADDA.l", "ADDX.b", "ADDX.w", "ADDX.l",
    "SUB.b",  "SUB.w",  "SUB.l",  "SUBA.w", "SUBA.l", "SUBX.b", "SUBX.w", "SUBX.l", "AND.b",  "AND.w",
    "AND.l",  "OR.b",   "OR.w",   "OR.l",   "EOR.b",  "EOR.w",  "EOR.l",  "CMP.b",  "CMP.w",  "CMP.l",
    "CMPA.w", "CMPA.l", "MULU",   "MULS",   "DIVU",   "DIVS",   "EXG",    "Scc",    "DBcc",   "Bcc",
    "BSR",    "MOVE.q", "ILLEGAL_LINEA", "ILLEGAL_LINEF",
    "ASL.b",  "ASL.w",  "ASL.l",  "ASR.b",  "ASR.w",  "ASR.l",  "LSL.b",  "LSL.w",  "LSL.l",  "LSR.b",
    "LSR.w",  "LSR.l",  "ROL.b",  "ROL.w",  "ROL.l",  "ROR.b",  "ROR.w",  "ROR.l",  "ROXL.b", "ROXL.w",
    "ROXL.l", "ROXR.b", "ROXR.w", "ROXR.l",
};

std::string vectors_dir() {
    // An environment variable overrides the compiled-in ROVA_SOURCE_DIR.
    const char* root = std::getenv("ROVA_SOURCE_DIR");
    return std::string(root ? root : ROVA_SOURCE_DIR) + "/../shared/testdata/m68000";
}

class Line5fVectors : public ::testing::Test {
protected:
    void SetUp() override {
        dir = vectors_dir();
        std::vector<m68k_vector> probe;
        std::string error;
        if (!m68k_vectors_load(dir + "/NOP.txt.gz", &probe, &error)) GTEST_SKIP() << "no processor vectors: " << error;
        ASSERT_TRUE(m68k_vectors_prepare());
    }
    std::string dir;
};

TEST_F(Line5fVectors, FlagsVariantPassesEveryTestThatRuns) {
    int passed = 0, failed = 0, skipped_by[M68K_SKIP_REASONS] = {};
    for (const char* name : LINE5F_FILES) {
        SCOPED_TRACE(name);
        m68k_vector_file_result r;
        ASSERT_TRUE(m68k_vectors_run_file(dir + "/" + name + ".txt.gz", &r, LINES_5_TO_F)) << r.error;
        EXPECT_EQ(r.failed, 0);
        for (const std::string& f : r.failures) ADD_FAILURE() << f;
        // About half of each file starts traced and some take address errors; a skip
        // rule that swallowed a file would show here.
        EXPECT_GE(r.passed, 40) << r.skipped << " skipped";
        std::printf("%-14s passed %3d failed %d skipped %d\n", name, r.passed, r.failed, r.skipped);
        passed += r.passed;
        failed += r.failed;
        for (int i = 0; i < M68K_SKIP_REASONS; i++) skipped_by[i] += r.skipped_by[i];
    }
    std::printf("lines 5-F: passed %d failed %d\n", passed, failed);
    // Index 0 is left out of the per-reason skip report.
    for (int i = 1; i < M68K_SKIP_REASONS; i++)
        if (skipped_by[i]) std::printf("  skipped %d: %s\n", skipped_by[i], m68k_vector_skip_name(i));
}

TEST_F(Line5fVectors, PlainVariantEndsTheSameWithFlagsKept) {
    int passed = 0;
    for (const char* name : LINE5F_FILES) {
        SCOPED_TRACE(name);
        std::vector<m68k_vector> vectors;
        std::string error;
        ASSERT_TRUE(m68k_vectors_load(dir + "/" + name + ".txt.gz", &vectors, &error)) << error;
        int failed = 0;
        for (const m68k_vector& v : vectors) {
            // Shifts the mask by the opcode's top nibble: 0x4E71 gives 4, and bit 4 of 0xFFE0 is
            // clear, so that vector is passed over.
            if (!(LINES_5_TO_F >> (v.opcode >> 12) & 1)) continue;
            std::string diff;
            // Vectors the runner declines count neither way, and at most 5 failures per file are
            // reported.
            if (m68k_vector_run(v, &diff, M68K_PLAIN_VARIANT) != M68K_VECTOR_RUN) continue;
            if (diff.empty()) passed++;
            else if (++failed <= 5) ADD_FAILURE() << v.name << ":" << diff;
        }
        EXPECT_EQ(failed, 0);
    }
    EXPECT_GT(passed, 5000);
}

}  // namespace
