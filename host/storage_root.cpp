#include "host/storage_root.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/storage_host.h"

namespace {

char root_dir[storage_host::HOST_PATH];
bool root_chosen;

// mkdir -p for the root folder.
int make_folders(const char* path) {
    char buf[storage_host::HOST_PATH];
    if (!storage_host::copy_text(buf, sizeof buf, path)) return -ENAMETOOLONG;
    for (char* p = buf + 1; *p; p++) {
        if (*p != '/') continue;
        *p = 0;
        if (::mkdir(buf, 0777) != 0 && errno != EEXIST) return -errno;
        *p = '/';
    }
    if (::mkdir(buf, 0777) != 0 && errno != EEXIST) return -errno;
    return 0;
}

// Writes a new file at `path` whole and puts it on the disk before returning.
int write_synced(const char* path, const void* data, size_t size) {
    int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return -errno;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int err = n < 0 ? -errno : -EIO;
            ::close(fd);
            return err;
        }
        p += n;
        size -= size_t(n);
    }
    // A file that cannot be synced at all (EINVAL) has nothing to wait for.
    if (::fsync(fd) != 0 && errno != EINVAL) {
        int err = -errno;
        ::close(fd);
        return err;
    }
    return ::close(fd) == 0 ? 0 : -errno;
}

// Puts the entries made in the folder `path` on the disk.
int sync_folder(const char* path) {
    int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -errno;
    int rc = ::fsync(fd) == 0 || storage_host::no_folder_sync(errno) ? 0 : -errno;
    ::close(fd);
    return rc;
}

bool join(char* out, const char* folder, const char* name) {
    int n = std::snprintf(out, storage_host::HOST_PATH, "%s/%s", folder, name);
    return n >= 0 && n < storage_host::HOST_PATH;
}

bool is(const char* a, const char* b) {
    return std::strcmp(a, b) == 0;
}

// The media folders whose presence makes a folder a console.
const char* const MEDIA[] = {"cdfs", "mc0", "mc1", "usb", "hdd"};

bool is_real_folder(const char* path) {
    struct stat st;
    return ::lstat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_real_file(const char* path, struct stat* st) {
    return ::lstat(path, st) == 0 && S_ISREG(st->st_mode);
}

// Whether the file at `path` holds the first bytes of `data` and nothing else: all that a
// write of it cut short leaves (the whole of it too).
bool holds_start_of(const char* path, const void* data, size_t size) {
    struct stat st;
    if (!is_real_file(path, &st) || uint64_t(st.st_size) > size) return false;
    int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const uint8_t* want = static_cast<const uint8_t*>(data);
    uint8_t buf[4096];
    size_t at = 0;
    bool same = true;
    while (same) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            same = n == 0;
            break;
        }
        if (at + size_t(n) > size || std::memcmp(buf, want + at, size_t(n)) != 0) same = false;
        at += size_t(n);
    }
    ::close(fd);
    return same;
}

// How far the making of a console got in the folder `root`, from what it holds. A first
// run makes, in this order, mc0/, usb/, the demo (as "NAME.new", renamed when whole) and
// last PLAT_STORAGE_MADE_FILE, each on the disk before the next; a run stopped anywhere
// leaves a start of that, beside the lock file. Anything else in the folder is a console
// made before (by this system or an earlier one) or a player's, and is left as it is.
enum making_stage {
    MAKING_NOT_BEGUN,  // nothing but the lock file
    MAKING_CUT,        // the start of a making, cut short
    MAKING_DONE,
};

// Whether usb/ holds no more than a cut making leaves there: the demo's start, its
// temporary name.
bool usb_holds_only_the_demo(const char* usb, const void* demo, size_t demo_size, const char* demo_name) {
    DIR* d = ::opendir(usb);
    if (!d) return false;
    char path[storage_host::HOST_PATH], fresh[storage_host::HOST_PATH];
    bool only = true;
    while (only) {
        const dirent* e = ::readdir(d);
        if (!e) break;
        if (is(e->d_name, ".") || is(e->d_name, "..")) continue;
        struct stat st;
        if (!demo_name || !join(path, usb, e->d_name)) {
            only = false;
        } else if (is(e->d_name, demo_name)) {
            only = holds_start_of(path, demo, demo_size);
        } else {
            int n = std::snprintf(fresh, sizeof fresh, "%s.new", demo_name);
            only = n > 0 && n < int(sizeof fresh) && is(e->d_name, fresh) && is_real_file(path, &st);
        }
    }
    ::closedir(d);
    return only;
}

