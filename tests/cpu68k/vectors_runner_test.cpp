// The vector runner itself: reading files (and refusing broken ones), its skip and
// mask rules, failures it must report, and the m68k-vectors program's report.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cpu68k/cpu68k.h"
#include "m68k_vectors.h"
#include "tests/support/cpu68k_test.h"

namespace {

// Defaults are supervisor mode with interrupt mask 7 (SR 0x2700), and pc 0x1004, which matches an
// instruction placed at 0x1000.
struct regs {
    uint32_t d[8] = {};
    uint32_t a[7] = {};
    uint32_t usp = 0x800, ssp = 0x8000, sr = 0x2700, pc = 0x1004;
};

// Each value is written as " %x" in the loader's order, so "init" + regs_text(r) reads "init 0 0
// ...". Sixteen bytes hold the space, eight hex digits and the terminator.
std::string regs_text(const regs& r) {
    std::string s;
    char b[16];
    auto add = [&](uint32_t v) {
        std::snprintf(b, sizeof b, " %x", unsigned(v));
        s += b;
    };
    for (uint32_t v : r.d) add(v);
    for (uint32_t v : r.a) add(v);
    add(r.usp);
    add(r.ssp);
    add(r.sr);
    add(r.pc);
    return s;
}

// Every block also carries a "cycles 4" line, which the loader has to accept for the passing cases
// to load at all.
std::string block(const std::string& name, const regs& init, const std::string& iram, const regs& final,
                  const std::string& fram, int aerr = 0) {
    return "test " + name + "\ninit" + regs_text(init) + "\niram " + iram + "\nfinal" + regs_text(final) +
           "\nfram " + fram + "\naerr " + std::to_string(aerr) + "\ncycles 4\nend\n";
}

// Example: with_pc({}, 0x1006) is the state after a two-byte instruction at 0x1000, that is 0x1000
// + 2 + 4.
regs with_pc(regs r, uint32_t pc) {
    r.pc = pc;
    return r;
}

// NOP's opcode 0x4E71 stored big-endian at 0x1000.
const std::string NOP = "1000=4e 1001=71";

// An ASSERT here returns only from this helper but still marks the current test failed.
void write_gz(const std::string& path, const std::string& text) {
    gzFile f = gzopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    ASSERT_EQ(gzwrite(f, text.data(), unsigned(text.size())), int(text.size()));
    gzclose(f);
}

class VectorRunner : public ::testing::Test {
protected:
    // Preparation runs once for the whole suite; every test below relies on it having succeeded.
    static void SetUpTestSuite() { ASSERT_TRUE(m68k_vectors_prepare()); }

