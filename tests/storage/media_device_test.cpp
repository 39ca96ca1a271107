// The hard-disk, memory-card and USB devices over a console folder made for each test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/console.h"
#include "host/storage_root.h"
#include "platform/fileio.h"
#include "platform/usb.h"
#include "storage/hddIO.h"
#include "storage/mcIO.h"
#include "storage/penIO.h"
#include "tests/storage/test_support.h"

namespace {

using test_support::pattern_bytes;
using test_support::read_file;
using test_support::temp_folder;
using test_support::write_file;

// Folders get a trailing slash, so one list of strings checks both the names and the folder flag,
// as in "old/" next to "a.bin".
std::vector<std::string> names_of(const aio_dir_entry* e, int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; i++) out.push_back(std::string(e[i].name) + ((e[i].flags & AIO_DIR_FOLDER) ? "/" : ""));
    return out;
}

// A console folder with a disk of two partitions, memory card 1 and a pen drive.
class Media : public ::testing::Test {
protected:
    // The folders exist before the root is set, so every device built in a test sees them. An
    // ASSERT failing here keeps the test body from running on a half-made layout.
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        for (const char* d : {"hdd/GAMES/roms/old", "hdd/SAVE", "mc0/ROVA", "usb/roms/old"})
            ASSERT_TRUE(test_support::run("mkdir -p " + test_support::shell_quote(dir / d)));
        ASSERT_EQ(plat_storage_set_root(dir.path.c_str()), 0);
    }
    // Clears the root so no later test reaches this test's folder.
    void TearDown() override { plat_storage_set_root(nullptr); }

    // Writes straight to the host, past every device. An ASSERT in a helper only leaves the
    // helper; the test itself goes on.
    void put(const std::string& path, const std::vector<uint8_t>& bytes) {
        ASSERT_TRUE(write_file(dir / path, bytes));
    }

    temp_folder dir{"media"};
};

// ---- hard disk ----

// The devices' lines are diagnostics: on stderr with the log on (ROVA_LOG=1, as these
// cases run a second time), else nowhere.
std::string logged(const std::string& lines) {
    // Lets one expected text serve both runs: with the log off, every expected stderr text becomes
    // empty.
    return plat_log_enabled() ? lines : "";
}

struct mount_try {
    std::unique_ptr<hddIO> device;
    std::string printed;  // stdout
    std::string said;     // stderr
};

// Both streams are captured around the constructor alone, since mounting is where these lines
// appear. gtest allows one capture per stream at a time, so each must be fetched before the next
// mount.
mount_try mount(const char* partition) {
    mount_try t;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    t.device.reset(new hddIO(partition));
    t.said = testing::internal::GetCapturedStderr();
    t.printed = testing::internal::GetCapturedStdout();
    return t;
}

// Writes `bytes` to `path` through the device and finds them in the host file; then
// reads up to `count` bytes from offset `at` back and gets those up to the file's end.
void expect_write_and_read_back(abstractIO& d, const char* path, const std::string& host,
                                const std::vector<uint8_t>& bytes, int at, int count) {
    int size = int(bytes.size());
    int fd = d.open(path, AIO_WRITE_CREATE);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(d.write(fd, bytes.data(), size), size);
    EXPECT_EQ(d.close(fd), 0);
    EXPECT_EQ(read_file(host), bytes);

    fd = d.open(path, AIO_READ);
    ASSERT_GE(fd, 0);
    // Seeking to the end (whence 2) must report the full size before the partial read is tried.
    EXPECT_EQ(d.lseek(fd, 0, 2), size);
    EXPECT_EQ(d.lseek(fd, at, 0), at);
    std::vector<uint8_t> back(static_cast<size_t>(count));
    // The expected count is what is left past `at`: MemoryCardFiles writes 2500 bytes and asks for
    // 1000 at 2000, so 500 come back.
    int got = std::min(count, size - at);
    EXPECT_EQ(d.read(fd, back.data(), count), got);
    // Only the bytes read are compared; the rest of `back` stays zero and is not checked.
    EXPECT_TRUE(std::equal(back.begin(), back.begin() + got, bytes.begin() + at));
    EXPECT_EQ(d.close(fd), 0);
}

