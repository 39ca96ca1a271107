// rova-bench as a program: loading, running headless, its last line and exit status.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/rom/rom_support.h"
#include "tests/storage/test_support.h"

namespace {

using test_support::shell_quote;

// The outcome of one run of the bench program. status is the exit code, or -1 when the process did
// not end by exiting, for example when a signal killed it. out and err hold everything the run
// wrote to stdout and stderr.
struct run_result {
    int status;
    std::string out;
    std::string err;
};

class Bench : public ::testing::Test {
protected:
    // Runs the bench binary from the build tree through the shell. args is pasted in unquoted, so
    // callers must shell_quote any paths they pass. Both streams go to fixed files in the temp
    // folder, so each call overwrites the last one's output before reading it back.
    run_result bench(const std::string& args) {
        std::string out = dir / "out.txt", err = dir / "err.txt";
        std::string command = shell_quote(std::string(ROVA_BINARY_DIR) + "/bin/rova-bench") + " " + args + " >" +
                              shell_quote(out) + " 2>" + shell_quote(err);
        // std::system returns a wait status rather than the exit code, so WIFEXITED and
        // WEXITSTATUS unpack it on the next line.
        int rc = std::system(command.c_str());
        run_result r;
        r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        std::vector<uint8_t> o = test_support::read_file(out), e = test_support::read_file(err);
        r.out.assign(o.begin(), o.end());
        r.err.assign(e.begin(), e.end());
        return r;
    }

    // Returns the last non-empty line after dropping trailing newlines. For "a\nb\n\n", end is 2,
    // start is rfind('\n', 2) = 1, and substr(2, 1) gives "b". Text with no newline comes back
    // whole. Empty text, or text made only of newlines, gives "".
    static std::string last_line(const std::string& text) {
        size_t end = text.find_last_not_of('\n');
        if (end == std::string::npos) return "";
        size_t start = text.rfind('\n', end);
        return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
    }

