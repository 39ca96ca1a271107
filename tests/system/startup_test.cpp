#include <gtest/gtest.h>

#include <algorithm>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "cart_run.h"

extern char** environ;

namespace {

struct run_result {
    int status = -1;      // exit status, or -1 when it did not exit
    int signal = 0;       // the signal that ended it
    std::string out, err;
};

std::string rova_binary() {
    return std::string(ROVA_BINARY_DIR) + "/bin/rova";
}

// Starts `program` (a rova) with `args`, ROVA_LOG=1 unless `log` is false, and `env`,
// which replaces the display and driver choices of the test's own environment; stdout and
// stderr come back through pipes.
pid_t spawn_program(const std::string& program, const std::vector<std::string>& args, int* out_fd, int* err_fd,
                    const std::vector<std::string>& env, bool log = true) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    std::vector<std::string> argv_s = {program};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_s;
    if (log) env_s.push_back("ROVA_LOG=1");
    env_s.insert(env_s.end(), env.begin(), env.end());
    for (char** e = environ; *e; e++) {
        std::string v = *e;
        bool ours = v.rfind("ROVA_LOG=", 0) == 0 || v.rfind("ROVA_HEADLESS=", 0) == 0 || v.rfind("DISPLAY=", 0) == 0 ||
                    v.rfind("WAYLAND_DISPLAY=", 0) == 0 || v.rfind("SDL_AUDIODRIVER=", 0) == 0 ||
                    v.rfind("SDL_VIDEODRIVER=", 0) == 0;
        if (!ours) env_s.push_back(v);
    }
    std::vector<char*> envp;
    for (std::string& e : env_s) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(err[1]);
    if (rc != 0) {
        close(out[0]);
        close(err[0]);
        return -1;
    }
    *out_fd = out[0];
    *err_fd = err[0];
    return pid;
}

// Starts rova with `args` (and ROVA_LOG=1 unless `log` is false): headless unless
// `display` names an X display to open its window on, with SDL's sound driver `audio`.
pid_t spawn_rova(const std::vector<std::string>& args, int* out_fd, int* err_fd, const std::string& display = "",
                 bool log = true, const std::string& audio = "dummy") {
    if (display.empty()) return spawn_program(rova_binary(), args, out_fd, err_fd, {"ROVA_HEADLESS=1"}, log);
    return spawn_program(rova_binary(), args, out_fd, err_fd, {"DISPLAY=" + display, "SDL_AUDIODRIVER=" + audio}, log);
}

// Reads both pipes to their ends together, so neither fills up and stalls rova.
void finish(pid_t pid, int out_fd, int err_fd, run_result* r) {
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&r->out, &r->err};
    int open_count = 2;
    while (open_count > 0) {
        if (poll(fds, 2, -1) < 0) break;
        for (int i = 0; i < 2; i++) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, size_t(n));
            } else {
                fds[i].fd = -1;
                open_count--;
            }
        }
    }
    close(out_fd);
    close(err_fd);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) r->status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r->signal = WTERMSIG(status);
}

run_result run_rova(const std::vector<std::string>& args, bool log = true) {
    run_result r;
    int out_fd, err_fd;
    pid_t pid = spawn_rova(args, &out_fd, &err_fd, "", log);
    if (pid < 0) return r;
    finish(pid, out_fd, err_fd, &r);
    return r;
}

// Starts rova headless on the battery cartridge for a run that lasts until it is
// stopped, with its console folder at `root` and its screenshots in `shots`, and reads its
// output into r->out until it says that the game plays (or its output ends).
pid_t spawn_playing(const std::string& root, const std::string& shots, int* out_fd, int* err_fd, run_result* r) {
    std::string cart = std::string(ROVA_BINARY_DIR) + "/carts/battery.bin";
    pid_t pid = spawn_rova({cart, "--headless", "--root", root, "--frames", "1000000", "--max-frames", "1000000",
                            "--out", shots},
                           out_fd, err_fd);
    if (pid <= 0) return pid;
    char ch;
    while (r->out.find("playing") == std::string::npos || r->out.back() != '\n') {
        if (read(*out_fd, &ch, 1) != 1) break;
        r->out += ch;
    }
    return pid;
}

// The module loads rova logged, without their results.
std::vector<std::string> module_loads(const std::string& err, std::vector<int>* results = nullptr) {
    std::vector<std::string> loads;
    size_t at = 0;
    while ((at = err.find("iop: load ", at)) != std::string::npos) {
        size_t end = err.find('\n', at);
        std::string line = err.substr(at + 10, end - at - 10);
        size_t arrow = line.rfind(" -> ");
        if (results && arrow != std::string::npos) results->push_back(std::stoi(line.substr(arrow + 4)));
        loads.push_back(line.substr(0, arrow));
        at = end;
    }
    return loads;
}

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Start-up's loads up to the hard-disk drivers, which depend on the disk.
const std::vector<std::string> CONSOLE_MODULES = {
    "usbd", "usbmass", "rom0:XSIO2MAN", "rom0:XMTAPMAN", "rom0:XPADMAN", "rom0:XMCMAN",
    "rom0:XMCSERV", "rom0:LIBSD", "cdvd", "pcmstream", "modplayer", "poweroff", "fileman",
    "filerpc", "dev9", "atad",
};