TEST_F(Media, HardDiskMountPoints) {
    mount_try first = mount("hdd0:GAMES");
    // The first two mounts get pfs0 and pfs1 in turn.
    EXPECT_STREQ(first.device->name, "pfs0:");
    EXPECT_EQ(first.device->getStatus(), 0u);
    EXPECT_EQ(first.printed, "");
    EXPECT_EQ(first.said, logged("pfs0: mounted successfully.\n"));

    mount_try second = mount("hdd0:SAVE");
    EXPECT_STREQ(second.device->name, "pfs1:");
    EXPECT_EQ(second.device->getStatus(), 0u);
    EXPECT_EQ(second.printed, "");
    EXPECT_EQ(second.said, logged("pfs1: mounted successfully.\n"));

    // A partition already mounted is refused a second time. The device is still built and reports
    // the failure through its status.
    mount_try third = mount("hdd0:GAMES");
    EXPECT_EQ(third.device->getStatus(), AIO_STATUS_FAILED);
    EXPECT_EQ(third.printed, "");
    EXPECT_EQ(third.said, logged("Mount of hdd0:GAMES failed!\n"));

    // Deleting the failed device leaves the others mounted.
    testing::internal::CaptureStdout();
    // Only stdout is checked around the deletion.
    third.device.reset();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // The file is made after mounting, so the stat shows the second device still reads the live
    // partition.
    put("hdd/SAVE/s.dat", {1, 2, 3});
    aio_dir_entry e;
    EXPECT_EQ(second.device->stat("/s.dat", &e), 0);
    EXPECT_EQ(e.size, 3);

    // The first one's point is free again for the next.
    first.device.reset();
    // The freed pfs0 is handed out again, not a fresh number, even though pfs1 is still taken.
    mount_try again = mount("hdd0:GAMES");
    EXPECT_STREQ(again.device->name, "pfs0:");
    EXPECT_EQ(again.device->getStatus(), 0u);
}

TEST_F(Media, HardDiskMountFailures) {
    struct {
        const char* name;
        const char* partition;
    } cases[] = {
        {"missing partition", "hdd0:NOPE"},
        {"not a partition path", "pfs0:GAMES"},
        {"partition name with a climb", "hdd0:../mc0"},
    };
    // `t`, `a` and `b` are destroyed at the end of each pass, freeing pfs0 and pfs1 for the next
    // case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mount_try t = mount(c.partition);
        EXPECT_EQ(t.device->getStatus(), AIO_STATUS_FAILED);
        EXPECT_EQ(t.printed, "");
        EXPECT_EQ(t.said, logged(std::string("Mount of ") + c.partition + " failed!\n"));
        // A failed device holds no point: two good ones still mount.
        mount_try a = mount("hdd0:GAMES");
        mount_try b = mount("hdd0:SAVE");
        EXPECT_EQ(a.device->getStatus(), 0u);
        EXPECT_EQ(b.device->getStatus(), 0u);
    }
}

TEST_F(Media, HardDiskFailedUnmount) {
    mount_try t = mount("hdd0:GAMES");
    ASSERT_EQ(t.device->getStatus(), 0u);
    // Every unmount now fails, until the host service is put back after the deletion.
    filexio_service.umount = [](const char*) { return -5; };
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    t.device.reset();
    std::string said = testing::internal::GetCapturedStderr();
    std::string printed = testing::internal::GetCapturedStdout();
    // Restored before any check, so the later mounts here and in other tests unmount through the
    // host again.
    filexio_service = filexio_host_service;
    EXPECT_EQ(printed, "");
    EXPECT_EQ(said, logged("PANIC: fileXioUmount(\"pfs0:\"); failed!\n"));
    // The device let go of its point all the same: once the service has really
    // unmounted it, the next device takes it.
    EXPECT_EQ(fileXioUmount("pfs0:"), 0);
    mount_try again = mount("hdd0:SAVE");
    EXPECT_STREQ(again.device->name, "pfs0:");
    EXPECT_EQ(again.device->getStatus(), 0u);
}

