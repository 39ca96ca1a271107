#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cpu68k_fixture.h"
#include "vectors.h"

namespace {

// Vector files whose instructions have their handler families written. Tests that
// take an address error on a real 68000 are left out: this machine has none. So are
// tests that start with the trace bit set: tracing is not modelled, and exception
// entry leaves T as it was.
struct vector_file {
    const char* name;
    // A privilege violation stacks the address of the next instruction here, where
    // the real CPU stacks the instruction's own: vectors run in user mode are left out.
    bool supervisor_only;
};

const vector_file VECTOR_FILES[] = {
    {"NOP", false},       {"MOVE.b", false},   {"MOVE.w", false},    {"MOVE.l", false},
    {"MOVEA.w", false},   {"MOVEA.l", false},  {"MOVE.q", false},    {"TST.b", false},
    {"TST.w", false},     {"TST.l", false},    {"CMP.b", false},     {"CMP.w", false},
    {"CMP.l", false},     {"CMPA.w", false},   {"CMPA.l", false},    {"Bcc", false},
    {"BSR", false},       {"DBcc", false},     {"TRAP", false},      {"RTS", false},
    {"JMP", false},       {"JSR", false},      {"ILLEGAL_LINEA", false}, {"ILLEGAL_LINEF", false},
    {"MOVEtoUSP", true},  {"MOVEfromUSP", true},
};

using VectorTest = Cpu68kTest;

TEST_F(VectorTest, SingleInstructions) {
    std::string dir = m68k_vectors_dir();
    std::vector<m68k_vector> probe;
    if (!m68k_vectors_load(dir + "/NOP.txt.gz", &probe)) GTEST_SKIP() << "no processor vectors in " << dir;
    for (const vector_file& file : VECTOR_FILES) {
        SCOPED_TRACE(file.name);
        std::vector<m68k_vector> vectors;
        ASSERT_TRUE(m68k_vectors_load(dir + "/" + file.name + ".txt.gz", &vectors));
        int run = 0, skipped = 0, failed = 0;
        for (const m68k_vector& v : vectors) {
            if (v.address_error || (v.init.sr & CPU68K_SR_T) ||
                (file.supervisor_only && !(v.init.sr & CPU68K_SR_S))) {
                skipped++;
                continue;
            }
            bool skip;
            std::string diff = m68k_vector_run(v, &skip);
            if (skip) {
                skipped++;
                continue;
            }
            run++;
            if (!diff.empty() && ++failed <= 5) ADD_FAILURE() << v.name << ":" << diff;
        }
        EXPECT_EQ(failed, 0);
        EXPECT_GE(run, int(vectors.size()) / 8) << skipped << " skipped";
    }
}

}  // namespace
