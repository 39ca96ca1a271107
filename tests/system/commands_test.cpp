// rova and rova-bench as a user meets them: --help, refused options and values, files
// that are not cartridges, archives that cannot be read, outputs that cannot be
// written or that are the run's own inputs, and standard streams it was started
// without. Every refusal names what it refuses and why, and exits non-zero; nothing
// waits on a pipe or a device, and a refused run leaves the files it names as they were.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/rom/rom_support.h"
#include "tests/storage/test_support.h"
#include "tests/storage/zip_builder.h"
#include "tests/support/png_read.h"
#include "tests/support/wav_read.h"

extern char** environ;

namespace {

using test_support::shell_quote;

struct run_result {
    int status;  // the exit status; -1 when killed by a signal
    std::string out;
    std::string err;
};

constexpr unsigned BENCH = 1;
constexpr unsigned ROVA = 2;
constexpr unsigned BOTH = BENCH | ROVA;

struct command_case {
    const char* name;
    unsigned programs;
    std::string args;
    bool ok;                               // exit status 0, else non-zero
    std::vector<std::string> err_has;      // texts stderr must hold
    std::vector<std::string> out_has = {};  // texts stdout must hold
    int status = -1;                       // the exact exit status, when not -1
};

class Commands : public ::testing::Test {
protected:
    // A run that could hang shows as a failure, not as a stuck test: `timeout` ends it
    // and its status 124 fails every case.
    run_result run(unsigned program, const std::string& args, const std::string& env = "") {
        std::string out = dir / "out.txt", err = dir / "err.txt";
        std::string command = program_command(program, env) + " " + args + " >" + shell_quote(out) + " 2>" +
                              shell_quote(err) + " </dev/null";
        int rc = std::system(command.c_str());
        run_result r;
        r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        std::vector<uint8_t> o = test_support::read_file(out), e = test_support::read_file(err);
        r.out.assign(o.begin(), o.end());
        r.err.assign(e.begin(), e.end());
        return r;
    }

    // Runs each case with each program it names, with a console folder of the test's
    // own unless the case gives one.
    void check(const std::vector<command_case>& cases) {
        for (const command_case& c : cases) {
            for (unsigned program : {BENCH, ROVA}) {
                if (!(c.programs & program)) continue;
                std::string name = std::string(program == BENCH ? "rova-bench: " : "rova: ") + c.name;
                SCOPED_TRACE(name);
                std::string args = c.args;
                if (args.find("--root") == std::string::npos) args = "--root " + shell_quote(dir / "console") + " " + args;
                if (program == ROVA) args = "--headless " + args;
                run_result r = run(program, args);
                ASSERT_NE(r.status, 124) << "the run did not end: " << r.err;
                ASSERT_NE(r.status, -1) << "the run was killed: " << r.err;
                if (c.ok) EXPECT_EQ(r.status, 0) << r.err;
                else EXPECT_NE(r.status, 0) << r.out << r.err;
                if (c.status >= 0) {
                    EXPECT_EQ(r.status, c.status) << r.out << r.err;
                }
                for (const std::string& text : c.err_has)
                    EXPECT_NE(r.err.find(text), std::string::npos) << "stderr lacks \"" << text << "\":\n" << r.err;
                for (const std::string& text : c.out_has)
                    EXPECT_NE(r.out.find(text), std::string::npos) << "stdout lacks \"" << text << "\":\n" << r.out;
            }
        }
    }

    std::string path(const std::string& name) const { return shell_quote(dir / name); }

    // The start of a shell command that runs `program` in the test's folder without a
    // display, with `env` added, ended by `timeout`: its arguments and redirections follow.
    std::string program_command(unsigned program, const std::string& env = "") const {
        std::string bin = std::string(ROVA_BINARY_DIR) + (program == BENCH ? "/bin/rova-bench" : "/bin/rova");
        return "cd " + shell_quote(dir.path) + " && env -u DISPLAY -u WAYLAND_DISPLAY " + env + " timeout -k 5 120 " +
               shell_quote(bin);
    }

    void write(const std::string& name, const std::vector<uint8_t>& bytes) {
        ASSERT_TRUE(test_support::write_file(dir / name, bytes)) << name;
    }
    void write_text(const std::string& name, const std::string& text) {
        ASSERT_TRUE(test_support::write_text(dir / name, text)) << name;
    }

    // An archive holding the test cartridge as its one entry `member`, stated to be
    // compressed with `method`: the bytes are deflated for 8 and stored for any other.
    std::vector<uint8_t> one_member_zip(const std::string& member, uint16_t method) {
        test_support::zip_archive a;
        test_support::zip_entry e = test_support::make_entry(member, rom, method == 8 ? 8 : 0);
        e.local.method = e.central.method = method;
        a.entries.push_back(e);
        return a.build();
    }

    // A stored member encrypted the traditional way: flag bit 0, a 12-byte encryption
    // header in front of the data, and data that is not the plain bytes.
    std::vector<uint8_t> encrypted_zip(const std::string& member) {
        test_support::zip_archive a;
        test_support::zip_entry e = test_support::make_entry(member, rom, 0);
        std::vector<uint8_t> cipher = test_support::pattern_bytes(12 + rom.size(), 7);
        e.data = cipher;
        e.local.flags = e.central.flags = 1;
        e.local.compressed_size = e.central.compressed_size = uint32_t(cipher.size());
        a.entries.push_back(e);
        return a.build();
    }