TEST_F(Media, HardDiskFiles) {
    mount_try t = mount("hdd0:GAMES");
    hddIO& d = *t.device;
    std::vector<uint8_t> bytes = pattern_bytes(5000, 4);
    // 5000 bytes are written, then 100 are read from offset 1000, all of them inside the file.
    expect_write_and_read_back(d, "/roms/new.bin", dir / "hdd/GAMES/roms/new.bin", bytes, 1000, 100);

    EXPECT_EQ(d.mkdir("/made"), 0);
    EXPECT_TRUE(test_support::exists(dir / "hdd/GAMES/made"));
    EXPECT_EQ(d.rename("/roms/new.bin", "/made/moved.bin"), 0);
    EXPECT_EQ(read_file(dir / "hdd/GAMES/made/moved.bin"), bytes);
    EXPECT_EQ(d.remove("/made/moved.bin"), 0);
    EXPECT_EQ(d.rmdir("/made"), 0);
    EXPECT_FALSE(test_support::exists(dir / "hdd/GAMES/made"));
    EXPECT_LT(d.open("/missing.bin", AIO_READ), 0);
    // Climbing out of the partition with ".." is refused, and the next line checks that nothing
    // was created in SAVE.
    EXPECT_LT(d.open("/../../SAVE/x", AIO_WRITE_CREATE), 0);
    EXPECT_FALSE(test_support::exists(dir / "hdd/SAVE/x"));
}

TEST_F(Media, HardDiskListings) {
    put("hdd/GAMES/roms/a.bin", pattern_bytes(700, 1));
    put("hdd/GAMES/roms/b.SMD", pattern_bytes(10, 1));
    put("hdd/GAMES/roms/notes.txt", pattern_bytes(10, 1));
    put("hdd/GAMES/roms/noext", pattern_bytes(10, 1));
    // A link to a.bin, listed with its target's size and the link flag.
    ASSERT_EQ(::symlink("a.bin", (dir / "hdd/GAMES/roms/link.bin").c_str()), 0);
    mount_try t = mount("hdd0:GAMES");
    hddIO& d = *t.device;
    aio_dir_entry e[16];
    struct {
        const char* name;
        const char* path;
        const char* filter;
        int max;
        std::vector<std::string> expected;
    } cases[] = {
        {"filtered, '.' left out, '..' kept", "/roms", ".bin .smd", 16, {"../", "a.bin", "b.SMD", "link.bin", "old/"}},
        {"no filter", "/roms", nullptr, 16, {"../", "a.bin", "b.SMD", "link.bin", "noext", "notes.txt", "old/"}},
        {"bounded by max", "/roms", nullptr, 2, {"../", "a.bin"}},
        {"root: nothing added", "/", ".bin", 16, {"../", "roms/"}},
        {"max 0", "/roms", nullptr, 0, {}},
    };
    // Filters are extensions split by spaces and matched regardless of case (".smd" takes b.SMD).
    // Folders pass any filter, and `max` counts "..", so a max of 2 leaves room for a.bin only.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int n = d.getDir(c.path, c.filter, e, c.max);
        ASSERT_GE(n, 0);
        EXPECT_EQ(names_of(e, n), c.expected);
    }
    // Entry 0 is "..", so a.bin and link.bin sit at 1 and 2.
    int n = d.getDir("/roms", ".bin", e, 16);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(e[1].size, 700);
    EXPECT_EQ(e[1].flags, 0);
    EXPECT_EQ(e[2].size, 700);
    EXPECT_EQ(e[2].flags, AIO_DIR_LINK);
    EXPECT_LT(d.getDir("/missing", nullptr, e, 16), 0);
    // A listing of a file fails just like one of a missing folder.
    EXPECT_LT(d.getDir("/roms/a.bin", nullptr, e, 16), 0);
}

