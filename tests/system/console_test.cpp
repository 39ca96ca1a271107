// rova and its console folder, as a hostile world meets them: a first run stopped at any
// of its file calls, stop signals and a closed stderr during start-up, a second process
// on the folder, a settings file that cannot be written from the options, and something
// that is no file at a battery file's name.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/storage/test_support.h"
#include "tests/system/rova_process.h"

namespace {

using rova_process::battery_name;
using rova_process::count;
using rova_process::run_result;
using rova_process::run_rova;
using rova_process::text;
using test_support::exists;
using test_support::read_file;
using test_support::temp_folder;

// The console a first run makes whole, to compare others with.
class ConsoleFolder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        run_result r = run_rova({"--root", dir / "whole", "--frames", "1", "--out", dir / "shots"});
        ASSERT_EQ(r.status, 0) << r.err;
        demo = text(dir / "whole/usb/ROVA Demo.bin");
        ASSERT_GT(demo.size(), 512u);
    }

    // Whether `root` holds a whole console: its card, its pen drive with the demo, its mark.
    void expect_whole(const std::string& root) {
        struct stat st;
        EXPECT_TRUE(stat((root + "/mc0").c_str(), &st) == 0 && S_ISDIR(st.st_mode)) << "the card";
        EXPECT_EQ(text(root + "/usb/ROVA Demo.bin"), demo) << "the demo, whole";
        EXPECT_FALSE(exists(root + "/usb/ROVA Demo.bin.new"));
        EXPECT_TRUE(exists(root + "/rova.console")) << "the mark";
    }

    std::vector<std::string> cut_at(const std::string& root, int call, int signal) {
        return {"LD_PRELOAD=" CUT_POINTS_LIB, "CUT_UNDER=" + root, "CUT_AT=" + std::to_string(call),
                "CUT_SIG=" + std::to_string(signal)};
    }

    // How many calls change files in the console folder during a whole first run.
    int calls_of_a_first_run() {
        std::string root = dir / "counted";
        run_result r = run_rova({"--root", root, "--frames", "1", "--out", dir / "shots"}, {cut_at(root, 0, 0)});
        EXPECT_EQ(r.status, 0) << r.err;
        return count(r.err, "cut point ");
    }

    temp_folder dir{"console"};
    std::string demo;
};

// A first run stopped dead at each call that changes a file in its console folder (the
// lock, the making, the save folder): the next start finds a whole console, made or
// finished.
TEST_F(ConsoleFolder, AFirstRunKilledAtAnyFileCallLeavesAConsoleTheNextStartMakesWhole) {
    int calls = calls_of_a_first_run();
    EXPECT_GE(calls, 10) << "the lock, the card, the pen drive, the demo and the mark each take a call or more";
    for (int call = 1; call <= calls; call++) {
        SCOPED_TRACE("killed at call " + std::to_string(call));
        std::string root = dir / ("cut-" + std::to_string(call));
        run_result cut = run_rova({"--root", root, "--frames", "1", "--out", dir / "shots"},
                                  {cut_at(root, call, SIGKILL)});
        ASSERT_EQ(cut.signal, SIGKILL) << cut.err;
        run_result next = run_rova({"--root", root, "--frames", "1", "--out", dir / "shots"});
        EXPECT_EQ(next.status, 0) << next.err;
        expect_whole(root);
    }
}

// Each of those calls failing instead, as on a full disk: a console that cannot be made
// whole is not started (status 2) and has no mark; the next start, with room again,
// makes it whole.
TEST_F(ConsoleFolder, AFirstRunWhoseWritesFailLeavesAConsoleTheNextStartMakesWhole) {
    int calls = calls_of_a_first_run();
    EXPECT_GE(calls, 10);
    for (int call = 1; call <= calls; call++) {
        SCOPED_TRACE("call " + std::to_string(call) + " fails");
        std::string root = dir / ("full-" + std::to_string(call));
        std::vector<std::string> env = cut_at(root, call, 0);
        env.push_back("CUT_ERRNO=" + std::to_string(ENOSPC));
        run_result failed = run_rova({"--root", root, "--frames", "1", "--out", dir / "shots"}, {env});
        EXPECT_EQ(failed.signal, 0) << failed.err;
        if (failed.status == 2) {
            EXPECT_NE(failed.err.find("No space left on device"), std::string::npos) << failed.err;
            EXPECT_FALSE(exists(root + "/rova.console"));
        } else {
            // The save folder's own files, which start-up makes again when they are missing.
            EXPECT_EQ(failed.status, 0) << failed.err;
        }
        run_result next = run_rova({"--root", root, "--frames", "1", "--out", dir / "shots"});
        EXPECT_EQ(next.status, 0) << next.err;
        expect_whole(root);
    }
}

