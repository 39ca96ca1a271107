#include "storage/rovaSaver.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "base/emu.h"
#include "base/runtime.h"
#include "storage/abstractIO.h"
#include "storage/hddSaver.h"
#include "storage/mcSaver.h"

rovaSaver* saver_current = nullptr;
rovaSaver* saver_mc = nullptr;
abstractIO* saver_mc_device = nullptr;
rovaSaver* saver_hdd = nullptr;
abstractIO* saver_hdd_device = nullptr;
rovaSaver* saver_settings = nullptr;

rovaSaver::rovaSaver(const char* folderName, abstractIO* dev) : device(dev) {
    folder[0] = 0;
    if (folderName) {
        size_t n = strnlen(folderName, sizeof folder - 1);
        std::memcpy(folder, folderName, n);
        folder[n] = 0;
    }
}

int saver_ascii_to_sjis(uint16_t* dst, const char* src) {
    int count = 0;
    for (; src[count]; count++) {
        int c = static_cast<signed char>(src[count]);
        uint8_t second = uint8_t(c < 0x61 ? c + 0x1F : c + 0x20);
        dst[count] = uint16_t(second << 8 | 0x82);
    }
    dst[count] = 0;
    return count;
}

bool saver_file_path(const rovaSaver* saver, const char* file, char* out, int size) {
    int n = std::strcmp(saver->folder, "/") == 0 ? std::snprintf(out, size_t(size), "/%s", file)
                                                  : std::snprintf(out, size_t(size), "%s/%s", saver->folder, file);
    return n >= 0 && n < size;
}

saver_failure_t saver_failure = {"", "", 0, 0, SAVER_LEFT_BEFORE};

int saver_what_lies_at(abstractIO* dev, const char* path) {
    aio_dir_entry e;
    if (dev->stat(path, &e) >= 0) return (e.flags & AIO_DIR_FOLDER) ? SAVER_FOLDER : SAVER_FILE;
    // The devices list neither what is no file nor folder nor a link that leaves the
    // medium; their open tells such an entry from a missing one, and never waits on it.
    int fd = dev->open(path, AIO_READ);
    if (fd >= 0) {
        dev->close(fd);
        return SAVER_FILE;
    }
    if (fd == -EACCES || fd == -ELOOP || fd == -EISDIR) return SAVER_NOT_A_FILE;
    return SAVER_NOTHING;
}

namespace {

constexpr int PATH_BYTES = 300;

void failed(const char* file, const char* step, int code, int left = SAVER_LEFT_BEFORE) {
    std::snprintf(saver_failure.file, sizeof saver_failure.file, "%s", file);
    saver_failure.step = step;
    saver_failure.code = code < 0 ? code : 0;
    saver_failure.in_way = 0;
    saver_failure.left = left;
}

// The three names of one file and their paths on the device.
struct save_names {
    char fresh_name[64], old_name[64];
    char path[PATH_BYTES], fresh[PATH_BYTES], old[PATH_BYTES];

    bool make(const rovaSaver* saver, const char* file) {
        int a = std::snprintf(fresh_name, sizeof fresh_name, "%s.new", file);
        int b = std::snprintf(old_name, sizeof old_name, "%s.old", file);
        if (a < 0 || a >= int(sizeof fresh_name) || b < 0 || b >= int(sizeof old_name)) return false;
        return saver_file_path(saver, file, path, PATH_BYTES) &&
               saver_file_path(saver, fresh_name, fresh, PATH_BYTES) && saver_file_path(saver, old_name, old, PATH_BYTES);
    }

    // The first of the three names where something that is not a regular file lies, with
    // what it is; null when there is none.
    const char* in_way(abstractIO* dev, const char* file, int* what) const {
        const char* const paths[3] = {path, fresh, old};
        const char* const names[3] = {file, fresh_name, old_name};
        for (int i = 0; i < 3; i++) {
            int kind = saver_what_lies_at(dev, paths[i]);
            if (kind == SAVER_FOLDER || kind == SAVER_NOT_A_FILE) {
                *what = kind;
                return names[i];
            }
        }
        return nullptr;
    }
};

bool present(abstractIO* dev, const char* path) {
    aio_dir_entry e;
    return dev->stat(path, &e) >= 0;
}

// Whether the file at `path` reads whole by `check` (every file does without one).
bool reads_whole(abstractIO* dev, const char* path, const saver_check* check) {
    if (!check) return true;
    int fd = dev->open(path, AIO_READ);
    if (fd < 0) return false;
    int length = dev->lseek(fd, 0, 2);
    bool ok = length >= 0 && length <= check->most && dev->lseek(fd, 0, 0) == 0;
    std::unique_ptr<uint8_t[]> bytes(ok ? new (std::nothrow) uint8_t[size_t(length) + 1] : nullptr);
    ok = ok && bytes && dev->read(fd, bytes.get(), length) == length;
    dev->close(fd);
    return ok && check->whole(bytes.get(), length, check->arg);
}

// Writes all of `data` as a new file at `path` (named `name` in failures); a write that
// stops short is carried on from where it stopped, once, so that the device tells why.
bool write_whole(abstractIO* dev, const char* path, const char* name, const uint8_t* data, int n) {
    int fd = dev->open(path, AIO_READ_WRITE_CREATE_TRUNCATE);
    if (fd < 0) {
        failed(name, "open", fd);
        return false;
    }
    int done = dev->write(fd, data, n);
    if (done >= 0 && done < n) {
        int more = dev->write(fd, data + done, n - done);
        done = more < 0 ? more : done + more;
    }
    if (done != n) failed(name, "write", done);
    int closed = dev->close(fd);
    if (done == n && closed < 0) failed(name, "close", closed);
    return done == n && closed >= 0;
}

// A rename that the device refused may still have been made (its folder's sync failed
// after it): the names on the medium tell.
bool renamed(abstractIO* dev, const char* from, const char* to) {
    return present(dev, to) && !present(dev, from);
}

}  // namespace

