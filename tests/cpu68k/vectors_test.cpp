// Single-instruction vectors recorded from a real 68000, run through the handler
// families that are written. The runner (tools/m68k-vectors) skips or masks only the
// places where this machine differs from the 68000 on purpose.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "m68k_vectors.h"

namespace {

constexpr uint32_t ALL_LINES = 0xFFFF;
constexpr uint32_t LINE_0 = 1u << 0;

struct vector_file {
    const char* name;
    uint32_t lines;   // opcode lines whose tests count
    int all_skipped;  // a skip reason that takes every test of the file, or 0
};

const vector_file VECTOR_FILES[] = {
    // Opcode line 0.
    {"ORItoCCR", ALL_LINES, 0}, {"ORItoSR", ALL_LINES, 0}, {"ANDItoCCR", ALL_LINES, 0},
    {"ANDItoSR", ALL_LINES, 0}, {"EORItoCCR", ALL_LINES, 0}, {"EORItoSR", ALL_LINES, 0},
    {"BTST", ALL_LINES, 0}, {"BCHG", ALL_LINES, 0}, {"BCLR", ALL_LINES, 0}, {"BSET", ALL_LINES, 0},
    {"MOVEP.w", ALL_LINES, 0}, {"MOVEP.l", ALL_LINES, 0},
    // ORI, ANDI, EORI, SUBI, ADDI and CMPI are inside the files of their two-operand
    // relatives.
    {"OR.b", LINE_0, 0}, {"OR.w", LINE_0, 0}, {"OR.l", LINE_0, 0},
    {"AND.b", LINE_0, 0}, {"AND.w", LINE_0, 0}, {"AND.l", LINE_0, 0},
    {"EOR.b", LINE_0, 0}, {"EOR.w", LINE_0, 0}, {"EOR.l", LINE_0, 0},
    {"SUB.b", LINE_0, 0}, {"SUB.w", LINE_0, 0}, {"SUB.l", LINE_0, 0},
    {"ADD.b", LINE_0, 0}, {"ADD.w", LINE_0, 0}, {"ADD.l", LINE_0, 0},
    // Lines 1-3.
    {"MOVE.b", ALL_LINES, 0}, {"MOVE.w", ALL_LINES, 0}, {"MOVE.l", ALL_LINES, 0},
    {"MOVEA.w", ALL_LINES, 0}, {"MOVEA.l", ALL_LINES, 0},
    // Line 4.
    {"NEGX.b", ALL_LINES, 0}, {"NEGX.w", ALL_LINES, 0}, {"NEGX.l", ALL_LINES, 0},
    {"CLR.b", ALL_LINES, 0}, {"CLR.w", ALL_LINES, 0}, {"CLR.l", ALL_LINES, 0},
    {"NEG.b", ALL_LINES, 0}, {"NEG.w", ALL_LINES, 0}, {"NEG.l", ALL_LINES, 0},
    {"NOT.b", ALL_LINES, 0}, {"NOT.w", ALL_LINES, 0}, {"NOT.l", ALL_LINES, 0},
    {"MOVEfromSR", ALL_LINES, 0}, {"MOVEtoCCR", ALL_LINES, 0}, {"MOVEtoSR", ALL_LINES, 0},
    {"NBCD", ALL_LINES, 0}, {"SWAP", ALL_LINES, 0}, {"PEA", ALL_LINES, 0},
    {"EXT.w", ALL_LINES, 0}, {"EXT.l", ALL_LINES, 0}, {"MOVEM.w", ALL_LINES, 0}, {"MOVEM.l", ALL_LINES, 0},
    {"TST.b", ALL_LINES, 0}, {"TST.w", ALL_LINES, 0}, {"TST.l", ALL_LINES, 0},
    {"TRAP", ALL_LINES, 0}, {"LINK", ALL_LINES, 0}, {"UNLINK", ALL_LINES, 0},
    {"MOVEtoUSP", ALL_LINES, 0}, {"MOVEfromUSP", ALL_LINES, 0}, {"RESET", ALL_LINES, 0},
    {"NOP", ALL_LINES, 0}, {"RTE", ALL_LINES, 0}, {"RTS", ALL_LINES, 0}, {"RTR", ALL_LINES, 0},
    {"JSR", ALL_LINES, 0}, {"JMP", ALL_LINES, 0}, {"CHK", ALL_LINES, 0}, {"LEA", ALL_LINES, 0},
    {"STOP", ALL_LINES, M68K_SKIP_STOP}, {"TAS", ALL_LINES, M68K_SKIP_TRAPV_TAS},
    {"TRAPV", ALL_LINES, M68K_SKIP_TRAPV_TAS},
    // Families of lines 5-F written with the core.
    {"MOVE.q", ALL_LINES, 0}, {"CMP.b", ALL_LINES, 0}, {"CMP.w", ALL_LINES, 0}, {"CMP.l", ALL_LINES, 0},
    {"CMPA.w", ALL_LINES, 0}, {"CMPA.l", ALL_LINES, 0}, {"Bcc", ALL_LINES, 0}, {"BSR", ALL_LINES, 0},
    {"DBcc", ALL_LINES, 0}, {"ILLEGAL_LINEA", ALL_LINES, 0}, {"ILLEGAL_LINEF", ALL_LINES, 0},
};

std::string vectors_dir() {
    const char* root = std::getenv("ROVA_SOURCE_DIR");
    return std::string(root ? root : ROVA_SOURCE_DIR) + "/../shared/testdata/m68000";
}

TEST(ProcessorVectors, WrittenFamiliesPassEveryTestThatRuns) {
    std::string dir = vectors_dir();
    std::vector<m68k_vector> probe;
    std::string error;
    if (!m68k_vectors_load(dir + "/NOP.txt.gz", &probe, &error)) GTEST_SKIP() << "no processor vectors: " << error;
    ASSERT_TRUE(m68k_vectors_prepare());
    for (const vector_file& file : VECTOR_FILES) {
        SCOPED_TRACE(file.name);
        m68k_vector_file_result r;
        ASSERT_TRUE(m68k_vectors_run_file(dir + "/" + file.name + ".txt.gz", &r, file.lines)) << r.error;
        EXPECT_EQ(r.failed, 0);
        for (const std::string& f : r.failures) ADD_FAILURE() << f;
        if (file.all_skipped) {
            EXPECT_EQ(r.passed, 0);
            EXPECT_GT(r.skipped_by[file.all_skipped], 0);
        } else {
            // Most of a file runs; a line filter leaves a few tests of each file.
            EXPECT_GE(r.passed, file.lines == ALL_LINES ? 25 : 1) << r.skipped << " skipped";
        }
    }
}

// Every file of the folder, whatever its instruction: nothing that runs may fail.
TEST(ProcessorVectors, WholeFolderHasNoFailures) {
    std::string dir = vectors_dir();
    DIR* d = opendir(dir.c_str());
    if (!d) GTEST_SKIP() << "no processor vectors in " << dir;
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
        size_t n = std::strlen(e->d_name);
        if (n > 7 && std::strcmp(e->d_name + n - 7, ".txt.gz") == 0) names.push_back(e->d_name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    ASSERT_TRUE(m68k_vectors_prepare());
    int passed = 0, failed = 0;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        m68k_vector_file_result r;
        ASSERT_TRUE(m68k_vectors_run_file(dir + "/" + name, &r)) << r.error;
        passed += r.passed;
        failed += r.failed;
        for (const std::string& f : r.failures) ADD_FAILURE() << f;
    }
    EXPECT_EQ(failed, 0);
    // Most tests run: the skips are the few places where this machine differs on purpose.
    EXPECT_GT(passed, 10000);
    EXPECT_GE(names.size(), 120u);
}

}  // namespace