// A file system without a sync of folders answers EINVAL, EOPNOTSUPP or ENOSYS to one:
// the console is made there all the same. A folder sync that fails otherwise (EIO) leaves
// a console without its mark, which the run refuses with status 2.
TEST_F(ConsoleFolder, AConsoleIsMadeOnAFileSystemWithoutFolderSync) {
    const struct {
        int error;
        bool made;
    } cases[] = {{EINVAL, true}, {EOPNOTSUPP, true}, {ENOSYS, true}, {EIO, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::strerror(c.error));
        std::string root = dir / ("no-sync-" + std::to_string(c.error));
        run_result r = run_rova({"--root", root, "--frames", "1", "--out", dir / "shots"},
                                {{"LD_PRELOAD=" CUT_POINTS_LIB, "CUT_UNDER=" + root,
                                  "CUT_FOLDER_FSYNC_ERRNO=" + std::to_string(c.error)}});
        if (c.made) {
            EXPECT_EQ(r.status, 0) << r.err;
            expect_whole(root);
        } else {
            EXPECT_EQ(r.status, 2) << r.err;
            EXPECT_NE(r.err.find(std::strerror(EIO)), std::string::npos) << r.err;
            EXPECT_FALSE(exists(root + "/rova.console"));
        }
    }
}

struct signal_case {
    const char* name;
    int signal;
};

const signal_case SIGNAL_CASES[] = {
    {"Ctrl-C", SIGINT},
    {"SIGTERM", SIGTERM},
    {"the terminal closed", SIGHUP},
};

// A stop signal that comes while start-up writes waits for it: the console is made whole
// and then switched off as usual, with status 0.
TEST_F(ConsoleFolder, StopSignalsDuringTheFirstRunSwitchOffOnceItIsMade) {
    for (const signal_case& c : SIGNAL_CASES) {
        for (int call : {1, 2, 5, 8, 9, 13}) {
            SCOPED_TRACE(std::string(c.name) + " at call " + std::to_string(call));
            std::string root = dir / ("signal-" + std::to_string(c.signal) + "-" + std::to_string(call));
            run_result r = run_rova({"--root", root, "--frames", "100", "--out", dir / "shots"},
                                    {cut_at(root, call, c.signal)});
            EXPECT_EQ(r.signal, 0) << r.err;
            EXPECT_EQ(r.status, 0) << r.err;
            expect_whole(root);
        }
    }
}

// Start-up's lines on stderr (its log, a medium that leads out of the folder) going into
// a pipe that nobody reads fail quietly; they do not end the run.
TEST_F(ConsoleFolder, AStderrThatNobodyReadsDoesNotEndTheRun) {
    std::string root = dir / "whole";
    ASSERT_TRUE(std::filesystem::create_directory(dir / "elsewhere"));
    ASSERT_EQ(symlink((dir / "elsewhere").c_str(), (root + "/mc1").c_str()), 0);
    run_result r = run_rova({"--root", root, "--frames", "3", "--out", dir / "shots"}, {{}, true});
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("ran 3 frames"), std::string::npos) << r.out;
}

// A folder that holds other things and no console is refused before anything is written
// there; a console folder is taken whatever else its player keeps in it.
TEST_F(ConsoleFolder, AFolderOfOtherThingsIsRefusedUntouched) {
    std::string home = dir / "home";
    ASSERT_TRUE(std::filesystem::create_directories(home + "/Documents"));
    ASSERT_TRUE(test_support::write_text(home + "/notes.txt", "mine"));
    run_result r = run_rova({"--root", home, "--frames", "1", "--out", dir / "shots"});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("rova: " + home + " is not a console folder"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("none of a console's media"), std::string::npos) << r.err;
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(home)) left.push_back(e.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"Documents", "notes.txt"})) << "nothing written";

    ASSERT_TRUE(test_support::write_text(dir / "whole/notes.txt", "mine"));
    r = run_rova({"--root", dir / "whole", "--frames", "1", "--out", dir / "shots"});
    EXPECT_EQ(r.status, 0) << r.err;
}