TEST(Startup, EmptyConsoleFolderBootsIntoTheMenusAndSwitchesOff) {
    std::string dir = cart_run_dir("startup-empty");
    ASSERT_FALSE(dir.empty());
    std::string root = dir + "/console";
    ASSERT_EQ(mkdir(root.c_str(), 0777), 0);
    run_result r = run_rova({"--headless", "--root", root, "--frames", "4", "--out", dir + "/shots"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<int> results;
    EXPECT_EQ(module_loads(r.err, &results), CONSOLE_MODULES);
    ASSERT_EQ(results.size(), CONSOLE_MODULES.size());
    for (size_t i = 0; i + 1 < results.size(); i++) EXPECT_GE(results[i], 0) << CONSOLE_MODULES[i];
    // No disk: the ATA driver does not stay, and the disk drivers are not loaded.
    EXPECT_LT(results.back(), 0);
    EXPECT_NE(r.out.find("made a new console"), std::string::npos) << r.out;
    EXPECT_TRUE(exists(root + "/mc0"));
    EXPECT_TRUE(exists(root + "/usb/ROVA Demo.bin"));
    // Without a cartridge named, the menus come up ("Loading..." first) and nothing plays.
    EXPECT_EQ(r.out.find("rova: playing"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("ran 4 frames"), std::string::npos) << r.out;
    EXPECT_TRUE(exists(dir + "/shots/frame-0004.png"));
}

TEST(Startup, HardDiskFolderLoadsTheDiskDriversWithTheirArguments) {
    std::string dir = cart_run_dir("startup-hdd");
    ASSERT_FALSE(dir.empty());
    std::string root = dir + "/console";
    for (const char* sub : {"", "/mc0", "/hdd", "/usb"}) ASSERT_EQ(mkdir((root + sub).c_str(), 0777), 0);
    std::string cart = std::string(ROVA_BINARY_DIR) + "/carts/colours.bin";
    run_result r = run_rova({cart, "--headless", "--root", root, "--frames", "2", "--out", dir + "/shots"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> expected = CONSOLE_MODULES;
    expected.push_back("hdd \"-o\" \"4\" \"-n\" \"20\"");
    expected.push_back("pfs \"-m\" \"4\" \"-o\" \"10\" \"-n\" \"40\"");
    std::vector<int> results;
    EXPECT_EQ(module_loads(r.err, &results), expected);
    for (int rc : results) EXPECT_GE(rc, 0);
    // The cartridge named plays at once, not the pen drive's.
    EXPECT_NE(r.out.find("(" + cart + ")"), std::string::npos) << r.out;
    // The disk got the save partition with its folder.
    EXPECT_TRUE(exists(root + "/hdd/ROVA 1.1/Saves"));
}

TEST(Startup, CartridgeThatDoesNotLoadIsReported) {
    std::string dir = cart_run_dir("startup-noload");
    ASSERT_FALSE(dir.empty());
    run_result r = run_rova({dir + "/missing.bin", "--headless", "--root", dir + "/console"});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("Failed to load rom!"), std::string::npos) << r.err;
}

// Without the log a run says what the user asked about: what it refused and why, what
// it made and wrote, once each. Start-up's steps (the hard disk's save partition made and
// mounted) are the log's.
TEST(Startup, NormalRunsSayOnlyWhatTheUserNeeds) {
    std::string dir = cart_run_dir("startup-quiet");
    ASSERT_FALSE(dir.empty());
    std::string root = dir + "/console";
    std::string shots = dir + "/shots";
    std::string wrote = "rova: ran 4 frames\nrova: screenshot " + shots + "/frame-0001.png\nrova: screenshot " + shots +
                        "/frame-0002.png\nrova: screenshot " + shots + "/frame-0004.png\n";
    std::vector<std::string> args = {"--headless", "--root", root, "--frames", "4", "--out", shots};
    run_result first = run_rova(args, false);
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, "rova: made a new console in " + root + "\n" + wrote);
    EXPECT_EQ(first.err, "");
    // A hard disk: the next start makes its save partition and mounts it.
    ASSERT_EQ(mkdir((root + "/hdd").c_str(), 0777), 0);
    run_result again = run_rova(args, false);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, wrote);
    EXPECT_EQ(again.err, "");
    EXPECT_TRUE(exists(root + "/hdd/ROVA 1.1/Saves"));
    // The log has them.
    run_result logged = run_rova(args, true);
    EXPECT_EQ(logged.status, 0) << logged.err;
    EXPECT_EQ(logged.out, wrote);
    for (const char* line : {"\nhdd save exists\n", "\npfs0: mounted successfully.\n"})
        EXPECT_NE(logged.err.find(line), std::string::npos) << line << logged.err;

    // A file that is not a cartridge: the system's message and the one that ends every
    // refused load, then the reason, each once; nothing ran and nothing was written.
    std::ofstream(dir + "/small.bin") << "abc";
    run_result refused = run_rova({dir + "/small.bin", "--headless", "--root", root}, false);
    EXPECT_EQ(refused.status, 3);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "Error: File is too small\nError: Failed to load rom!\n" + dir +
                               "/small.bin: 3 bytes; an image holds at least its 512-byte header\n");
    run_result missing = run_rova({dir + "/missing.bin", "--headless", "--root", root}, false);
    EXPECT_EQ(missing.status, 3);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "Error: Failed to load rom!\ncannot open " + dir + "/missing.bin: No such file or directory\n");
}

// The battery files in a console's save folder on memory card 1.
int battery_files(const std::string& root) {
    int count = 0;
    if (DIR* saves = opendir((root + "/mc0/ROVA11").c_str())) {
        while (dirent* e = readdir(saves)) {
            std::string name = e->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".rvb") == 0) count++;
        }
        closedir(saves);
    }
    return count;
}

struct stop_case {
    const char* name;
    int signal;
    bool stdout_gone;  // the reader of stdout went away before the signal
};

const stop_case STOP_CASES[] = {
    {"SIGTERM", SIGTERM, false},
    {"SIGINT, Ctrl-C", SIGINT, false},
    {"SIGHUP, the terminal closed", SIGHUP, false},
    {"SIGTERM with nobody reading stdout", SIGTERM, true},
};

TEST(Startup, StopSignalsDuringEmulationSwitchOffCleanlyAndKeepTheBatteryRam) {
    for (const stop_case& c : STOP_CASES) {
        SCOPED_TRACE(c.name);
        std::string dir = cart_run_dir("startup-stop");
        ASSERT_FALSE(dir.empty());
        int out_fd, err_fd;
        run_result r;
        pid_t pid = spawn_playing(dir + "/console", dir + "/shots", &out_fd, &err_fd, &r);
        ASSERT_GT(pid, 0);
        ASSERT_NE(r.out.find("playing"), std::string::npos) << r.out;
        if (c.stdout_gone) {
            // What rova prints next goes into a pipe that nobody reads any more.
            close(out_fd);
            int empty[2];
            ASSERT_EQ(pipe(empty), 0);
            close(empty[1]);
            out_fd = empty[0];
        }
        kill(pid, c.signal);
        finish(pid, out_fd, err_fd, &r);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, 0) << r.err;
        // The switch-off wrote the game's battery RAM into the save folder.
        EXPECT_EQ(battery_files(dir + "/console"), 1);
    }
}