    const std::string demo = std::string(ROVA_BINARY_DIR) + "/carts/demo.bin";
    // Each test checks dir.ok() before use, since every output file and console root lives here.
    test_support::temp_folder dir{"bench"};
};

// Used with regex_match, so the whole line must match. Group 1 captures the frame count for
// comparison. Seconds and fps must each contain a decimal point.
const std::regex LAST_LINE(R"(frames (\d+) seconds [0-9]+\.[0-9]+ fps [0-9]+\.[0-9]+)");

TEST_F(Bench, RunsTheDemoCartridge) {
    ASSERT_TRUE(dir.ok());
    struct {
        const char* name;
        std::string args;
        const char* frames;
    } cases[] = {
        {"frames given", "--frames 120", "120"},
        {"default frames", "", "300"},
        {"cell renderer, European console", "--frames 5 --renderer cell --region E", "5"},
        {"Japanese console", "--frames 3 --region J", "3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every run gets --root inside the temp folder, so the bench takes its console folders
        // from there.
        run_result r = bench(shell_quote(demo) + " " + c.args + " --root " + shell_quote(dir / "console"));
        EXPECT_EQ(r.status, 0) << r.err;
        std::smatch m;
        std::string line = last_line(r.out);
        // ASSERT rather than EXPECT, because m[1] on the next line is only meaningful after a
        // successful match.
        ASSERT_TRUE(std::regex_match(line, m, LAST_LINE)) << line;
        EXPECT_EQ(m[1], c.frames);
    }
}

TEST_F(Bench, CartridgesInEveryForm) {
    ASSERT_TRUE(dir.ok());
    std::vector<uint8_t> demo_bytes = test_support::read_file(demo);
    // The copy must be longer than a 512-byte header before it is padded and converted.
    ASSERT_GT(demo_bytes.size(), 512u);
    // The demo padded to whole 16 KB blocks, so that it can be interleaved too.
    demo_bytes.resize((demo_bytes.size() + 16383) / 16384 * 16384, 0xFF);
    ASSERT_TRUE(test_support::run("mkdir -p " + shell_quote(dir / "console/cdfs/GAMES")));
    ASSERT_TRUE(test_support::write_file(dir / "demo.bin", demo_bytes));
    ASSERT_TRUE(test_support::write_file(dir / "demo.smd", rom_support::interleave(demo_bytes)));
    ASSERT_TRUE(test_support::write_file(dir / "console/cdfs/GAMES/demo.bin", demo_bytes));
    // zip is optional, and the demo.zip case is skipped when it is missing. -X leaves out extra
    // file attributes. The archive holds the interleaved .smd form.
    bool have_zip = test_support::have_program("zip");
    if (have_zip) {
        ASSERT_TRUE(test_support::run("cd " + shell_quote(dir.path) + " && zip -q -X demo.zip demo.smd"));
    }
    for (const char* file : {"demo.bin", "demo.smd", "demo.zip", "console/cdfs/GAMES/demo.bin"}) {
        if (!have_zip && std::string(file) == "demo.zip") continue;
        SCOPED_TRACE(file);
        run_result r = bench(shell_quote(dir / file) + " --frames 10 --root " + shell_quote(dir / "console"));
        EXPECT_EQ(r.status, 0) << r.err;
        // Whatever the form, stderr must name the cartridge in double quotes.
        EXPECT_NE(r.err.find("\"Rova Demo\""), std::string::npos) << r.err;
        // Only the copy under console/cdfs counts as read from the CD. Every other path must be
        // reported as read from a file.
        bool on_cd = std::string(file).find("cdfs") != std::string::npos;
        EXPECT_NE(r.err.find(on_cd ? "read from the CD" : "read from the file"), std::string::npos) << r.err;
        EXPECT_TRUE(std::regex_match(last_line(r.out), LAST_LINE)) << r.out;
    }
}

TEST_F(Bench, FailuresAndOptions) {
    ASSERT_TRUE(dir.ok());
    // 300 bytes, below the 512 the loader needs, so the load fails with two error lines.
    ASSERT_TRUE(test_support::write_file(dir / "small.bin", rom_support::make_rom(300)));
    // A valid 4096-byte image whose name has no extension still fails, printing only the generic
    // load error.
    ASSERT_TRUE(test_support::write_file(dir / "README", rom_support::make_rom(4096)));
    struct {
        const char* name;
        std::string args;
        int status;
        const char* stderr_text;
    } cases[] = {
        {"image too small", shell_quote(dir / "small.bin"), 3, "Error: File is too small\nError: Failed to load rom!\n"},
        {"no extension", shell_quote(dir / "README"), 3, "Error: Failed to load rom!\n"},
        {"missing file", shell_quote(dir / "missing.bin"), 3, "missing.bin: No such file or directory"},
        {"no cartridge", "--frames 3", 2, "no cartridge named"},
        {"two cartridges", shell_quote(demo) + " " + shell_quote(demo), 2, "a second cartridge"},
        {"bad frame count", shell_quote(demo) + " --frames 0", 2, "--frames '0'"},
        {"bad region", shell_quote(demo) + " --region X", 2, "--region 'X'"},
        {"bad renderer", shell_quote(demo) + " --renderer fast", 2, "--renderer 'fast'"},
        {"bad shot", shell_quote(demo) + " --shot 5", 2, "--shot '5'"},
        {"unknown option", shell_quote(demo) + " --fast 1", 2, "unknown option --fast"},
        {"sound file in a missing folder", shell_quote(demo) + " --frames 2 --wav " + shell_quote(dir / "none/a.wav"),
         7, "cannot be written"},
        {"sound file over a folder", shell_quote(demo) + " --frames 2 --wav " + shell_quote(dir.path), 7,
         "cannot be written"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        run_result r = bench(c.args + " --root " + shell_quote(dir / "console"));
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.stderr_text), std::string::npos) << r.err;
        if (c.status == 0) {
            EXPECT_TRUE(std::regex_match(last_line(r.out), LAST_LINE));
        } else {
            EXPECT_EQ(r.out.find("frames"), std::string::npos);
        }
    }
    // The bench must not create the missing folder, or the sound file inside it, when writing
    // fails.
    EXPECT_FALSE(test_support::exists(dir / "none/a.wav"));
}

TEST_F(Bench, SoundFile) {
    ASSERT_TRUE(dir.ok());
    struct {
        const char* name;
        const char* region;
        // Per frame: 800 × 4 = 3200 bytes for region U and 960 × 4 = 3840 bytes for E.
        size_t frame_bytes;   // 800 or 960 stereo 16-bit samples a frame
    } cases[] = {{"NTSC", "U", 800 * 4}, {"PAL", "E", 960 * 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string wav = dir / (std::string(c.name) + ".wav");
        run_result r = bench(shell_quote(demo) + " --frames 12 --region " + c.region + " --wav " + shell_quote(wav) +
                             " --root " + shell_quote(dir / "console"));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("sound of 12 frames written to"), std::string::npos) << r.err;
        std::vector<uint8_t> b = test_support::read_file(wav);
        // A 44-byte header plus the samples: 44 + 12 × 3200 = 38444 bytes for NTSC, and 44 + 12 ×
        // 3840 = 46124 bytes for PAL.
        ASSERT_EQ(b.size(), 44 + 12 * c.frame_bytes);
        EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
        EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
        // The data chunk's size field, little-endian at offsets 40 to 43 of the 44-byte header. It
        // must equal the sample bytes alone.
        uint32_t data = uint32_t(b[40] | b[41] << 8 | b[42] << 16 | b[43] << 24);
        EXPECT_EQ(data, 12 * c.frame_bytes);
    }
}

TEST_F(Bench, Screenshots) {
    ASSERT_TRUE(dir.ok());
    const std::string shot = dir / "frame5.png";
    run_result r = bench(shell_quote(demo) + " --frames 8 --shot 5:" + shell_quote(shot) + " --root " +
                         shell_quote(dir / "console"));
    // The summary line is required whether or not the picture could be saved.
    EXPECT_TRUE(std::regex_match(last_line(r.out), LAST_LINE)) << r.out;
    // A picture that was saved is a PNG and the run succeeds; one that could not be
    // saved is reported and fails the run.
    if (test_support::exists(shot)) {
        EXPECT_EQ(r.status, 0);
        std::vector<uint8_t> png = test_support::read_file(shot);
        ASSERT_GE(png.size(), 8u);
        // A PNG file starts with byte 0x89 followed by "PNG", so bytes 1 to 3 are compared.
        EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
    } else {
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find("screenshot of frame 5"), std::string::npos) << r.err;
    }
}

}  // namespace