int saver_prepare(rovaSaver* saver) {
    if (!saver || !saver->device) {
        failed("", "find the save device", 0);
        return -1;
    }
    if (!saver->exists() && saver->create() < 0) {
        failed("", "make the save folder", 0);
        return -1;
    }
    return 0;
}

int saver_keep_aside(rovaSaver* saver, const char* path, const char* file, char* kept, int size) {
    if (!saver || !saver->device) return -1;
    abstractIO* dev = saver->device;
    char name[64], aside[PATH_BYTES];
    for (int n = 1; n <= 9; n++) {
        if (n == 1) std::snprintf(name, sizeof name, "%s.damaged", file);
        else std::snprintf(name, sizeof name, "%s.damaged%d", file, n);
        if (!saver_file_path(saver, name, aside, sizeof aside)) return -1;
        if (saver_what_lies_at(dev, aside) != SAVER_NOTHING) continue;
        if (dev->rename(path, aside) < 0 && !renamed(dev, path, aside)) return -1;
        std::snprintf(kept, size_t(size > 0 ? size : 0), "%s", name);
        return 0;
    }
    return -1;
}

int saver_recover(rovaSaver* saver, const char* file, const saver_check* check) {
    if (!saver || !saver->device) return 0;
    abstractIO* dev = saver->device;
    save_names names;
    if (!names.make(saver, file)) return 0;
    int what = 0;
    // What lies in a save's way stays as it is; the save names it.
    if (names.in_way(dev, file, &what)) return 0;
    bool fresh = present(dev, names.fresh);
    int result = 0;
    if (!present(dev, names.path)) {
        if (!present(dev, names.old)) return 0;
        bool take_fresh = fresh && reads_whole(dev, names.fresh, check);
        const char* from = take_fresh ? names.fresh : names.old;
        const char* from_name = take_fresh ? names.fresh_name : names.old_name;
        int rc = dev->rename(from, names.path);
        if (rc < 0 && !renamed(dev, from, names.path)) {
            failed(from_name, "rename", rc);
            return -1;
        }
        if (fresh && !take_fresh) {
            char kept[64];
            if (saver_keep_aside(saver, names.fresh, file, kept, sizeof kept) == 0)
                std::fprintf(stderr,
                             "rova: %s was found as %s, a save that ended before it was finished, beside %s, which "
                             "was cut short; %s holds the file before again, and the cut copy is kept as %s\n",
                             file, names.old_name, names.fresh_name, file, kept);
            else
                std::fprintf(stderr,
                             "rova: %s was found as %s, a save that ended before it was finished, beside %s, which "
                             "was cut short; %s holds the file before again, and the cut copy stays as %s\n",
                             file, names.old_name, names.fresh_name, file, names.fresh_name);
        } else {
            std::fprintf(stderr,
                         "rova: %s was found as %s, a save that ended before it was finished; it is %s again\n", file,
                         from_name, file);
        }
        result = 1;
    }
    // Copies left beside a whole file by a save that ended before it was finished.
    bool fresh_left = saver_what_lies_at(dev, names.fresh) == SAVER_FILE;
    bool old_left = saver_what_lies_at(dev, names.old) == SAVER_FILE;
    if ((fresh_left || old_left) && reads_whole(dev, names.path, check)) {
        const char* const paths[2] = {names.fresh, names.old};
        const char* const left_names[2] = {names.fresh_name, names.old_name};
        const bool left[2] = {fresh_left, old_left};
        for (int i = 0; i < 2; i++) {
            if (!left[i]) continue;
            if (dev->remove(paths[i]) < 0 && present(dev, paths[i])) continue;
            std::fprintf(stderr, "rova: %s, left beside %s by a save that ended before it was finished, is removed\n",
                         left_names[i], file);
        }
    }
    return result;
}