// The one battery file's name in a console's save folder on memory card 1, or "".
std::string battery_file(const std::string& root) {
    std::string found;
    if (DIR* saves = opendir((root + "/mc0/ROVA11").c_str())) {
        while (dirent* e = readdir(saves)) {
            std::string name = e->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".rvb") == 0) found = name;
        }
        closedir(saves);
    }
    return found;
}

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// A battery file that cannot be read is kept under another name before the game's
// battery save could write over it, and the player is told; the game goes on with blank
// battery RAM, which is saved as usual.
TEST(Startup, DamagedBatteryFileIsKeptAndNamed) {
    std::string dir = cart_run_dir("startup-damaged-battery");
    ASSERT_FALSE(dir.empty());
    std::string cart = std::string(ROVA_BINARY_DIR) + "/carts/battery.bin";
    std::string root = dir + "/console";
    run_result first = run_rova({cart, "--headless", "--root", root, "--frames", "5", "--out", dir + "/shots"});
    ASSERT_EQ(first.status, 0) << first.err;
    std::string name = battery_file(root);
    ASSERT_FALSE(name.empty());
    std::string path = root + "/mc0/ROVA11/" + name;
    ASSERT_EQ(truncate(path.c_str(), off_t(file_text(path).size() - 1)), 0);
    std::string damaged = file_text(path);

    run_result r = run_rova({cart, "--headless", "--root", root, "--frames", "5", "--out", dir + "/shots"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("rova: the battery file mc0:/ROVA11/" + name), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("could not be read"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("kept as " + name + ".damaged"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Error: Battery save " + name + " is damaged"), std::string::npos) << "the error box: " << r.err;
    EXPECT_EQ(file_text(path + ".damaged"), damaged);
    // The power-off saved the battery RAM as a new file beside it.
    EXPECT_TRUE(exists(path));
    EXPECT_NE(file_text(path), damaged);
}

// A battery save that fails at the switch-off (a folder in its way) names what is in the
// way, keeps the file before, and ends the run with status 8.
TEST(Startup, FailedBatterySaveIsNamedAndFailsTheRun) {
    std::string dir = cart_run_dir("startup-failed-battery");
    ASSERT_FALSE(dir.empty());
    std::string cart = std::string(ROVA_BINARY_DIR) + "/carts/battery.bin";
    std::string root = dir + "/console";
    run_result first = run_rova({cart, "--headless", "--root", root, "--frames", "5", "--out", dir + "/shots"});
    ASSERT_EQ(first.status, 0) << first.err;
    std::string name = battery_file(root);
    ASSERT_FALSE(name.empty());
    std::string path = root + "/mc0/ROVA11/" + name;
    std::string before = file_text(path);
    // A folder stands where the new file is written first; it is left there.
    ASSERT_EQ(mkdir((path + ".new").c_str(), 0777), 0);
    run_result r = run_rova({cart, "--headless", "--root", root, "--frames", "5", "--out", dir + "/shots"});
    EXPECT_EQ(r.status, 8) << r.err;
    EXPECT_NE(r.err.find("rova: the battery RAM could not be saved: mc0:/ROVA11/" + name + ".new (" + path +
                         ".new) is in the way: it is a folder"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(name + " keeps what was saved before"), std::string::npos) << r.err;
    EXPECT_EQ(file_text(path), before);
    struct stat st;
    EXPECT_TRUE(stat((path + ".new").c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

// One console folder serves one rova: a second one on it says that the folder is in use,
// names the first, writes nothing and ends with status 9; once the first has ended the
// folder is free again.
TEST(Startup, SecondRovaOnTheSameConsoleFolderStops) {
    std::string dir = cart_run_dir("startup-two");
    ASSERT_FALSE(dir.empty());
    std::string cart = std::string(ROVA_BINARY_DIR) + "/carts/battery.bin";
    std::string root = dir + "/console";
    int out_fd, err_fd;
    run_result r1;
    pid_t first = spawn_playing(root, dir + "/shots1", &out_fd, &err_fd, &r1);
    ASSERT_GT(first, 0);
    ASSERT_NE(r1.out.find("playing"), std::string::npos) << r1.out;

    run_result second = run_rova({cart, "--headless", "--root", root, "--frames", "5", "--out", dir + "/shots2"});
    EXPECT_EQ(second.status, 9) << second.err;
    EXPECT_NE(second.err.find("is in use by another rova (process " + std::to_string(first) + ")"), std::string::npos)
        << second.err;
    EXPECT_EQ(second.out.find("playing"), std::string::npos) << "the second one never ran: " << second.out;
    EXPECT_FALSE(exists(dir + "/shots2")) << "nor wrote anything";

    kill(first, SIGTERM);
    finish(first, out_fd, err_fd, &r1);
    EXPECT_EQ(r1.status, 0) << r1.err;
    run_result third = run_rova({cart, "--headless", "--root", root, "--frames", "5", "--out", dir + "/shots3"});
    EXPECT_EQ(third.status, 0) << third.err;
}

// A virtual X server of the test's own (Xvfb picks a free display), or none when Xvfb is
// not installed.
struct x_server {
    pid_t pid = -1;
    std::string display;

    bool start() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::string fd = std::to_string(fds[1]);
        std::vector<std::string> args_s = {"Xvfb", "-displayfd", fd, "-nolisten", "tcp"};
        std::vector<char*> args;
        for (std::string& a : args_s) args.push_back(a.data());
        args.push_back(nullptr);
        int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0) {
            pid = -1;
            close(fds[0]);
            return false;
        }
        // Xvfb writes the display's number once it accepts clients.
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) return false;
        display = ":" + number;
        return true;
    }
    void stop() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    ~x_server() { stop(); }
};

bool have_program(const char* name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    size_t at = 0;
    while (at <= dirs.size()) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(at, end - at) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        at = end + 1;
    }
    return false;
}

// Another X client destroys every top-level window of the display, as a window manager
// or xkill may; false when Xlib or the display cannot be had.
bool destroy_windows(const std::string& display) {
    void* xlib = dlopen("libX11.so.6", RTLD_NOW);
    if (!xlib) return false;
    using open_fn = void* (*)(const char*);
    using root_fn = unsigned long (*)(void*);
    using tree_fn = int (*)(void*, unsigned long, unsigned long*, unsigned long*, unsigned long**, unsigned*);
    using destroy_fn = int (*)(void*, unsigned long);
    using sync_fn = int (*)(void*, int);
    using free_fn = int (*)(void*);
    using close_fn = int (*)(void*);
    auto open_display = reinterpret_cast<open_fn>(dlsym(xlib, "XOpenDisplay"));
    auto root_window = reinterpret_cast<root_fn>(dlsym(xlib, "XDefaultRootWindow"));
    auto query_tree = reinterpret_cast<tree_fn>(dlsym(xlib, "XQueryTree"));
    auto destroy = reinterpret_cast<destroy_fn>(dlsym(xlib, "XDestroyWindow"));
    auto sync = reinterpret_cast<sync_fn>(dlsym(xlib, "XSync"));
    auto free_x = reinterpret_cast<free_fn>(dlsym(xlib, "XFree"));
    auto close_display = reinterpret_cast<close_fn>(dlsym(xlib, "XCloseDisplay"));
    void* d = open_display ? open_display(display.c_str()) : nullptr;
    if (!d || !root_window || !query_tree || !destroy || !sync || !free_x || !close_display) return false;
    unsigned long root = 0, parent = 0;
    unsigned long* children = nullptr;
    unsigned count = 0;
    bool found = query_tree(d, root_window(d), &root, &parent, &children, &count) && count > 0;
    for (unsigned i = 0; i < count; i++) destroy(d, children[i]);
    if (children) free_x(children);
    sync(d, 0);
    close_display(d);
    return found;
}

struct window_loss_case {
    const char* name;
    bool server_ends;  // else another program destroys the window
};

const window_loss_case WINDOW_LOSS_CASES[] = {
    {"the display server ends", true},
    {"another program destroys the window", false},
};

size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// Waits until a file named `name` is put in the folder that `watch` watches (from before
// it could be), while reading rova's stderr into `err`; false when rova ended first or
// said that it could not write a screenshot.
bool wait_for_file(int watch, const std::string& name, int err_fd, std::string* err) {
    alignas(inotify_event) char buf[4096];
    for (;;) {
        pollfd p[2] = {{watch, POLLIN, 0}, {err_fd, POLLIN, 0}};
        if (poll(p, 2, -1) < 0) return false;
        if (p[0].revents & POLLIN) {
            ssize_t n = read(watch, buf, sizeof buf);
            for (ssize_t at = 0; n > 0 && at < n;) {
                const inotify_event* e = reinterpret_cast<const inotify_event*>(buf + at);
                if (e->len && name == e->name) return true;
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        }
        if (p[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            char text[4096];
            ssize_t n = read(err_fd, text, sizeof text);
            if (n <= 0) return false;
            err->append(text, size_t(n));
            if (err->find("rova: the screenshot of frame") != std::string::npos) return false;
        }
    }
}

// The window's display going away while a game runs is a close: the battery RAM is
// written, rova ends with status 0, and it says how many frames it played, the
// screenshots it wrote and its sound file, each once, as every other ending does. Needs
// Xvfb.
TEST(Startup, LostWindowSwitchesOffCleanlyAndKeepsTheBatteryRam) {
    if (!have_program("Xvfb")) GTEST_SKIP() << "Xvfb is not installed: no X display to lose";
    for (const window_loss_case& c : WINDOW_LOSS_CASES) {
        SCOPED_TRACE(c.name);
        x_server x;
        ASSERT_TRUE(x.start());
        std::string dir = cart_run_dir("startup-window-lost");
        ASSERT_FALSE(dir.empty());
        std::string cart = std::string(ROVA_BINARY_DIR) + "/carts/battery.bin";
        std::string shot = dir + "/frame-2.png", sound = dir + "/sound.wav";
        int watch = inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, dir.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
        int out_fd, err_fd;
        pid_t pid = spawn_rova({cart, "--root", dir + "/console", "--shot", "2:" + shot, "--wav", sound}, &out_fd,
                               &err_fd, x.display);
        ASSERT_GT(pid, 0);
        run_result r;
        char ch;
        while (r.out.find("playing") == std::string::npos || r.out.back() != '\n') {
            if (read(out_fd, &ch, 1) != 1) break;
            r.out += ch;
        }
        ASSERT_NE(r.out.find("in a window"), std::string::npos) << r.out;
        // Frame 2's picture is whole: the game has played frames.
        bool shot_taken = wait_for_file(watch, "frame-2.png", err_fd, &r.err);
        close(watch);
        EXPECT_TRUE(shot_taken) << r.err;
        if (c.server_ends) x.stop();
        else ASSERT_TRUE(destroy_windows(x.display));
        finish(pid, out_fd, err_fd, &r);
        EXPECT_EQ(r.signal, 0) << r.err;
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("the console switches off"), std::string::npos) << r.err;
        EXPECT_EQ(battery_files(dir + "/console"), 1);
        EXPECT_EQ(occurrences(r.out, "rova: ran "), 1u) << r.out;
        EXPECT_EQ(occurrences(r.out, "rova: screenshot " + shot + "\n"), 1u) << r.out;
        EXPECT_EQ(occurrences(r.out, "rova: sound " + sound + "\n"), 1u) << r.out;
    }
}

// A window looking for a sound device through ALSA on a machine without one: the line
// that says it plays silently is all the player reads; ALSA's own reports of each device
// it tried are the log's. Elsewhere (a sound card, no ALSA) there are none to keep out.
// Needs Xvfb.
TEST(Startup, SoundDeviceSearchIsTheLogs) {
    if (!have_program("Xvfb")) GTEST_SKIP() << "Xvfb is not installed: no window to open";
    x_server x;
    ASSERT_TRUE(x.start());
    std::string dir = cart_run_dir("startup-alsa");
    ASSERT_FALSE(dir.empty());
    for (bool log : {false, true}) {
        SCOPED_TRACE(log ? "ROVA_LOG=1" : "no log");
        int out_fd, err_fd;
        pid_t pid = spawn_rova({"--root", dir + "/console", "--frames", "5"}, &out_fd, &err_fd, x.display, log, "alsa");
        ASSERT_GT(pid, 0);
        run_result r;
        finish(pid, out_fd, err_fd, &r);
        EXPECT_EQ(r.status, 0) << r.err;
        bool silent = r.err.find("playing silently") != std::string::npos;
        if (!log) {
            EXPECT_EQ(r.err.find("ALSA lib"), std::string::npos) << r.err;
        } else if (silent) {
            EXPECT_NE(r.err.find("ALSA lib"), std::string::npos) << "the log has them\n" << r.err;
        }
    }
}

run_result run_program(const std::string& program, const std::vector<std::string>& args,
                       const std::vector<std::string>& env) {
    run_result r;
    int out_fd, err_fd;
    pid_t pid = spawn_program(program, args, &out_fd, &err_fd, env);
    if (pid < 0) return r;
    finish(pid, out_fd, err_fd, &r);
    return r;
}

// The abstract socket that an X client on this machine tries first for display :n.
socklen_t x_socket_address(int n, sockaddr_un* address) {
    *address = {};
    address->sun_family = AF_UNIX;
    std::string path = "/tmp/.X11-unix/X" + std::to_string(n);
    std::memcpy(address->sun_path + 1, path.data(), path.size());
    return socklen_t(offsetof(sockaddr_un, sun_path) + 1 + path.size());
}

// Listens as display :n; -1 when another server is there.
int x_listen(int n) {
    if (exists("/tmp/.X11-unix/X" + std::to_string(n))) return -1;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address;
    socklen_t length = x_socket_address(n, &address);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd, 8) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    return fd;
}

int x_connect(int n) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address;
    socklen_t length = x_socket_address(n, &address);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0) return fd;
    // The server's socket file, where it has no abstract one.
    address = {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "/tmp/.X11-unix/X%d", n);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    close(fd);
    return -1;
}

// A display number that no server answers.
std::string display_without_server() {
    for (int n = 3000 + getpid() % 1000; n < 6000; n++) {
        int fd = x_listen(n);
        if (fd < 0) continue;
        close(fd);
        return ":" + std::to_string(n);
    }
    return "";
}

void write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n <= 0) return;
        data += n;
        size -= size_t(n);
    }
}