    const std::string demo = std::string(ROVA_BINARY_DIR) + "/carts/demo.bin";
    // The demo cartridge: archives hold a program that runs.
    const std::vector<uint8_t> rom = test_support::read_file(demo);
    test_support::temp_folder dir{"commands"};
};

TEST_F(Commands, HelpGoesToStdoutAndSucceeds) {
    ASSERT_TRUE(dir.ok());
    check({
        {"--help", BOTH, "--help", true, {}, {"usage:", "--frames", "--shot", "--region", "--renderer", "--script"}},
        {"-h", BOTH, "-h", true, {}, {"usage:"}},
        {"--help after a cartridge", BOTH, shell_quote(demo) + " --help", true, {}, {"usage:"}},
    });
    // Nothing about the help goes to stderr, and the help names rova's own options.
    run_result r = run(ROVA, "--help");
    EXPECT_EQ(r.err, "");
    for (const char* option : {"--headless", "--out", "--root", "--multitap", "--max-frames"}) {
        SCOPED_TRACE(option);
        EXPECT_NE(r.out.find(option), std::string::npos) << r.out;
    }
    // Without a cartridge rova opens the menus; it plays nothing by itself.
    EXPECT_NE(r.out.find("without one it opens"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("pen drive"), std::string::npos) << r.out;
}

TEST_F(Commands, RefusedOptionsAndValuesSayWhy) {
    ASSERT_TRUE(dir.ok());
    const std::string cart = shell_quote(demo) + " ";
    check({
        {"frames 0", BOTH, cart + "--frames 0", false, {"--frames '0'", "from 1"}},
        {"frames -1", BOTH, cart + "--frames -1", false, {"--frames '-1'", "negative"}},
        {"frames not a number", BOTH, cart + "--frames ten", false, {"--frames 'ten'", "not a number"}},
        {"frames too large", BOTH, cart + "--frames 2147483648", false, {"--frames '2147483648'", "too large"}},
        {"region in lower case", BOTH, cart + "--region e", false, {"--region 'e'", "E (Europe), U (USA) or J (Japan)"}},
        {"renderer unknown", BOTH, cart + "--renderer tile", false, {"--renderer 'tile'", "line or cell"}},
        {"shot of frame 0", BOTH, cart + "--shot 0:x.png", false, {"--shot '0:x.png'", "frame"}},
        {"shot without a frame", BOTH, cart + "--shot x.png", false, {"--shot 'x.png'", "FRAME:PATH"}},
        {"shot without a path", BOTH, cart + "--shot 5:", false, {"--shot '5:'", "no file name"}},
        {"unknown option", BOTH, cart + "--bogus 1", false, {"unknown option --bogus"}},
        {"value missing", BOTH, cart + "--frames", false, {"--frames needs a value"}},
        {"two cartridges", BOTH, cart + cart, false, {"a second cartridge"}},
        {"max-frames 0", ROVA, cart + "--max-frames 0", false, {"--max-frames '0'"}},
        {"no cartridge", BENCH, "--frames 3", false, {"no cartridge named"}},
        {"console folder named empty", BOTH, cart + "--root ''", false, {"--root ''", "empty"}},
        {"sound file named empty", BOTH, cart + "--wav ''", false, {"--wav ''", "empty"}, {}, 2},
        {"console folder named longer than a path", BOTH, cart + "--root " + path(std::string(5000, 'r')), false,
         {"console folder's name is", "longer than a path may be"}},
    });
}

// "--" ends the options, as with every Unix program: a cartridge whose name begins with
// '-' comes after it, and so may a name that looks like an option.
TEST_F(Commands, DoubleDashEndsTheOptions) {
    ASSERT_TRUE(dir.ok());
    write("-x.bin", rom);
    check({
        {"a cartridge named -x.bin", BOTH, "--frames 3 -- " + path("-x.bin"), true, {}},
        {"a relative name after --", BOTH, "--frames 3 -- -x.bin", true, {}},
        {"-x.bin without --", BOTH, "--frames 3 -x.bin", false, {"unknown option -x.bin"}},
        {"--help after -- is a cartridge", BOTH, "--frames 3 -- --help", false, {"--help", "No such file"}},
        {"options after -- are cartridges", BOTH, "--frames 3 -- -x.bin --frames", false,
         {"a second cartridge --frames"}},
    });
}

TEST_F(Commands, FilesThatAreNotCartridges) {
    ASSERT_TRUE(dir.ok());
    ASSERT_EQ(mkfifo((dir / "pipe.bin").c_str(), 0666), 0);
    ASSERT_EQ(mkfifo((dir / "pipe.script").c_str(), 0666), 0);
    ASSERT_EQ(mkdir((dir / "folder.bin").c_str(), 0777), 0);
    ASSERT_EQ(mkdir((dir / "folder.script").c_str(), 0777), 0);
    write("README", rom);
    write("cart.txt", rom);
    write("small.bin", rom_support::make_rom(300));
    // A file past the size limit, without writing its bytes.
    write("large.bin", {});
    ASSERT_EQ(truncate((dir / "large.bin").c_str(), 20L << 20), 0);
    write_text("letters.script", "10 1 A\n");
    const std::string cart = shell_quote(demo) + " --frames 3 ";
    check({
        {"named pipe", BOTH, path("pipe.bin"), false, {"pipe.bin", "is a named pipe, not a regular file"}},
        {"device", BOTH, "/dev/zero", false, {"/dev/zero", "is a character device, not a regular file"}},
        {"folder", BOTH, path("folder.bin"), false, {"folder.bin", "is a folder, not a regular file"}},
        {"missing file", BOTH, path("missing.bin"), false, {"missing.bin", "No such file or directory"}},
        {"no extension", BOTH, path("README"), false,
         {"Failed to load rom!", "README: the name has no extension", ".bin, .smd or .zip"}},
        {"a cartridge named .txt", BOTH, path("cart.txt"), false,
         {"Failed to load rom!", "cart.txt: the name ends in .txt", ".bin, .smd or .zip"}},
        {"too small", BOTH, path("small.bin"), false,
         {"File is too small", "Failed to load rom!", "small.bin: 300 bytes", "512"}},
        {"too large", BOTH, path("large.bin"), false,
         {"File is too large", "Failed to load rom!", "large.bin: 20971520 bytes; the limit is 16777728 bytes"}},
        {"script is a named pipe", BOTH, cart + "--script " + path("pipe.script"), false,
         {"pipe.script", "is a named pipe, not a regular file"}},
        {"script is a folder", BOTH, cart + "--script " + path("folder.script"), false,
         {"folder.script", "is a folder, not a regular file"}},
        {"script names the Mega Drive's buttons", BOTH, cart + "--script " + path("letters.script"), false,
         {"letters.script line 1", "unknown button 'A'"}},
    });
}

TEST_F(Commands, ArchivesThatCannotBeReadSayWhy) {
    ASSERT_TRUE(dir.ok());
    ASSERT_GT(rom.size(), 512u);
    std::vector<uint8_t> good = one_member_zip("game.bin", 8);
    write("truncated.zip", std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 2)));
    write("garbage.zip", test_support::pattern_bytes(4096, 24));
    write("encrypted.zip", encrypted_zip("game.bin"));
    write("bzip2.zip", one_member_zip("game.bin", 12));
    write("lzma.zip", one_member_zip("game.bin", 14));
    write("readme.zip", one_member_zip("readme.txt", 0));
    write("good.zip", good);
    const char* unreadable = "not a zip archive that can be read";
    check({
        {"truncated", BOTH, path("truncated.zip") + " --frames 3", false, {"Failed to load rom!", "truncated.zip: ", unreadable}},
        {"garbage", BOTH, path("garbage.zip") + " --frames 3", false, {"Failed to load rom!", "garbage.zip: ", unreadable}},
        {"encrypted", BOTH, path("encrypted.zip") + " --frames 3", false,
         {"Failed to load rom!", "encrypted.zip: member game.bin is encrypted"}},
        {"bzip2", BOTH, path("bzip2.zip") + " --frames 3", false,
         {"Failed to load rom!", "bzip2.zip: member game.bin is compressed with method 12 (bzip2)"}},
        {"LZMA", BOTH, path("lzma.zip") + " --frames 3", false,
         {"Failed to load rom!", "lzma.zip: member game.bin is compressed with method 14 (LZMA)"}},
        {"no cartridge inside", BOTH, path("readme.zip") + " --frames 3", false,
         {"Failed to load rom!", "readme.zip: the archive holds no .bin or .smd member"}},
        // The same bytes whole load, so the refusals above are the damage's doing.
        {"the whole archive", BOTH, path("good.zip") + " --frames 3", true, {}},
    });
}

// An archive stored in a zip is one of its members: the cartridge is the outer archive's
// first .bin or .smd member, never one inside the archive it holds.
TEST_F(Commands, ArchivesInsideAZipAreMembers) {
    ASSERT_TRUE(dir.ok());
    test_support::zip_archive inner;
    inner.entries.push_back(test_support::make_entry("inner.bin", rom_support::make_rom(300), 0));
    const std::vector<uint8_t> inner_bytes = inner.build();
    test_support::zip_archive game, text;
    game.entries.push_back(test_support::make_entry("x.bin", rom, 0));
    game.entries.push_back(test_support::make_entry("zz_inner.zip", inner_bytes, 0));
    text.entries.push_back(test_support::make_entry("readme.txt", {'h', 'i'}, 0));
    text.entries.push_back(test_support::make_entry("zz_inner.zip", inner_bytes, 0));
    write("game-and-zip.zip", game.build());
    write("text-and-zip.zip", text.build());
    check({
        {"a cartridge and a stored zip", BOTH, path("game-and-zip.zip") + " --frames 3", true, {}},
        {"a text and a stored zip", BOTH, path("text-and-zip.zip") + " --frames 3", false,
         {"Failed to load rom!", "text-and-zip.zip: the archive holds no .bin or .smd member"}},
    });
}

