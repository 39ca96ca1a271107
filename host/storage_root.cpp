#include "host/storage_root.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/storage_host.h"

namespace {

bool folder_empty(const char* path) {
    DIR* d = opendir(path);
    if (!d) return false;
    bool empty = true;
    while (dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0 &&
            std::strcmp(e->d_name, PLAT_STORAGE_LOCK_FILE) != 0) {
            empty = false;
            break;
        }
    }
    closedir(d);
    return empty;
}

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

int write_whole_file(const char* path, const void* data, size_t size) {
    int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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
    return ::close(fd) == 0 ? 0 : -errno;
}

// The locked file, held open for the whole run.
int lock_fd = -1;

}  // namespace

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
    int fd = ::open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return -errno;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -EINVAL;
    }
    // The lock goes with the process, however it ends.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        if (err == EWOULDBLOCK && holder) {
            char text[32] = {};
            ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
            if (got > 0) *holder = std::atoi(text);
        }
        ::close(fd);
        return err == EWOULDBLOCK ? -EBUSY : -err;
    }
    char text[32];
    int len = std::snprintf(text, sizeof text, "%d\n", int(::getpid()));
    // Without the id the lock holds all the same; others then name no process.
    bool noted = ::ftruncate(fd, 0) == 0 && ::pwrite(fd, text, size_t(len), 0) == len;
    (void)noted;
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
    struct stat st;
    if (::stat(root, &st) == 0) {
        if (!S_ISDIR(st.st_mode)) return -ENOTDIR;
        // An empty folder is a console switched on for the first time.
        if (!folder_empty(root)) return 0;
    } else if (errno != ENOENT) {
        return -errno;
    } else {
        int rc = make_folders(root);
        if (rc < 0) return rc;
    }
    int rc;
    char path[storage_host::HOST_PATH];
    static const char* const media[] = {"mc0", "usb"};
    for (const char* sub : media) {
        int n = std::snprintf(path, sizeof path, "%s/%s", root, sub);
        if (n < 0 || n >= int(sizeof path)) return -ENAMETOOLONG;
        if (::mkdir(path, 0777) != 0 && errno != EEXIST) return -errno;
    }
    if (demo && demo_name) {
        // The name comes from the build, but it must still be one plain name.
        if (!*demo_name || std::strchr(demo_name, '/') || std::strcmp(demo_name, ".") == 0 ||
            std::strcmp(demo_name, "..") == 0)
            return -EINVAL;
        int n = std::snprintf(path, sizeof path, "%s/usb/%s", root, demo_name);
        if (n < 0 || n >= int(sizeof path)) return -ENAMETOOLONG;
        rc = write_whole_file(path, demo, demo_size);
        if (rc < 0) return rc;
    }
    return 1;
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
    static const char* const media[] = {"cdfs", "mc0", "mc1", "usb", "hdd"};
    for (const char* sub : media) count += report_outside(root, sub);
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
