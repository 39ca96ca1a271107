#include "storage/rovaSaver.h"

#include <cstdio>
#include <cstring>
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

saver_failure_t saver_failure = {"", "", 0};

namespace {

constexpr int PATH_BYTES = 300;

void failed(const char* file, const char* step, int code) {
    std::snprintf(saver_failure.file, sizeof saver_failure.file, "%s", file);
    saver_failure.step = step;
    saver_failure.code = code < 0 ? code : 0;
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
};

bool present(abstractIO* dev, const char* path) {
    aio_dir_entry e;
    return dev->stat(path, &e) >= 0;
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

int saver_recover(rovaSaver* saver, const char* file) {
    if (!saver || !saver->device) return 0;
    abstractIO* dev = saver->device;
    save_names names;
    if (!names.make(saver, file)) return 0;
    if (present(dev, names.path) || !present(dev, names.old)) return 0;
    bool fresh = present(dev, names.fresh);
    int rc = dev->rename(fresh ? names.fresh : names.old, names.path);
    if (rc < 0) {
        failed(fresh ? names.fresh_name : names.old_name, "rename", rc);
        return -1;
    }
    std::fprintf(stderr, "rova: %s was found as %s, a save that ended before it was finished; it is %s again\n",
                 file, fresh ? names.fresh_name : names.old_name, file);
    return 1;
}

int saver_write_file(rovaSaver* saver, const char* file, const void* data, int n) {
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
    // A save cut short before must not have its only complete copy written over.
    if (saver_recover(saver, file) < 0) return -1;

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
            failed(file, "rename", rc);
            dev->remove(names.fresh);
            return -1;
        }
    }
    int rc = dev->rename(names.fresh, names.path);
    if (rc < 0) {
        failed(names.fresh_name, "rename", rc);
        // When the old file cannot come back either, both copies stay for saver_recover.
        if (had_file && dev->rename(names.old, names.path) < 0) return -1;
        dev->remove(names.fresh);
        return -1;
    }
    if (had_file) dev->remove(names.old);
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