    void SetUp() override {
        // A folder of this process's own, so that runs side by side never share one.
        dir_ = testing::TempDir() + "/m68k_vectors_" + std::to_string(getpid()) + "_" +
               testing::UnitTest::GetInstance()->current_test_info()->name();
        // Leftovers of an earlier run with the same pid and test name are removed before the
        // folder is made again.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Loads one test from text; fails the test when the text does not load.
    m68k_vector load_one(const std::string& text) {
        // Every call overwrites the same file in the test's folder.
        write_gz(dir_ + "/one.txt.gz", text);
        std::vector<m68k_vector> v;
        std::string error;
        EXPECT_TRUE(m68k_vectors_load(dir_ + "/one.txt.gz", &v, &error)) << error;
        // On a failed load a default vector comes back so the caller can go on; the EXPECT above
        // has already recorded the failure.
        return v.empty() ? m68k_vector{} : v[0];
    }

    std::string dir_;
};

// One row of the table: the expected result code, then for cases that run, whether they pass and a
// piece of the text they report.
struct run_case {
    const char* name;
    std::string text;
    int reason;  // M68K_VECTOR_RUN or the skip reason
    bool pass;
    const char* diff;  // a part of the reported difference when it fails
};

// traced adds the trace bit (0x8000) to 0x2700. ccr_loaded shows MOVE D0,CCR with D0 = 0x1F
// setting all five flags: 0x2700 | 0x1F = 0x271F. bit5 expects 0x2720 after ANDI #0xFF with pc
// 0x1008 (a four-byte instruction) and still passes, since bit 5 is none of X, N, Z, V, C; carry's
// C bit, though, makes that run fail.
std::vector<run_case> run_cases() {
    regs user;
    user.sr = 0x0000;
    regs traced;
    traced.sr = 0xA700;
    regs d0_1f;
    d0_1f.d[0] = 0x1F;
    regs ccr_loaded = d0_1f;
    ccr_loaded.sr = 0x271F;
    regs bit5 = with_pc({}, 0x1008);
    bit5.sr = 0x2720;
    regs carry = with_pc({}, 0x1008);
    carry.sr = 0x2701;
    regs store;
    store.d[0] = 0x55;
    store.a[0] = 0x2000;
    // CHK D1,D0 with D0 = 5 and bound D1 = 10 stays in range; chk_out claims flags 0xF, and the
    // case passes only because CHK's flags go uncompared.
    regs chk_in;
    chk_in.d[0] = 5;
    chk_in.d[1] = 10;
    regs chk_out = with_pc(chk_in, 0x1006);
    chk_out.sr = 0x270F;
    regs chk_wrong = chk_out;
    chk_wrong.d[0] = 6;
    regs d0_1 = with_pc({}, 0x1006);
    d0_1.d[0] = 1;
    // Worked example for "a wrong pc": the vector wants 0x1008, the emulator ends at 0x1002 and
    // the report shows "pc=1002". Memory differences print the address as six hex digits, as in
    // "[002000]".
    return {
        {"NOP passes", block("nop", {}, NOP, with_pc({}, 0x1006), NOP), M68K_VECTOR_RUN, true, ""},
        {"a wrong register fails", block("nop", {}, NOP, d0_1, NOP), M68K_VECTOR_RUN, false, "d0=0 want 1"},
        {"a wrong pc fails", block("nop", {}, NOP, with_pc({}, 0x1008), NOP), M68K_VECTOR_RUN, false, "pc=1002"},
        {"a wrong byte fails", block("move", store, "1000=10 1001=80 2000=00", with_pc(store, 0x1006),
                                     "1000=10 1001=80 2000=54"),
         M68K_VECTOR_RUN, false, "[002000]=55 want 54"},
        {"a stored byte passes", block("move", store, "1000=10 1001=80 2000=00", with_pc(store, 0x1006),
                                       "1000=10 1001=80 2000=55"),
         M68K_VECTOR_RUN, true, ""},
        {"address error", block("nop", {}, NOP, with_pc({}, 0x1006), NOP, 1), M68K_SKIP_ADDRESS_ERROR, false, ""},
        {"trace bit", block("nop", traced, NOP, with_pc(traced, 0x1006), NOP), M68K_SKIP_TRACE, false, ""},
        {"ILLEGAL", block("illegal", {}, "1000=4a 1001=fc", {}, ""), M68K_SKIP_NO_DEFINITION, false, ""},
        {"no definition", block("4afa", {}, "1000=4a 1001=fa", {}, ""), M68K_SKIP_NO_DEFINITION, false, ""},
        {"STOP", block("stop", {}, "1000=4e 1001=72 1002=27 1003=00", {}, ""), M68K_SKIP_STOP, false, ""},
        {"ORI to SR in user mode", block("ori", user, "1000=00 1001=7c 1002=07 1003=00", {}, ""),
         M68K_SKIP_PRIVILEGE, false, ""},
        {"RESET in user mode", block("reset", user, "1000=4e 1001=70", {}, ""), M68K_SKIP_PRIVILEGE, false, ""},
        {"MOVE USP in user mode", block("usp", user, "1000=4e 1001=60", {}, ""), M68K_SKIP_PRIVILEGE, false, ""},
        {"RESET in supervisor mode runs", block("reset", {}, "1000=4e 1001=70", with_pc({}, 0x1006), ""),
         M68K_VECTOR_RUN, true, ""},
        {"MOVE (A0),CCR", block("ccr", {}, "1000=44 1001=d0", {}, ""), M68K_SKIP_CCR_FROM_MEMORY, false, ""},
        {"MOVE D0,CCR runs", block("ccr", d0_1f, "1000=44 1001=c0", with_pc(ccr_loaded, 0x1006), ""),
         M68K_VECTOR_RUN, true, ""},
        {"LINK A7", block("link", {}, "1000=4e 1001=57 1002=00 1003=00", {}, ""), M68K_SKIP_A7_FRAME, false, ""},
        {"UNLK A7", block("unlk", {}, "1000=4e 1001=5f", {}, ""), M68K_SKIP_A7_FRAME, false, ""},
        {"TAS", block("tas", {}, "1000=4a 1001=c0", {}, ""), M68K_SKIP_TRAPV_TAS, false, ""},
        {"TRAPV", block("trapv", {}, "1000=4e 1001=76", {}, ""), M68K_SKIP_TRAPV_TAS, false, ""},
        {"work-RAM alias", block("nop", {}, NOP + " e00010=01 ff0010=02", with_pc({}, 0x1006), NOP),
         M68K_SKIP_RAM_ALIAS, false, ""},
        {"one work-RAM address twice is no alias", block("nop", {}, NOP + " ff0010=02", with_pc({}, 0x1006),
                                                         NOP + " ff0010=02"),
         M68K_VECTOR_RUN, true, ""},
        {"SR load: unimplemented bits masked", block("andi", {}, "1000=02 1001=3c 1002=00 1003=ff", bit5, ""),
         M68K_VECTOR_RUN, true, ""},
        {"SR load: flags still compared", block("andi", {}, "1000=02 1001=3c 1002=00 1003=ff", carry, ""),
         M68K_VECTOR_RUN, false, "sr=2700 want 2701"},
        {"CHK: flags not compared", block("chk", chk_in, "1000=41 1001=81", chk_out, ""), M68K_VECTOR_RUN, true,
         ""},
        {"CHK: registers compared", block("chk", chk_in, "1000=41 1001=81", chk_wrong, ""), M68K_VECTOR_RUN, false,
         "d0=5 want 6"},
    };
}

TEST_F(VectorRunner, SkipsMasksAndFailures) {
    for (const run_case& c : run_cases()) {
        SCOPED_TRACE(c.name);
        m68k_vector v = load_one(c.text);
        std::string diff;
        int reason = m68k_vector_run(v, &diff);
        EXPECT_EQ(reason, c.reason) << m68k_vector_skip_name(reason);
        // Skipped cases are checked only for their reason.
        if (reason != M68K_VECTOR_RUN) continue;
        EXPECT_EQ(diff.empty(), c.pass) << diff;
        // An empty c.diff is found in any string, so this check bites only where a case names the
        // text it expects.
        EXPECT_NE(diff.find(c.diff), std::string::npos) << diff;
    }
}

// The plain variant ends like the 68000 except for the condition codes, which it must
// leave as they were. MOVEQ #0,D0 from N set: the 68000 ends with Z alone.
TEST_F(VectorRunner, PlainVariantKeepsTheConditionCodes) {
    // MOVEQ #0,D0 from N set (SR 0x2708): the vector's final SR 0x2704 holds Z alone.
    regs n_set;
    n_set.d[0] = 5;
    n_set.sr = 0x2708;
    regs moved = with_pc({}, 0x1006);
    moved.sr = 0x2704;
    regs d0_1 = moved;
    d0_1.d[0] = 1;
    const std::string MOVEQ = "1000=70 1001=00";
    struct plain_case {
        const char* name;
        std::string text;
        m68k_vector_variant variant;
        bool flags_handler_as_plain;  // the plain slot runs the flags handler
        bool pass;
        const char* diff;
    };
    const plain_case cases[] = {
        {"flags variant sets Z", block("moveq", n_set, MOVEQ, moved, ""), M68K_FLAGS_VARIANT, false, true, ""},
        {"plain variant keeps N", block("moveq", n_set, MOVEQ, moved, ""), M68K_PLAIN_VARIANT, false, true, ""},
        {"plain variant: a wrong register fails", block("moveq", n_set, MOVEQ, d0_1, ""), M68K_PLAIN_VARIANT,
         false, false, "d0=0 want 1"},
        {"plain variant: changed flags fail", block("moveq", n_set, MOVEQ, moved, ""), M68K_PLAIN_VARIANT, true,
         false, "sr=2704 want 2708"},
    };
    for (const plain_case& c : cases) {
        SCOPED_TRACE(c.name);
        m68k_vector v = load_one(c.text);
        // The plain slot gets MOVEQ #0,D0's flags handler, so the plain run changes the flags and
        // is reported as "sr=2704 want 2708", which shows the plain run is held to the initial
        // flags.
        if (c.flags_handler_as_plain) cpu68k_step_plain_handler = cpu68k_opcode_handlers(0x7000).flags;
        std::string diff;
        int reason = m68k_vector_run(v, &diff, c.variant);
        // Cleared before the ASSERT, so an early return from a failing case cannot leave the
        // override in place for later cases or tests.
        cpu68k_step_plain_handler = nullptr;
        ASSERT_EQ(reason, M68K_VECTOR_RUN) << m68k_vector_skip_name(reason);
        EXPECT_EQ(diff.empty(), c.pass) << diff;
        EXPECT_NE(diff.find(c.diff), std::string::npos) << diff;
    }
}

struct broken_case {
    const char* name;
    std::string text;
    const char* error;
};

// "missing end" cuts the final "end\n" (four characters). "nine-digit value" swaps regs_text's
// first " 0" for 123456789, keeping 19 values, so only the width is wrong. "second test inside"
// puts a "test" line ahead of the good block, leaving the first test unclosed.
TEST_F(VectorRunner, RefusesBrokenFiles) {
    std::string good = block("nop", {}, NOP, with_pc({}, 0x1006), NOP);
    const broken_case cases[] = {
        {"no tests", "# comment only\n", "no tests"},
        {"missing end", good.substr(0, good.size() - 4), "test without end"},
        {"line outside a test", "init" + regs_text({}) + "\n", "line outside a test"},
        {"short register line", "test x\ninit 1 2 3\nend\n", "bad init registers"},
        {"nine-digit value", "test x\ninit 123456789" + regs_text({}).substr(2) + "\nend\n", "bad init registers"},
        {"byte above 0xFF", "test x\niram 1000=100\nend\n", "bad iram"},
        {"address without value", "test x\niram 1000\nend\n", "bad iram"},
        {"no final", "test x\ninit" + regs_text({}) + "\niram " + NOP + "\nend\n", "without init or final"},
        {"no opcode", block("x", {}, "2000=00", {}, ""), "without its opcode"},
        {"unknown line", "test x\nsomething\nend\n", "unknown line"},
        {"bad aerr", "test x\naerr 2\nend\n", "bad aerr"},
        {"second test inside the first", "test x\n" + good, "test without end"},
    };
    for (const broken_case& c : cases) {
        SCOPED_TRACE(c.name);
        write_gz(dir_ + "/bad.txt.gz", c.text);
        std::vector<m68k_vector> v;
        std::string error;
        EXPECT_FALSE(m68k_vectors_load(dir_ + "/bad.txt.gz", &v, &error));
        EXPECT_TRUE(v.empty());
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    std::vector<m68k_vector> v;
    std::string error;
    // A file that does not exist reports "cannot open" rather than a parse error.
    EXPECT_FALSE(m68k_vectors_load(dir_ + "/absent.txt.gz", &v, &error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}

// Of the four blocks, "nop ok" and "moveq" (D0 = 1, pc 0x1006) pass, "nop bad" fails and "nop
// aerr" is skipped as an address error.
TEST_F(VectorRunner, RunFileCountsAndFiltersByOpcodeLine) {
    regs d0_1 = with_pc({}, 0x1006);
    d0_1.d[0] = 1;
    write_gz(dir_ + "/mixed.txt.gz",
             block("nop ok", {}, NOP, with_pc({}, 0x1006), NOP) + block("nop bad", {}, NOP, d0_1, NOP) +
                 block("nop aerr", {}, NOP, {}, NOP, 1) +
                 block("moveq", {}, "1000=70 1001=01", d0_1, "1000=70 1001=01"));
    m68k_vector_file_result r;
    ASSERT_TRUE(m68k_vectors_run_file(dir_ + "/mixed.txt.gz", &r));
    EXPECT_EQ(r.passed, 2);
    EXPECT_EQ(r.failed, 1);
    EXPECT_EQ(r.skipped, 1);
    EXPECT_EQ(r.skipped_by[M68K_SKIP_ADDRESS_ERROR], 1);
    ASSERT_EQ(r.failures.size(), 1u);
    EXPECT_EQ(r.failures[0].rfind("nop bad:", 0), 0u) << r.failures[0];

    ASSERT_TRUE(m68k_vectors_run_file(dir_ + "/mixed.txt.gz", &r, 1u << 7));  // MOVEQ only
    EXPECT_EQ(r.passed, 1);
    EXPECT_EQ(r.failed + r.skipped, 0);
}

// Runs the program; returns its exit status and its standard output.
int run_program(const std::string& args, std::string* out) {
    // Standard error is thrown away, so out holds only the report.
    std::string cmd = std::string(ROVA_BINARY_DIR) + "/bin/m68k-vectors " + args + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    size_t n;
    out->clear();
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out->append(buf, n);
    int status = pclose(p);
    // Any exit other than a normal one, such as a signal, gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(VectorRunner, ProgramReportsFilesTotalsAndSkipReasons) {
    regs d0_1 = with_pc({}, 0x1006);
    d0_1.d[0] = 1;
    write_gz(dir_ + "/A.txt.gz", block("ok", {}, NOP, with_pc({}, 0x1006), NOP) + block("aerr", {}, NOP, {}, NOP, 1));
    std::string out;
    // A skipped vector does not fail the run: one pass and one skip exit with 0.
    EXPECT_EQ(run_program(dir_, &out), 0) << out;
    EXPECT_NE(out.find("A passed 1 failed 0 skipped 1\n"), std::string::npos) << out;

    write_gz(dir_ + "/B.txt.gz", block("bad", {}, NOP, d0_1, NOP));
    write_gz(dir_ + "/C.txt.gz", "not a vector file\n");
    // A failing vector or an unreadable file makes the exit status 1, and the unreadable file
    // still gets its own report line.
    EXPECT_EQ(run_program(dir_, &out), 1) << out;
    EXPECT_NE(out.find("A passed 1 failed 0 skipped 1\nB passed 0 failed 1 skipped 0\nC unreadable: "),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("total passed 1 failed 1 skipped 1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("skipped 1: address error\n"), std::string::npos) << out;
    // Every skip reason gets a line, even with a count of 0.
    EXPECT_NE(out.find("skipped 0: trace bit set\n"), std::string::npos) << out;

    EXPECT_EQ(run_program("--show 1 " + dir_, &out), 1);
    EXPECT_NE(out.find("  bad: d0=0 want 1;"), std::string::npos) << out;
    EXPECT_EQ(run_program("--lines 7 " + dir_, &out), 1);  // C still unreadable
    EXPECT_NE(out.find("A passed 0 failed 0 skipped 0\n"), std::string::npos) << out;

    // Status 2 marks bad usage: no arguments, or a range running backwards like 4-0; a missing
    // folder gives 1 instead.
    EXPECT_EQ(run_program("", &out), 2);
    EXPECT_EQ(run_program("--lines 4-0 " + dir_, &out), 2);
    EXPECT_EQ(run_program(dir_ + "/absent", &out), 1);
}

}  // namespace
