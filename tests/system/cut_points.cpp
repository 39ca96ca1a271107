// Preloaded into rova by a test: counts the calls that change files under the folder
// CUT_UNDER (a folder or file made, opened for writing, written, synced, renamed or
// removed) and, at the CUT_AT-th, sends the process the signal CUT_SIG (SIGKILL when
// unset) before the call is made, or with CUT_ERRNO set fails that call with that error
// instead. So a test stops rova at every step of what it writes, as a power cut, a kill
// or Ctrl-C could, or lets each step fail as on a full disk. With CUT_AT of 0 no call is
// touched, and each is told on stderr as "cut point N".
//
// Apart from those, CUT_FSYNC=N fails the N-th fsync of a file or folder under CUT_UNDER
// with EIO (or CUT_ERRNO), as a disk that cannot put it down; with CUT_FSYNC of 0 none
// fails and each is told on stderr as "fsync N PATH". CUT_FOLDER_FSYNC_ERRNO=E fails every
// fsync of a folder under CUT_UNDER with the error E, as a file system without a sync of
// folders answers. It counts no call of its own: CUT_FSYNC and CUT_AT number the calls as
// they do without it.
//
// CUT_NO_MODES=1 makes the files under CUT_UNDER behave as on a FAT file system mounted
// through FUSE: no mode, owner or group can be set (ENOSYS), a file is cut only to
// nothing (ftruncate to any other length answers EPERM), an open's O_TRUNC leaves the
// old bytes where they are, and the descriptor that cut a file answers EPERM to a write
// that would make it longer. It counts no call of its own either.
//
// CUT_SWAP_AT=N trades the names CUT_SWAP_A and CUT_SWAP_B (absolute paths) at the N-th
// call that CUT_AT would number, just before that call is made: both names are exchanged
// in one step when both are there, else the one that is there takes the other's name. So
// a test plays another user who swaps a file for a link, or a folder for a link to
// another, at any moment of a run. "swapped at N" is told on stderr. With CUT_AT unset
// the calls are counted all the same.
//
// CUT_FULL=1 makes the file system under CUT_UNDER full: a write that would make a file
// there longer fails with ENOSPC. It counts no call of its own.
//
// COUNT_LOOKUPS_TO=FILE counts the calls that look a path up (a status, a link read, a
// real path, an access check, an open) and, as the process ends, adds a line with the
// program's name and the count to FILE (a program that starts it, such as timeout, adds
// its own). So a test tells how the lookups of a run grow with what it is given, without
// timing anything.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<long> calls{0};
std::atomic<long> fsyncs{0};
std::atomic<long> lookups{0};
// The descriptors (below 1024) that cut a file under CUT_UNDER to nothing.
std::atomic<bool> cut_to_nothing[1024];

bool under(const char* path) {
    const char* folder = std::getenv("CUT_UNDER");
    if (!folder || !path || !*folder) return false;
    size_t n = std::strlen(folder);
    return std::strncmp(path, folder, n) == 0 && (path[n] == 0 || path[n] == '/');
}

// The path that `fd` is open on, in `target` (4096 bytes); false when there is none.
bool fd_path(int fd, char* target) {
    if (fd <= 2) return false;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = ::readlink(link, target, 4095);
    if (n <= 0) return false;
    target[n] = 0;
    return true;
}

bool fd_under(int fd) {
    char target[4096];
    return fd_path(fd, target) && under(target);
}

// Whether `path`, taken from the folder `dir` is open on as the *at calls take it, lies
// under the folder.
bool at_under(int dir, const char* path) {
    if (!path) return false;
    if (path[0] == '/' || dir == AT_FDCWD) return under(path);
    char folder[4096], whole[8200];
    if (!fd_path(dir, folder)) return false;
    std::snprintf(whole, sizeof whole, "%s/%s", folder, path);
    return under(whole);
}

// Trades the names CUT_SWAP_A and CUT_SWAP_B, as another user could at any moment.
void swap_names(long call) {
    const char* a = std::getenv("CUT_SWAP_A");
    const char* b = std::getenv("CUT_SWAP_B");
    if (!a || !b) return;
    // renameat2's RENAME_EXCHANGE (2) trades two names in one step; RENAME_NOREPLACE (1)
    // moves the one that is there to the other's name.
    if (::syscall(SYS_renameat2, AT_FDCWD, a, AT_FDCWD, b, 2) != 0 &&
        ::syscall(SYS_renameat2, AT_FDCWD, a, AT_FDCWD, b, 1) != 0 &&
        ::syscall(SYS_renameat2, AT_FDCWD, b, AT_FDCWD, a, 1) != 0)
        return;
    char line[48];
    int n = std::snprintf(line, sizeof line, "swapped at %ld\n", call);
    if (::write(2, line, size_t(n)) != n) return;
}

