// Preloaded into rova or rova-bench by a test: counts the calls that look a path up (a
// status, a link read, a real path, an access check, an open) and, as the process ends,
// adds a line with its name and the count to the file COUNT_LOOKUPS_TO (a program that
// starts it, such as timeout, adds its own). So a test tells how the lookups of a run
// grow with what it is given, without timing anything.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<long> lookups{0};

template <typename F>
F* next(const char* name) {
    return reinterpret_cast<F*>(::dlsym(RTLD_NEXT, name));
}

void report() {
    static std::atomic<bool> told{false};
    const char* to = std::getenv("COUNT_LOOKUPS_TO");
    if (!to || told.exchange(true)) return;
    if (FILE* f = std::fopen(to, "a")) {
        std::fprintf(f, "%s %ld\n", program_invocation_short_name, lookups.load());
        std::fclose(f);
    }
}

// A program that returns from main or calls exit() ends here.
struct report_at_exit {
    ~report_at_exit() { report(); }
} at_exit;

}  // namespace

extern "C" {

// rova's power-off ends the process without exit().
void _Exit(int status) {
    static auto real = next<void(int)>("_Exit");
    report();
    real(status);
    for (;;) {
    }
}

int stat(const char* path, struct stat* st) {
    static auto real = next<int(const char*, struct stat*)>("stat");
    lookups++;
    return real(path, st);
}

int lstat(const char* path, struct stat* st) {
    static auto real = next<int(const char*, struct stat*)>("lstat");
    lookups++;
    return real(path, st);
}

int fstatat(int dir, const char* path, struct stat* st, int flags) {
    static auto real = next<int(int, const char*, struct stat*, int)>("fstatat");
    lookups++;
    return real(dir, path, st, flags);
}

ssize_t readlink(const char* path, char* buf, size_t size) {
    static auto real = next<ssize_t(const char*, char*, size_t)>("readlink");
    lookups++;
    return real(path, buf, size);
}

char* realpath(const char* path, char* resolved) {
    static auto real = next<char*(const char*, char*)>("realpath");
    lookups++;
    return real(path, resolved);
}

char* getcwd(char* buf, size_t size) {
    static auto real = next<char*(char*, size_t)>("getcwd");
    lookups++;
    return real(buf, size);
}

int access(const char* path, int mode) {
    static auto real = next<int(const char*, int)>("access");
    lookups++;
    return real(path, mode);
}

int faccessat(int dir, const char* path, int mode, int flags) {
    static auto real = next<int(int, const char*, int, int)>("faccessat");
    lookups++;
    return real(dir, path, mode, flags);
}

int open(const char* path, int flags, ...) {
    static auto real = next<int(const char*, int, ...)>("open");
    va_list args;
    va_start(args, flags);
    mode_t mode = (flags & O_CREAT) ? mode_t(va_arg(args, int)) : 0;
    va_end(args);
    lookups++;
    return real(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    static auto real = next<int(const char*, int, ...)>("open64");
    va_list args;
    va_start(args, flags);
    mode_t mode = (flags & O_CREAT) ? mode_t(va_arg(args, int)) : 0;
    va_end(args);
    lookups++;
    return real(path, flags, mode);
}

}  // extern "C"