TEST_F(Commands, OutputsThatCannotBeWrittenFailTheRun) {
    ASSERT_TRUE(dir.ok());
    // A path under a regular file cannot be made, not even by root.
    write("plain", {1, 2, 3});
    write_text("late.script", "shot 9 late.png\nquit 3\n");
    const std::string cart = shell_quote(demo) + " --frames 3 ";
    std::vector<command_case> cases = {
        {"shot under a file", BOTH, cart + "--shot 2:" + path("plain/x.png"), false,
         {"--shot 2:", "plain/x.png", "Not a directory"}},
        {"sound file under a file", BOTH, cart + "--wav " + path("plain/a.wav"), false,
         {"plain/a.wav", "cannot be written"}},
        {"shot after the last frame", BOTH, cart + "--shot 9:" + path("x.png"), false,
         {"x.png", "after the last frame"}},
        {"script shot after its quit", BOTH, shell_quote(demo) + " --script " + path("late.script"), false,
         {"late.script", "after the last frame"}},
        {"console folder is a file", BOTH, cart + "--root " + path("plain"), false, {"plain", "Not a directory"}},
        {"console folder under a file", BOTH, cart + "--root " + path("plain/console"), false,
         {"plain/console", "Not a directory"}},
        {"screenshot folder is a file", ROVA, cart + "--out " + path("plain"), false, {"--out", "plain", "Not a directory"}},
        {"a run that does all it was asked", BOTH, cart + "--shot 3:" + path("ok.png"), true, {}},
    };
    // Root may write anywhere: the unwritable folder only tells for another user.
    if (geteuid() != 0) {
        ASSERT_EQ(mkdir((dir / "locked").c_str(), 0555), 0);
        cases.push_back({"console folder not writable", BOTH, cart + "--root " + path("locked"), false,
                         {"locked", "Permission denied"}});
    }
    check(cases);
    EXPECT_FALSE(test_support::exists(dir / "x.png"));
    EXPECT_FALSE(test_support::exists(dir / "late.png"));
    EXPECT_TRUE(test_support::exists(dir / "ok.png"));
}

