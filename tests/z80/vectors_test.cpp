// The Z80 single-instruction vectors, and the runner's own judgement on made-up ones.
#include <gtest/gtest.h>
#include <zlib.h>

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "z80vec.h"

namespace {

// Each gzipped vector file in the shared test-data folder goes through z80vec_run_file, and the
// test requires no failures in any of them. Timing mismatches are allowed only in the DD/FD
// byte-half files, and there every test that ran must have one. Two further tests write hand-made
// blocks to scratch files in the build folder. One checks that the runner reports the expected
// verdict counts for each block. The other checks that it returns -1 for malformed or absent
// files.
const char* const VECTOR_DIR = ROVA_SOURCE_DIR "/../shared/testdata/z80";

// Under DD and FD, the byte-half forms take 9 T-states where the Z80 takes 8 (11 for
// LD xyH,n and LD xyL,n); every other timing is the Z80's.
const std::set<int> BYTE_HALF_FORMS = {
    0x24, 0x25, 0x26, 0x2C, 0x2D, 0x2E, 0x44, 0x45, 0x4C, 0x4D, 0x54, 0x55, 0x5C, 0x5D, 0x60, 0x61,
    0x62, 0x63, 0x64, 0x65, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6F, 0x7C, 0x7D, 0x84, 0x85,
    0x8C, 0x8D, 0x94, 0x95, 0x9C, 0x9D, 0xA4, 0xA5, 0xAC, 0xAD, 0xB4, 0xB5, 0xBC, 0xBD,
};

// Only five-character names of the form dd_XX or fd_XX can match, and the last two characters are
// read as hex. For example, "dd_44" gives 0x44, which is in the set, so it matches. "ed_44" fails
// the prefix check, and "dd_cb_06" fails the size check before stoi is reached.
bool is_byte_half_file(const std::string& name) {
    if (name.size() != 5 || (name.compare(0, 3, "dd_") != 0 && name.compare(0, 3, "fd_") != 0)) return false;
    return BYTE_HALF_FORMS.count(std::stoi(name.substr(3), nullptr, 16)) != 0;
}

// A missing folder skips the test instead of failing it. Stems are sorted so that files run and
// report in a fixed order.
TEST(Z80Vectors, EveryNonSkippedTestPasses) {
    DIR* dir = opendir(VECTOR_DIR);
    if (!dir) GTEST_SKIP() << "no Z80 vectors at " << VECTOR_DIR;
    std::vector<std::string> names;
    while (dirent* e = readdir(dir)) {
        std::string n = e->d_name;
        // The size must be strictly above 7, so a file named just ".txt.gz", whose stem would be
        // empty, is left out.
        if (n.size() > 7 && n.compare(n.size() - 7, 7, ".txt.gz") == 0) names.push_back(n.substr(0, n.size() - 7));
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    ASSERT_FALSE(names.empty());

    z80vec_counts total{};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        std::string path = std::string(VECTOR_DIR) + "/" + name + ".txt.gz";
        z80vec_counts file{};
        // A nonzero return means the file could not be read or parsed, and this stops the test
        // before any counts are judged.
        ASSERT_EQ(z80vec_run_file(path.c_str(), &file, stderr, 3), 0);
        EXPECT_EQ(file.failed, 0);
        // Timing mismatches are weighed against the tests that ran: in a byte-half file, each
        // passed or R-only test must show one, and elsewhere none may.
        int ran = file.passed + file.r_only;
        if (is_byte_half_file(name)) EXPECT_EQ(file.timing, ran);
        else EXPECT_EQ(file.timing, 0);
        z80vec_add(&total, file);
    }
    std::printf("passed %d, only R differs %d, failed %d, skipped %d (ports %d, HALT %d, EI %d, RETI %d)\n",
                total.passed, total.r_only, total.failed, total.skipped, total.skip_io, total.skip_halt,
                total.skip_ei, total.skip_reti);
    // This check catches a folder whose tests all end up skipped.
    EXPECT_GT(total.passed, 0);
}

// Made-up vectors: the runner must pass the right ones and catch the wrong ones.
struct made_up_case {
    // The name only labels the trace. The block is written after a "# made up" line, so the runner
    // also has to step over that comment line for the counts to match.
    const char* name;
    const char* block;
    // These are the counts that z80vec_run_file must report for the block alone.
    int passed, failed, skipped, r_only;
};

// init/final order: pc sp a b c d e f h l i r ei wz ix iy af' bc' de' hl' im p q iff1 iff2
const made_up_case MADE_UP[] = {
    {"NOP",
     "test 00 0000\n"
     "init 100 8000 12 0 0 0 0 0 0 0 0 5 0 0 0 0 0 0 0 0 1 0 0 0 0\n"
     "iram 100=0\n"
     "final 101 8000 12 0 0 0 0 0 0 0 0 6 0 0 0 0 0 0 0 0 1 0 0 0 0\n"
     "fram 100=0\nports \ncycles 4\nend\n",
     1, 0, 0, 0},
    {"a wrong A",
     "test 00 0000\n"
     "init 100 8000 12 0 0 0 0 0 0 0 0 5 0 0 0 0 0 0 0 0 1 0 0 0 0\n"
     "iram 100=0\n"
     "final 101 8000 13 0 0 0 0 0 0 0 0 6 0 0 0 0 0 0 0 0 1 0 0 0 0\n"
     "fram 100=0\nports \ncycles 4\nend\n",
     0, 1, 0, 0},
    {"a wrong R without a prefix",
     "test 00 0000\n"
     "init 100 8000 12 0 0 0 0 0 0 0 0 5 0 0 0 0 0 0 0 0 1 0 0 0 0\n"
     "iram 100=0\n"
     "final 101 8000 12 0 0 0 0 0 0 0 0 7 0 0 0 0 0 0 0 0 1 0 0 0 0\n"
     "fram 100=0\nports \ncycles 4\nend\n",
     0, 1, 0, 0},
    {"bits 5 and 3 of F are not compared",
     "test 00 0000\n"
     "init 100 8000 12 0 0 0 0 0 0 0 0 5 0 0 0 0 0 0 0 0 1 0 0 0 0\n"
     "iram 100=0\n"
     "final 101 8000 12 0 0 0 0 28 0 0 0 6 0 0 0 0 0 0 0 0 1 0 0 0 0\n"
     "fram 100=0\nports \ncycles 4\nend\n",
     1, 0, 0, 0},
    {"an ignored prefix counts R once more",
     "test DD 00 0000\n"
     "init 100 8000 12 0 0 0 0 0 0 0 0 5 0 0 0 0 0 0 0 0 1 0 0 0 0\n"
     "iram 100=dd 101=0\n"
     "final 102 8000 12 0 0 0 0 0 0 0 0 7 0 0 0 0 0 0 0 0 1 0 0 0 0\n"
     "fram 100=dd 101=0\nports \ncycles 8\nend\n",
     0, 0, 0, 1},
    {"a byte stored in the wrong place",
     "test 77 0000\n"
     "init 100 8000 12 0 0 0 0 0 40 0 0 5 0 0 0 0 0 0 0 0 1 0 0 0 0\n"
     "iram 100=77\n"
     "final 101 8000 12 0 0 0 0 0 40 0 0 6 0 0 0 0 0 0 0 0 1 0 0 0 0\n"
     "fram 100=77 4001=12\nports \ncycles 7\nend\n",
     0, 1, 0, 0},
    {"a port access is skipped",
     "test DB 0000\n"
     "init 100 8000 12 0 0 0 0 0 0 0 0 5 0 0 0 0 0 0 0 0 1 0 0 0 0\n"
     "iram 100=db 101=fe\n"
     "final 102 8000 55 0 0 0 0 0 0 0 0 6 0 0 0 0 0 0 0 0 1 0 0 0 0\n"
     "fram 100=db 101=fe\nports 12fe=55:r\ncycles 11\nend\n",
     0, 0, 1, 0},
};

// The same path is rewritten for every case and removed once after the loop. Each run starts from
// zeroed counts, so the expected numbers describe one block only.
TEST(Z80Vectors, RunnerJudgesMadeUpVectors) {
    std::string path = std::string(ROVA_BINARY_DIR) + "/z80_made_up.txt.gz";
    for (const made_up_case& mc : MADE_UP) {
        SCOPED_TRACE(mc.name);
        gzFile f = gzopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        gzputs(f, "# made up\n");
        gzputs(f, mc.block);
        gzclose(f);
        z80vec_counts counts{};
        // No output stream is given, and only the returned counts are judged.
        ASSERT_EQ(z80vec_run_file(path.c_str(), &counts, nullptr, 0), 0);
        EXPECT_EQ(counts.passed, mc.passed);
        EXPECT_EQ(counts.failed, mc.failed);
        EXPECT_EQ(counts.skipped, mc.skipped);
        EXPECT_EQ(counts.r_only, mc.r_only);
    }
    std::remove(path.c_str());
}

// The five blocks each break one rule: too few init fields, an init line with no test line, a byte
// value above 0xFF, an unknown keyword, and a block without end. The runner must return -1 for
// each, and also for a path that does not exist.
TEST(Z80Vectors, MalformedFilesAreRefused) {
    std::string path = std::string(ROVA_BINARY_DIR) + "/z80_malformed.txt.gz";
    const char* const blocks[] = {
        "test 00 0000\ninit 1 2 3\nend\n",
        "init 100 8000 12 0 0 0 0 0 0 0 0 5 0 0 0 0 0 0 0 0 1 0 0 0 0\n",
        "test 00 0000\niram 100=1ff\nend\n",
        "test 00 0000\nbogus\nend\n",
        "test 00 0000\ncycles 4\n",
    };
    for (const char* block : blocks) {
        SCOPED_TRACE(block);
        gzFile f = gzopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        gzputs(f, block);
        gzclose(f);
        z80vec_counts counts{};
        EXPECT_EQ(z80vec_run_file(path.c_str(), &counts, nullptr, 0), -1);
    }
    z80vec_counts counts{};
    EXPECT_EQ(z80vec_run_file((path + ".absent").c_str(), &counts, nullptr, 0), -1);
    std::remove(path.c_str());
}

}  // namespace
