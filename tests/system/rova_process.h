#pragma once
// rova run as a program by the tests of its console folder: headless, with the log on,
// its output read to the end, and what its save folder holds.
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/storage/test_support.h"

extern char** environ;

namespace rova_process {

struct run_result {
    int status = -1;  // exit status, or -1 when it did not exit
    int signal = 0;   // the signal that ended it
    std::string out, err;
};

struct run_options {
    std::vector<std::string> env;  // added to the environment
    bool stderr_gone = false;      // stderr is a pipe that nobody reads
};

// Reads the program's stdout and stderr (fds[0], fds[1]; -1 for one not read) to their
// ends together, so that neither pipe fills and stalls it, and closes them.
inline void read_to_end(int fds[2], run_result* r) {
    std::string* sinks[2] = {&r->out, &r->err};
    while (fds[0] >= 0 || fds[1] >= 0) {
        pollfd p[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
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
}

// The environment a test starts rova with: the test's own less its display, X authority
// and ROVA_ variables, then ROVA_LOG=1 (so start-up writes to stderr from its first
// steps), the sanitizers' options and `extra`.
inline std::vector<std::string> rova_environment(const std::vector<std::string>& extra) {
    std::vector<std::string> env = {"ROVA_LOG=1"};
    std::string asan = "ASAN_OPTIONS=verify_asan_link_order=0";
    for (char** e = environ; *e; e++) {
        std::string v = *e;
        if (v.rfind("ASAN_OPTIONS=", 0) == 0) asan += ":" + v.substr(13);
        else if (v.rfind("ROVA_", 0) != 0 && v.rfind("DISPLAY=", 0) != 0 && v.rfind("WAYLAND_DISPLAY=", 0) != 0 &&
                 v.rfind("XAUTHORITY=", 0) != 0)
            env.push_back(v);
    }
    // A preloaded library cannot come before the sanitizers' run time, which asks for that.
    env.push_back(asan);
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// Runs rova headless with `args` (ROVA_LOG=1, so start-up writes to stderr from its first
// steps) and reads its output to the end.
inline run_result run_rova(const std::vector<std::string>& args, const run_options& o = {}) {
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
    std::vector<std::string> env_s = rova_environment(o.env);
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
    read_to_end(fds, &r);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    return r;
}

inline std::string text(const std::string& path) {
    std::vector<uint8_t> b = test_support::read_file(path);
    return std::string(b.begin(), b.end());
}

inline int count(const std::string& haystack, const std::string& needle) {
    int n = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) n++;
    return n;
}

// The one battery file's name in a console's save folder on memory card 1, or "".
inline std::string battery_name(const std::string& root) {
    for (const auto& e : std::filesystem::directory_iterator(root + "/mc0/ROVA11")) {
        std::string name = e.path().filename();
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".rvb") == 0) return name;
    }
    return "";
}

}  // namespace rova_process
