// The device interface: the facade, the extension filter, the memory device, and the
// CD/DVD device against fake CD/DVD and file services.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/cdvd.h"
#include "platform/fileio.h"
#include "storage/abstractIO.h"
#include "storage/cdvdIO.h"
#include "storage/datafileIO.h"

namespace {

// A device that records the last call and answers with a value of its own per operation.
class recording_device : public abstractIO {
public:
    // Sets the inherited name to the empty string and the status word to 0, which getStatus
    // reports and clearStatus masks.
    recording_device() {
        name[0] = 0;
        status = 0;
    }
    // The operation's name, a colon, then its text argument: a path, "a>b" for rename,
    // "path|filter" for getDir. Each call overwrites it, so only the latest call can be checked.
    std::string last;
    // The buffer or entry pointer of the last read, write, getDir or stat, so a check can see that
    // the caller's pointer arrives unchanged. Other operations leave it as it was.
    const void* last_ptr = nullptr;
    // The integer arguments of the last call in order, with 0 where an operation has fewer. For
    // example, lseek(7, -9, 2) leaves {7, -9, 2}.
    int last_int[3] = {};

    // Each operation answers with its own number, from 101 for open to 111 for stat, so a result
    // alone tells which override ran.
    int open(const char* path, int flags) override { return note("open", path, flags, 0, 0, 101); }
    int close(int fd) override { return note("close", "", fd, 0, 0, 102); }
    int read(int fd, void* buf, int n) override { last_ptr = buf; return note("read", "", fd, n, 0, 103); }
    int write(int fd, const void* buf, int n) override { last_ptr = buf; return note("write", "", fd, n, 0, 104); }
    int lseek(int fd, int offset, int whence) override { return note("lseek", "", fd, offset, whence, 105); }
    int remove(const char* path) override { return note("remove", path, 0, 0, 0, 106); }
    int rename(const char* a, const char* b) override { return note("rename", std::string(a) + ">" + b, 0, 0, 0, 107); }
    int mkdir(const char* path) override { return note("mkdir", path, 0, 0, 0, 108); }
    int rmdir(const char* path) override { return note("rmdir", path, 0, 0, 0, 109); }
    // Records the path and filter joined by "|", with max as the first integer, and fills no
    // entry.
    int getDir(const char* path, const char* filter, aio_dir_entry* e, int max) override {
        last_ptr = e;
        return note("getDir", std::string(path) + "|" + filter, max, 0, 0, 110);
    }
    int stat(const char* path, aio_dir_entry* e) override { last_ptr = e; return note("stat", path, 0, 0, 0, 111); }
    int freeSpace() override { return 0; }
    uint32_t getStatus() override { return status; }
    // Clears the masked bits and returns what is left: status 3 with mask 1 gives 2.
    uint32_t clearStatus(uint32_t mask) override { return status &= ~mask; }

private:
    // Stores the call record and hands back the given result, so each override stays one
    // expression.
    int note(const char* op, const std::string& text, int a, int b, int c, int result) {
        last = std::string(op) + ":" + text;
        last_int[0] = a;
        last_int[1] = b;
        last_int[2] = c;
        return result;
    }
};

// With no current device, every facade operation returns -1, including getdir with a null filter.
TEST(Facade, NothingCurrent) {
    aio_set_current(nullptr);
    char buf[4];
    aio_dir_entry e;
    EXPECT_EQ(aio_get_current(), nullptr);
    EXPECT_EQ(aio_open("/a", 1), -1);
    EXPECT_EQ(aio_close(1), -1);
    EXPECT_EQ(aio_read(1, buf, 4), -1);
    EXPECT_EQ(aio_write(1, buf, 4), -1);
    EXPECT_EQ(aio_lseek(1, 0, 0), -1);
    EXPECT_EQ(aio_remove("/a"), -1);
    EXPECT_EQ(aio_rename("/a", "/b"), -1);
    EXPECT_EQ(aio_mkdir("/a"), -1);
    EXPECT_EQ(aio_rmdir("/a"), -1);
    EXPECT_EQ(aio_getdir("/", nullptr, &e, 1), -1);
    EXPECT_EQ(aio_stat("/a", &e), -1);
}

// Each case checks three things: the device's own result, the recorded name and text, and the
// three integers, which show the facade's arguments arrive in order.
TEST(Facade, ForwardsToTheCurrentDevice) {
    recording_device d;
    aio_set_current(&d);
    EXPECT_EQ(aio_get_current(), &d);
    char buf[4];
    aio_dir_entry e;
    struct {
        const char* name;
        // The lambdas capture nothing so they convert to plain function pointers. That is why the
        // buffer and entry come in as arguments.
        int (*call)(char* buf, aio_dir_entry* e);
        int result;
        const char* last;
        int ints[3];
    } cases[] = {
        {"open", [](char*, aio_dir_entry*) { return aio_open("/GAME.BIN", 0x603); }, 101, "open:/GAME.BIN", {0x603, 0, 0}},
        {"close", [](char*, aio_dir_entry*) { return aio_close(7); }, 102, "close:", {7, 0, 0}},
        {"read", [](char* b, aio_dir_entry*) { return aio_read(7, b, 4); }, 103, "read:", {7, 4, 0}},
        {"write", [](char* b, aio_dir_entry*) { return aio_write(7, b, 3); }, 104, "write:", {7, 3, 0}},
        {"lseek", [](char*, aio_dir_entry*) { return aio_lseek(7, -9, 2); }, 105, "lseek:", {7, -9, 2}},
        {"remove", [](char*, aio_dir_entry*) { return aio_remove("/r"); }, 106, "remove:/r", {0, 0, 0}},
        {"rename", [](char*, aio_dir_entry*) { return aio_rename("/a", "/b"); }, 107, "rename:/a>/b", {0, 0, 0}},
        {"mkdir", [](char*, aio_dir_entry*) { return aio_mkdir("/m"); }, 108, "mkdir:/m", {0, 0, 0}},
        {"rmdir", [](char*, aio_dir_entry*) { return aio_rmdir("/d"); }, 109, "rmdir:/d", {0, 0, 0}},
        {"getdir", [](char*, aio_dir_entry* x) { return aio_getdir("/g", ".bin", x, 9); }, 110, "getDir:/g|.bin", {9, 0, 0}},
        {"stat", [](char*, aio_dir_entry* x) { return aio_stat("/s", x); }, 111, "stat:/s", {0, 0, 0}},
    };
    // The device keeps only the latest call, so each case checks it right after its own call.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(buf, &e), c.result);
        EXPECT_EQ(d.last, c.last);
        EXPECT_EQ(d.last_int[0], c.ints[0]);
        EXPECT_EQ(d.last_int[1], c.ints[1]);
        EXPECT_EQ(d.last_int[2], c.ints[2]);
    }
    // A separate read checks that the caller's buffer pointer itself reaches the device.
    aio_read(1, buf, 1);
    EXPECT_EQ(d.last_ptr, buf);
    // Uninstalls the stack-allocated device so that no later facade call reaches it after this
    // scope ends.
    aio_set_current(nullptr);
}