making_stage making_stage_of(const char* root, const void* demo, size_t demo_size, const char* demo_name) {
    DIR* d = ::opendir(root);
    if (!d) return MAKING_DONE;
    char path[storage_host::HOST_PATH];
    bool mc0 = false, usb = false, other = false;
    while (!other) {
        const dirent* e = ::readdir(d);
        if (!e) break;
        if (is(e->d_name, ".") || is(e->d_name, "..")) continue;
        struct stat st;
        if (!join(path, root, e->d_name)) {
            other = true;
        } else if (is(e->d_name, PLAT_STORAGE_LOCK_FILE)) {
            other = !is_real_file(path, &st);
        } else if (is(e->d_name, "mc0")) {
            DIR* card = is_real_folder(path) ? ::opendir(path) : nullptr;
            mc0 = card != nullptr;
            other = !card;
            for (const dirent* c; card && (c = ::readdir(card));)
                if (!is(c->d_name, ".") && !is(c->d_name, "..")) other = true;
            if (card) ::closedir(card);
        } else if (is(e->d_name, "usb")) {
            usb = true;
            other = !is_real_folder(path) || !usb_holds_only_the_demo(path, demo, demo_size, demo_name);
        } else {
            other = true;
        }
    }
    ::closedir(d);
    // The card comes first: a pen drive without it is a console whose card was taken out.
    if (other || (usb && !mc0)) return MAKING_DONE;
    return mc0 ? MAKING_CUT : MAKING_NOT_BEGUN;
}

const char* kind_of(mode_t mode) {
    if (S_ISREG(mode)) return "a file";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a file";
}

// The console's folder and the lock file in it, each held open and locked for the whole
// run.
int folder_fd = -1;
int lock_fd = -1;

// The process that holds the record lock of the lock file at `path`, or 0 when none can
// be told: the file is gone, was put there after the lock was taken (so no one holds
// it), or its holder lives where its id means nothing. Nothing is made or changed.
int lock_file_holder(const char* path) {
    int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat st;
    struct flock asked{};
    asked.l_type = F_WRLCK;
    asked.l_whence = SEEK_SET;
    int holder = 0;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::fcntl(fd, F_GETLK, &asked) == 0 &&
        asked.l_type != F_UNLCK && asked.l_pid > 0)
        holder = int(asked.l_pid);
    // This process holds no lock of that file, so closing it gives none up.
    ::close(fd);
    return holder;
}

}  // namespace

void plat_storage_describe(const char* path, char* out, size_t size) {
    if (!out || !size) return;
    struct stat st;
    if (::lstat(path, &st) != 0) {
        std::snprintf(out, size, "missing");
    } else if (!S_ISLNK(st.st_mode)) {
        std::snprintf(out, size, "%s", kind_of(st.st_mode));
    } else if (::stat(path, &st) != 0) {
        std::snprintf(out, size, "a link to nothing");
    } else {
        std::snprintf(out, size, "a link to %s", kind_of(st.st_mode));
    }
}

