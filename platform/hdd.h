#pragma once
// The hard-disk library: is a disk present and formatted, and which partitions it holds.
// On the host the disk is the folder hdd/ under the console root, each partition one
// folder in it.
#include <cstdint>

struct hdd_partition_record {
    char     name[33];   // partition name
    char     path[40];   // "hdd0:" and the name, as the extended file service takes it
    uint32_t size_mb;    // size in MB
    uint32_t free_mb;    // free space in MB
    int32_t  formatted;  // 1 when it holds a file system
    int32_t  group;      // 1 for the common partitions
};

struct hdd_service_t {
    int (*check_present)();    // 0 yes, -1 no
    int (*check_formatted)();  // 0 yes, -1 no
    // Fills at most `max` records, sorted by name; returns the count or a negative value.
    int (*filesystem_list)(hdd_partition_record* records, int max);
};

extern hdd_service_t hdd_service;
extern const hdd_service_t hdd_host_service;

inline int hddCheckPresent() { return hdd_service.check_present(); }
inline int hddCheckFormatted() { return hdd_service.check_formatted(); }
inline int hddGetFilesystemList(hdd_partition_record* records, int max) { return hdd_service.filesystem_list(records, max); }