TEST_F(Media, HardDiskStat) {
    // Names on the disk may be 255 bytes, so a path can be longer than an entry's name.
    const std::string deep = std::string(200, 'd') + "/" + std::string(200, 'e');
    ASSERT_TRUE(test_support::run("mkdir -p " + test_support::shell_quote(dir / ("hdd/GAMES/" + deep))));
    put("hdd/GAMES/" + deep + "/f.bin", pattern_bytes(321, 2));
    put("hdd/GAMES/roms/a.bin", pattern_bytes(123, 2));
    mount_try t = mount("hdd0:GAMES");
    hddIO& d = *t.device;
    aio_dir_entry e;
    // Filled with 0x55, so a missing terminator or an unset field would show up in the checks.
    std::memset(&e, 0x55, sizeof e);

    EXPECT_EQ(d.stat("/roms/a.bin", &e), 0);
    EXPECT_STREQ(e.name, "/roms/a.bin");
    EXPECT_EQ(e.flags, 0);
    EXPECT_EQ(e.size, 123);
    EXPECT_EQ(d.stat("/roms", &e), 0);
    EXPECT_EQ(e.flags, AIO_DIR_FOLDER);
    EXPECT_LT(d.stat("/roms/missing.bin", &e), 0);

    std::string long_path = "/" + deep + "/f.bin";
    std::memset(&e, 0x55, sizeof e);
    EXPECT_EQ(d.stat(long_path.c_str(), &e), 0);
    EXPECT_EQ(e.size, 321);
    // The path is 1 + 200 + 1 + 200 + 6 = 408 characters; the name keeps as many as fit before its
    // terminator.
    EXPECT_EQ(std::string(e.name), long_path.substr(0, sizeof e.name - 1));

    // The root is answered without the disk, even by a device that failed to mount.
    mount_try failed = mount("hdd0:NOPE");
    EXPECT_EQ(failed.device->stat("/", &e), 0);
    EXPECT_STREQ(e.name, "/");
    EXPECT_EQ(e.flags, AIO_DIR_FOLDER);
    // 512 is the size reported for the root folder here.
    EXPECT_EQ(e.size, 512);
}

TEST_F(Media, HardDiskFreeSpace) {
    // A partition counts as 1024 MB handed out in 8 KB zones.
    constexpr int WHOLE_KB = 1024 * 1024;
    mount_try t = mount("hdd0:GAMES");
    // Only the two folders made in SetUp use zones in GAMES.
    EXPECT_EQ(t.device->freeSpace(), WHOLE_KB - 2 * 8);  // the folders roms and roms/old
    // 100000 / 8192 is about 12.2, so the file takes 13 whole zones. It is written after mounting,
    // so freeSpace is counted again on each call.
    put("hdd/GAMES/big.bin", pattern_bytes(100000, 3));  // 13 zones
    EXPECT_EQ(t.device->freeSpace(), WHOLE_KB - 2 * 8 - 13 * 8);
    mount_try failed = mount("hdd0:NOPE");
    // A device that failed to mount reports a negative free space.
    EXPECT_LT(failed.device->freeSpace(), 0);
}

// ---- memory card ----

