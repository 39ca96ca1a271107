/*
 * Backs the hard-disk library with the host storage layer: the disk is present and formatted
 * exactly when the hdd medium is found, and the partitions are its subfolders. hdd_service starts
 * as a copy of this table and is not const, so the calls through it can be redirected.
 */
#include "platform/hdd.h"

#include <cstdio>
#include <cstring>

#include "host/storage_host.h"

namespace {

constexpr uint32_t PARTITION_MB = 1024;

int host_check_present() {
    storage_host::medium disk;
    return storage_host::medium_find("hdd", storage_host::PFS_MAX_NAME, false, false, &disk) == 0 ? 0 : -1;
}

int host_check_formatted() {
    // A disk folder is a formatted disk.
    return host_check_present();
}

int host_filesystem_list(hdd_partition_record* records, int max) {
    storage_host::medium disk;
    if (storage_host::medium_find("hdd", storage_host::PFS_MAX_NAME, false, false, &disk) < 0) return -1;
    storage_host::listing list;
    int rc = storage_host::list_folder(disk, disk.dir, &list);
    if (rc < 0) return rc;
    int count = 0;
    for (int i = 0; i < list.count && count < max; i++) {
        const storage_host::entry& e = list.entries[i];
        // Entries that are not folders, have an unacceptable name or do not open as a partition
        // are skipped without taking a record.
        if (!e.folder || !storage_host::partition_name_ok(e.name)) continue;
        storage_host::medium part;
        if (storage_host::medium_partition(e.name, &part) < 0) continue;
        hdd_partition_record& r = records[count++];
        std::memset(&r, 0, sizeof r);
        storage_host::copy_cut(r.name, sizeof r.name, e.name);
        // The six bytes include the terminator; the name is then copied from offset 5 over it, cut
        // to fit.
        std::memcpy(r.path, "hdd0:", 6);
        storage_host::copy_cut(r.path + 5, sizeof r.path - 5, e.name);
        // Usage is rounded up to whole MB, so one byte in use counts as 1 MB; every partition
        // reports 1024 MB, with free space floored at 0.
        uint64_t used_mb = (storage_host::usage(part, 1024) + (1u << 20) - 1) >> 20;
        r.size_mb = PARTITION_MB;
        r.free_mb = used_mb >= PARTITION_MB ? 0 : uint32_t(PARTITION_MB - used_mb);
        r.formatted = 1;
        r.group = 1;
    }
    storage_host::free_listing(&list);
    return count;
}

}  // namespace

constexpr hdd_service_t hdd_host_service = {host_check_present, host_check_formatted, host_filesystem_list};

hdd_service_t hdd_service = hdd_host_service;
