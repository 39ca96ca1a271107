/*
 * tableIO stands in for a storage device in screen tests. Every file operation returns -1 and
 * opens nothing, while getDir copies the preset rows into the caller's entries, records the path
 * it was asked for, and returns the set failure code instead when that is negative.
 */
#pragma once
// A device that serves listings from a table, opens nothing and may fail its listing,
// for the screens' own steps.
#include <cstdio>
#include <string>
#include <vector>

#include "storage/abstractIO.h"

class tableIO : public abstractIO {
public:
    struct row {
        std::string name;
        int flags;
    };
    std::vector<row> rows;
    int result = 0;  // negative: the listing fails
    // Path of the last getDir call, kept even when the listing fails.
    std::string listed;

    int open(const char*, int) override { return -1; }
    int close(int) override { return -1; }
    int read(int, void*, int) override { return -1; }
    int write(int, const void*, int) override { return -1; }
    int lseek(int, int, int) override { return -1; }
    int remove(const char*) override { return -1; }
    int rename(const char*, const char*) override { return -1; }
    int mkdir(const char*) override { return -1; }
    int rmdir(const char*) override { return -1; }
    // Copies rows in table order, at most max of them, so 5 rows with max 3 give 3; snprintf cuts
    // long names to the entry's buffer, and size is always 0.
    int getDir(const char* path, const char*, aio_dir_entry* entries, int max) override {
        listed = path;
        if (result < 0) return result;
        int n = 0;
        for (const row& r : rows) {
            if (n >= max) break;
            std::snprintf(entries[n].name, sizeof entries[n].name, "%s", r.name.c_str());
            entries[n].flags = r.flags;
            entries[n].size = 0;
            n++;
        }
        return n;
    }
    int stat(const char*, aio_dir_entry*) override { return -1; }
    // Reported as is by freeSpace; 0 unless a test sets it.
    int free_kb = 0;
    int freeSpace() override { return free_kb; }
    uint32_t getStatus() override { return 0; }
    uint32_t clearStatus(uint32_t) override { return 0; }
};