// Any request: the cut comes at the first one.
constexpr int FIRST_REQUEST = -1;
constexpr int X_CREATE_WINDOW = 1;
constexpr int X_MAP_WINDOW = 8;

// Stands between its clients and an X server as a display of its own, and ends every
// connection, as a server that goes away would, when a client is about to send the
// request `opcode`: the server never sees it. Later clients find the display gone.
class x_cutter {
public:
    std::string display;

    ~x_cutter() { stop(); }
    bool start(const std::string& server, int opcode) {
        server_ = std::stoi(server.substr(1));
        opcode_ = opcode;
        for (int n = 6000 + getpid() % 1000; n < 9000 && listen_fd_ < 0; n++) {
            listen_fd_ = x_listen(n);
            if (listen_fd_ < 0) continue;
            char name[16];
            std::snprintf(name, sizeof name, ":%d", n);
            display = name;
        }
        if (listen_fd_ < 0 || pipe2(wake_, O_CLOEXEC) != 0) return false;
        thread_ = std::thread([this] { run(); });
        return true;
    }
    void stop() {
        if (thread_.joinable()) {
            write_all(wake_[1], "x", 1);
            thread_.join();
        }
        for (link& l : links_) close_link(l);
        links_.clear();
        for (int* fd : {&listen_fd_, &wake_[0], &wake_[1]}) {
            if (*fd >= 0) close(*fd);
            *fd = -1;
        }
    }
    bool cut() const { return cut_; }

private:
    struct link {
        int client, server;
        std::string from_client;  // bytes not yet passed on
        bool set_up = false;      // the connection's opening block has passed
        bool big_endian = false;  // the byte order the client chose in it
    };