int saver_write_file(rovaSaver* saver, const char* file, const void* data, int n, const saver_check* check) {
    if (!saver || !saver->device || n < 0) {
        failed(file, "find the save device", 0);
        return -1;
    }
    abstractIO* dev = saver->device;
    save_names names;
    if (!names.make(saver, file)) {
        failed(file, "name", 0);
        return -1;
    }
    int what = 0;
    if (const char* name = names.in_way(dev, file, &what)) {
        failed(name, "leave what lies in the way", what == SAVER_FOLDER ? -EISDIR : -EACCES,
               std::strcmp(name, file) == 0 ? SAVER_LEFT_IN_WAY : SAVER_LEFT_BEFORE);
        saver_failure.in_way = what;
        return -1;
    }
    // A save cut short before must not have its only complete copy written over.
    if (saver_recover(saver, file, check) < 0) return -1;

    dev->remove(names.fresh);
    if (!write_whole(dev, names.fresh, names.fresh_name, static_cast<const uint8_t*>(data), n)) {
        dev->remove(names.fresh);
        return -1;
    }
    // The devices never rename over an existing file: the old one steps aside first and
    // comes back when the new one cannot take its place.
    bool had_file = present(dev, names.path);
    if (had_file) {
        dev->remove(names.old);
        int rc = dev->rename(names.path, names.old);
        if (rc < 0) {
            int left = SAVER_LEFT_BEFORE;
            bool moved = renamed(dev, names.path, names.old);
            failed(file, moved ? "sync the rename of" : "rename", rc);
            if (moved && dev->rename(names.old, names.path) < 0 && !renamed(dev, names.old, names.path))
                left = SAVER_LEFT_OLD;
            saver_failure.left = left;
            dev->remove(names.fresh);
            return -1;
        }
    }
    int rc = dev->rename(names.fresh, names.path);
    if (rc < 0) {
        bool moved = renamed(dev, names.fresh, names.path);
        failed(names.fresh_name, moved ? "sync the rename of" : "rename", rc);
        if (moved && !had_file) {
            // Nothing was there before to put back: the new file keeps the name.
            saver_failure.left = SAVER_LEFT_NEW;
            return -1;
        }
        // The new file steps back first when it took the name.
        if (moved && dev->rename(names.path, names.fresh) < 0 && !renamed(dev, names.path, names.fresh)) {
            saver_failure.left = SAVER_LEFT_NEW;
            return -1;
        }
        if (had_file && dev->rename(names.old, names.path) < 0 && !renamed(dev, names.old, names.path)) {
            // The next read takes the file before back from "FILE.old", with no newer
            // copy beside it to take instead.
            dev->remove(names.fresh);
            saver_failure.left = SAVER_LEFT_OLD;
            return -1;
        }
        dev->remove(names.fresh);
        return -1;
    }
    rc = had_file ? dev->remove(names.old) : 0;
    if (rc < 0 && !present(dev, names.old)) {
        // The file before is gone and the new one holds the name, but the folder's sync
        // failed. An old copy that could not be removed is a leftover the next read tidies.
        failed(names.old_name, "sync the removal of", rc, SAVER_LEFT_NEW);
        return -1;
    }
    return 0;
}

int saver_start(abstractIO* mc_device, int hdd_usable, abstractIO* (*mount_hdd)(const char* partition)) {
    saver_mc_device = mc_device;
    saver_mc = new (std::nothrow) mcSaver(SAVER_MC_FOLDER, mc_device);
    saver_current = saver_mc;
    if (hdd_usable) {
        hddSaver* hdd = new (std::nothrow) hddSaver(SAVER_HDD_FOLDER, nullptr);
        saver_hdd = hdd;
        if (hdd && !hdd->exists()) {
            emu_log_info("hdd save doesnt exist!\n");
            hdd->create();
        }
        if (hdd && hdd->exists()) {
            emu_log_info("hdd save exists\n");
            abstractIO* dev = mount_hdd ? mount_hdd(SAVER_HDD_PARTITION) : nullptr;
            if (dev && (dev->getStatus() & AIO_STATUS_FAILED)) {
                // A partition that cannot be mounted leaves the memory card in charge.
                delete dev;
                dev = nullptr;
            }
            if (dev) {
                saver_hdd_device = dev;
                hdd->device = dev;
                settings_record s = system_config.settings;
                s.save_device = 1;
                system_set_settings(s);
                saver_current = hdd;
            }
        }
    }
    if (saver_current && !saver_current->exists()) saver_current->create();
    saver_settings = saver_current;
    return saver_current ? 0 : -1;
}

void saver_select_from_settings() {
    bool hdd = system_config.settings.save_device == 1 && saver_hdd && saver_hdd_device && saver_hdd->device;
    saver_current = hdd ? saver_hdd : saver_mc;
    settings_record s = system_config.settings;
    s.save_device = hdd ? 1 : 0;
    system_set_settings(s);
}
