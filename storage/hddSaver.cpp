#include "storage/hddSaver.h"

#include <cstdio>

#include "platform/fileio.h"
#include "storage/abstractIO.h"

hddSaver::hddSaver(const char* folderName, abstractIO* dev) : rovaSaver(folderName, dev), ready(0) {}

// With the partition mounted at MOUNT_POINT: 1 when the save folder is a folder there.
int hddSaver::folderOnMountedPartition() {
    char path[300];
    int n = std::snprintf(path, sizeof path, "%s%s", MOUNT_POINT, folder);
    if (n < 0 || n >= int(sizeof path)) return 0;
    alignas(64) filexio_stat st;
    if (fileXioGetStat(path, &st) < 0) return 0;
    return (st.mode & FILEXIO_TYPE_MASK) == FILEXIO_TYPE_FOLDER ? 1 : 0;
}

int hddSaver::exists() {
    if (ready) return 1;
    int fd = fileXioOpen(SAVER_HDD_PARTITION, FIO_READ, 0);
    if (fd < 0) return 0;
    fileXioClose(fd);
    // A partition without the folder is not yet a save device.
    int found = 0;
    if (device) {
        aio_dir_entry entry;
        found = device->stat(folder, &entry) >= 0 && (entry.flags & AIO_DIR_FOLDER);
    } else if (fileXioMount(MOUNT_POINT, SAVER_HDD_PARTITION, 0) >= 0) {
        found = folderOnMountedPartition();
        fileXioUmount(MOUNT_POINT);
    }
    if (found) ready = 1;
    return ready;
}

int hddSaver::create() {
    bool made = false;
    int fd = fileXioOpen(SAVER_HDD_PARTITION, FIO_READ, 0);
    if (fd >= 0) {
        fileXioClose(fd);
    } else {
        fd = fileXioOpen(SAVER_HDD_CREATE, FIO_READ_WRITE | FIO_CREATE, 0);
        if (fd < 0) return -1;
        fileXioClose(fd);
        made = true;
    }
    const int zone = PFS_ZONE_SIZE;
    if (made && fileXioFormat("pfs0:", SAVER_HDD_PARTITION, &zone, sizeof zone) < 0) return -1;
    if (fileXioMount(MOUNT_POINT, SAVER_HDD_PARTITION, 0) < 0) {
        // A partition left unformatted by an earlier attempt is formatted now; one that
        // mounts keeps what it holds.
        if (made || fileXioFormat("pfs0:", SAVER_HDD_PARTITION, &zone, sizeof zone) < 0) return -1;
        if (fileXioMount(MOUNT_POINT, SAVER_HDD_PARTITION, 0) < 0) return -1;
    }
    char path[300];
    int n = std::snprintf(path, sizeof path, "%s%s", MOUNT_POINT, folder);
    bool ok = n >= 0 && n < int(sizeof path);
    if (ok && fileXioMkdir(path, 0x1FF) < 0) ok = folderOnMountedPartition() != 0;
    fileXioUmount(MOUNT_POINT);
    if (!ok) return -1;
    ready = 1;
    return 0;
}