    static void close_link(link& l) {
        close(l.client);
        close(l.server);
    }
    static uint32_t field(const std::string& b, size_t at, int bytes, bool big_endian) {
        uint32_t v = 0;
        for (int i = 0; i < bytes; i++) {
            uint32_t byte = uint8_t(b[at + size_t(big_endian ? i : bytes - 1 - i)]);
            v = v << 8 | byte;
        }
        return v;
    }

    // Passes on the client's whole requests; false when the one to cut at comes.
    bool pass_requests(link& l) {
        std::string& b = l.from_client;
        size_t at = 0;
        for (;;) {
            size_t left = b.size() - at;
            size_t need;
            if (!l.set_up) {
                if (left < 12) break;
                l.big_endian = b[at] == 'B';
                need = 12 + (field(b, at + 6, 2, l.big_endian) + 3) / 4 * 4 +
                       (field(b, at + 8, 2, l.big_endian) + 3) / 4 * 4;
            } else {
                if (left < 4) break;
                int op = uint8_t(b[at]);
                if (opcode_ == FIRST_REQUEST || op == opcode_) return false;
                uint32_t words = field(b, at + 2, 2, l.big_endian);
                if (words == 0) {  // a big request: its length follows
                    if (left < 8) break;
                    words = field(b, at + 4, 4, l.big_endian);
                }
                need = std::max<size_t>(4, size_t(words) * 4);
            }
            if (left < need) break;
            write_all(l.server, b.data() + at, need);
            at += need;
            l.set_up = true;
        }
        b.erase(0, at);
        return true;
    }

    void run() {
        for (;;) {
            std::vector<pollfd> fds = {{wake_[0], POLLIN, 0}, {listen_fd_, POLLIN, 0}};
            for (link& l : links_) {
                fds.push_back({l.client, POLLIN, 0});
                fds.push_back({l.server, POLLIN, 0});
            }
            if (poll(fds.data(), fds.size(), -1) < 0) return;
            if (fds[0].revents) return;
            // The links polled this time; one accepted now waits for the next poll.
            size_t polled = links_.size();
            if (fds[1].revents & POLLIN) {
                int client = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
                int server = cut_ || client < 0 ? -1 : x_connect(server_);
                if (server >= 0) links_.push_back({client, server, {}, false, false});
                else if (client >= 0) close(client);
            }
            bool cut_now = false;
            std::vector<bool> ended(links_.size(), false);
            for (size_t i = 0; i < polled; i++) {
                link& l = links_[i];
                char buf[65536];
                if (fds[2 + 2 * i + 1].revents & (POLLIN | POLLHUP | POLLERR)) {
                    ssize_t n = read(l.server, buf, sizeof buf);
                    if (n > 0) write_all(l.client, buf, size_t(n));
                    else ended[i] = true;
                }
                if (fds[2 + 2 * i].revents & (POLLIN | POLLHUP | POLLERR)) {
                    ssize_t n = read(l.client, buf, sizeof buf);
                    if (n > 0) l.from_client.append(buf, size_t(n));
                    else ended[i] = true;
                    if (n > 0 && !pass_requests(l)) cut_now = true;
                }
            }
            // A connection that one side closed ends for both.
            for (size_t i = links_.size(); i-- > 0;) {
                if (!ended[i] || cut_now) continue;
                close_link(links_[i]);
                links_.erase(links_.begin() + std::ptrdiff_t(i));
            }
            if (cut_now) {
                for (link& l : links_) close_link(l);
                links_.clear();
                cut_ = true;
            }
        }
    }

    int listen_fd_ = -1;
    int wake_[2] = {-1, -1};
    int server_ = 0;
    int opcode_ = 0;
    std::atomic<bool> cut_{false};
    std::vector<link> links_;
    std::thread thread_;
};

