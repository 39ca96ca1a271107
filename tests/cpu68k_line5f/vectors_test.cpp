// The processor vectors of opcode lines 5-F: every vector that is not skipped must end
// like the real CPU, through the flags variant; and through the plain variant with the
// condition codes left as they were.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "line5f_fixture.h"
#include "vector_check.h"

namespace {

// Each name is a gzipped vector file in m68k_vectors_dir(). A missing file fails the test through
// the ASSERT below; only a missing NOP file skips it.
const char* const LINE5F_FILES[] = {
    "ABCD",    "SBCD",    "ADD.b",   "ADD.w",   "ADD.l",   "ADDA.w",  "ADDA.l",  "ADDX.b",  "ADDX.w",
    "ADDX.l",  "SUB.b",   "SUB.w",   "SUB.l",   "SUBA.w",  "SUBA.l",  "SUBX.b",  "SUBX.w",  "SUBX.l",
    "AND.b",   "AND.w",   "AND.l",   "OR.b",    "OR.w",    "OR.l",    "EOR.b",   "EOR.w",   "EOR.l",
    "CMP.b",   "CMP.w",   "CMP.l",   "CMPA.w",  "CMPA.l",  "MULU",    "MULS",    "DIVU",    "DIVS",
    "EXG",     "Scc",     "DBcc",    "Bcc",     "BSR",     "MOVE.q",  "ILLEGAL_LINEA", "ILLEGAL_LINEF",
    "ASL.b",   "ASL.w",   "ASL.l",   "ASR.b",   "ASR.w",   "ASR.l",   "LSL.b",   "LSL.w",   "LSL.l",
    "LSR.b",   "LSR.w",   "LSR.l",   "ROL.b",   "ROL.w",   "ROL.l",   "ROR.b",   "ROR.w",   "ROR.l",
    "ROXL.b",  "ROXL.w",  "ROXL.l",  "ROXR.b",  "ROXR.w",  "ROXR.l",
};

// The bool parameter selects the handler variant: true for flags and false for plain.
class Line5fVectors : public Line5fTest, public ::testing::WithParamInterface<bool> {};

TEST_P(Line5fVectors, EndLikeTheRealCpu) {
    bool flags = GetParam();
    std::string dir = m68k_vectors_dir();
    std::vector<m68k_vector> probe;
    // NOP serves as a probe for whether the vector folder is present at all.
    if (!m68k_vectors_load(dir + "/NOP.txt.gz", &probe)) GTEST_SKIP() << "no processor vectors in " << dir;
    // Indexed by the vector_skip value, so slot 0 (NONE) counts the vectors that ran.
    int total[VECTOR_SKIP_REASONS] = {};
    int failed_total = 0;
    for (const char* name : LINE5F_FILES) {
        SCOPED_TRACE(name);
        std::vector<m68k_vector> vectors;
        ASSERT_TRUE(m68k_vectors_load(dir + "/" + name + ".txt.gz", &vectors));
        int count[VECTOR_SKIP_REASONS] = {};
        int failed = 0;
        for (const m68k_vector& v : vectors) {
            vector_skip why = vector_skip_reason(v);
            count[int(why)]++;
            if (why != vector_skip::NONE) continue;
            std::string diff = vector_check(v, flags);
            // Every differing vector counts in failed, but only the first five of each file are
            // printed, which keeps output short when a handler is badly wrong.
            if (!diff.empty() && ++failed <= 5) ADD_FAILURE() << v.name << ":" << diff;
        }
        EXPECT_EQ(failed, 0);
        // A good part of every file runs (about half start traced): a skip rule that
        // swallowed a file would show here.
        EXPECT_GE(count[0], int(vectors.size()) / 5);
        // The per-file table is printed only in the flags run, so it appears once per test binary.
        if (flags) {
            std::printf("%-14s passed %3d failed %d", name, count[0] - failed, failed);
            for (int r = 1; r < VECTOR_SKIP_REASONS; r++)
                if (count[r]) std::printf(", skipped %d (%s)", count[r], vector_skip_name(vector_skip(r)));
            std::printf("\n");
        }
        for (int r = 0; r < VECTOR_SKIP_REASONS; r++) total[r] += count[r];
        failed_total += failed;
    }
    // The totals line labels its variant, so the two runs' summaries can be told apart.
    std::printf("%s variant: passed %d failed %d", flags ? "flags" : "plain", total[0] - failed_total, failed_total);
    for (int r = 1; r < VECTOR_SKIP_REASONS; r++)
        std::printf(", skipped %d (%s)", total[r], vector_skip_name(vector_skip(r)));
    std::printf("\n");
}

// The generator names the two instances Flags and Plain.
INSTANTIATE_TEST_SUITE_P(Variants, Line5fVectors, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Flags" : "Plain"; });

}  // namespace