// A process that holds only the whole-file lock of the folder, as flock(1) does, while
// the lock file still holds the id of a process that has ended.
struct whole_file_holder {
    pid_t pid = -1;
    int go = -1;

    bool start(const std::string& lock) {
        int ready[2], wait[2];
        if (pipe(ready) != 0 || pipe(wait) != 0) return false;
        pid = fork();
        if (pid == 0) {
            close(wait[1]);
            int fd = open(lock.c_str(), O_RDWR);
            char held = fd >= 0 && flock(fd, LOCK_EX) == 0;
            char c;
            _exit(write(ready[1], &held, 1) == 1 && read(wait[0], &c, 1) >= 0 ? 0 : 1);
        }
        close(ready[1]);
        close(wait[0]);
        go = wait[1];
        char held = 0;
        bool ok = read(ready[0], &held, 1) == 1 && held == 1;
        close(ready[0]);
        return ok;
    }
    ~whole_file_holder() {
        if (go >= 0) close(go);
        if (pid > 0) waitpid(pid, nullptr, 0);
    }
};

// The id in the lock file may be that of a process long gone (a holder writes its own
// only after it took the lock): rova names the holder only when the kernel tells it.
TEST_F(ConsoleFolder, TheFolderInUseNamesItsHolderOnlyWhenKnown) {
    std::string root = dir / "whole";
    ASSERT_TRUE(test_support::write_text(root + "/rova.lock", "999999\n"));
    whole_file_holder holder;
    ASSERT_TRUE(holder.start(root + "/rova.lock"));
    run_result r = run_rova({"--root", root, "--frames", "1", "--out", dir / "shots"});
    EXPECT_EQ(r.status, 9) << r.err;
    EXPECT_EQ(r.err.find("999999"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("is in use by another rova, whose process cannot be told"), std::string::npos) << r.err;
}

struct options_failure_case {
    const char* name;
    bool folder_in_way;   // a folder at "settings.cfg.new", else the write fails as on a full disk
    const char* ending;   // the script after TRIANGLE
    const char* told;     // the stderr line's start after "rova: the settings could not be saved: "
    const char* box;      // the error box's text
};

// The main menu opens by 63: "Options", whose screen opens by 121; TRIANGLE held for six
// frames; the box opens at once.
const options_failure_case OPTIONS_FAILURE_CASES[] = {
    {"a folder in the way, START closes the box", true, "150 1 START\n151 1 -\nquit 220\n",
     "mc0:/ROVA11/settings.cfg.new (", "The settings could not be saved:\nsettings.cfg.new is in the way"},
    {"a folder in the way, switched off while the box shows", true, "quit 145\n", "mc0:/ROVA11/settings.cfg.new (",
     "The settings could not be saved:\nsettings.cfg.new is in the way"},
    {"a full disk, START closes the box", false, "150 1 START\n151 1 -\nquit 220\n",
     "write mc0:/ROVA11/settings.cfg.new (", "The settings could not be saved:\nsettings.cfg: No space left on device"},
};

// Leaving the options with TRIANGLE where "settings.cfg" cannot be written is told once,
// on stderr with the step and the exact path and in the error box with the player's file
// (or what is in its way), however the run ends after it; nothing is half-written, what
// is in the way stays, and the run fails with status 8.
TEST_F(ConsoleFolder, AFailedWriteOfTheOptionsIsToldAndFailsTheRun) {
    int row = 0;
    for (const options_failure_case& c : OPTIONS_FAILURE_CASES) {
        SCOPED_TRACE(c.name);
        std::string root = dir / ("options-" + std::to_string(row++));
        std::filesystem::copy(dir / "whole", root, std::filesystem::copy_options::recursive);
        std::string saves = root + "/mc0/ROVA11";
        std::vector<std::string> env;
        if (c.folder_in_way) {
            ASSERT_TRUE(std::filesystem::create_directory(saves + "/settings.cfg.new"));
        } else {
            // The save folder's first changes are the options' save: the removal of a
            // leftover copy, the open, then the write.
            env = {"LD_PRELOAD=" CUT_POINTS_LIB, "CUT_UNDER=" + saves, "CUT_AT=3",
                   "CUT_ERRNO=" + std::to_string(ENOSPC)};
        }
        std::ofstream script(dir / "options.script");
        script << "70 1 DOWN\n71 1 -\n75 1 CROSS\n76 1 -\n130 1 TRIANGLE\n136 1 -\n" << c.ending;
        script.close();
        run_result r = run_rova({"--root", root, "--script", dir / "options.script"}, {env});
        EXPECT_EQ(r.status, 8) << r.err;
        EXPECT_EQ(count(r.err, "rova: the settings could not be saved: "), 1) << "told once: " << r.err;
        EXPECT_NE(r.err.find(std::string("rova: the settings could not be saved: ") + c.told + saves +
                             "/settings.cfg.new)"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("nothing was saved before"), std::string::npos) << r.err;
        EXPECT_EQ(count(r.err, "Error: The settings could not be saved"), 1) << "one box for one leaving: " << r.err;
        EXPECT_NE(r.err.find(std::string("Error: ") + c.box), std::string::npos) << r.err;
        EXPECT_FALSE(exists(saves + "/settings.cfg"));
        EXPECT_EQ(std::filesystem::is_directory(saves + "/settings.cfg.new"), c.folder_in_way);
        if (!c.folder_in_way) {
            EXPECT_FALSE(exists(saves + "/settings.cfg.new"));
        }
    }
}

struct not_a_file_case {
    const char* name;
    void (*make)(const std::string& at, const std::string& outside);
};

const not_a_file_case NOT_A_FILE_CASES[] = {
    {"a folder", [](const std::string& at, const std::string&) { mkdir(at.c_str(), 0777); }},
    {"a named pipe", [](const std::string& at, const std::string&) { mkfifo(at.c_str(), 0666); }},
    {"a link out of the card",
     [](const std::string& at, const std::string& outside) { (void)!symlink(outside.c_str(), at.c_str()); }},
    {"a link to nothing", [](const std::string& at, const std::string&) { (void)!symlink("/nowhere/at/all", at.c_str()); }},
};

// Something that is no regular file at a battery file's name is named at the start and
// left as it is: the game starts with blank battery RAM, and nothing is saved over it.
TEST_F(ConsoleFolder, ABatteryFileThatIsNoFileIsNamedAndLeftAlone) {
    std::string cart = std::string(ROVA_BINARY_DIR) + "/carts/battery.bin";
    std::string root = dir / "whole";
    run_result first = run_rova({cart, "--root", root, "--frames", "5", "--out", dir / "shots"});
    ASSERT_EQ(first.status, 0) << first.err;
    std::string name = battery_name(root);
    ASSERT_FALSE(name.empty());
    std::string at = root + "/mc0/ROVA11/" + name;
    std::string outside = dir / "outside.rvb";
    ASSERT_TRUE(test_support::write_text(outside, "not the card's"));
    for (const not_a_file_case& c : NOT_A_FILE_CASES) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(at);
        c.make(at, outside);
        struct stat before;
        ASSERT_EQ(lstat(at.c_str(), &before), 0);
        run_result r = run_rova({cart, "--root", root, "--frames", "5", "--out", dir / "shots"});
        EXPECT_EQ(r.status, 8) << r.err;
        EXPECT_NE(r.err.find("rova: the battery file mc0:/ROVA11/" + name + " (" + at + ") is not a regular file"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("Error: Battery save " + name + " is not a file"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("the battery RAM was not saved: " + name + " is not a regular file"), std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("File exists"), std::string::npos) << r.err;
        struct stat after;
        ASSERT_EQ(lstat(at.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(text(outside), "not the card's");
        EXPECT_FALSE(exists(at + ".new"));
        EXPECT_FALSE(exists(at + ".damaged")) << "left where it is, not moved aside";
    }
}

// A rova that runs while the test acts on it, started with fork and exec so that the
// child takes the signal dispositions that the test gives it.
struct live_rova {
    pid_t pid = -1;
    int out = -1, err = -1;
    size_t filled = 0;  // bytes of the test's own at the start of stdout
    run_result r;

    // Starts build/bin/rova with `args` and, added to the test's environment less its
    // display and ROVA_ variables, ROVA_LOG=1 and `env`. The signals in `ignored` are
    // ignored in the child before exec, as nohup and a shell's background job leave
    // them. With `out_full` its stdout is a pipe already full: its first write there
    // (the "playing" line, after start-up) waits until the test reads.
    bool start(const std::vector<std::string>& args, const std::vector<std::string>& env,
               const std::vector<int>& ignored = {}, bool out_full = false) {
        std::vector<std::string> argv_s = {std::string(ROVA_BINARY_DIR) + "/bin/rova"};
        argv_s.insert(argv_s.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : argv_s) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env_s = rova_process::rova_environment(env);
        std::vector<char*> envp;
        for (std::string& e : env_s) envp.push_back(e.data());
        envp.push_back(nullptr);
        int o[2], e[2];
        if (pipe2(o, O_CLOEXEC) != 0 || pipe2(e, O_CLOEXEC) != 0) return false;
        if (out_full) {
            // One page is quick to fill; the child shares the pipe's flags, so it is made
            // blocking again before it starts.
            fcntl(o[1], F_SETPIPE_SZ, 4096);
            fcntl(o[1], F_SETFL, O_NONBLOCK);
            char filler[512];
            std::memset(filler, '.', sizeof filler);
            for (ssize_t n; (n = write(o[1], filler, sizeof filler)) > 0;) filled += size_t(n);
            for (ssize_t n; (n = write(o[1], filler, 1)) > 0;) filled += size_t(n);
            fcntl(o[1], F_SETFL, 0);
        }
        pid = fork();
        if (pid == 0) {
            for (int sig : ignored) signal(sig, SIG_IGN);
            dup2(o[1], 1);
            dup2(e[1], 2);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        close(o[1]);
        close(e[1]);
        out = o[0];
        err = e[0];
        return pid > 0;
    }

    // Reads its stderr (or its stdout) until `marker` has come; false when it ended first.
    bool wait_for(bool on_stdout, const std::string& marker) {
        std::string& sink = on_stdout ? r.out : r.err;
        int fd = on_stdout ? out : err;
        char buf[4096];
        while (sink.find(marker) == std::string::npos) {
            ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0) return false;
            sink.append(buf, size_t(n));
        }
        return true;
    }

    // Reads its stdout and stderr to their ends and waits for its end.
    run_result finish() {
        int fds[2] = {out, err};
        rova_process::read_to_end(fds, &r);
        out = err = -1;
        r.out.erase(0, std::min(filled, r.out.size()));
        filled = 0;
        int status = 0;
        if (pid > 0 && waitpid(pid, &status, 0) == pid) {
            if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
            if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
        }
        pid = -1;
        return r;
    }

    ~live_rova() {
        if (pid > 0) kill(pid, SIGKILL);
        if (pid > 0 || out >= 0 || err >= 0) finish();
    }
};

// The battery cartridge played headless for `frames` frames on the console at `root`.
std::vector<std::string> battery_run(const std::string& root, const std::string& shots, int frames) {
    return {std::string(ROVA_BINARY_DIR) + "/carts/battery.bin", "--headless", "--root", root,
            "--frames", std::to_string(frames), "--out", shots};
}

// The emulator's report of its 68000 tables, which start-up's last step logs: the stop
// signals are rova's own from before then.
const char STARTED[] = "\nCPU: ";

struct ignored_signal_case {
    const char* name;
    int signal;
    bool ignored;  // at the start, by whoever started rova
};

const ignored_signal_case IGNORED_SIGNAL_CASES[] = {
    {"nohup: SIGHUP ignored", SIGHUP, true},
    {"a background job: SIGINT ignored", SIGINT, true},
    {"SIGTERM ignored", SIGTERM, true},
    {"the terminal closed", SIGHUP, false},
    {"Ctrl-C", SIGINT, false},
    {"SIGTERM", SIGTERM, false},
};

// A stop signal that rova was started with ignored (nohup's SIGHUP, a background job's
// SIGINT) stays ignored: sent as a game starts, it changes nothing and the run goes on to
// its end. One that is not switches the console off as ever, before the game's frames.
TEST_F(ConsoleFolder, AStopSignalIgnoredAtTheStartStaysIgnored) {
    constexpr int FRAMES = 300;
    for (const ignored_signal_case& c : IGNORED_SIGNAL_CASES) {
        SCOPED_TRACE(c.name);
        live_rova rova;
        std::vector<int> ignored;
        if (c.ignored) ignored.push_back(c.signal);
        ASSERT_TRUE(rova.start(battery_run(dir / "whole", dir / "shots", FRAMES), {}, ignored, true));
        // Start-up is done and the "playing" line waits for the test to read it: the run
        // cannot have ended before the signal comes.
        ASSERT_TRUE(rova.wait_for(false, STARTED)) << rova.r.err;
        ASSERT_EQ(kill(rova.pid, c.signal), 0);
        run_result r = rova.finish();
        EXPECT_EQ(r.signal, 0) << r.err;
        EXPECT_EQ(r.status, 0) << r.err;
        std::string to_the_end = "rova: ran " + std::to_string(FRAMES) + " frames\n";
        if (c.ignored) {
            EXPECT_EQ(count(r.out, "rova: ran "), 1) << r.out;
            EXPECT_NE(r.out.find(to_the_end), std::string::npos) << r.out;
        } else {
            EXPECT_EQ(r.out.find(to_the_end), std::string::npos) << "switched off at once: " << r.out;
        }
    }
}

// Lays out the lock file's change while the first rova holds the folder.
void replace_lock(const std::string& lock) {
    std::string fresh = lock + ".other";
    ASSERT_TRUE(test_support::write_text(fresh, "999999\n"));
    ASSERT_EQ(rename(fresh.c_str(), lock.c_str()), 0);
}

void remove_lock(const std::string& lock) {
    ASSERT_EQ(unlink(lock.c_str()), 0);
}

struct lock_change_case {
    const char* name;
    void (*change)(const std::string& lock);  // null: left as it is
    bool holder_told;
};

const lock_change_case LOCK_CHANGE_CASES[] = {
    {"the lock file left as it is", nullptr, true},
    {"the lock file removed", remove_lock, false},
    {"the lock file replaced", replace_lock, false},
};

// Everything in `root` as sorted lines of its name, kind, size and inode, so that a change
// of anything in it shows.
std::vector<std::string> listing(const std::string& root) {
    std::vector<std::string> lines;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        struct stat st;
        if (lstat(e.path().c_str(), &st) != 0) continue;
        lines.push_back(e.path().string().substr(root.size()) + " " + std::to_string(st.st_mode) + " " +
                        std::to_string(st.st_size) + " " + std::to_string(st.st_ino));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The console folder itself is locked: whatever becomes of rova.lock while a rova runs, a
// second one on the folder ends with status 9 before it writes anything, naming the first
// one's process only while the lock file is the one that process locked.
TEST_F(ConsoleFolder, TheFolderStaysLockedWhateverBecomesOfTheLockFile) {
    std::string root = dir / "whole";
    for (const lock_change_case& c : LOCK_CHANGE_CASES) {
        SCOPED_TRACE(c.name);
        live_rova first;
        ASSERT_TRUE(first.start(battery_run(root, dir / "shots", 100), {}, {}, true));
        ASSERT_TRUE(first.wait_for(false, STARTED)) << first.r.err;
        if (c.change) c.change(root + "/rova.lock");
        std::vector<std::string> before = listing(root);

        run_result second = run_rova(battery_run(root, dir / "shots2", 5));
        EXPECT_EQ(second.status, 9) << second.err;
        std::string who = c.holder_told ? "another rova (process " + std::to_string(first.pid) + ")"
                                        : std::string("another rova, whose process cannot be told");
        EXPECT_NE(second.err.find("rova: the console folder " + root + " is in use by " + who), std::string::npos)
            << second.err;
        EXPECT_EQ(second.out.find("playing"), std::string::npos) << "the second one never ran: " << second.out;
        EXPECT_EQ(listing(root), before) << "nor wrote anything";
        EXPECT_FALSE(exists(dir / "shots2"));

        kill(first.pid, SIGTERM);
        run_result r = first.finish();
        EXPECT_EQ(r.status, 0) << r.err;
    }
    // Once the first is gone, the folder serves the next, whatever lock file it finds.
    run_result next = run_rova(battery_run(root, dir / "shots3", 5));
    EXPECT_EQ(next.status, 0) << next.err;
}

struct not_a_file_at_case {
    const char* name;
    const char* kind;  // as rova says it
    void (*make)(const std::string& at, const std::string& file);
};

const not_a_file_at_case NOT_A_FILE_AT_CASES[] = {
    {"a folder", "a folder", [](const std::string& at, const std::string&) { mkdir(at.c_str(), 0777); }},
    {"a named pipe", "a named pipe", [](const std::string& at, const std::string&) { mkfifo(at.c_str(), 0666); }},
    {"a link to a file", "a link to a file",
     [](const std::string& at, const std::string& file) { (void)!symlink(file.c_str(), at.c_str()); }},
    {"a link to nothing", "a link to nothing",
     [](const std::string& at, const std::string&) { (void)!symlink("/nowhere/at/all", at.c_str()); }},
};

// Something other than a file at the lock file's name is named with what it is, and left
// as it is: rova does not start on that folder (status 2).
TEST_F(ConsoleFolder, ALockFileThatIsNoFileIsNamedAndLeftAlone) {
    std::string root = dir / "whole";
    std::string lock = root + "/rova.lock";
    std::string file = dir / "a-file";
    ASSERT_TRUE(test_support::write_text(file, "mine"));
    for (const not_a_file_at_case& c : NOT_A_FILE_AT_CASES) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(lock);
        c.make(lock, file);
        std::vector<std::string> before = listing(root);
        run_result r = run_rova({"--root", root, "--frames", "1", "--out", dir / "shots"});
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("rova: the console folder " + root + " cannot be used: its lock file " + lock + " is " +
                             c.kind + ", not a regular file"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(listing(root), before);
        EXPECT_EQ(text(file), "mine");
    }
    std::filesystem::remove_all(lock);
    run_result r = run_rova({"--root", root, "--frames", "1", "--out", dir / "shots"});
    EXPECT_EQ(r.status, 0) << r.err;
}

// Only a regular file is a console's mark: a folder holding a folder, a named pipe or a
// link named rova.console is refused as not a console (status 2), before anything is
// written there, rather than taken for a console whose media were made.
TEST_F(ConsoleFolder, AMarkThatIsNoFileMakesNoConsole) {
    std::string file = dir / "a-file";
    ASSERT_TRUE(test_support::write_text(file, "mine"));
    int n = 0;
    for (const not_a_file_at_case& c : NOT_A_FILE_AT_CASES) {
        SCOPED_TRACE(c.name);
        std::string root = dir / ("marked-" + std::to_string(n++));
        ASSERT_TRUE(std::filesystem::create_directory(root));
        c.make(root + "/rova.console", file);
        std::vector<std::string> before = listing(root);
        run_result r = run_rova({"--root", root, "--frames", "1", "--out", dir / "shots"});
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("rova: " + root + " is not a console folder: " + root +
                             "/rova.console, which marks a console, is " + c.kind + ", not a regular file"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(listing(root), before) << "nothing written";
    }
}

struct stray_case {
    const char* name;
    const char* kind;
    void (*make)(const std::string& at, const std::string& file);
};

const stray_case STRAY_CASES[] = {
    {"a file", "a file",
     [](const std::string& at, const std::string&) { ASSERT_TRUE(test_support::write_text(at, "x")); }},
    {"a named pipe", "a named pipe", [](const std::string& at, const std::string&) { mkfifo(at.c_str(), 0666); }},
    {"a link to a file", "a link to a file",
     [](const std::string& at, const std::string& file) { (void)!symlink(file.c_str(), at.c_str()); }},
    {"a link to nothing", "a link to nothing",
     [](const std::string& at, const std::string&) { (void)!symlink("/nowhere/at/all", at.c_str()); }},
};

// A folder that holds a usb that is no folder holds none of a console's media: the refusal
// says what that usb is, so that it does not seem to contradict itself.
TEST_F(ConsoleFolder, AFolderRefusedSaysWhatItsStrayThingIs) {
    std::string file = dir / "a-file";
    ASSERT_TRUE(test_support::write_text(file, "mine"));
    int n = 0;
    for (const stray_case& c : STRAY_CASES) {
        SCOPED_TRACE(c.name);
        std::string root = dir / ("stray-" + std::to_string(n++));
        ASSERT_TRUE(std::filesystem::create_directory(root));
        c.make(root + "/usb", file);
        run_result r = run_rova({"--root", root, "--frames", "1", "--out", dir / "shots"});
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("rova: " + root + " is not a console folder: it holds other things (such as usb, " +
                             c.kind + ") but none of a console's media (mc0/, mc1/, usb/, hdd/, cdfs/)"),
                  std::string::npos)
            << r.err;
        EXPECT_FALSE(exists(root + "/rova.lock"));
        EXPECT_FALSE(exists(root + "/mc0"));
    }
}

}  // namespace