TEST_F(Media, MemoryCardListings) {
    put("mc0/game.bin", pattern_bytes(3000, 1));
    put("mc0/notes.txt", pattern_bytes(10, 1));
    put("mc0/ROVA/slot.sav", pattern_bytes(10, 1));
    // The second argument bounds the device's table of entries.
    mcIO card(0, 64);
    EXPECT_STREQ(card.name, "mc0:");
    EXPECT_EQ(card.getStatus(), 0u);
    aio_dir_entry e[16];
    struct {
        const char* name;
        const char* path;
        const char* filter;
        int max;
        std::vector<std::string> expected;
    } cases[] = {
        {"root: '..' first, filtered", "/", ".bin", 16, {"../", "ROVA/", "game.bin"}},
        {"root, no filter", "/", nullptr, 16, {"../", "ROVA/", "game.bin", "notes.txt"}},
        {"root bounded", "/", nullptr, 2, {"../", "ROVA/"}},
        {"root max 1", "/", nullptr, 1, {"../"}},
        {"folder: the card's '..', no '.'", "/ROVA", ".sav", 16, {"../", "slot.sav"}},
        {"folder filtered out", "/ROVA", ".bin", 16, {"../"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int n = card.getDir(c.path, c.filter, e, c.max);
        ASSERT_GE(n, 0);
        EXPECT_EQ(names_of(e, n), c.expected);
    }
    int n = card.getDir("/", ".bin", e, 16);
    ASSERT_EQ(n, 3);
    // ".." comes first with a size of 512, and game.bin is entry 2, after the folder ROVA.
    EXPECT_EQ(e[0].size, 512);
    EXPECT_EQ(e[2].size, 3000);
    EXPECT_LT(card.getDir("/missing", nullptr, e, 16), -1);

    // The device's table bounds a listing too.
    mcIO small(0, 2);
    // 16 are asked for but the table holds 2, and three names come back: ".." takes no slot of the
    // table.
    EXPECT_EQ(names_of(e, small.getDir("/", nullptr, e, 16)), (std::vector<std::string>{"../", "ROVA/", "game.bin"}));

    // Slot 1 has no folder. The device still builds with status 0 and only fails when it lists.
    mcIO missing(1, 16);
    EXPECT_EQ(missing.getStatus(), 0u);
    EXPECT_LT(missing.getDir("/", nullptr, e, 16), -1);
}

TEST_F(Media, MemoryCardFiles) {
    mcIO card(0, 16);
    std::vector<uint8_t> bytes = pattern_bytes(2500, 6);
    // The read asks for 1000 bytes and gets the 500 up to the end.
    expect_write_and_read_back(card, "/ROVA/a.sav", dir / "mc0/ROVA/a.sav", bytes, 2000, 1000);

    aio_dir_entry e;
    EXPECT_EQ(card.stat("/ROVA/a.sav", &e), 0);
    // Unlike the hard disk, the card's stat gives only the last part of the path as the name.
    EXPECT_STREQ(e.name, "a.sav");
    EXPECT_EQ(e.size, 2500);
    EXPECT_EQ(e.flags, 0);
    EXPECT_EQ(card.stat("/ROVA", &e), 0);
    EXPECT_EQ(e.flags, AIO_DIR_FOLDER);
    EXPECT_EQ(card.stat("/ROVA/none.sav", &e), -1);

    EXPECT_EQ(card.mkdir("/NEW"), 0);
    // The new name is bare, and the file stays in its own folder, /ROVA.
    EXPECT_EQ(card.rename("/ROVA/a.sav", "b.sav"), 0);
    EXPECT_EQ(read_file(dir / "mc0/ROVA/b.sav"), bytes);
    EXPECT_EQ(card.remove("/ROVA/b.sav"), 0);
    EXPECT_FALSE(test_support::exists(dir / "mc0/ROVA/b.sav"));
    EXPECT_EQ(card.rmdir("/NEW"), 0);
    EXPECT_FALSE(test_support::exists(dir / "mc0/NEW"));
    EXPECT_LT(card.open("/none.sav", AIO_READ), 0);
    // Climbing out of the card with ".." is refused.
    EXPECT_LT(card.remove("/../usb/x"), 0);
    // A path too long for the prefixed form is refused, not cut.
    EXPECT_LT(card.remove(("/" + std::string(1100, 'a')).c_str()), 0);
}

TEST_F(Media, MemoryCardFreeSpace) {
    // A card holds 8192 KB in 1 KB clusters.
    put("mc0/ROVA/x.sav", pattern_bytes(3000, 1));
    mcIO card(0, 16);
    // 3000 bytes take 3 clusters of 1 KB, and the folder ROVA takes one more.
    EXPECT_EQ(card.freeSpace(), 8192 - 1 - 3);
    // Another formatted card in the slot is still a card with free space.
    ASSERT_TRUE(test_support::run("mv " + test_support::shell_quote(dir / "mc0") + " " +
                                  test_support::shell_quote(dir / "old-card") + " && mkdir " +
                                  test_support::shell_quote(dir / "mc0")));
    // The same device object sees the new, empty card, and asking twice gives the same full 8192.
    EXPECT_EQ(card.freeSpace(), 8192);
    EXPECT_EQ(card.freeSpace(), 8192);
    mcIO missing(1, 16);
    // An empty slot gives an error below -1, not 0.
    EXPECT_LT(missing.freeSpace(), -1);
}

// ---- USB pen drive ----

// The host USB client with the search patterns recorded and a read that can be made to
// fail.
struct usb_recorder {
    // The state is static because the installed lambdas capture nothing and reach it only through
    // the class.
    static std::vector<std::string> patterns;
    static int read_result;  // 0: the host's
    static void install() {
        patterns.clear();
        read_result = 0;
        umass_service.dir_first = [](const char* p, uint32_t attributes, umass_dir_record* r) {
            patterns.push_back(p);
            return umass_host_service.dir_first(p, attributes, r);
        };
        umass_service.read = [](int h, void* b, int n) {
            // Any nonzero `read_result` stands in for every read's result; 0 passes the call on to
            // the host.
            return read_result ? read_result : umass_host_service.read(h, b, n);
        };
    }
    // Puts back the whole host client, undoing both replacements.
    static void remove() { umass_service = umass_host_service; }
};
std::vector<std::string> usb_recorder::patterns;
int usb_recorder::read_result;

class Pen : public Media {
protected:
    // Media makes the folders and root first; the recorder goes in last and comes out first in
    // TearDown.
    void SetUp() override {
        Media::SetUp();
        usb_recorder::install();
    }
    void TearDown() override {
        usb_recorder::remove();
        Media::TearDown();
    }
};

TEST_F(Pen, ListingPatterns) {
    put("usb/roms/a.bin", pattern_bytes(10, 1));
    put("usb/roms/b.txt", pattern_bytes(10, 1));
    put("usb/top.bin", pattern_bytes(10, 1));
    penIO pen;
    EXPECT_STREQ(pen.name, "x:");
    EXPECT_EQ(pen.getStatus(), 0u);
    aio_dir_entry e[16];
    struct {
        const char* name;
        const char* path;
        int max;
        const char* pattern;
        std::vector<std::string> expected;
    } cases[] = {
        {"root", "/", 16, "\\*", {"../", "roms/", "top.bin"}},
        {"empty path is the root", "", 16, "\\*", {"../", "roms/", "top.bin"}},
        {"folder", "/roms", 16, "\\roms\\*", {"./", "../", "a.bin", "old/"}},
        {"folder with a trailing slash", "/roms/", 16, "\\roms\\*", {"./", "../", "a.bin", "old/"}},
        {"subfolder", "/roms/old", 16, "\\roms\\old\\*", {"./", "../"}},
        {"folder bounded", "/roms", 3, "\\roms\\*", {"./", "../", "a.bin"}},
    };
    // Each listing must make exactly one search of the client, with the path turned into
    // backslashes and ending in "\*". An empty path and a trailing slash give the same pattern as
    // their plain forms. Subfolders list "." and ".."; the root lists only "..". Folders pass the
    // ".bin" filter.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        usb_recorder::patterns.clear();
        int n = pen.getDir(c.path, ".bin", e, c.max);
        EXPECT_EQ(names_of(e, n), c.expected);
        EXPECT_EQ(usb_recorder::patterns, std::vector<std::string>{c.pattern});
    }

    // max 1 at the root: ".." alone.
    EXPECT_EQ(names_of(e, pen.getDir("/", nullptr, e, 1)), std::vector<std::string>{"../"});
    // A missing folder gives an empty listing, not an error.
    EXPECT_EQ(pen.getDir("/missing", nullptr, e, 16), 0);
}

TEST_F(Pen, NoDrive) {
    // Removing the folder leaves the device with status 0. The root still lists "..", and
    // everything else is empty or refused.
    ASSERT_TRUE(test_support::run("rm -r " + test_support::shell_quote(dir / "usb")));
    penIO pen;
    EXPECT_EQ(pen.getStatus(), 0u);
    aio_dir_entry e[4];
    EXPECT_EQ(names_of(e, pen.getDir("/", nullptr, e, 4)), std::vector<std::string>{"../"});
    EXPECT_EQ(pen.getDir("/roms", nullptr, e, 4), 0);
    EXPECT_LT(pen.open("/top.bin", AIO_READ), 0);
}

TEST_F(Pen, WholeFileAtOpen) {
    // 40000 bytes is more than one client read, so open has to loop to load the whole file.
    std::vector<uint8_t> big = pattern_bytes(40000, 7);  // more than one client read
    std::vector<uint8_t> small = pattern_bytes(100, 8);
    put("usb/roms/big.bin", big);
    put("usb/small.bin", small);
    put("usb/empty.bin", {});
    penIO pen;
    int fd = pen.open("/roms/big.bin", AIO_READ);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(pen.lseek(fd, 0, 2), 40000);
    uint8_t b[64];
    // Right after the seek to the end, nothing is left to read.
    EXPECT_EQ(pen.read(fd, b, 64), 0);
    EXPECT_EQ(pen.lseek(fd, 0, 0), 0);
    std::vector<uint8_t> back(40000);
    EXPECT_EQ(pen.read(fd, back.data(), 40000), 40000);
    EXPECT_EQ(back, big);
    struct {
        const char* name;
        int offset, whence, result;
    } seeks[] = {
        {"from the start", 100, 0, 100},
        {"ahead", 50, 1, 150},
        {"back", -150, 1, 0},
        {"below 0 refused", -1, 1, -1},
        {"from the end", -10, 2, 39990},
        {"past the end", 10, 2, 40010},
        {"another whence keeps the position", 0, 3, 40010},
        {"a negative whence keeps it too", 5, -1, 40010},
    };
    // Seeks run on from one to the next: 100, +50 to 150, -150 to 0. A seek below 0 returns -1 and
    // the position stays put. The end plus 10 gives 40010, past the end. A whence outside 0 to 2
    // only reports the position.
    for (const auto& s : seeks) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(pen.lseek(fd, s.offset, s.whence), s.result);
    }
    EXPECT_EQ(pen.read(fd, b, 64), 0);  // still past the end after the refused seeks
    EXPECT_EQ(pen.lseek(fd, 39990, 0), 39990);
    EXPECT_EQ(pen.read(fd, b, 64), 10);
    EXPECT_TRUE(std::equal(b, b + 10, big.begin() + 39990));

    // Failures leave the open file as it was.
    EXPECT_LT(pen.open("/roms/missing.bin", AIO_READ), 0);
    EXPECT_LT(pen.open("/roms", AIO_READ), 0);
    // Every client read now fails, so this open fails partway through loading.
    usb_recorder::read_result = -5;
    EXPECT_LT(pen.open("/small.bin", AIO_READ), 0);
    usb_recorder::read_result = 0;
    // The failed opens left the big file loaded and readable from the start.
    EXPECT_EQ(pen.lseek(fd, 0, 2), 40000);
    EXPECT_EQ(pen.lseek(fd, 0, 0), 0);
    EXPECT_EQ(pen.read(fd, back.data(), 40000), 40000);
    EXPECT_EQ(back, big);
    EXPECT_EQ(pen.close(fd), 0);
    // After close, reads return 0 bytes instead of an error.
    EXPECT_EQ(pen.read(fd, b, 64), 0);

    // A second open replaces the first file; an empty file opens.
    int fd2 = pen.open("/small.bin", AIO_READ);
    ASSERT_GE(fd2, 0);
    EXPECT_EQ(pen.read(fd2, back.data(), 40000), 100);
    EXPECT_TRUE(std::equal(small.begin(), small.end(), back.begin()));
    EXPECT_EQ(pen.close(fd2), 0);
    int fd3 = pen.open("/empty.bin", AIO_READ);
    ASSERT_GE(fd3, 0);
    // An empty file opens with a size of 0.
    EXPECT_EQ(pen.lseek(fd3, 0, 2), 0);
    EXPECT_EQ(pen.close(fd3), 0);
}