// True when this fsync of `path` is to fail (errno set).
bool fsync_fails(const char* path) {
    const char* at = std::getenv("CUT_FSYNC");
    if (!at) return false;
    long n = fsyncs.fetch_add(1) + 1;
    if (std::atol(at) == 0) {
        char line[4200];
        int len = std::snprintf(line, sizeof line, "fsync %ld %s\n", n, path);
        if (len > 0 && ::write(2, line, size_t(len)) != len) return false;
        return false;
    }
    if (n != std::atol(at)) return false;
    const char* error = std::getenv("CUT_ERRNO");
    errno = error ? std::atoi(error) : EIO;
    return true;
}

// True when this fsync of `fd` is to fail because it is a folder's (errno set).
bool folder_fsync_fails(int fd) {
    const char* error = std::getenv("CUT_FOLDER_FSYNC_ERRNO");
    struct stat st;
    if (!error || ::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    errno = std::atoi(error);
    return true;
}

// True when the call is to fail (errno set).
bool step() {
    const char* at = std::getenv("CUT_AT");
    const char* swap_at = std::getenv("CUT_SWAP_AT");
    if (!at && !swap_at) return false;
    long call = calls.fetch_add(1) + 1;
    if (swap_at && call == std::atol(swap_at)) swap_names(call);
    if (!at) return false;
    if (std::atol(at) == 0) {
        char line[48];
        int n = std::snprintf(line, sizeof line, "cut point %ld\n", call);
        if (::write(2, line, size_t(n)) != n) return false;
    }
    if (call != std::atol(at)) return false;
    if (const char* error = std::getenv("CUT_ERRNO")) {
        errno = std::atoi(error);
        return true;
    }
    const char* sig = std::getenv("CUT_SIG");
    ::raise(sig ? std::atoi(sig) : SIGKILL);
    return false;
}

bool no_modes() {
    const char* on = std::getenv("CUT_NO_MODES");
    return on && std::strcmp(on, "1") == 0;
}

// True (errno set) when a write of `n` bytes at `at` through a descriptor that cut its
// file to nothing would make the file longer than it is.
bool grows_a_cut_file(int fd, off_t at, size_t n) {
    struct stat st;
    if (fd < 0 || fd >= 1024 || !cut_to_nothing[fd] || ::fstat(fd, &st) != 0) return false;
    if (at + off_t(n) <= st.st_size || at == 0) return false;
    errno = EPERM;
    return true;
}

// True (errno set) when the file system under the folder is full and a write of `n`
// bytes at `at` (-1: at the descriptor's place) would make the file longer.
bool no_room(int fd, off_t at, size_t n) {
    const char* full = std::getenv("CUT_FULL");
    struct stat st;
    if (!full || std::strcmp(full, "1") != 0 || n == 0 || !fd_under(fd) || ::fstat(fd, &st) != 0) return false;
    if (at < 0) at = (::fcntl(fd, F_GETFL) & O_APPEND) ? st.st_size : ::lseek(fd, 0, SEEK_CUR);
    if (at + off_t(n) <= st.st_size) return false;
    errno = ENOSPC;
    return true;
}

template <typename F>
F* next(const char* name) {
    return reinterpret_cast<F*>(::dlsym(RTLD_NEXT, name));
}

bool writes(int flags) {
    return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0;
}

void report_lookups() {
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
    ~report_at_exit() { report_lookups(); }
} at_exit;

// An open that changes a file under the folder is a step; `args` holds the mode when
// the file may be made.
int open_or_cut(int (*real)(const char*, int, ...), const char* path, int flags, va_list args) {
    mode_t mode = (flags & O_CREAT) ? mode_t(va_arg(args, int)) : 0;
    lookups++;
    if (no_modes() && under(path)) flags &= ~O_TRUNC;
    if (writes(flags) && under(path) && step()) return -1;
    return real(path, flags, mode);
}

// The same for an open taken from the folder `dir`.
int openat_or_cut(int (*real)(int, const char*, int, ...), int dir, const char* path, int flags, va_list args) {
    mode_t mode = (flags & O_CREAT) ? mode_t(va_arg(args, int)) : 0;
    lookups++;
    bool is_under = at_under(dir, path);
    if (no_modes() && is_under) flags &= ~O_TRUNC;
    if (writes(flags) && is_under && step()) return -1;
    return real(dir, path, flags, mode);
}

}  // namespace

