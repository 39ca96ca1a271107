#pragma once
// The hard-disk save device: the folder "/Saves" on the system's own partition
// "hdd0:ROVA 1.1", which it creates and formats when needed.
#include "storage/rovaSaver.h"

class hddSaver final : public rovaSaver {
public:
    hddSaver(const char* folder, abstractIO* device);

    // 1 once the partition and the save folder in it are known to exist.
    int exists() override;
    // Makes what is missing: the partition (128 MB, formatted) and the folder. A
    // partition that is already there is never formatted again unless it cannot be
    // mounted.
    int create() override;

    int ready;

    // Where the save device mounts its partition while it looks at or makes the folder.
    static constexpr const char* MOUNT_POINT = "pfs2:";
    // Zone size of a new partition's file system.
    static constexpr int PFS_ZONE_SIZE = 8192;

private:
    int folderOnMountedPartition();
};