TEST(ExtensionFilter, Matches) {
    // 125 spaces put ".bin" at characters 126-129, past the 128 that count, so it is cut. With 124
    // spaces the filter is exactly 128 characters and ".bin" still matches.
    const std::string cut_filter = std::string(125, ' ') + ".bin";
    const std::string whole_filter = std::string(124, ' ') + ".bin";
    struct {
        const char* name;
        const char* filter;
        bool matches;
    } cases[] = {
        {"Game.BIN", ".smd, .bin, .zip", true},
        {"a.b.zip", ".smd, .bin, .zip", true},
        {"sonic.smd", ".smd, .bin, .zip", true},
        {"README", ".smd, .bin, .zip", false},
        {"game.smd2", ".smd, .bin, .zip", false},
        {"game.sm", ".smd, .bin, .zip", false},
        {"bin", ".smd, .bin, .zip", false},
        {"game.bin.txt", ".smd, .bin, .zip", false},
        {".bin", ".smd,.bin", true},
        {"anything", nullptr, true},
        {"game.bin", "", false},
        {"game.bin", " , ,", false},
        {"game.BiN", ".bin", true},
        // Only the first 128 characters of a filter count.
        {"game.bin", cut_filter.c_str(), false},
        {"game.bin", whole_filter.c_str(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + (c.filter ? c.filter : "(null)"));
        // matchesFilter is static and needs no device. The cases show that the name's last
        // extension is compared case-insensitively, that a null filter matches anything, and that
        // an empty or blank list matches nothing.
        EXPECT_EQ(abstractIO::matchesFilter(c.name, c.filter), c.matches);
    }
}

TEST(DataFile, ReadsAndSeeks) {
    const char text[] = "0123456789";
    // Serves the first 10 bytes of the text, without its terminator, as a single file.
    datafileIO d(text, 10);
    EXPECT_STREQ(d.name, "");
    EXPECT_EQ(d.getStatus(), 0u);
    // Open returns descriptor 1 whatever the path or flags.
    EXPECT_EQ(d.open("/whatever", 0x603), 1);
    char buf[16];
    EXPECT_EQ(d.read(1, buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "0123");
    // Every descriptor is the one file: opening again starts over.
    EXPECT_EQ(d.open("/other", 1), 1);
    // Descriptor 2 reads the same file: descriptors are not told apart.
    EXPECT_EQ(d.read(2, buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "012");

    // Whence 0, 1 and 2 count from the start, the current position and the end. A refused seek
    // returns -1 and keeps the position.
    struct {
        const char* name;
        int offset, whence;
        int result;
        int position;  // after the call
        int readable;  // bytes a read of 16 then gives
    } seeks[] = {
        {"to the end", 0, 2, 10, 10, 0},
        {"from the start", 4, 0, 4, 4, 6},
        {"back from the end", -3, 2, 7, 7, 3},
        {"forward from here", 2, 1, 5, 5, 5},
        {"past the end", 5, 2, 15, 15, 0},
        {"before the start", -1, 0, -1, 3, 7},
        {"before the start from the end", -11, 2, -1, 3, 7},
        {"unknown whence", 0, 3, -1, 3, 7},
    };
    for (const auto& s : seeks) {
        SCOPED_TRACE(s.name);
        // Every case starts at position 3, so "forward from here" lands on 3 + 2 = 5 and a refused
        // seek shows as 3 kept.
        d.position = 3;
        EXPECT_EQ(d.lseek(1, s.offset, s.whence), s.result);
        EXPECT_EQ(d.position, s.position);
        // The bytes left are 10 minus the position, never below 0. Position 7 gives 3 bytes, and
        // position 15 past the end gives 0.
        EXPECT_EQ(d.read(1, buf, 16), s.readable);
        if (s.readable > 0) {
            EXPECT_EQ(buf[0], text[s.position]);
        }
    }
    // A negative count is refused.
    EXPECT_EQ(d.read(1, buf, -1), -1);
    EXPECT_EQ(d.close(1), 0);
    // Closing rewinds to the start.
    EXPECT_EQ(d.position, 0);
}

TEST(DataFile, UnsupportedOperations) {
    datafileIO d("x", 1);
    aio_dir_entry e;
    EXPECT_EQ(d.write(1, "a", 1), -1);
    EXPECT_EQ(d.remove("/a"), -1);
    EXPECT_EQ(d.rename("/a", "/b"), -1);
    EXPECT_EQ(d.mkdir("/a"), -1);
    EXPECT_EQ(d.rmdir("/a"), -1);
    EXPECT_EQ(d.stat("/a", &e), -1);
    // Unlike the other operations, getDir succeeds and lists nothing.
    EXPECT_EQ(d.getDir("/", nullptr, &e, 1), 0);
    EXPECT_EQ(d.freeSpace(), 0);
    d.status = 3;
    EXPECT_EQ(d.clearStatus(1), 2u);
}

// Fake CD/DVD client and basic file service, recording what the device asks.
struct cd_fake {
    // The records that fake_get_dir copies out, up to the max it is given.
    std::vector<cdvd_dir_record> listing;
    // Any other value is returned as the client's count even when it differs from what was copied,
    // so a client can claim more records than it wrote.
    int listing_result = -1;  // -1: the listing's size
    int asked_max = 0;
    std::string asked_path;
    std::string asked_filter;
    // Counts cache flushes; constructing a cdvdIO makes one.
    int flushes = 0;
    std::vector<int> read_sizes;
    // Per-call results for fake_read. Calls past the end of this list return the size asked, so an
    // empty list means every chunk reads in full.
    std::vector<int> read_results;  // per call; past the end: the size asked
    std::string opened;
    // 0 makes fake_find report the file as missing.
    int found = 1;
};

// The service hooks are plain functions with no context pointer, so they reach the recording state
// through this global, which SetUp sets and TearDown clears.
cd_fake* fake;

cdvd_dir_record record(const char* name, bool folder, uint32_t size) {
    cdvd_dir_record r{};
    // snprintf truncates a long name and always terminates the field.
    std::snprintf(r.name, sizeof r.name, "%s", name);
    r.properties = folder ? CDVD_PROP_FOLDER : 0;
    r.size = size;
    return r;
}

int fake_get_dir(const char* path, const char* ext, int, cdvd_dir_record* records, int max) {
    fake->asked_path = path;
    fake->asked_filter = ext ? ext : "(null)";
    fake->asked_max = max;
    int n = 0;
    for (const cdvd_dir_record& r : fake->listing) {
        if (n == max) break;
        records[n++] = r;
    }
    // With listing_result at -1 this is the count copied, never above max.
    return fake->listing_result == -1 ? n : fake->listing_result;
}

int fake_find(const char* path, cdvd_dir_record* r) {
    fake->asked_path = path;
    if (!fake->found) return 0;
    *r = record("found.bin", false, 1234);
    return 1;
}

int fake_flush() {
    fake->flushes++;
    return 0;
}

int fake_open(const char* path, int) {
    fake->opened = path;
    return 5;
}

int fake_read(int, void* buf, int n) {
    size_t call = fake->read_sizes.size();
    fake->read_sizes.push_back(n);
    int r = call < fake->read_results.size() ? fake->read_results[call] : n;
    // Fills only the bytes reported as read, so the zero byte placed past the caller's buffer
    // stays 0.
    if (r > 0) std::memset(buf, 0xAB, size_t(r));
    return r;
}

class CdDevice : public ::testing::Test {
protected:
    // Routes the device's CD/DVD and file calls to the fakes. TearDown restores the host services
    // so other tests get the real ones.
    void SetUp() override {
        fake = &state;
        cdvd_service.get_dir = fake_get_dir;
        cdvd_service.find_file = fake_find;
        cdvd_service.flush_cache = fake_flush;
        fio_service.open = fake_open;
        fio_service.read = fake_read;
    }
    void TearDown() override {
        cdvd_service = cdvd_host_service;
        fio_service = fio_host_service;
        fake = nullptr;
    }
    std::vector<std::string> names(const aio_dir_entry* e, int n) {
        std::vector<std::string> out;
        for (int i = 0; i < n; i++) out.push_back(e[i].name);
        return out;
    }
    cd_fake state;
};

TEST_F(CdDevice, ConstructionAndUnsupportedOperations) {
    cdvdIO d(2048);
    EXPECT_STREQ(d.name, "cdfs:");
    EXPECT_EQ(d.getStatus(), 0u);
    // Construction flushes the client's cache once.
    EXPECT_EQ(state.flushes, 1);
    EXPECT_EQ(d.write(5, "a", 1), -1);
    EXPECT_EQ(d.remove("/a"), -1);
    EXPECT_EQ(d.rename("/a", "/b"), -1);
    EXPECT_EQ(d.mkdir("/a"), -1);
    EXPECT_EQ(d.rmdir("/a"), -1);
    EXPECT_EQ(d.freeSpace(), 0);
}

TEST_F(CdDevice, OpenFormatsItsPathWithBounds) {
    cdvdIO d(4);
    EXPECT_EQ(d.open("/GAMES/A.BIN", 1), 5);
    EXPECT_EQ(state.opened, "cdfs:/GAMES/A.BIN");
    state.opened.clear();
    // "cdfs:" and the path must fit 1023 characters.
    const std::string too_long = "/" + std::string(1018, 'a');
    EXPECT_EQ(d.open(too_long.c_str(), 1), -1);
    EXPECT_EQ(state.opened, "");
    EXPECT_EQ(d.open(too_long.c_str() + 1, 1), 5);
    EXPECT_EQ(state.opened.size(), 1023u);
}

TEST_F(CdDevice, ReadsInChunks) {
    struct {
        const char* name;
        int n;
        std::vector<int> results;
        int result;
        std::vector<int> sizes;
    } cases[] = {
        {"two and a half chunks", 40960, {}, 40960, {16384, 16384, 8192}},
        {"short second chunk", 40960, {16384, 100}, 16484, {16384, 16384}},
        {"error in the second chunk", 40960, {16384, -5}, -5, {16384, 16384}},
        {"short first chunk", 100, {60}, 60, {100}},
        {"nothing asked", 0, {}, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cdvdIO d(4);
        state.read_sizes.clear();
        state.read_results = c.results;
        // One byte beyond the count stays 0, showing that nothing was written past the requested
        // length.
        std::vector<uint8_t> buf(size_t(c.n) + 1, 0);
        EXPECT_EQ(d.read(5, buf.data(), c.n), c.result);
        EXPECT_EQ(state.read_sizes, c.sizes);
        EXPECT_EQ(buf[size_t(c.n)], 0);
    }
}

TEST_F(CdDevice, Listings) {
    struct {
        const char* name;
        const char* path;
        int listed;  // records the fake client holds
        int result;  // what the client says; -1 its count
        int max;
        int entries;  // the device's device buffer size
        std::vector<std::string> expected;
    } cases[] = {
        {"root", "/", 3, -1, 16, 2048, {"..", "r0", "r1", "r2"}},
        {"root, one entry", "/", 3, -1, 1, 2048, {".."}},
        {"root, two entries", "/", 3, -1, 2, 2048, {"..", "r0"}},
        {"subfolder", "/GAMES", 3, -1, 16, 2048, {"r0", "r1", "r2"}},
        {"root, empty", "/", 0, 0, 16, 2048, {".."}},
        {"subfolder, empty", "/GAMES", 0, 0, 16, 2048, {}},
        {"root, client error", "/", 0, -5, 16, 2048, {".."}},
        {"subfolder, client error", "/GAMES", 0, -5, 16, 2048, {}},
        {"client claims more than it was asked", "/GAMES", 20, 500, 4, 2048, {"r0", "r1", "r2", "r3"}},
        {"small device buffer", "/GAMES", 10, -1, 16, 4, {"r0", "r1", "r2", "r3"}},
        {"small device buffer, client claims more", "/GAMES", 10, 500, 16, 4, {"r0", "r1", "r2", "r3"}},
        {"no room", "/", 3, -1, 0, 2048, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state.listing.clear();
        for (int i = 0; i < c.listed; i++)
            state.listing.push_back(record(("r" + std::to_string(i)).c_str(), i == 1, uint32_t(100 + i)));
        state.listing_result = c.result;
        // The argument bounds how many records the device asks the client for: the ask never
        // exceeds the smaller of max and this size.
        cdvdIO d(c.entries);
        std::vector<aio_dir_entry> out(size_t(c.max) + 1);
        // The entry just past max must survive, proving the device never writes more than max
        // entries even when the client claims 500.
        std::strcpy(out[size_t(c.max)].name, "sentinel");
        int n = d.getDir(c.path, ".bin", out.data(), c.max);
        EXPECT_GE(n, 0);
        EXPECT_EQ(names(out.data(), n), c.expected);
        EXPECT_STREQ(out[size_t(c.max)].name, "sentinel");
        if (c.max > 0) {
            EXPECT_EQ(state.asked_path, c.path);
            EXPECT_EQ(state.asked_filter, ".bin");
            EXPECT_LE(state.asked_max, std::min(c.max, c.entries));
        }
    }
}

TEST_F(CdDevice, EntryFields) {
    state.listing = {record("GAMES", true, 2048), record("a.bin", false, 4096)};
    // A record whose name fills its field without a terminator still arrives terminated.
    cdvd_dir_record full = record("", false, 1);
    std::memset(full.name, 'n', sizeof full.name);
    state.listing.push_back(full);
    cdvdIO d(16);
    aio_dir_entry e[8];
    ASSERT_EQ(d.getDir("/", nullptr, e, 8), 4);
    // The ".." entry comes first, flagged as a folder with size 512. Records with the folder
    // property become AIO_DIR_FOLDER entries, and the others keep flags 0 and their size.
    EXPECT_EQ(e[0].flags, AIO_DIR_FOLDER);
    EXPECT_EQ(e[0].size, 512);
    EXPECT_EQ(e[1].flags, AIO_DIR_FOLDER);
    EXPECT_EQ(e[2].flags, 0);
    EXPECT_EQ(e[2].size, 4096);
    EXPECT_EQ(std::string(e[3].name), std::string(sizeof full.name, 'n'));
    // A null filter is passed to the client as null.
    EXPECT_EQ(state.asked_filter, "(null)");

    aio_dir_entry s;
    // Stat goes through find_file and fills the name, size and flags from the record found, or
    // returns -1 when nothing is found.
    ASSERT_EQ(d.stat("/GAMES/found.bin", &s), 0);
    EXPECT_EQ(state.asked_path, "/GAMES/found.bin");
    EXPECT_STREQ(s.name, "found.bin");
    EXPECT_EQ(s.size, 1234);
    EXPECT_EQ(s.flags, 0);
    state.found = 0;
    EXPECT_EQ(d.stat("/missing", &s), -1);
}

}  // namespace