// A screenshot path that could never take a picture is refused before the run starts,
// whatever asked for it; nothing there waits, and nothing there is replaced or removed.
TEST_F(Commands, ScreenshotsRefuseWhatIsNotAFile) {
    ASSERT_TRUE(dir.ok());
    ASSERT_EQ(mkfifo((dir / "pipe.png").c_str(), 0666), 0);
    ASSERT_EQ(symlink("/dev/full", (dir / "full.png").c_str()), 0);
    ASSERT_EQ(mkdir((dir / "out").c_str(), 0777), 0);
    ASSERT_EQ(mkfifo((dir / "out/frame-0002.png").c_str(), 0666), 0);
    write_text("pipe.script", "shot 2 " + (dir / "pipe.png") + "\nquit 3\n");
    const std::string cart = shell_quote(demo) + " --frames 3 ";
    check({
        {"shot into a named pipe", BOTH, cart + "--shot 2:" + path("pipe.png"), false,
         {"--shot 2:", "pipe.png", "is a named pipe, not a regular file"}},
        {"shot onto a device", BOTH, cart + "--shot 2:" + path("full.png"), false,
         {"--shot 2:", "full.png", "is a character device, not a regular file"}},
        {"script shot into a named pipe", BOTH, shell_quote(demo) + " --script " + path("pipe.script"), false,
         {"pipe.script", "shot 2", "pipe.png", "is a named pipe, not a regular file"}},
        {"a named pipe among the --out frames", ROVA, cart + "--out " + path("out"), false,
         {"frame-0002.png", "--out", "is a named pipe, not a regular file"}},
    });
    struct stat st;
    ASSERT_EQ(lstat((dir / "pipe.png").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(lstat((dir / "full.png").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(lstat((dir / "out/frame-0002.png").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_FALSE(test_support::exists(dir / "out/frame-0001.png")) << "the run did not start";
}

// --out's pictures are taken up to the frame where the run ends, --max-frames included,
// and a run is never refused for a picture the user did not ask for.
TEST_F(Commands, OutFramesFollowTheFrameLimit) {
    ASSERT_TRUE(dir.ok());
    run_result r = run(ROVA, "--headless --root " + path("console") + " --frames 50 --max-frames 10 --out " + path("o"));
    EXPECT_EQ(r.status, 5) << r.err;
    EXPECT_EQ(r.err.find("after the last frame"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("stopped after 10 frames"), std::string::npos) << r.err;
    for (const char* name : {"o/frame-0003.png", "o/frame-0006.png", "o/frame-0010.png"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(test_support::exists(dir / name));
    }
}

// A run refused before its first frame, whatever refused it, leaves the files it names
// as they were: a sound file and a screenshot that are there keep what they hold.
TEST_F(Commands, ARefusedRunLeavesTheFilesItNamesAsTheyWere) {
    ASSERT_TRUE(dir.ok());
    write("small.bin", rom_support::make_rom(300));
    write("cart.txt", rom);
    write("garbage.zip", test_support::pattern_bytes(4096, 24));
    write("plain", {1, 2, 3});
    write_text("letters.script", "10 1 A\n");
    ASSERT_EQ(mkfifo((dir / "pipe.png").c_str(), 0666), 0);
    const std::string earlier_sound = "an earlier recording", earlier_picture = "an earlier picture";
    const std::string outputs = " --frames 3 --wav " + path("old.wav") + " --shot 2:" + path("old.png") + " ";
    const std::string cart = shell_quote(demo) + outputs;
    std::vector<command_case> cases = {
        {"a missing cartridge", BOTH, path("missing.bin") + outputs, false, {"No such file"}, {}, 3},
        {"a cartridge too small", BOTH, path("small.bin") + outputs, false, {"File is too small"}, {}, 3},
        {"a name that is no cartridge's", BOTH, path("cart.txt") + outputs, false, {"ends in .txt"}, {}, 3},
        {"an archive that cannot be read", BOTH, path("garbage.zip") + outputs, false, {"garbage.zip"}, {}, 3},
        {"a script that is refused", BOTH, cart + "--script " + path("letters.script"), false,
         {"unknown button 'A'"}, {}, 2},
        {"a console folder that is a file", BOTH, cart + "--root " + path("plain"), false, {"Not a directory"}, {}, 2},
        {"a screenshot path that takes none", BOTH, cart + "--shot 3:" + path("pipe.png"), false,
         {"is a named pipe"}, {}, 6},
        {"a screenshot after the last frame", BOTH, cart + "--shot 9:" + path("x.png"), false,
         {"after the last frame"}, {}, 2},
    };
    for (const command_case& c : cases) {
        SCOPED_TRACE(c.name);
        write_text("old.wav", earlier_sound);
        write_text("old.png", earlier_picture);
        check({c});
        std::vector<uint8_t> sound = test_support::read_file(dir / "old.wav");
        std::vector<uint8_t> picture = test_support::read_file(dir / "old.png");
        EXPECT_EQ(std::string(sound.begin(), sound.end()), earlier_sound);
        EXPECT_EQ(std::string(picture.begin(), picture.end()), earlier_picture);
    }
}

// An output that is one of the run's inputs (the cartridge, the archive that holds it,
// the script), by whatever path it is named, is refused with status 2 before anything is
// written: the input keeps its bytes, and rova has not made its console folder yet.
TEST_F(Commands, AnOutputThatIsAnInputIsRefused) {
    ASSERT_TRUE(dir.ok());
    write("game.bin", rom);
    std::vector<uint8_t> zip = one_member_zip("game.bin", 8);
    write("game.zip", zip);
    const std::string quit = "quit 3\n";
    write_text("quit.script", quit);
    const std::string shoots_cart = "shot 2 " + (dir / "game.bin") + "\nquit 3\n";
    write_text("shoots-cart.script", shoots_cart);
    const std::string shoots_itself = "shot 2 shoots-itself.script\nquit 3\n";
    write_text("shoots-itself.script", shoots_itself);
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0777), 0);
    ASSERT_EQ(symlink("game.bin", (dir / "link.wav").c_str()), 0);
    ASSERT_EQ(link((dir / "game.bin").c_str(), (dir / "hard.wav").c_str()), 0);
    ASSERT_EQ(mkdir((dir / "out").c_str(), 0777), 0);
    ASSERT_EQ(symlink("../game.bin", (dir / "out/frame-0003.png").c_str()), 0);
    const char* cartridge = "is the same file as the cartridge";
    const char* script = "is the same file as the script";
    struct same_case {
        command_case run;
        bool before_start;  // refused before rova claims its console folder
    };
    const std::vector<same_case> cases = {
        {{"the sound file is the cartridge", BOTH, "game.bin --frames 3 --wav game.bin", false,
          {"--wav game.bin", cartridge}, {}, 2}, true},
        {{"by another spelling", BOTH, "game.bin --frames 3 --wav " + path("sub/../game.bin"), false,
          {cartridge}, {}, 2}, true},
        {{"through a link", BOTH, "game.bin --frames 3 --wav link.wav", false, {"link.wav", cartridge}, {}, 2}, true},
        {{"through a hard link", BOTH, "game.bin --frames 3 --wav hard.wav", false, {"hard.wav", cartridge}, {}, 2},
         true},
        {{"a screenshot is the cartridge", BOTH, "game.bin --frames 3 --shot 2:link.wav", false,
          {"--shot 2:link.wav", cartridge}, {}, 2}, true},
        {{"the sound file is the archive", BOTH, "game.zip --frames 3 --wav game.zip", false,
          {"--wav game.zip", cartridge}, {}, 2}, true},
        {{"the sound file is the script", BOTH, "game.bin --script quit.script --wav quit.script", false,
          {"--wav quit.script", script}, {}, 2}, true},
        {{"a script's shot is the cartridge", BOTH, "game.bin --script shoots-cart.script", false,
          {"shoots-cart.script: shot 2", cartridge}, {}, 2}, true},
        {{"a script's shot is the script", BOTH, "game.bin --script shoots-itself.script", false,
          {"shot 2 shoots-itself.script", script}, {}, 2}, true},
        {{"a frame of --out is the cartridge", ROVA, "game.bin --frames 3 --out out", false,
          {"frame-0003.png (--out out)", cartridge}, {}, 2}, false},
    };
    for (const same_case& c : cases) {
        SCOPED_TRACE(c.run.name);
        check({c.run});
        EXPECT_EQ(test_support::read_file(dir / "game.bin"), rom);
        EXPECT_EQ(test_support::read_file(dir / "game.zip"), zip);
        for (const auto& [name, text] : {std::pair{"quit.script", quit}, std::pair{"shoots-cart.script", shoots_cart},
                                         std::pair{"shoots-itself.script", shoots_itself}}) {
            std::vector<uint8_t> b = test_support::read_file(dir / name);
            EXPECT_EQ(std::string(b.begin(), b.end()), text) << name;
        }
        if (c.before_start) {
            EXPECT_FALSE(test_support::exists(dir / "console")) << "the console folder was made";
        }
    }
    // The same names that are not the inputs run.
    check({{"outputs beside the inputs", BOTH, "game.bin --frames 3 --wav game.wav --shot 2:game.png", true, {}}});
}

// Two outputs of one run in one file would leave only the last written, while the run
// reports both: by whatever path or link they are named, the run is refused with status
// 2 before anything is written.
TEST_F(Commands, TwoOutputsInOneFileAreRefused) {
    ASSERT_TRUE(dir.ok());
    ASSERT_EQ(symlink("o.out", (dir / "link.out").c_str()), 0);
    write_text("shoots.script", "shot 2 o.out\nquit 3\n");
    const std::string cart = shell_quote(demo) + " --frames 3 ";
    const char* same = "is the same file as";
    std::vector<command_case> cases = {
        {"the sound file and a screenshot", BOTH, cart + "--wav o.out --shot 2:o.out", false,
         {"--shot 2:o.out", same, "--wav o.out"}, {}, 2},
        {"a screenshot through a link to the sound file", BOTH, cart + "--wav o.out --shot 2:link.out", false,
         {"--shot 2:link.out", same, "--wav o.out"}, {}, 2},
        {"by another spelling", BOTH, cart + "--wav o.out --shot 2:./sub/../o.out", false, {same}, {}, 2},
        {"two screenshots", BOTH, cart + "--shot 2:o.out --shot 3:o.out", false, {"--shot 3:o.out", same}, {}, 2},
        {"a script's shot and the sound file", BOTH, shell_quote(demo) + " --script shoots.script --wav link.out", false,
         {"shoots.script: shot 2 o.out", same, "--wav link.out"}, {}, 2},
    };
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0777), 0);
    check(cases);
    EXPECT_FALSE(test_support::exists(dir / "o.out")) << "nothing was written";
    EXPECT_FALSE(test_support::exists(dir / "console")) << "the console folder was not made";
    // --out's pictures are known once the console has told whether a display answers.
    check({{"a frame of --out and the sound file", ROVA, cart + "--out new --wav new/frame-0003.png", false,
            {"frame-0003.png (--out new)", same, "--wav new/frame-0003.png"}, {}, 2}});
    EXPECT_FALSE(test_support::exists(dir / "new")) << "no folder was made";
    check({{"apart, the same outputs run", BOTH, cart + "--wav o.out --shot 2:o2.out --shot 3:o3.out", true, {}}});
    EXPECT_TRUE(test_support::exists(dir / "o.out"));
}

// A link names the file an output takes: one to a name not yet made has it made there,
// and stays a link.
TEST_F(Commands, OutputsFollowLinksToNamesNotYetMade) {
    ASSERT_TRUE(dir.ok());
    ASSERT_EQ(mkdir((dir / "rec").c_str(), 0777), 0);
    ASSERT_EQ(symlink("rec/today.wav", (dir / "latest.wav").c_str()), 0);
    ASSERT_EQ(symlink("rec/today.png", (dir / "latest.png").c_str()), 0);
    for (unsigned program : {BENCH, ROVA}) {
        SCOPED_TRACE(program == BENCH ? "rova-bench" : "rova");
        std::filesystem::remove(dir / "rec/today.wav");
        std::filesystem::remove(dir / "rec/today.png");
        run_result r = run(program, std::string(program == ROVA ? "--headless " : "") + "--root " + path("console") +
                                        " " + shell_quote(demo) + " --frames 3 --wav latest.wav --shot 2:latest.png");
        EXPECT_EQ(r.status, 0) << r.err;
        wav_file w = wav_load(dir / "rec/today.wav");
        EXPECT_TRUE(w.header_ok) << w.problem;
        EXPECT_TRUE(test_support::exists(dir / "rec/today.png"));
        struct stat st;
        ASSERT_EQ(lstat((dir / "latest.wav").c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        ASSERT_EQ(lstat((dir / "latest.png").c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
    }
}

// An output inside --out's folder that is still to be made is checked as if the folder
// were there, since the run makes it before it writes; where --out's folder is not used
// (screenshots of the user's own), such an output is refused and nothing is made.
TEST_F(Commands, OutputsInsideTheScreenshotFolderToBeMade) {
    ASSERT_TRUE(dir.ok());
    check({
        {"the sound file in --out's new folder", ROVA, shell_quote(demo) + " --frames 60 --out shots --wav shots/sound.wav",
         true, {}, {"rova: sound shots/sound.wav", "rova: screenshot shots/frame-0060.png"}},
        {"the sound file in the default folder", ROVA, shell_quote(demo) + " --frames 60 --wav rova-out/s.wav", true, {},
         {"rova: sound rova-out/s.wav", "rova: screenshot rova-out/frame-0060.png"}},
        {"spelt with a slash after the folder", ROVA, shell_quote(demo) + " --frames 3 --out other/ --wav ./other/s.wav",
         true, {}},
        {"a folder that the run does not use", ROVA,
         shell_quote(demo) + " --frames 3 --shot 2:mine.png --out unused --wav unused/s.wav", false,
         {"unused/s.wav", "No such file"}, {}, 7},
        {"a folder inside the new one", ROVA, shell_quote(demo) + " --frames 3 --out deep --wav deep/er/s.wav", false,
         {"deep/er/s.wav", "No such file"}, {}, 7},
    });
    EXPECT_TRUE(wav_load(dir / "shots/sound.wav").header_ok);
    EXPECT_TRUE(wav_load(dir / "rova-out/s.wav").header_ok);
    EXPECT_TRUE(wav_load(dir / "other/s.wav").header_ok);
    for (const char* name : {"shots/frame-0020.png", "shots/frame-0040.png", "shots/frame-0060.png"}) {
        EXPECT_TRUE(test_support::exists(dir / name)) << name;
    }
    EXPECT_FALSE(test_support::exists(dir / "unused"));
    EXPECT_FALSE(test_support::exists(dir / "mine.png"));
    EXPECT_FALSE(test_support::exists(dir / "deep"));
}

// A pipe, however it is named (/dev/stdout, /dev/fd/N), takes no output: it is refused
// before the first frame, with what it is, and nothing goes down it.
TEST_F(Commands, APipeIsRefusedBeforeTheRun) {
    ASSERT_TRUE(dir.ok());
    struct pipe_case {
        const char* name;
        std::string output;
        int status;
    };
    const pipe_case cases[] = {
        {"a screenshot to /dev/stdout", "--shot 10:/dev/stdout", 6},
        {"the sound file to /dev/stdout", "--wav /dev/stdout", 7},
        {"a screenshot to /dev/fd/1", "--shot 10:/dev/fd/1", 6},
        {"the sound file to /dev/fd/1", "--wav /dev/fd/1", 7},
    };
    for (unsigned program : {BENCH, ROVA}) {
        for (const pipe_case& c : cases) {
            SCOPED_TRACE(std::string(program == BENCH ? "rova-bench: " : "rova: ") + c.name);
            std::string bin = std::string(ROVA_BINARY_DIR) + (program == BENCH ? "/bin/rova-bench" : "/bin/rova");
            std::string command = "cd " + shell_quote(dir.path) + " && ( env -u DISPLAY -u WAYLAND_DISPLAY timeout 120 " +
                                  shell_quote(bin) + (program == ROVA ? " --headless" : "") + " --root console " +
                                  shell_quote(demo) + " --frames 300 " + c.output +
                                  " 2>err.txt </dev/null; echo $? >status.txt ) | cat >piped.txt";
            ASSERT_EQ(std::system(command.c_str()), 0);
            std::vector<uint8_t> status = test_support::read_file(dir / "status.txt");
            std::vector<uint8_t> err = test_support::read_file(dir / "err.txt");
            std::string said(err.begin(), err.end());
            EXPECT_EQ(std::string(status.begin(), status.end()), std::to_string(c.status) + "\n") << said;
            EXPECT_NE(said.find("is a pipe, not a regular file"), std::string::npos) << said;
            EXPECT_EQ(said.find("frame 10"), std::string::npos) << "refused before the run: " << said;
            std::vector<uint8_t> piped = test_support::read_file(dir / "piped.txt");
            std::string down(piped.begin(), piped.end());
            EXPECT_EQ(down.find("PNG"), std::string::npos) << "no picture went down the pipe";
            EXPECT_EQ(down.find("RIFF"), std::string::npos) << "no sound went down the pipe";
        }
    }
}

// On a file system that cannot set modes, owners or groups, and that cuts a file only to
// nothing (FAT through FUSE, as the preloaded library makes the test's folder), outputs
// over files that are there are written whole, old bytes gone.
TEST_F(Commands, AFileSystemWithoutModesTakesOutputs) {
    ASSERT_TRUE(dir.ok());
    ASSERT_EQ(mkdir((dir / "fat").c_str(), 0777), 0);
    const std::string env = "LD_PRELOAD=" + shell_quote(CUT_POINTS_LIB) + " CUT_UNDER=" + shell_quote(dir / "fat") +
                            " CUT_NO_MODES=1 ASAN_OPTIONS=verify_asan_link_order=0";
    const std::vector<uint8_t> old(1 << 20, 'x');
    for (unsigned program : {BENCH, ROVA}) {
        SCOPED_TRACE(program == BENCH ? "rova-bench" : "rova");
        write("fat/p.png", old);
        write("fat/s.wav", old);
        run_result r = run(program, std::string(program == ROVA ? "--headless " : "") + "--root " + path("console") +
                                        " " + shell_quote(demo) + " --frames 5 --shot 3:fat/p.png --wav fat/s.wav",
                           env);
        EXPECT_EQ(r.status, 0) << r.err;
        png_picture picture = png_read(dir / "fat/p.png");
        EXPECT_TRUE(picture.ok);
        std::vector<uint8_t> png = test_support::read_file(dir / "fat/p.png");
        ASSERT_GT(png.size(), 12u);
        EXPECT_EQ(std::string(png.end() - 8, png.end() - 4), "IEND") << "the picture ends the file";
        wav_file w = wav_load(dir / "fat/s.wav");
        EXPECT_TRUE(w.header_ok) << w.problem;
    }
}

// The outputs of a run are each followed once and compared through their keys: the
// lookups of a run grow with the number of its shot lines, not with its square.
TEST_F(Commands, ThousandsOfOutputsAreEachLookedUpOnce) {
    ASSERT_TRUE(dir.ok());
    auto lookups = [&](unsigned program, int lines) {
        std::string script;
        for (int i = 1; i <= lines; i++) script += "shot " + std::to_string(i) + " p" + std::to_string(i) + ".png\n";
        write_text("shots.script", script);
        const std::string env = "LD_PRELOAD=" + shell_quote(CUT_POINTS_LIB) + " COUNT_LOOKUPS_TO=" +
                                shell_quote(dir / "lookups.txt") + " ASAN_OPTIONS=verify_asan_link_order=0";
        // A cartridge that is missing ends the run once its outputs have been checked.
        run_result r = run(program, std::string(program == ROVA ? "--headless " : "") + "--root " + path("console") +
                                        " missing.bin --frames " + std::to_string(lines) + " --script shots.script",
                           env);
        EXPECT_EQ(r.status, 3) << r.err.substr(0, 2000);
        std::vector<uint8_t> b = test_support::read_file(dir / "lookups.txt");
        std::filesystem::remove(dir / "lookups.txt");
        std::istringstream lines(std::string(b.begin(), b.end()));
        std::string name;
        long count = 0, found = -1;
        while (lines >> name >> count)
            if (name == (program == BENCH ? "rova-bench" : "rova")) found = count;
        return found;
    };
    for (unsigned program : {BENCH, ROVA}) {
        SCOPED_TRACE(program == BENCH ? "rova-bench" : "rova");
        long few = lookups(program, 500);
        long many = lookups(program, 1500);
        EXPECT_GT(few, 0);
        // A handful of lookups for each line more, however many came before it.
        EXPECT_LE(many - few, 1000 * 8) << few << " lookups for 500 lines, " << many << " for 1500";
    }
}

// --out's folder is made once the run is sure to start: a refused run leaves none.
TEST_F(Commands, ARefusedRunMakesNoScreenshotFolder) {
    ASSERT_TRUE(dir.ok());
    write_text("letters.script", "10 1 A\n");
    check({
        {"a missing cartridge", ROVA, path("missing.bin") + " --frames 3 --out new", false, {"No such file"}, {}, 3},
        {"a script that is refused", ROVA, shell_quote(demo) + " --script letters.script --out new", false,
         {"unknown button 'A'"}, {}, 2},
        {"a folder under a missing one", ROVA, shell_quote(demo) + " --frames 3 --out missing/new", false,
         {"--out missing/new", "No such file"}, {}, 2},
    });
    EXPECT_FALSE(test_support::exists(dir / "new"));
    check({{"a run that starts", ROVA, shell_quote(demo) + " --frames 3 --out new", true, {}}});
    EXPECT_TRUE(test_support::exists(dir / "new/frame-0003.png"));
}

// Another user's outputs are written where the shell's `>` writes them: over their own
// file in a folder they may not write, and over a file shared with them in a sticky
// folder such as /tmp, in place, with its owner kept. The check
// before the run and the write agree, so a screenshot of the same run is taken.
TEST_F(Commands, AnotherUsersOutputsAreWrittenInPlace) {
    ASSERT_TRUE(dir.ok());
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to run as another user";
    ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "theirs").c_str(), 0755), 0);
    ASSERT_EQ(chown((dir / "theirs").c_str(), 65534, 65534), 0);
    ASSERT_EQ(mkdir((dir / "locked").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "sticky").c_str(), 0755), 0);
    ASSERT_EQ(chmod((dir / "sticky").c_str(), 01777), 0);
    const std::string as_other = "setpriv --reuid=65534 --regid=65534 --clear-groups";
    for (unsigned program : {BENCH, ROVA}) {
        SCOPED_TRACE(program == BENCH ? "rova-bench" : "rova");
        write_text("locked/mine.wav", "an earlier recording");
        ASSERT_EQ(chown((dir / "locked/mine.wav").c_str(), 65534, 65534), 0);
        write_text("sticky/shared.wav", "an earlier recording");
        ASSERT_EQ(chmod((dir / "sticky/shared.wav").c_str(), 0666), 0);
        std::filesystem::remove(dir / "sticky/shot.png");
        const std::string start = std::string(program == ROVA ? "--headless --out theirs/out " : "") +
                                  "--root theirs/console " + shell_quote(demo) + " --frames 3 ";
        run_result mine = run(program, start + "--wav locked/mine.wav", as_other);
        EXPECT_EQ(mine.status, 0) << mine.err;
        EXPECT_TRUE(wav_load(dir / "locked/mine.wav").header_ok);
        run_result shared = run(program, start + "--wav sticky/shared.wav --shot 2:sticky/shot.png", as_other);
        EXPECT_EQ(shared.status, 0) << shared.err;
        EXPECT_TRUE(wav_load(dir / "sticky/shared.wav").header_ok);
        EXPECT_TRUE(test_support::exists(dir / "sticky/shot.png"));
        struct stat st;
        ASSERT_EQ(stat((dir / "locked/mine.wav").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 65534u);
        ASSERT_EQ(stat((dir / "sticky/shared.wav").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 0u) << "the shared file stays its owner's";
    }
}

// Runs `program` in the test's folder with the standard streams in `closed` closed and
// the others on /dev/null: its exit status, or -1 when it did not exit (an alarm ends a
// run that hangs).
int run_without_streams(const std::string& folder, unsigned program, const std::vector<std::string>& args,
                        const std::vector<int>& closed, const std::vector<std::string>& env_add) {
    std::vector<std::string> argv_s = {std::string(ROVA_BINARY_DIR) + (program == BENCH ? "/bin/rova-bench" : "/bin/rova")};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_s = env_add;
    for (char** e = environ; *e; e++) {
        std::string v = *e;
        if (v.rfind("ROVA_", 0) != 0 && v.rfind("DISPLAY=", 0) != 0 && v.rfind("WAYLAND_DISPLAY=", 0) != 0)
            env_s.push_back(v);
    }
    std::vector<char*> env;
    for (std::string& e : env_s) env.push_back(e.data());
    env.push_back(nullptr);
    bool shut[3] = {false, false, false};
    for (int fd : closed) shut[fd] = true;
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        if (null < 3 || chdir(folder.c_str()) != 0) _exit(90);
        for (int fd = 0; fd < 3; fd++) {
            if (shut[fd]) close(fd);
            else dup2(null, fd);
        }
        close(null);
        alarm(120);
        execve(argv[0], argv.data(), env.data());
        _exit(91);
    }
    if (pid < 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Started without its standard streams, a program's own files and pipes never take
// their places: what it says on them reaches none of its files, and the run plays to
// its end. On a console whose battery file is damaged, rova says so at once.
TEST_F(Commands, ClosedStandardStreamsTakeNothing) {
    ASSERT_TRUE(dir.ok());
    const std::string battery = std::string(ROVA_BINARY_DIR) + "/carts/battery.bin";
    const std::string root = dir / "console";
    run_result first = run(ROVA, "--headless --root " + shell_quote(root) + " " + shell_quote(battery) +
                                     " --frames 5 --out " + path("first"));
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string saves = root + "/mc0/ROVA11";
    auto battery_file = [&] {
        for (const auto& e : std::filesystem::directory_iterator(saves))
            if (e.path().extension() == ".rvb") return e.path().string();
        return std::string();
    };
    auto damaged_files = [&] {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(saves))
            n += e.path().filename().string().find(".rvb.damaged") != std::string::npos;
        return n;
    };
    ASSERT_FALSE(battery_file().empty());
    const std::vector<int> all = {0, 1, 2};
    struct closed_case {
        const char* name;
        unsigned program;
        std::vector<std::string> args;
        std::vector<int> closed;
        std::vector<std::string> env;
        bool damaged_battery;  // the battery file is cut short before the run
        bool wav;              // the run writes late.wav, 300 frames of sound
    };
    const std::vector<closed_case> cases = {
        {"rova, a damaged battery file", ROVA,
         {"--headless", "--root", root, "--frames", "300", "--shot", "250:late.png", battery}, all, {}, true, false},
        {"rova, logging from the start", ROVA,
         {"--headless", "--root", root, "--frames", "300", "--shot", "250:late.png"}, all, {"ROVA_LOG=1"}, false, false},
        {"rova-bench", BENCH, {demo, "--frames", "300", "--shot", "250:late.png", "--wav", "late.wav"}, all, {}, false,
         true},
        {"rova-bench without stderr", BENCH, {demo, "--frames", "300", "--shot", "250:late.png", "--wav", "late.wav"},
         {2}, {}, false, true},
    };
    for (const closed_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir / "late.png");
        std::filesystem::remove(dir / "late.wav");
        int damaged = damaged_files();
        if (c.damaged_battery) {
            std::string file = battery_file();
            ASSERT_FALSE(file.empty());
            ASSERT_EQ(truncate(file.c_str(), off_t(std::filesystem::file_size(file) - 1)), 0);
        }
        EXPECT_EQ(run_without_streams(dir.path, c.program, c.args, c.closed, c.env), 0);
        EXPECT_TRUE(test_support::exists(dir / "late.png")) << "the screenshot of frame 250";
        if (c.damaged_battery) {
            EXPECT_EQ(damaged_files(), damaged + 1) << "the damaged file was kept aside";
        }
        if (c.wav) {
            wav_file w = wav_load(dir / "late.wav");
            EXPECT_TRUE(w.header_ok) << w.problem;
            EXPECT_EQ(w.left.size(), 300u * 800u);
        }
    }
}

// An output as each kind of run names it: the sound file, a screenshot, a script's shot
// line and a picture of --out's, all taken at frame 1 of a 3-frame run of the demo.
enum output_kind { OUT_WAV, OUT_SHOT, OUT_SCRIPT_SHOT, OUT_FRAME };

struct named_output {
    const char* name;
    unsigned programs;
    output_kind kind;
    const char* file;  // its name in its folder
};

const named_output NAMED_OUTPUTS[] = {
    {"--wav", BOTH, OUT_WAV, "s.wav"},
    {"--shot", BOTH, OUT_SHOT, "p.png"},
    {"a script's shot line", BOTH, OUT_SCRIPT_SHOT, "p.png"},
    {"a picture of --out", ROVA, OUT_FRAME, "frame-0001.png"},
};

// Another user who may write the folders an output lies in trades two names there at
// each moment of a run in turn: the preloaded library swaps the two names that `names`
// gives for the output's path just before the run's n-th call that changes a file under
// `under`, for n from 1 until a run ends before it. `lay_out` sets the folder up afresh
// before each run and `after` looks at what the run left.
class SwappedNames : public Commands {
protected:
    using name_pair = std::pair<std::string, std::string>;

    void each_swap(const std::string& under, const std::function<name_pair(const std::string&)>& names,
                   const std::string& env, const std::function<void(const std::string&)>& lay_out,
                   const std::function<void(const std::string&, const run_result&)>& after) {
        for (const named_output& o : NAMED_OUTPUTS) {
            for (unsigned program : {BENCH, ROVA}) {
                if (!(o.programs & program)) continue;
                SCOPED_TRACE(std::string(program == BENCH ? "rova-bench: " : "rova: ") + o.name);
                const std::string path = out_folder() + "/" + o.file;
                std::string args = shell_quote(demo) + " --frames 3 ";
                switch (o.kind) {
                case OUT_WAV: args += "--wav " + shell_quote(path); break;
                case OUT_SHOT: args += "--shot 1:" + shell_quote(path); break;
                case OUT_SCRIPT_SHOT:
                    write_text("shot.script", "shot 1 " + path + "\n");
                    args += "--script shot.script";
                    break;
                case OUT_FRAME: args += "--out " + shell_quote(out_folder()); break;
                }
                if (program == ROVA) args = "--headless " + args;
                args = "--root " + shell_quote(dir / "console") + " " + args;
                const name_pair swapped = names(path);
                int swaps = 0;
                for (int at = 1; at <= 64; at++) {
                    SCOPED_TRACE("the names swapped before call " + std::to_string(at));
                    std::error_code ec;
                    std::filesystem::remove_all(area(), ec);
                    ASSERT_EQ(mkdir(area().c_str(), 0777), 0);
                    lay_out(path);
                    run_result r = run(program, args,
                                       "LD_PRELOAD=" + shell_quote(CUT_POINTS_LIB) + " CUT_UNDER=" + shell_quote(under) +
                                           " CUT_SWAP_AT=" + std::to_string(at) + " CUT_SWAP_A=" +
                                           shell_quote(swapped.first) + " CUT_SWAP_B=" + shell_quote(swapped.second) +
                                           " " + env + " ASAN_OPTIONS=verify_asan_link_order=0");
                    ASSERT_NE(r.status, 124) << "the run did not end: " << r.err;
                    ASSERT_NE(r.status, -1) << "the run was killed: " << r.err;
                    if (r.err.find("swapped at " + std::to_string(at)) == std::string::npos) break;
                    swaps++;
                    after(path, r);
                }
                EXPECT_GT(swaps, 0) << "the run changes files under " << under;
            }
        }
    }

    std::string area() const { return dir / "area"; }
    std::string out_folder() const { return dir / "area/out"; }
};

bool is_file(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string text_of(const std::string& path) {
    std::vector<uint8_t> b = test_support::read_file(path);
    return std::string(b.begin(), b.end());
}

// Between the check's two opens of an output that is there, another user swaps their
// file at its name for their link to an empty file of the user's (a lock or a marker
// file): the check refuses the run and removes nothing, neither that file nor either
// name.
TEST_F(SwappedNames, TheCheckRemovesNothing) {
    ASSERT_TRUE(dir.ok());
    const std::string victim = dir / "victim";
    const std::string alt = out_folder() + "/alt";
    int refused = 0;
    each_swap(
        out_folder(), [&](const std::string& path) { return name_pair(path, alt); }, "",
        [&](const std::string& path) {
            ASSERT_EQ(mkdir(out_folder().c_str(), 0777), 0);
            ASSERT_TRUE(test_support::write_text(path, "another user's file"));
            write_text("victim", "");
            ASSERT_EQ(symlink(victim.c_str(), alt.c_str()), 0);
        },
        [&](const std::string& path, const run_result& r) {
            EXPECT_TRUE(is_file(victim)) << "the user's empty file is kept: " << r.err;
            EXPECT_TRUE(test_support::exists(path)) << r.err;
            EXPECT_TRUE(test_support::exists(alt)) << r.err;
            if (r.err.find("it changed while it was checked") != std::string::npos) {
                refused++;
                EXPECT_NE(r.status, 0);
            }
        });
    EXPECT_GT(refused, 0) << "a swap came between the check's two opens";
}

// On a full disk, another user plants their link to a file of the user's at an
// output's new name while the run opens it: the write follows the link, as `>` would,
// fails, and leaves that file cut short, saying so; it is never removed. A file the run
// made itself is removed again.
TEST_F(SwappedNames, AFailedWriteKeepsAFileReachedThroughALink) {
    ASSERT_TRUE(dir.ok());
    const std::string victim = area() + "/victim";
    const std::string alt = out_folder() + "/alt";
    int followed = 0;
    each_swap(
        area(), [&](const std::string& path) { return name_pair(path, alt); }, "CUT_FULL=1",
        [&](const std::string&) {
            ASSERT_EQ(mkdir(out_folder().c_str(), 0777), 0);
            ASSERT_TRUE(test_support::write_text(victim, "an earlier file"));
            ASSERT_EQ(symlink(victim.c_str(), alt.c_str()), 0);
        },
        [&](const std::string& path, const run_result& r) {
            EXPECT_NE(r.status, 0) << "the disk is full";
            EXPECT_TRUE(is_file(victim)) << "the user's file is kept: " << r.err;
            EXPECT_FALSE(is_file(path)) << "a file the run made is removed: " << r.err;
            if (text_of(victim) != "an earlier file") {
                followed++;
                EXPECT_NE(r.err.find("left cut short"), std::string::npos) << r.err;
            }
        });
    EXPECT_GT(followed, 0) << "a link planted as the output was opened was followed";
}

// On a full disk, the run removes the file it made through the folder it made it in:
// another user who swaps that folder for their link to another folder, at any moment,
// never sends the removal to a file of the same name there.
TEST_F(SwappedNames, AMadeFileIsRemovedOnlyWhereItWasMade) {
    ASSERT_TRUE(dir.ok());
    const std::string alt = area() + "/alt", elsewhere = area() + "/elsewhere";
    each_swap(
        area(), [&](const std::string&) { return name_pair(out_folder(), alt); }, "CUT_FULL=1",
        [&](const std::string& path) {
            ASSERT_EQ(mkdir(out_folder().c_str(), 0777), 0);
            ASSERT_EQ(mkdir(elsewhere.c_str(), 0777), 0);
            ASSERT_TRUE(test_support::write_text(elsewhere + "/" + std::filesystem::path(path).filename().string(),
                                                 "an earlier file"));
            ASSERT_EQ(symlink(elsewhere.c_str(), alt.c_str()), 0);
        },
        [&](const std::string& path, const run_result& r) {
            const std::string name = std::filesystem::path(path).filename().string();
            EXPECT_NE(r.status, 0) << "the disk is full";
            EXPECT_TRUE(is_file(elsewhere + "/" + name)) << "the file elsewhere is kept: " << r.err;
            // The folder the run made its file in, wherever it is now.
            struct stat st;
            std::string made_in = lstat(out_folder().c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? out_folder() : alt;
            EXPECT_FALSE(test_support::exists(made_in + "/" + name)) << "the file the run made is removed: " << r.err;
        });
}

// An output that is the file a standard stream is open on (`--wav /dev/stdout > s.wav`,
// `>>` too, or a plain name that the stream was sent to) holds byte for byte what a
// plain name gets, and the run succeeds: what the program says on that stream goes to
// the other one, or nowhere when both are that file.
TEST_F(Commands, AnOutputOnAStandardStreamHoldsOnlyItself) {
    ASSERT_TRUE(dir.ok());
    struct stream_case {
        const char* name;
        const char* before;    // what the file holds before the run ("" for no file)
        std::string output;    // the output's option and the redirections
        const char* file;      // the output's file
        bool shot;             // a screenshot, else the sound file
        const char* moved_to;  // where the moved stream's text must be, or null
    };
    const stream_case cases[] = {
        {"the sound file on stdout", "", "--wav /dev/stdout >s.wav 2>err.txt", "s.wav", false, "err.txt"},
        {"a screenshot on stdout", "", "--shot 3:/dev/stdout >p.png 2>err.txt", "p.png", true, "err.txt"},
        {"the sound file on stdout, appended", "an earlier file\n", "--wav /dev/stdout >>s.wav 2>err.txt", "s.wav",
         false, "err.txt"},
        {"a screenshot on stdout, appended", "an earlier file\n", "--shot 3:/dev/fd/1 >>p.png 2>err.txt", "p.png", true,
         "err.txt"},
        {"the sound file by its name, on stdout", "", "--wav s.wav >s.wav 2>err.txt", "s.wav", false, "err.txt"},
        {"the sound file on stderr", "", "--wav /dev/stderr 2>s.wav >out.txt", "s.wav", false, "out.txt"},
        {"a screenshot on stderr, appended", "an earlier file\n", "--shot 3:/dev/stderr 2>>p.png >out.txt", "p.png",
         true, "out.txt"},
        {"the sound file on both streams", "", "--wav s.wav >s.wav 2>&1", "s.wav", false, nullptr},
    };
    for (unsigned program : {BENCH, ROVA}) {
        const std::string start = program_command(program) + (program == ROVA ? " --headless" : "") +
                                  " --root console " + shell_quote(demo) + " --frames 5 ";
        ASSERT_EQ(std::system((start + "--wav plain.wav --shot 3:plain.png >/dev/null 2>&1 </dev/null").c_str()), 0);
        const std::vector<uint8_t> plain_wav = test_support::read_file(dir / "plain.wav");
        const std::vector<uint8_t> plain_png = test_support::read_file(dir / "plain.png");
        ASSERT_TRUE(wav_load(dir / "plain.wav").header_ok);
        ASSERT_TRUE(png_read(dir / "plain.png").ok);
        // What the moved stream would have said: the program's closing lines.
        const std::string said = program == BENCH ? "frames 5 seconds" : "rova: ran 5 frames";
        const std::string said_on_stderr = program == BENCH ? "rova-bench: \"" : "";
        for (const stream_case& c : cases) {
            SCOPED_TRACE(std::string(program == BENCH ? "rova-bench: " : "rova: ") + c.name);
            for (const char* name : {"s.wav", "p.png", "out.txt", "err.txt"}) std::filesystem::remove(dir / name);
            if (*c.before) write_text(c.file, c.before);
            int rc = std::system((start + c.output + " </dev/null").c_str());
            ASSERT_TRUE(WIFEXITED(rc));
            EXPECT_EQ(WEXITSTATUS(rc), 0) << text_of(dir / "err.txt") << text_of(dir / "out.txt");
            EXPECT_TRUE(test_support::read_file(dir / c.file) == (c.shot ? plain_png : plain_wav))
                << c.file << " holds what a plain name gets";
            if (c.moved_to) {
                const std::string moved = text_of(dir / c.moved_to);
                const bool from_stdout = std::string(c.moved_to) == "err.txt";
                const std::string& text = from_stdout ? said : said_on_stderr;
                if (!text.empty()) {
                    EXPECT_NE(moved.find(text), std::string::npos) << moved.substr(0, 200);
                }
            }
        }
    }
    // rova knows --out's pictures only once the console has started: what it said by then
    // (a new console made) is handed to the other stream, not written into the picture.
    const std::string rova = program_command(ROVA) + " --headless " + shell_quote(demo) + " --frames 6 ";
    ASSERT_EQ(std::system((rova + "--root first --out plain >/dev/null 2>&1 </dev/null").c_str()), 0);
    ASSERT_EQ(mkdir((dir / "o").c_str(), 0777), 0);
    ASSERT_EQ(std::system((rova + "--root second --out o >o/frame-0006.png 2>err.txt </dev/null").c_str()), 0)
        << text_of(dir / "err.txt");
    EXPECT_TRUE(test_support::read_file(dir / "o/frame-0006.png") == test_support::read_file(dir / "plain/frame-0006.png"))
        << "--out's last picture holds what a plain name gets";
    EXPECT_NE(text_of(dir / "err.txt").find("rova: made a new console"), std::string::npos) << text_of(dir / "err.txt");
}

TEST_F(Commands, LogLinesEndWithANewline) {
    ASSERT_TRUE(dir.ok());
    run_result r = run(BENCH, shell_quote(demo) + " --frames 2 --root " + path("console"), "ROVA_LOG=1");
    EXPECT_EQ(r.status, 0) << r.err;
    // Every line of a logged run begins with a word, never with the tail of the line
    // before: the program's own line stands alone.
    size_t at = r.err.find("rova-bench: \"");
    ASSERT_NE(at, std::string::npos) << r.err;
    EXPECT_TRUE(at == 0 || r.err[at - 1] == '\n') << r.err;
    EXPECT_NE(r.err.find("console region U (USA)"), std::string::npos) << r.err;
}

}  // namespace
