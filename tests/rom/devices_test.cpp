// One cartridge of our own loaded through every medium of the console (CD, memory
// card, hard-disk partition, USB drive), as a plain file and inside archives of every
// method the zip reader takes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/runtime.h"
#include "host/storage_root.h"
#include "rom/romImage.h"
#include "storage/cdvdIO.h"
#include "storage/hddIO.h"
#include "storage/mcIO.h"
#include "storage/penIO.h"
#include "tests/storage/legacy_streams.h"
#include "tests/storage/test_support.h"
#include "tests/storage/zip_builder.h"

namespace {

using test_support::shell_quote;

// One storage device for these tests. folder is where the test writes the device's files under the
// temporary console root. make builds a fresh device, and it is called only after the root has
// been set.
struct medium_case {
    const char* name;
    const char* folder;  // under the console root
    std::unique_ptr<abstractIO> (*make)();
};

// The four devices tried in turn. Each gets its own folder, all holding the same set of cartridge
// files.
const medium_case MEDIA[] = {
    {"CD", "cdfs", [] { return std::unique_ptr<abstractIO>(new cdvdIO(64)); }},
    {"memory card", "mc0", [] { return std::unique_ptr<abstractIO>(new mcIO(0, 64)); }},
    {"hard-disk partition", "hdd/GAMES", [] { return std::unique_ptr<abstractIO>(new hddIO("hdd0:GAMES")); }},
    {"USB drive", "usb", [] { return std::unique_ptr<abstractIO>(new penIO()); }},
};

class CartridgeOnEveryMedium : public ::testing::Test {
protected:
    // Saves the whole global configuration, then turns on automatic region and turns off the
    // multitap, so each load decides its region from the header alone.
    void SetUp() override {
        saved = system_config;
        system_edit_settings([&](settings_record& s) { s.region_auto = 1; });
        system_set_multitap(0);
    }
    // Restores the configuration, then clears the current archive and the storage root, so later
    // tests in the same process start without them.
    void TearDown() override {
        system_set_config(saved);
        aio_set_current(nullptr);
        plat_storage_set_root(nullptr);
    }
    system_config_t saved;
};

TEST_F(CartridgeOnEveryMedium, PlainAndInEveryArchive) {
    if (!test_support::have_program("zip")) GTEST_SKIP() << "Debian's zip is not installed";
    // The cartridge built into the build tree. Every form below is made from these same bytes.
    const std::vector<uint8_t> cart = test_support::read_file(std::string(ROVA_BINARY_DIR) + "/carts/cpu.bin");
    ASSERT_FALSE(cart.empty());
    test_support::temp_folder dir("cart-media");
    ASSERT_TRUE(dir.ok());

    // Every form of the cartridge, written into each medium's folder.
    test_support::temp_folder work("cart-forms");
    ASSERT_TRUE(work.ok());
    ASSERT_TRUE(test_support::write_file(work / "cpu.bin", cart));
    const std::string in_work = "cd " + shell_quote(work.path) + " && ";
    // -0 stores the member uncompressed, -9 deflates it at the highest level, and -X drops extra
    // attributes.
    ASSERT_TRUE(test_support::run(in_work + "zip -q -X -0 stored.zip cpu.bin"));
    ASSERT_TRUE(test_support::run(in_work + "zip -q -X -9 deflated.zip cpu.bin"));
    std::vector<std::string> files = {"cpu.bin", "stored.zip", "deflated.zip"};
    // One archive per older compression method. A stored readme.txt comes first, so the loader
    // must skip a member that is not a cartridge before reaching the image.
    for (const test_support::zip_entry& e : legacy_streams::every_method("cpu", ".bin", cart)) {
        test_support::zip_archive z;
        z.entries.push_back(test_support::make_entry("readme.txt", {'h', 'i'}, 0));
        z.entries.push_back(e);
        // Keeps the name's length minus 8 characters, starting at index 4.
        std::string file = e.central.name.substr(4, e.central.name.size() - 8) + ".zip";  // "cpu-X.bin" -> "X.zip"
        ASSERT_TRUE(test_support::write_file(work / file, z.build()));
        files.push_back(file);
    }
    for (const medium_case& m : MEDIA) {
        ASSERT_TRUE(test_support::run("mkdir -p " + shell_quote(dir / m.folder)));
        for (const std::string& f : files)
            ASSERT_TRUE(test_support::write_file(dir / m.folder + "/" + f, test_support::read_file(work / f)));
    }
    // Sets the console root to the temp folder. Each device made below finds its folder there.
    ASSERT_EQ(plat_storage_set_root(dir.path.c_str()), 0);

    std::vector<uint8_t> first;
    for (const medium_case& m : MEDIA) {
        testing::internal::CaptureStdout();  // the hard disk tells of its mount
        std::unique_ptr<abstractIO> device = m.make();
        testing::internal::GetCapturedStdout();
        // A non-zero status ends the test, since no file on that medium could be read.
        ASSERT_EQ(device->getStatus(), 0u) << m.name;
        for (const std::string& f : files) {
            SCOPED_TRACE(std::string(m.name) + ": " + f);
            testing::internal::CaptureStderr();
            // Paths are given from the device's root with a leading slash.
            romImage rom(device.get(), ("/" + f).c_str());
            std::string errors = testing::internal::GetCapturedStderr();
            ASSERT_TRUE(rom.isLoaded());
            EXPECT_EQ(errors, "");
            // After the load no archive may remain current, whether the file was plain or zipped.
            EXPECT_EQ(aio_get_current(), nullptr);
            std::vector<uint8_t> got(rom.data, rom.data + rom.size);
            // The first successful load, plain cpu.bin on the CD, becomes the reference. Every
            // other form on every medium must match it byte for byte.
            if (first.empty()) {
                first = got;
                EXPECT_EQ(got.size(), cart.size());
            }
            EXPECT_TRUE(got == first);
        }
    }
}

// A damaged member of an older method fails the load on every medium, with the file
// left closed so the medium stays usable.
TEST_F(CartridgeOnEveryMedium, DamagedArchivesLoadNothing) {
    const std::vector<uint8_t> cart = test_support::read_file(std::string(ROVA_BINARY_DIR) + "/carts/cpu.bin");
    ASSERT_FALSE(cart.empty());
    test_support::temp_folder dir("cart-damaged");
    ASSERT_TRUE(dir.ok());
    std::vector<std::string> files;
    std::vector<std::vector<uint8_t>> archives;
    for (const test_support::zip_entry& e : legacy_streams::every_method("cpu", ".bin", cart)) {
        // Copies the member and flips bits in the middle byte of its stored data. The names and
        // sizes stay as they were.
        test_support::zip_entry d = e;
        d.data[d.data.size() / 2] ^= 0x5A;
        test_support::zip_archive z;
        // Unlike the first test, the archive holds only the damaged member, with no readme.
        z.entries.push_back(d);
        files.push_back(e.central.name.substr(4, e.central.name.size() - 8) + ".zip");
        archives.push_back(z.build());
    }
    for (const medium_case& m : MEDIA) {
        ASSERT_TRUE(test_support::run("mkdir -p " + shell_quote(dir / m.folder)));
        for (size_t i = 0; i < files.size(); i++)
            ASSERT_TRUE(test_support::write_file(dir / m.folder + "/" + files[i], archives[i]));
        // An intact plain image sits beside the archives, so the medium can be checked after the
        // failures.
        ASSERT_TRUE(test_support::write_file(dir / m.folder + "/cpu.bin", cart));
    }
    ASSERT_EQ(plat_storage_set_root(dir.path.c_str()), 0);
    for (const medium_case& m : MEDIA) {
        testing::internal::CaptureStdout();
        std::unique_ptr<abstractIO> device = m.make();
        testing::internal::GetCapturedStdout();
        for (const std::string& f : files) {
            SCOPED_TRACE(std::string(m.name) + ": " + f);
            testing::internal::CaptureStderr();
            romImage rom(device.get(), ("/" + f).c_str());
            testing::internal::GetCapturedStderr();
            EXPECT_FALSE(rom.isLoaded());
            // A failed load keeps no buffer.
            EXPECT_EQ(rom.data, nullptr);
        }
        // Many failed loads later, the medium still opens files.
        testing::internal::CaptureStderr();
        romImage good(device.get(), "/cpu.bin");
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(good.isLoaded()) << m.name;
    }
}

}  // namespace