extern "C" {

// rova's power-off ends the process without exit().
void _Exit(int status) {
    static auto real = next<void(int)>("_Exit");
    report_lookups();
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

int mkdir(const char* path, mode_t mode) {
    static auto real = next<int(const char*, mode_t)>("mkdir");
    if (under(path) && step()) return -1;
    return real(path, mode);
}

int open(const char* path, int flags, ...) {
    static auto real = next<int(const char*, int, ...)>("open");
    va_list args;
    va_start(args, flags);
    int fd = open_or_cut(real, path, flags, args);
    va_end(args);
    return fd;
}

int open64(const char* path, int flags, ...) {
    static auto real = next<int(const char*, int, ...)>("open64");
    va_list args;
    va_start(args, flags);
    int fd = open_or_cut(real, path, flags, args);
    va_end(args);
    return fd;
}

int openat(int dir, const char* path, int flags, ...) {
    static auto real = next<int(int, const char*, int, ...)>("openat");
    va_list args;
    va_start(args, flags);
    int fd = openat_or_cut(real, dir, path, flags, args);
    va_end(args);
    return fd;
}

int openat64(int dir, const char* path, int flags, ...) {
    static auto real = next<int(int, const char*, int, ...)>("openat64");
    va_list args;
    va_start(args, flags);
    int fd = openat_or_cut(real, dir, path, flags, args);
    va_end(args);
    return fd;
}

ssize_t write(int fd, const void* buf, size_t n) {
    static auto real = next<ssize_t(int, const void*, size_t)>("write");
    if (grows_a_cut_file(fd, ::lseek(fd, 0, SEEK_CUR), n)) return -1;
    if (no_room(fd, -1, n)) return -1;
    if (fd_under(fd) && step()) return -1;
    return real(fd, buf, n);
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) {
    static auto real = next<ssize_t(int, const void*, size_t, off_t)>("pwrite");
    if (grows_a_cut_file(fd, at, n)) return -1;
    if (no_room(fd, at, n)) return -1;
    if (fd_under(fd) && step()) return -1;
    return real(fd, buf, n, at);
}

int close(int fd) {
    static auto real = next<int(int)>("close");
    if (fd >= 0 && fd < 1024) cut_to_nothing[fd] = false;
    return real(fd);
}

int ftruncate(int fd, off_t length) {
    static auto real = next<int(int, off_t)>("ftruncate");
    if (no_modes() && fd_under(fd)) {
        if (length != 0) {
            errno = EPERM;
            return -1;
        }
        if (fd < 1024) cut_to_nothing[fd] = true;
    }
    if (fd_under(fd) && step()) return -1;
    return real(fd, length);
}

int fchmod(int fd, mode_t mode) {
    static auto real = next<int(int, mode_t)>("fchmod");
    if (no_modes() && fd_under(fd)) {
        errno = ENOSYS;
        return -1;
    }
    return real(fd, mode);
}

int fchown(int fd, uid_t uid, gid_t gid) {
    static auto real = next<int(int, uid_t, gid_t)>("fchown");
    if (no_modes() && fd_under(fd)) {
        errno = ENOSYS;
        return -1;
    }
    return real(fd, uid, gid);
}

int chmod(const char* path, mode_t mode) {
    static auto real = next<int(const char*, mode_t)>("chmod");
    if (no_modes() && under(path)) {
        errno = ENOSYS;
        return -1;
    }
    return real(path, mode);
}

int fsync(int fd) {
    static auto real = next<int(int)>("fsync");
    char target[4096];
    if (fd_path(fd, target) && under(target) && (fsync_fails(target) || step() || folder_fsync_fails(fd)))
        return -1;
    return real(fd);
}

int rename(const char* from, const char* to) {
    static auto real = next<int(const char*, const char*)>("rename");
    if ((under(from) || under(to)) && step()) return -1;
    return real(from, to);
}

int unlink(const char* path) {
    static auto real = next<int(const char*)>("unlink");
    if (under(path) && step()) return -1;
    return real(path);
}

int unlinkat(int dir, const char* path, int flags) {
    static auto real = next<int(int, const char*, int)>("unlinkat");
    if (at_under(dir, path) && step()) return -1;
    return real(dir, path, flags);
}

int rmdir(const char* path) {
    static auto real = next<int(const char*)>("rmdir");
    if (under(path) && step()) return -1;
    return real(path);
}

}  // extern "C"
