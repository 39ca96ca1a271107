#pragma once
// A save device for tests: a folder on a test device whose existence and creation the
// test controls and counts.
#include <sys/stat.h>

#include <string>

#include "storage/rovaSaver.h"
#include "tests/storage/folder_device.h"

namespace test_support {

class fake_saver : public rovaSaver {
public:
    fake_saver(const char* folder, folder_device* dev) : rovaSaver(folder, dev), dev(dev) {}

    int exists() override {
        exists_calls++;
        struct stat st;
        return ::stat(dev->host(folder).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    int create() override {
        create_calls++;
        if (fail_create) return -1;
        return dev->mkdir(folder) == 0 ? 0 : -1;
    }

    folder_device* dev;
    bool fail_create = false;
    int exists_calls = 0, create_calls = 0;
};

// Points the save globals at one save device for a test and clears them afterwards.
struct saver_scope {
    explicit saver_scope(rovaSaver* s) {
        saver_current = s;
        saver_settings = nullptr;
    }
    ~saver_scope() {
        saver_current = saver_mc = saver_hdd = saver_settings = nullptr;
        saver_mc_device = saver_hdd_device = nullptr;
    }
};

}  // namespace test_support