TEST_F(Pen, StatAndRefusals) {
    put("usb/roms/a.bin", pattern_bytes(77, 1));
    penIO pen;
    aio_dir_entry e;
    EXPECT_EQ(pen.stat("/roms/a.bin", &e), 0);
    EXPECT_STREQ(e.name, "a.bin");
    EXPECT_EQ(e.size, 77);
    EXPECT_EQ(e.flags, 0);
    EXPECT_EQ(pen.stat("/roms", &e), 0);
    EXPECT_EQ(e.flags, AIO_DIR_FOLDER);
    // A missing file gives -1, and its search pattern is the path in backslashes with no "\*".
    EXPECT_EQ(pen.stat("/roms/b.bin", &e), -1);
    EXPECT_EQ(usb_recorder::patterns.back(), "\\roms\\b.bin");
    EXPECT_EQ(pen.freeSpace(), 0);
    // The pen drive only reads: every call that would change it gives -1, and the next check finds
    // the file still on the host.
    EXPECT_EQ(pen.write(0, "x", 1), -1);
    EXPECT_EQ(pen.remove("/roms/a.bin"), -1);
    EXPECT_EQ(pen.rename("/roms/a.bin", "/b.bin"), -1);
    EXPECT_EQ(pen.mkdir("/new"), -1);
    EXPECT_EQ(pen.rmdir("/roms"), -1);
    EXPECT_TRUE(test_support::exists(dir / "usb/roms/a.bin"));
    // A path of over 1100 characters is refused at open.
    EXPECT_LT(pen.open(("/" + std::string(1100, 'a')).c_str(), AIO_READ), 0);
}

}  // namespace