int plat_storage_lock(int* holder) {
    if (holder) *holder = 0;
    if (lock_fd >= 0) return 0;
    const char* root = plat_storage_root();
    if (!*root) return -ENOENT;
    struct stat st;
    if (::stat(root, &st) != 0) {
        if (errno != ENOENT) return -errno;
        int rc = make_folders(root);
        if (rc < 0) return rc;
    } else if (!S_ISDIR(st.st_mode)) {
        return -ENOTDIR;
    }
    char path[storage_host::HOST_PATH];
    int n = std::snprintf(path, sizeof path, "%s/%s", root, PLAT_STORAGE_LOCK_FILE);
    if (n < 0 || n >= int(sizeof path)) return -ENAMETOOLONG;
    // The folder itself is locked first: a lock file can be removed or replaced while it
    // is held, and a second process would then lock a file of its own. A lock on the
    // folder goes with the process however it ends, is not given up when another
    // descriptor of the folder closes, and is not handed to a program started from here.
    int folder = ::open(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return -errno;
    if (::flock(folder, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        ::close(folder);
        if (err != EWOULDBLOCK) return -err;
        // The holder is known only while the lock file is still the one it locked.
        if (holder) *holder = lock_file_holder(path);
        return -EBUSY;
    }
    // Only a file is the lock file; whatever else lies at its name is no one's to open.
    if (::lstat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
        ::close(folder);
        return PLAT_ERR_NOT_REGULAR;
    }
    int fd = ::open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        int err = errno;
        ::close(folder);
        // Something else was put there after the look.
        return err == ELOOP || err == EISDIR ? PLAT_ERR_NOT_REGULAR : -err;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        ::close(folder);
        return PLAT_ERR_NOT_REGULAR;
    }
    // Two more locks on the file: the record lock lets the kernel name the process that
    // holds it, which the id written into the file cannot (it is written only after the
    // lock is taken, and a process that ended left its own there); the whole-file lock
    // keeps out a program that takes only that kind. A record lock ends when this
    // process closes any descriptor of the file, so nothing else here opens it.
    struct flock whole{};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (::fcntl(fd, F_SETLK, &whole) != 0) {
        int err = errno;
        if ((err == EACCES || err == EAGAIN) && holder) {
            struct flock asked{};
            asked.l_type = F_WRLCK;
            asked.l_whence = SEEK_SET;
            // 0 when the holder has ended meanwhile, or lives where its id means nothing.
            if (::fcntl(fd, F_GETLK, &asked) == 0 && asked.l_type != F_UNLCK && asked.l_pid > 0)
                *holder = int(asked.l_pid);
        }
        ::close(fd);
        ::close(folder);
        return err == EACCES || err == EAGAIN ? -EBUSY : -err;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        ::close(fd);
        ::close(folder);
        return err == EWOULDBLOCK ? -EBUSY : -err;
    }
    char text[32];
    int len = std::snprintf(text, sizeof text, "%d\n", int(::getpid()));
    // The id is for people who look into the folder; the lock holds without it.
    bool noted = ::ftruncate(fd, 0) == 0 && ::pwrite(fd, text, size_t(len), 0) == len;
    (void)noted;
    folder_fd = folder;
    lock_fd = fd;
    return 0;
}

int plat_storage_set_root(const char* dir) {
    root_chosen = true;
    root_dir[0] = 0;
    if (dir && *dir) {
        return storage_host::copy_text(root_dir, sizeof root_dir, dir) ? 0 : -ENAMETOOLONG;
    }
    const char* env = std::getenv("ROVA_ROOT");
    if (env && *env) {
        return storage_host::copy_text(root_dir, sizeof root_dir, env) ? 0 : -ENAMETOOLONG;
    }
    const char* home = std::getenv("HOME");
    if (!home || !*home) return -ENOENT;
    int n = std::snprintf(root_dir, sizeof root_dir, "%s/.local/share/rova", home);
    if (n < 0 || n >= int(sizeof root_dir)) {
        root_dir[0] = 0;
        return -ENAMETOOLONG;
    }
    return 0;
}

const char* plat_storage_root() {
    if (!root_chosen) plat_storage_set_root(nullptr);
    return root_dir;
}

int plat_storage_prepare(const void* demo, size_t demo_size, const char* demo_name) {
    const char* root = plat_storage_root();
    if (!*root) return -ENOENT;
    if (demo && demo_name) {
        // The name comes from the build, but it must still be one plain name.
        if (!*demo_name || std::strchr(demo_name, '/') || is(demo_name, ".") || is(demo_name, ".."))
            return -EINVAL;
    } else {
        demo_name = nullptr;
    }
    struct stat st;
    if (::stat(root, &st) == 0) {
        if (!S_ISDIR(st.st_mode)) return -ENOTDIR;
    } else if (errno != ENOENT) {
        return -errno;
    } else if (int rc = make_folders(root); rc < 0) {
        return rc;
    }
    char path[storage_host::HOST_PATH], fresh[storage_host::HOST_PATH];
    if (!join(path, root, PLAT_STORAGE_MADE_FILE)) return -ENAMETOOLONG;
    // Only a file is the mark; anything else at its name stands in the making's way.
    if (::lstat(path, &st) == 0) return S_ISREG(st.st_mode) ? 0 : -EEXIST;
    making_stage stage = making_stage_of(root, demo, demo_size, demo_name);
    if (stage == MAKING_DONE) return 0;

    for (const char* sub : {"mc0", "usb"}) {
        if (!join(path, root, sub)) return -ENAMETOOLONG;
        if (::mkdir(path, 0777) != 0 && errno != EEXIST) return -errno;
    }
    if (int rc = sync_folder(root); rc < 0) return rc;
    if (demo_name) {
        char usb[storage_host::HOST_PATH];
        if (!join(usb, root, "usb") || !join(path, usb, demo_name)) return -ENAMETOOLONG;
        int n = std::snprintf(fresh, sizeof fresh, "%s.new", path);
        if (n < 0 || n >= int(sizeof fresh)) return -ENAMETOOLONG;
        // The demo takes its name only once it is whole, so a cut leaves no short cartridge.
        if (!is_real_file(path, &st) || uint64_t(st.st_size) != demo_size) {
            if (int rc = write_synced(fresh, demo, demo_size); rc < 0) {
                ::unlink(fresh);
                return rc;
            }
            if (::rename(fresh, path) != 0) return -errno;
        } else {
            ::unlink(fresh);
        }
        if (int rc = sync_folder(usb); rc < 0) return rc;
    }
    // Last, and only once everything before it is on the disk: the mark of a whole console.
    if (!join(path, root, PLAT_STORAGE_MADE_FILE)) return -ENAMETOOLONG;
    static const char MARK[] = "A console folder of rova: its media are the folders beside this file.\n";
    if (int rc = write_synced(path, MARK, sizeof MARK - 1); rc < 0) {
        // A mark that is there counts, whatever it holds: one whose words did not fit
        // goes, and the next start writes it again.
        ::unlink(path);
        return rc;
    }
    if (int rc = sync_folder(root); rc < 0) {
        ::unlink(path);
        return rc;
    }
    return stage == MAKING_CUT ? 2 : 1;
}

int plat_storage_check_console(char* stray, size_t size, char* kind, size_t kind_size) {
    if (stray && size) stray[0] = 0;
    if (kind && kind_size) kind[0] = 0;
    const char* root = plat_storage_root();
    if (!*root) return 0;
    char path[storage_host::HOST_PATH];
    struct stat st;
    if (::stat(root, &st) != 0 || !S_ISDIR(st.st_mode)) return 0;
    if (join(path, root, PLAT_STORAGE_MADE_FILE) && ::lstat(path, &st) == 0) {
        if (S_ISREG(st.st_mode)) return 0;
        // A folder or a link at the mark's name marks nothing: taken for a mark, it would
        // keep the media from ever being made.
        if (stray && size) storage_host::copy_cut(stray, int(size < 256 ? size : 256), PLAT_STORAGE_MADE_FILE);
        plat_storage_describe(path, kind, kind_size);
        return PLAT_ERR_NOT_REGULAR;
    }
    for (const char* medium : MEDIA)
        if (join(path, root, medium) && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode)) return 0;
    DIR* d = ::opendir(root);
    if (!d) return 0;
    int rc = 0;
    while (const dirent* e = ::readdir(d)) {
        if (is(e->d_name, ".") || is(e->d_name, "..") || is(e->d_name, PLAT_STORAGE_LOCK_FILE)) continue;
        if (stray && size) storage_host::copy_cut(stray, int(size < 256 ? size : 256), e->d_name);
        if (join(path, root, e->d_name)) plat_storage_describe(path, kind, kind_size);
        rc = -ENOTEMPTY;
        break;
    }
    ::closedir(d);
    return rc;
}

