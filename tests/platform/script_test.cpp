// The input script: its lines, what they make the pads hold, and its faults.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/script.h"

namespace {

// Feeds scripts to script_parse and script_load and checks what a loaded script answers: the
// buttons each of five pads holds at a frame, the screenshot paths per frame, and the quit frame.
// A pad line holds its buttons until the same pad's next line, and a frame is absolute or +N from
// the previous line of any kind. A bad script or file must fail with a negative code and one
// stderr message that starts with the source name and line, and it must leave any earlier script
// loaded. parse passes the length, so embedded NULs reach the parser, and it uses the name
// test.script in messages.
int parse(const std::string& text) {
    return script_parse(text.data(), text.size(), "test.script");
}

class ScriptTest : public ::testing::Test {
protected:
    // Clearing before and after each test keeps one test's script from answering another test's
    // queries.
    void SetUp() override { script_clear(); }
    void TearDown() override { script_clear(); }
};

struct name_case {
    const char* name;
    uint32_t bit;
};

// Each button name maps to one bit, from UP at bit 0 to SELECT at bit 15; script_buttons returns
// masks of these bits.
const name_case NAME_CASES[] = {
    {"UP", 1u << 0},      {"DOWN", 1u << 1},     {"LEFT", 1u << 2},      {"RIGHT", 1u << 3},
    {"CROSS", 1u << 4},   {"CIRCLE", 1u << 5},   {"SQUARE", 1u << 6},    {"TRIANGLE", 1u << 7},
    {"L1", 1u << 8},      {"L2", 1u << 9},       {"R1", 1u << 10},       {"R2", 1u << 11},
    {"L3", 1u << 12},     {"R3", 1u << 13},      {"START", 1u << 14},    {"SELECT", 1u << 15},
};

TEST_F(ScriptTest, NamesEveryButton) {
    uint32_t all = 0;
    // Pad 2 at frame 1 collects every name on one line. The sixteen bits together must make
    // 0xFFFF, so no two names share a bit and none is missing.
    std::string every = "1 2";
    for (const name_case& c : NAME_CASES) {
        SCOPED_TRACE(c.name);
        // Each single-name parse replaces the previous script, so pad index 0 at frame 1 holds
        // only this name's bit.
        ASSERT_EQ(parse(std::string("1 1 ") + c.name + "\n"), 0);
        EXPECT_EQ(script_buttons(1, 0), c.bit);
        all |= c.bit;
        every += std::string(" ") + c.name;
    }
    ASSERT_EQ(parse(every), 0);
    EXPECT_EQ(script_buttons(1, 1), all);
    EXPECT_EQ(all, 0xFFFFu);
}

// A query of a loaded script: the buttons pad `pad` (0-4) holds at `frame`.
struct held_query {
    uint32_t frame;
    int pad;
    uint32_t buttons;
};

struct good_case {
    const char* name;
    const char* text;
    // Up to eight queries per case; query_count says how many are used.
    held_query queries[8];
    int query_count;
    // The frame script_quit_frame must report, or 0 when the script has no quit line.
    uint32_t quit;
};

constexpr uint32_t UP = 1u << 0, DOWN = 1u << 1, CROSS = 1u << 4, SQUARE = 1u << 6;
constexpr uint32_t L1 = 1u << 8, START = 1u << 14;

// Trace of the relative case: +5 gives frame 5, +3 frame 8, +0 on pad 2 frame 8 again, shot +2
// frame 10, and quit +10 frame 20. Frame 0 holds nothing, and 4294967295 is the largest frame a
// uint32_t holds.
const good_case GOOD_CASES[] = {
    {"held until the pad's next line",
     "1 1 UP\n5 1 -\n",
     {{1, 0, UP}, {4, 0, UP}, {5, 0, 0}, {1000, 0, 0}, {0, 0, 0}, {3, 1, 0}}, 6, 0},
    {"several buttons and pads",
     "2 1 UP CROSS\n2 2 START\n4 1 DOWN\n",
     {{1, 0, 0}, {2, 0, UP | CROSS}, {3, 0, UP | CROSS}, {4, 0, DOWN}, {2, 1, START}, {9, 1, START}},
     6, 0},
    {"relative frames follow the previous line of any kind",
     "+5 1 CROSS\n+3 1 -\n+0 2 START\nshot +2 a.png\nquit +10\n",
     {{4, 0, 0}, {5, 0, CROSS}, {7, 0, CROSS}, {8, 0, 0}, {7, 1, 0}, {8, 1, START}}, 6, 20},
    {"comments, blank lines, tabs and CR LF",
     "# pads\n\n   \t\n  10\t3 L1   # hold L1\r\n20 3 - \r\n#",
     {{9, 2, 0}, {10, 2, L1}, {19, 2, L1}, {20, 2, 0}}, 4, 0},
    {"the last line needs no newline",
     "7 5 SQUARE",
     {{7, 4, SQUARE}, {6, 4, 0}}, 2, 0},
    {"quit first, pad lines after",
     "quit 100\n1 1 START\n50 1 -\n",
     {{1, 0, START}, {50, 0, 0}}, 2, 100},
    {"a button named twice",
     "3 4 UP UP\n",
     {{3, 3, UP}}, 1, 0},
    {"the largest frame",
     "4294967295 1 UP\n",
     {{4294967294u, 0, 0}, {4294967295u, 0, UP}}, 2, 0},
    {"empty script", "", {{1, 0, 0}}, 1, 0},
};

TEST_F(ScriptTest, ParsesGoodScripts) {
    for (const good_case& c : GOOD_CASES) {
        SCOPED_TRACE(c.name);
        // Stderr is captured to prove that a good script prints nothing.
        testing::internal::CaptureStderr();
        ASSERT_EQ(parse(c.text), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_TRUE(script_active());
        for (int i = 0; i < c.query_count; i++) {
            const held_query& q = c.queries[i];
            // q.pad is a 0-based index, so the trace prints pad + 1 to match the numbering used in
            // scripts.
            SCOPED_TRACE(testing::Message() << "frame " << q.frame << " pad " << q.pad + 1);
            EXPECT_EQ(script_buttons(q.frame, q.pad), q.buttons);
        }
        EXPECT_EQ(script_quit_frame(), c.quit);
    }
}

TEST_F(ScriptTest, ShotsOfAFrameComeInOrder) {
    // The two shots at frame 3 come back by index in file order. An index past the end, a negative
    // index and a frame with no shot each give null.
    ASSERT_EQ(parse("shot 3 a.png\nshot 4 c.png\nshot 3 dir/b.png\n"), 0);
    EXPECT_STREQ(script_shot(3, 0), "a.png");
    EXPECT_STREQ(script_shot(3, 1), "dir/b.png");
    EXPECT_EQ(script_shot(3, 2), nullptr);
    EXPECT_STREQ(script_shot(4, 0), "c.png");
    EXPECT_EQ(script_shot(5, 0), nullptr);
    EXPECT_EQ(script_shot(3, -1), nullptr);
}

TEST_F(ScriptTest, EveryShotLineInTurn) {
    // script_shot_line walks every shot line in file order, whatever its frame, and reports the
    // frame through the out-parameter. Indices out of range give null even with a null
    // out-parameter.
    ASSERT_EQ(parse("shot 3 a.png\nshot 4 c.png\nshot 3 dir/b.png\n"), 0);
    const struct { const char* path; uint32_t frame; } lines[] = {{"a.png", 3}, {"c.png", 4}, {"dir/b.png", 3}};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(lines[i].path);
        uint32_t frame = 0;
        EXPECT_STREQ(script_shot_line(i, &frame), lines[i].path);
        EXPECT_EQ(frame, lines[i].frame);
    }
    EXPECT_EQ(script_shot_line(3, nullptr), nullptr);
    EXPECT_EQ(script_shot_line(-1, nullptr), nullptr);
}

TEST_F(ScriptTest, PadsOutsideTheScriptHoldNothing) {
    // Pad 5 is index 4; indices -1 and 5 lie outside the five pads and read as 0.
    ASSERT_EQ(parse("1 1 UP\n1 5 UP\n"), 0);
    EXPECT_EQ(script_buttons(1, -1), 0u);
    EXPECT_EQ(script_buttons(1, 5), 0u);
    EXPECT_EQ(script_buttons(1, 4), UP);
}

TEST_F(ScriptTest, NothingLoadedNothingHeld) {
    // With nothing parsed since the clear, the script is inactive and every query answers empty.
    EXPECT_FALSE(script_active());
    EXPECT_EQ(script_buttons(1, 0), 0u);
    EXPECT_EQ(script_shot(1, 0), nullptr);
    EXPECT_EQ(script_quit_frame(), 0u);
}

struct bad_case {
    const char* text;
    size_t length;  // 0: up to the NUL
    // The 1-based line that the message must name.
    int line;
    const char* message;
};

// A length is given only for text with an embedded NUL: 7 covers "1 1 U", the NUL and "P". In the
// long-word case the expected message has a newline right after the closing quote, so the message
// quotes only the start of an over-long word.
const bad_case BAD_CASES[] = {
    {"0 1 UP", 0, 1, "frames count from 1"},
    {"+0 1 UP", 0, 1, "frames count from 1"},
    {"1 0 UP", 0, 1, "pad must be 1-5, not '0'"},
    {"1 6 UP", 0, 1, "pad must be 1-5, not '6'"},
    {"1 x UP", 0, 1, "pad must be 1-5, not 'x'"},
    {"1 99999999999999999999 UP", 0, 1, "pad must be 1-5"},
    {"1 1 JUMP", 0, 1, "unknown button 'JUMP'"},
    {"1 1 up", 0, 1, "unknown button 'up'"},
    {"1 1 UP,DOWN", 0, 1, "unknown button 'UP,DOWN'"},
    {"1 1", 0, 1, "missing buttons (or '-' for none) for pad 1"},
    {"1", 0, 1, "missing pad number"},
    {"1 1 - UP", 0, 1, "'-' stands alone"},
    {"1 1 UP -", 0, 1, "'-' stands alone"},
    {"x 1 UP", 0, 1, "expected a frame, 'shot' or 'quit', not 'x'"},
    {"SHOT 1 a.png", 0, 1, "expected a frame, 'shot' or 'quit', not 'SHOT'"},
    {"1x 1 UP", 0, 1, "expected a frame number or +N, not '1x'"},
    {"+ 1 UP", 0, 1, "expected a frame number or +N, not '+'"},
    {"++1 1 UP", 0, 1, "expected a frame number or +N, not '++1'"},
    {"-3 1 UP", 0, 1, "expected a frame, 'shot' or 'quit', not '-3'"},
    {"4294967296 1 UP", 0, 1, "frame '4294967296' is too large"},
    {"4294967295 1 UP\n+1 2 UP", 0, 2, "frame '+1' is too large"},
    {"5 1 UP\n3 1 -", 0, 2, "pad 1 goes back to frame 3 after frame 5"},
    {"5 1 UP\n+0 1 -", 0, 2, "pad 1 already has a line for frame 5"},
    {"shot 5", 0, 1, "missing file name after 'shot 5'"},
    {"shot 5 a.png b.png", 0, 1, "unexpected 'b.png' after the file name"},
    {"shot x a.png", 0, 1, "expected a frame number or +N, not 'x'"},
    {"shot", 0, 1, "missing frame after 'shot'"},
    {"quit", 0, 1, "missing frame after 'quit'"},
    {"quit 5 6", 0, 1, "unexpected '6' after the frame"},
    {"quit 5\n\nquit 6", 0, 3, "a second quit line (the first is line 1)"},
    {"1 1 UP\x01", 0, 1, "unexpected control character 0x01"},
    {"1 1 U\0P", 7, 1, "unexpected control character 0x00"},
    {"1 1 UP\x7f", 0, 1, "unexpected control character 0x7F"},
    {"1 1 UP\n\n# fine\n2 9 UP", 0, 4, "pad must be 1-5, not '9'"},
    {"1 1 AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", 0, 1,
     "unknown button 'AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA'\n"},
};

TEST_F(ScriptTest, RefusesBadLinesWithTheirNumber) {
    for (const bad_case& c : BAD_CASES) {
        // A zero length means the text ends at its first NUL.
        size_t length = c.length ? c.length : std::strlen(c.text);
        std::string text(c.text, length);
        SCOPED_TRACE(text);
        // The clear in each case lets script_active afterwards prove that the bad parse loaded
        // nothing.
        script_clear();
        testing::internal::CaptureStderr();
        EXPECT_LT(parse(text), 0);
        std::string err = testing::internal::GetCapturedStderr();
        std::string where = "script test.script line " + std::to_string(c.line) + ": ";
        // rfind with position 0 can only match at the start, so this checks that the message
        // begins with the source name and line.
        EXPECT_EQ(err.rfind(where, 0), 0u) << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_EQ(err.back(), '\n');
        EXPECT_FALSE(script_active());
    }
}

TEST_F(ScriptTest, ABadScriptKeepsTheOneBefore) {
    ASSERT_EQ(parse("1 1 START\nquit 9\nshot 2 a.png\n"), 0);
    testing::internal::CaptureStderr();
    // The first three lines of this script are valid but the fourth is not; none of them may
    // replace the first script's pad, quit or shot.
    EXPECT_LT(parse("1 2 CROSS\nquit 3\nshot 2 b.png\n1 1 NOPE\n"), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(script_active());
    EXPECT_EQ(script_buttons(1, 0), START);
    EXPECT_EQ(script_buttons(1, 1), 0u);
    EXPECT_EQ(script_quit_frame(), 9u);
    EXPECT_STREQ(script_shot(2, 0), "a.png");
    EXPECT_EQ(script_shot(2, 1), nullptr);
}

std::string temp_path(const char* name) {
    // The process id keeps concurrent runs of the suite from sharing files in the temp folder.
    return testing::TempDir() + "rova_script_test_" + std::to_string(getpid()) + "_" + name;
}

TEST_F(ScriptTest, LoadsAFile) {
    std::string path = temp_path("good.script");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // +1 after frame 10 releases DOWN at frame 11.
    std::fputs("# menu walk\n10 1 DOWN\n+1 1 -\nquit 30\n", f);
    std::fclose(f);
    EXPECT_EQ(script_load(path.c_str()), 0);
    EXPECT_EQ(script_buttons(10, 0), DOWN);
    EXPECT_EQ(script_buttons(11, 0), 0u);
    EXPECT_EQ(script_quit_frame(), 30u);
    std::remove(path.c_str());
}

TEST_F(ScriptTest, BadFilesGiveAMessage) {
    std::string missing = temp_path("missing.script");
    std::string big = temp_path("big.script");
    std::FILE* f = std::fopen(big.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // Comment lines only: the size alone is at fault.
    std::string line(1023, '#');
    line += '\n';
    // Lines of 1024 bytes are written while n <= SCRIPT_MAX_BYTES, which is SCRIPT_MAX_BYTES /
    // 1024 + 1 lines, so the file is 1 to 1024 bytes over the limit.
    for (size_t n = 0; n <= SCRIPT_MAX_BYTES; n += line.size()) std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);

    // A missing file, a folder and an over-large file, each with words its message must hold;
    // every message starts with "script ", then the path.
    struct file_case {
        std::string path;
        const char* message;
    } cases[] = {
        {missing, "cannot open"},
        {testing::TempDir(), "is a folder, not a regular file"},
        {big, "larger than"},
    };
    for (const file_case& c : cases) {
        SCOPED_TRACE(c.path);
        testing::internal::CaptureStderr();
        EXPECT_LT(script_load(c.path.c_str()), 0);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.rfind("script " + c.path + ": ", 0), 0u) << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_FALSE(script_active());
    }
    std::remove(big.c_str());
}

// Mutated and random scripts: every outcome is a clean result, never a crash, and a
// script that loads answers its queries.
TEST_F(ScriptTest, SurvivesMangledScripts) {
    // Three valid seeds that cover relative frames, shots, quit, comments and all five pads. Edits
    // start from them, so many mutants stay parseable.
    const std::string seeds[] = {
        "1 1 UP CROSS\n+5 2 -\nshot 10 a.png\nquit +20\n# end\n",
        "10 3 L1 R1 L2 R2\n20 3 SELECT START\n30 4 TRIANGLE\n40 5 SQUARE CIRCLE\n",
        "+1 1 LEFT\n+1 1 RIGHT\n+1 1 DOWN\n+1 1 UP\nshot +0 x.png\n",
    };
    // The alphabet mixes script tokens with control and high bytes; sizeof alphabet - 1 leaves out
    // the closing NUL.
    const char alphabet[] = "0123456789+- #\n\r\tUPDOWNLEFTRIGHTshotquitSTARTL1R2\x01\x80\xff";
    // A fixed seed makes every run mutate the same way, so a failure repeats; next returns the
    // upper 24 bits of the 32-bit linear congruential state.
    uint32_t rng = 12345;
    auto next = [&rng]() {
        rng = rng * 1664525u + 1013904223u;
        return rng >> 8;
    };

    // Quiet the messages of the bad ones.
    std::fflush(stderr);
    // Stderr is flushed first, so earlier output still reaches the terminal, and the original
    // descriptor is kept by dup so that it can be restored.
    int saved = dup(2);
    int null_fd = open("/dev/null", O_WRONLY);
    ASSERT_GE(saved, 0);
    ASSERT_GE(null_fd, 0);
    dup2(null_fd, 2);

    int loaded = 0;
    for (int i = 0; i < 20000; i++) {
        std::string s = seeds[i % 3];
        // One to six edits, each a replace, insert, erase or cut at a random place; replace and
        // erase are skipped when the string is empty.
        int edits = 1 + int(next() % 6);
        for (int e = 0; e < edits; e++) {
            size_t at = s.empty() ? 0 : next() % s.size();
            char ch = alphabet[next() % (sizeof alphabet - 1)];
            switch (next() % 4) {
            case 0: if (!s.empty()) s[at] = ch; break;
            case 1: s.insert(s.begin() + std::ptrdiff_t(at), ch); break;
            case 2: if (!s.empty()) s.erase(at, 1); break;
            default: s.resize(at); break;
            }
        }
        // Every seventh round throws the mutant away for up to 199 fully random bytes.
        if (i % 7 == 0) {
            s.clear();
            size_t n = next() % 200;
            for (size_t k = 0; k < n; k++) s += char(next() & 0xFF);
        }
        script_clear();
        // The length is passed, so NULs inside s are part of the text.
        int rc = script_parse(s.data(), s.size(), "fuzz");
        // Any nonzero result must be negative and must leave nothing loaded.
        if (rc != 0) {
            ASSERT_LT(rc, 0);
            ASSERT_FALSE(script_active());
            continue;
        }
        loaded++;
        ASSERT_TRUE(script_active());
        for (int pad = 0; pad < SCRIPT_PADS; pad++) {
            // Queries on a loaded script must return masks within the sixteen button bits, at any
            // frame.
            ASSERT_LE(script_buttons(next() % 100, pad), 0xFFFFu);
        }
        for (int k = 0; k < 3; k++) {
            const char* shot = script_shot(next() % 60, k);
            // A shot that exists must have a non-empty path.
            if (shot) {
                ASSERT_GT(std::strlen(shot), 0u);
            }
        }
    }

    std::fflush(stderr);
    // The saved descriptor is put back before the check below, so a failure message still reaches
    // the real stderr.
    dup2(saved, 2);
    close(saved);
    close(null_fd);
    // The mutations must leave some scripts whole, or the loaded path went untested.
    EXPECT_GT(loaded, 1000);
}

}  // namespace
