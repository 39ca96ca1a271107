// rova and its console folder, as a hostile world meets them: a first run stopped at any
// of its file calls, stop signals and a closed stderr during start-up, a second process
// on the folder, a settings file that cannot be written from the options, and something
// that is no file at a battery file's name.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/storage/test_support.h"

extern char** environ;

namespace {

using test_support::exists;
using test_support::read_file;
using test_support::temp_folder;

struct run_result {
    int status = -1;  // exit status, or -1 when it did not exit
    int signal = 0;   // the signal that ended it
    std::string out, err;
};

struct run_options {
    std::vector<std::string> env;  // added to the environment
    bool stderr_gone = false;      // stderr is a pipe that nobody reads
};

// Runs rova headless with `args` (ROVA_LOG=1, so start-up writes to stderr from its first
// steps) and reads its output to the end.
run_result run_rova(const std::vector<std::string>& args, const run_options& o = {}) {
    run_result r;
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return r;
    if (o.stderr_gone) close(err[0]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    if (!o.stderr_gone) posix_spawn_file_actions_addclose(&actions, err[0]);
    std::vector<std::string> argv_s = {std::string(ROVA_BINARY_DIR) + "/bin/rova", "--headless"};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_s = {"ROVA_LOG=1"};
    std::string asan = "ASAN_OPTIONS=verify_asan_link_order=0";
    for (char** e = environ; *e; e++) {
        std::string v = *e;
        if (v.rfind("ASAN_OPTIONS=", 0) == 0) asan += ":" + v.substr(13);
        else if (v.rfind("ROVA_", 0) != 0 && v.rfind("DISPLAY=", 0) != 0 && v.rfind("WAYLAND_DISPLAY=", 0) != 0)
            env_s.push_back(v);
    }
    // A preloaded library cannot come before the sanitizers' run time, which asks for that.
    env_s.push_back(asan);
    env_s.insert(env_s.end(), o.env.begin(), o.env.end());
    std::vector<char*> env;
    for (std::string& e : env_s) env.push_back(e.data());
    env.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(err[1]);
    int fds[2] = {out[0], o.stderr_gone ? -1 : err[0]};
    if (rc != 0) {
        for (int fd : fds)
            if (fd >= 0) close(fd);
        return r;
    }
    std::string* sinks[2] = {&r.out, &r.err};
    for (;;) {
        pollfd p[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
        if (fds[0] < 0 && fds[1] < 0) break;
        if (poll(p, 2, -1) < 0) break;
        for (int i = 0; i < 2; i++) {
            if (fds[i] < 0 || !(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            ssize_t n = read(fds[i], buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, size_t(n));
            } else {
                close(fds[i]);
                fds[i] = -1;
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    return r;
}

std::string text(const std::string& path) {
    std::vector<uint8_t> b = read_file(path);
    return std::string(b.begin(), b.end());
}

int count(const std::string& haystack, const std::string& needle) {
    int n = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) n++;
    return n;
}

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

// Leaving the options with TRIANGLE where "settings.cfg" cannot be written (a folder at
// its temporary name) is told once, on stderr and in the error box, keeps nothing
// half-written and fails the run with status 8.
TEST_F(ConsoleFolder, AFailedWriteOfTheOptionsIsToldAndFailsTheRun) {
    std::string root = dir / "whole";
    std::string saves = root + "/mc0/ROVA11";
    ASSERT_TRUE(std::filesystem::create_directory(saves + "/settings.cfg.new"));
    // The main menu opens by 63: "Options", whose screen opens by 121; TRIANGLE held for
    // six frames; START closes the box.
    std::ofstream script(dir / "options.script");
    script << "70 1 DOWN\n71 1 -\n75 1 CROSS\n76 1 -\n130 1 TRIANGLE\n136 1 -\n150 1 START\n151 1 -\nquit 220\n";
    script.close();
    run_result r = run_rova({"--root", root, "--script", dir / "options.script"});
    EXPECT_EQ(r.status, 8) << r.err;
    EXPECT_NE(r.err.find("rova: the settings could not be saved: open mc0:/ROVA11/settings.cfg.new"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("Is a directory"), std::string::npos) << r.err;
    EXPECT_EQ(count(r.err, "Error: The settings could not be saved"), 1) << "one box for one leaving: " << r.err;
    EXPECT_FALSE(exists(saves + "/settings.cfg"));
    EXPECT_TRUE(std::filesystem::is_directory(saves + "/settings.cfg.new"));
}

struct not_a_file_case {
    const char* name;
    void (*make)(const std::string& at, const std::string& outside);
};

const not_a_file_case NOT_A_FILE_CASES[] = {
    {"a named pipe", [](const std::string& at, const std::string&) { mkfifo(at.c_str(), 0666); }},
    {"a link out of the card",
     [](const std::string& at, const std::string& outside) { (void)!symlink(outside.c_str(), at.c_str()); }},
    {"a link to nothing", [](const std::string& at, const std::string&) { (void)!symlink("/nowhere/at/all", at.c_str()); }},
};

// The one battery file's name in a console's save folder on memory card 1, or "".
std::string battery_name(const std::string& root) {
    for (const auto& e : std::filesystem::directory_iterator(root + "/mc0/ROVA11")) {
        std::string name = e.path().filename();
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".rvb") == 0) return name;
    }
    return "";
}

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
    }
}

}  // namespace