int plat_storage_check_root() {
    const char* root = plat_storage_root();
    if (!*root) return -ENOENT;
    char path[storage_host::HOST_PATH];
    if (!storage_host::copy_text(path, sizeof path, root)) return -ENAMETOOLONG;
    // The root, else the nearest folder above it that exists.
    for (;;) {
        struct stat st;
        if (::stat(path, &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return -ENOTDIR;
            return ::access(path, W_OK | X_OK) == 0 ? 0 : -errno;
        }
        if (errno != ENOENT) return -errno;
        char* slash = std::strrchr(path, '/');
        while (slash && slash > path && slash[1] == 0) {
            *slash = 0;
            slash = std::strrchr(path, '/');
        }
        if (!slash) {
            path[0] = '.';
            path[1] = 0;
        } else if (slash == path) {
            path[1] = 0;
        } else {
            *slash = 0;
        }
    }
}

namespace {

// One medium folder under the root: a link that does not lead to a folder inside it.
bool report_outside(const char* root, const char* sub) {
    char path[storage_host::HOST_PATH], real[storage_host::HOST_PATH];
    int n = std::snprintf(path, sizeof path, "%s/%s", root, sub);
    if (n < 0 || n >= int(sizeof path)) return false;
    struct stat st;
    if (::lstat(path, &st) != 0 || !S_ISLNK(st.st_mode)) return false;
    storage_host::medium m;
    if (storage_host::medium_find(sub, storage_host::PFS_MAX_NAME, false, false, &m) == 0) return false;
    if (!::realpath(path, real)) return false;  // a link to nothing is a missing medium as it says
    std::fprintf(stderr, "rova: %s leads out of the console folder (to %s); that medium counts as missing\n", path,
                 real);
    return true;
}

}  // namespace

int plat_storage_report_outside_media() {
    const char* root = plat_storage_root();
    if (!*root) return 0;
    int count = 0;
    for (const char* sub : MEDIA) count += report_outside(root, sub);
    storage_host::medium disk;
    if (storage_host::medium_find("hdd", storage_host::PFS_MAX_NAME, false, false, &disk) < 0) return count;
    if (DIR* d = ::opendir(disk.dir)) {
        while (const dirent* e = ::readdir(d)) {
            if (!storage_host::partition_name_ok(e->d_name)) continue;
            char sub[8 + sizeof e->d_name];
            std::snprintf(sub, sizeof sub, "hdd/%s", e->d_name);
            count += report_outside(root, sub);
        }
        ::closedir(d);
    }
    return count;
}