// With DISPLAY naming a display that no server answers, SDL would still open a window on
// its offscreen driver, which nobody sees: rova says that there is no display and runs
// headless instead, as without DISPLAY.
TEST(Startup, ADisplayWithoutAServerMeansNoDisplay) {
    // SDL may put its window on the screen of a DRM device instead, which is a display.
    if (access("/dev/dri", F_OK) == 0) GTEST_SKIP() << "this machine has a DRM device for SDL to draw on";
    std::string display = display_without_server();
    ASSERT_FALSE(display.empty());
    std::string dir = cart_run_dir("startup-no-server");
    ASSERT_FALSE(dir.empty());
    // The frame limit ends a run that went into an unseen window after all.
    run_result r = run_program(rova_binary(),
                               {"--root", dir + "/console", "--shot", "20:" + dir + "/shot.png", "--max-frames", "400"},
                               {"DISPLAY=" + display, "SDL_AUDIODRIVER=dummy"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("video: no window (no display answered"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("; running headless"), std::string::npos) << r.err;
    // Headless runs are bounded.
    EXPECT_NE(r.out.find("ran 300 frames"), std::string::npos) << r.out;
    EXPECT_TRUE(exists(dir + "/shot.png"));
}

struct opening_loss_case {
    const char* name;
    int opcode;  // the request the server ends at
};

const opening_loss_case OPENING_LOSS_CASES[] = {
    {"at the first request", FIRST_REQUEST},
    {"as the window is made", X_CREATE_WINDOW},
    {"as the window is shown", X_MAP_WINDOW},
};

// The X server ending while the window opens leaves no display: rova says so and runs
// headless, its screenshot included, rather than crashing or ending through Xlib's exit.
// Needs Xvfb.
TEST(Startup, DisplayLostWhileTheWindowOpensMeansNoDisplay) {
    if (!have_program("Xvfb")) GTEST_SKIP() << "Xvfb is not installed: no X display to lose";
    x_server x;
    ASSERT_TRUE(x.start());
    for (const opening_loss_case& c : OPENING_LOSS_CASES) {
        SCOPED_TRACE(c.name);
        x_cutter cutter;
        ASSERT_TRUE(cutter.start(x.display, c.opcode));
        std::string dir = cart_run_dir("startup-window-opening");
        ASSERT_FALSE(dir.empty());
        run_result r = run_program(rova_binary(),
                                   {"--root", dir + "/console", "--frames", "30", "--shot", "20:" + dir + "/shot.png"},
                                   {"DISPLAY=" + cutter.display, "SDL_AUDIODRIVER=dummy"});
        cutter.stop();
        EXPECT_TRUE(cutter.cut()) << "the request was never sent";
        EXPECT_EQ(r.signal, 0) << r.err;
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("video: no window (the connection to the display was lost while the window opened); "
                             "running headless"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.out.find("ran 30 frames"), std::string::npos) << r.out;
        EXPECT_TRUE(exists(dir + "/shot.png"));
    }
}

// rova whose window's vertical blanks come four at a time, as a program that misses
// blanks under load sees them: frames 1-3, 5-7... never reach its frame hook.
std::string jumping_clock_binary() {
    return std::string(ROVA_BINARY_DIR) + "/bin/rova-jumping-clock";
}

struct missed_frames_case {
    const char* name;
    bool game;                // the battery cartridge plays; else the menus show
    std::vector<int> shots;   // --shot frames, none a multiple of 4
    int script_shot;          // a script's shot line, or 0
    int frames;               // --frames, or 0 for the script's quit
    int quit;                 // the script's quit frame, or 0
};

const missed_frames_case MISSED_FRAMES_CASES[] = {
    {"the menus", false, {3, 10, 41}, 0, 42, 0},
    {"a game", true, {2, 29, 66}, 0, 67, 0},
    {"a script's shot line", false, {}, 7, 0, 51},
};

// In a window, frames pass that the program never sees: a screenshot is taken at the
// first frame it sees at or after its own, and a run asked for N frames ends with frame N.
TEST(Startup, WindowScreenshotsAreTakenThoughFramesPassUnseen) {
    for (const missed_frames_case& c : MISSED_FRAMES_CASES) {
        SCOPED_TRACE(c.name);
        std::string dir = cart_run_dir("startup-missed-frames");
        ASSERT_FALSE(dir.empty());
        std::vector<std::string> args = {"--root", dir + "/console"};
        if (c.game) args.insert(args.begin(), std::string(ROVA_BINARY_DIR) + "/carts/battery.bin");
        std::vector<std::string> pictures;
        for (int f : c.shots) {
            pictures.push_back(dir + "/shot-" + std::to_string(f) + ".png");
            args.insert(args.end(), {"--shot", std::to_string(f) + ":" + pictures.back()});
        }
        if (c.frames) args.insert(args.end(), {"--frames", std::to_string(c.frames)});
        if (c.script_shot) {
            pictures.push_back(dir + "/script-shot.png");
            std::ofstream(dir + "/shots.script") << "shot " << c.script_shot << " " << pictures.back() << "\nquit "
                                                 << c.quit << "\n";
            args.insert(args.end(), {"--script", dir + "/shots.script"});
        }
        run_result r = run_program(jumping_clock_binary(), args, {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("running headless"), std::string::npos) << "it ran in a window\n" << r.err;
        for (const std::string& p : pictures) EXPECT_TRUE(exists(p)) << p;
        std::string ran = "ran " + std::to_string(c.frames ? c.frames : c.quit) + " frames\n";
        EXPECT_NE(r.out.find(ran), std::string::npos) << r.out;
    }
}

struct ended_early_case {
    const char* name;
    std::vector<std::string> env;
    std::vector<std::string> args;
};

// A screenshot asked for at a frame the run never reaches (the console switched off
// before it) is named, and the run fails with status 6.
TEST(Startup, AScreenshotTheRunEndsBeforeIsNamedAndFails) {
    const ended_early_case cases[] = {
        {"in a window", {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"}, {}},
        {"headless", {"ROVA_HEADLESS=1"}, {"--frames", "1000000"}},
    };
    for (const ended_early_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string dir = cart_run_dir("startup-shot-not-taken");
        ASSERT_FALSE(dir.empty());
        std::string late = dir + "/late.png";
        std::vector<std::string> args = {std::string(ROVA_BINARY_DIR) + "/carts/battery.bin", "--root",
                                         dir + "/console", "--shot", "100000:" + late};
        args.insert(args.end(), c.args.begin(), c.args.end());
        int out_fd, err_fd;
        pid_t pid = spawn_program(rova_binary(), args, &out_fd, &err_fd, c.env);
        ASSERT_GT(pid, 0);
        run_result r;
        char ch;
        while (r.out.find("playing") == std::string::npos || r.out.back() != '\n') {
            if (read(out_fd, &ch, 1) != 1) break;
            r.out += ch;
        }
        kill(pid, SIGTERM);
        finish(pid, out_fd, err_fd, &r);
        EXPECT_EQ(r.signal, 0) << r.err;
        EXPECT_EQ(r.status, 6) << r.err;
        EXPECT_NE(r.err.find("the screenshot of frame 100000 (" + late + ") was not taken"), std::string::npos)
            << r.err;
        EXPECT_FALSE(exists(late));
        // The rest of the switch-off happened: the game's battery RAM was written.
        EXPECT_EQ(battery_files(dir + "/console"), 1);
    }
}

TEST(Startup, SwitchedOffInTheOptionsTheirChangesAreWritten) {
    std::string dir = cart_run_dir("startup-options");
    ASSERT_FALSE(dir.empty());
    std::string root = dir + "/console";
    // The main menu opens by 63: "Options", whose screen opens by 121; seven rows down to
    // "Frame Counter", switched on; then the console is switched off there.
    std::ofstream script(dir + "/options.script");
    script << "70 1 DOWN\n71 1 -\n75 1 CROSS\n76 1 -\n";
    for (int i = 0; i < 7; i++) script << 130 + 2 * i << " 1 DOWN\n" << 131 + 2 * i << " 1 -\n";
    script << "150 1 CROSS\n151 1 -\nquit 160\n";
    script.close();
    run_result r = run_rova({"--headless", "--root", root, "--script", dir + "/options.script"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::ifstream in(root + "/mc0/ROVA11/settings.cfg", std::ios::binary);
    std::string settings((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(settings.size(), 16u) << "the settings were written";
    EXPECT_EQ(settings[9], 1) << "the frame counter is on";
    settings[9] = 0;
    const char builtin[16] = {'\xD0', 7, 2, 2, 1, 0, 0, 1, 0, 0, 0, 0x55, 0x32, 0x55, 0x1A, 0};
    EXPECT_EQ(settings, std::string(builtin, 16)) << "the rest as start-up left it (USA console)";
}

// The ROM browser's way to the pen drive's one file, as the tour takes it from frame 70
// (plus `later`): "Rom List", three rows down to the pen drive, in, one row down past "..".
std::string browse_to_the_pen_drives_file(int later) {
    std::string script;
    for (auto [frame, buttons] : std::initializer_list<std::pair<int, const char*>>{
             {70, "CROSS"}, {130, "DOWN"}, {142, "DOWN"}, {154, "DOWN"}, {166, "CROSS"}, {178, "DOWN"}})
        script += std::to_string(frame + later) + " 1 " + buttons + "\n" + std::to_string(frame + later + 1) + " 1 -\n";
    return script;
}

TEST(Startup, LeavingAGameKeepsTheSoundOfEveryFrameAndFadesOutToTheNextSong) {
    std::string dir = cart_run_dir("startup-leave");
    ASSERT_FALSE(dir.empty());
    // The demo from the pen drive of a new console, chosen at 190; SELECT at 320 and up to
    // "Return to Main Menu": the menu closes in 366-397, one more emulated frame, then the
    // picture fades out in 399-462 and the menus fade in.
    std::ofstream(dir + "/leave.script") << browse_to_the_pen_drives_file(0)
                                         << "190 1 CROSS\n191 1 -\n320 1 SELECT\n321 1 -\n360 1 UP\n361 1 -\n"
                                         << "365 1 CROSS\n366 1 -\nquit 560\n";
    run_result r = run_rova({"--headless", "--root", dir + "/console", "--script", dir + "/leave.script", "--wav",
                             dir + "/leave.wav"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("rova: playing \"Rova Demo\""), std::string::npos) << r.out;
    std::ifstream in(dir + "/leave.wav", std::ios::binary);
    std::string wav((std::istreambuf_iterator<char>(in)), {});
    // 800 stereo frames of 4 bytes for every displayed frame: the game's, the menus' and
    // the fade's.
    ASSERT_EQ(wav.size(), 44u + 560u * 800 * 4);
    // The fade's frames carry the next menu song.
    int loudest = 0;
    for (size_t at = 44 + 404 * 3200; at < 44 + 460 * 3200; at += 2) {
        int v = int16_t(uint16_t(uint8_t(wav[at]) | uint8_t(wav[at + 1]) << 8));
        loudest = std::max(loudest, v < 0 ? -v : v);
    }
    EXPECT_GT(loudest, 2000);
}

TEST(Startup, AGameStoppedByAnErrorReturnsToTheMenus) {
    struct fault_case {
        const char* cart;
        const char* error;
        bool named;  // named on the command line, else chosen in the browser
    };
    const fault_case cases[] = {
        {"fault_illegal", "Error: Illegal instruction @ 00000204", false},
        {"fault_runaway", "Error: Something has gone seriously wrong @ 00000200", false},
        {"fault_halt", "Error: Invalid instruction @ 00000204", false},
        {"fault_illegal", "Error: Illegal instruction @ 00000204", true},
    };
    std::string browser;  // the first run's browser before the game was chosen
    for (const fault_case& c : cases) {
        SCOPED_TRACE(std::string(c.cart) + (c.named ? " named on the command line" : " chosen in the browser"));
        std::string dir = cart_run_dir(std::string("startup-") + c.cart + (c.named ? "-named" : ""));
        ASSERT_FALSE(dir.empty());
        std::string root = dir + "/console";
        for (const char* sub : {"", "/mc0", "/usb"}) ASSERT_EQ(mkdir((root + sub).c_str(), 0777), 0);
        std::ifstream in(std::string(ROVA_BINARY_DIR) + "/carts/" + c.cart + ".bin", std::ios::binary);
        std::ofstream(root + "/usb/Fault.bin", std::ios::binary) << in.rdbuf();
        std::ofstream script(dir + "/fault.script");
        std::vector<std::string> args = {"--headless", "--root", root, "--script", dir + "/fault.script"};
        if (c.named) {
            // The game plays at once and stops in its first frame; START closes the box at
            // 100. The picture fades out, the menus fade in, and the browser is opened.
            args.insert(args.begin(), root + "/usb/Fault.bin");
            script << "100 1 START\n101 1 -\n" << browse_to_the_pen_drives_file(200);
        } else {
            // The game is chosen at 190 and stops in its first frame; START closes the box
            // at 300. The picture fades out, the menus fade in and the browser opens again.
            if (browser.empty()) browser = dir + "/browser.png";
            script << browse_to_the_pen_drives_file(0) << "shot 182 " << dir << "/browser.png\n"
                   << "190 1 CROSS\n191 1 -\n300 1 START\n301 1 -\n";
        }
        script << "shot 480 " << dir << "/again.png\nquit 480\n";
        script.close();
        run_result r = run_rova(args);
        EXPECT_EQ(r.status, 4) << "a game of the run stopped with an error\n" << r.err;
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        EXPECT_NE(r.out.find("ran 480 frames"), std::string::npos) << "the script's quit ended the run\n" << r.out;
        png_picture before, again;
        ASSERT_TRUE(png_load(browser, &before));
        ASSERT_TRUE(png_load(dir + "/again.png", &again)) << "no picture after the box";
        // The same browser on the same row; only the chosen row's pulse may differ.
        int apart = 0;
        for (int y = 0; y < before.height; y++)
            for (int x = 0; x < before.width; x++)
                if ((y < 95 || y >= 108) && !(before.at(x, y) == again.at(x, y))) apart++;
        EXPECT_EQ(apart, 0);
    }
}

// How many pixels of two pictures differ, leaving out the rows [skip_from, skip_to).
int pixels_apart(const png_picture& a, const png_picture& b, int skip_from = 0, int skip_to = 0) {
    int apart = 0;
    for (int y = 0; y < a.height; y++)
        for (int x = 0; x < a.width; x++)
            if ((y < skip_from || y >= skip_to) && !(a.at(x, y) == b.at(x, y))) apart++;
    return apart;
}

// The error box of the menu tests' pictures, "Failed to read from device" over the menus'
// background, has the same three lines as a game's error box but for the first, which
// takes rows 128-139.
bool shows_the_error_box(const std::string& shot, std::string* why) {
    png_picture got, box;
    if (!png_load(shot, &got)) return *why = "no picture " + shot, false;
    if (!png_load(ROVA_SOURCE_DIR "/tests/gui/golden/menus/error.png", &box)) return *why = "no golden box", false;
    int apart = pixels_apart(got, box, 128, 140);
    if (apart != 0) *why = shot + ": " + std::to_string(apart) + " pixels are not the error box's";
    return apart == 0;
}

// A game that stops on the press of START on its title screen: the press is still down
// when the error box opens, in the frame the game read it and however long it lasts. The
// box takes it as seen and waits for the next press; the menus then come back as after
// any error (the main menu of the menu tests' pictures, its opening and fade included).
TEST(Startup, TheErrorBoxWaitsForAPressAfterTheOneThatStoppedTheGame) {
    struct hold_case {
        const char* name;
        int released;  // START held from frame 10 up to this frame
    };
    const hold_case cases[] = {
        {"START held for the one frame the game read it", 11},
        {"START held for 5 frames", 15},
        {"START held 40 frames into the box", 50},
    };
    for (const hold_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string dir = cart_run_dir("startup-held-start");
        ASSERT_FALSE(dir.empty());
        // The game reads START in frame 10 and stops there; shots 5 and 30 frames later;
        // START pressed again at 60 closes the box, the picture fades out and the menus
        // fade in; the main menu has opened by 213.
        std::ofstream(dir + "/held.script") << "10 1 START\n" << c.released << " 1 -\n"
                                            << "shot 15 " << dir << "/box-5.png\nshot 40 " << dir << "/box-30.png\n"
                                            << "60 1 START\n61 1 -\nshot 213 " << dir << "/menus.png\nquit 213\n";
        run_result r = run_rova({std::string(ROVA_BINARY_DIR) + "/carts/fault_start.bin", "--headless", "--root",
                                 dir + "/console", "--script", dir + "/held.script"});
        EXPECT_EQ(r.status, 4) << r.err;
        EXPECT_EQ(occurrences(r.err, "Error: Illegal instruction @ 00000240\n"), 1u) << r.err;
        std::string why;
        EXPECT_TRUE(shows_the_error_box(dir + "/box-5.png", &why)) << why;
        EXPECT_TRUE(shows_the_error_box(dir + "/box-30.png", &why)) << why;
        png_picture menus, golden;
        ASSERT_TRUE(png_load(dir + "/menus.png", &menus));
        ASSERT_TRUE(png_load(ROVA_SOURCE_DIR "/tests/gui/golden/menus/main-menu.png", &golden));
        EXPECT_EQ(pixels_apart(menus, golden), 0) << "the menus came back";
    }
}

// A headless run in which a game stopped with an error ends with status 4 however far
// the way back to the menus had come: the box still open, the picture fading out, or the
// menus back. A frame limit keeps its own status.
TEST(Startup, AGameStoppedByAnErrorFailsTheRunWhereverItEnds) {
    struct end_case {
        const char* name;
        bool browser;        // chosen in the ROM browser, else named on the command line
        std::string script;  // after the game is chosen
        std::vector<std::string> options;
        int status;
    };
    // The game named on the command line reads START in frame 10; chosen in the browser at
    // 190, it runs from 249 and reads START at 300.
    const end_case cases[] = {
        {"the box open at the last frame", false, "10 1 START\n11 1 -\n", {"--frames", "40"}, 4},
        {"the box open when the script quits", false, "10 1 START\n11 1 -\nquit 40\n", {}, 4},
        {"the picture fading out", false, "10 1 START\n11 1 -\n20 1 START\n21 1 -\nquit 50\n", {}, 4},
        {"the menus back", false, "10 1 START\n11 1 -\n20 1 START\n21 1 -\nquit 200\n", {}, 4},
        {"the box open, chosen in the browser", true, "300 1 START\n301 1 -\nquit 340\n", {}, 4},
        {"the box open at --max-frames", false, "10 1 START\n11 1 -\n", {"--frames", "50", "--max-frames", "40"}, 5},
        {"no game stopped", false, "quit 40\n", {}, 0},
    };
    for (const end_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string dir = cart_run_dir("startup-stopped-end");
        ASSERT_FALSE(dir.empty());
        std::string root = dir + "/console";
        for (const char* sub : {"", "/mc0", "/usb"}) ASSERT_EQ(mkdir((root + sub).c_str(), 0777), 0);
        std::ifstream in(std::string(ROVA_BINARY_DIR) + "/carts/fault_start.bin", std::ios::binary);
        std::ofstream(root + "/usb/Fault.bin", std::ios::binary) << in.rdbuf();
        std::ofstream script(dir + "/end.script");
        if (c.browser) script << browse_to_the_pen_drives_file(0) << "190 1 CROSS\n191 1 -\n";
        script << c.script;
        script.close();
        std::vector<std::string> args = {"--headless", "--root", root, "--script", dir + "/end.script"};
        if (!c.browser) args.insert(args.begin(), root + "/usb/Fault.bin");
        args.insert(args.end(), c.options.begin(), c.options.end());
        run_result r = run_rova(args);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        bool stopped = c.script.find("START") != std::string::npos;
        EXPECT_EQ(r.err.find("Error: Illegal instruction") != std::string::npos, stopped) << r.err;
    }
}

}  // namespace

// The README's run command: start-up, the menus, the ROM browser, the demo from the pen
// drive with its sound. The tour's screenshots go into the test's folder.
TEST(Startup, TourThroughTheMenusPlaysTheDemoWithSound) {
    std::string dir = cart_run_dir("startup-tour");
    ASSERT_FALSE(dir.empty());
    std::ifstream in(ROVA_SOURCE_DIR "/assets/tour.script");
    ASSERT_TRUE(in.good());
    std::ofstream script(dir + "/tour.script");
    std::vector<std::string> shots;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("shot ", 0) == 0) {
            size_t name = line.rfind(' ');
            shots.push_back(dir + "/" + line.substr(name + 1));
            line = line.substr(0, name + 1) + shots.back();
        }
        script << line << '\n';
    }
    script.close();
    ASSERT_EQ(shots.size(), 4u);
    std::string root = dir + "/console";
    run_result r = run_rova({"--headless", "--root", root, "--script", dir + "/tour.script", "--wav", dir + "/tour.wav"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("rova: playing \"Rova Demo\" (chosen in the ROM browser)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("ran 600 frames"), std::string::npos) << r.out;
    for (const std::string& shot : shots) EXPECT_TRUE(exists(shot)) << shot;
    // Start-up made the save folder on memory card 1.
    EXPECT_TRUE(exists(root + "/mc0/ROVA11/icon.sys"));
    // 800 stereo frames of 4 bytes for every displayed frame, menus and game alike.
    struct stat st;
    ASSERT_EQ(stat((dir + "/tour.wav").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 44 + 600 * 800 * 4);
    // The menu music sounds while the menus show, before any game runs.
    std::ifstream wav(dir + "/tour.wav", std::ios::binary);
    std::string head((std::istreambuf_iterator<char>(wav)), {});
    int loudest = 0;
    for (size_t at = 44; at + 1 < head.size() && at < 44 + 60 * 800 * 4; at += 2) {
        int v = int16_t(uint16_t(uint8_t(head[at]) | uint8_t(head[at + 1]) << 8));
        loudest = std::max(loudest, v < 0 ? -v : v);
    }
    EXPECT_GT(loudest, 2000);
    // The game's picture is not the menu's.
    std::ifstream menu(shots[0], std::ios::binary), game(shots[2], std::ios::binary);
    std::string a((std::istreambuf_iterator<char>(menu)), {}), b((std::istreambuf_iterator<char>(game)), {});
    EXPECT_NE(a, b);
}
