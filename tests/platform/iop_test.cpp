/*
 * Exercises the IOP's module loading and memory through the SIF calls: buffer loads, ROM loads,
 * refusals, reset, the IOP heap and DMA bounds. Each load, whether it succeeds or not, adds one
 * entry to a record that keeps the name, the argument bytes, whether it came from ROM and the
 * result. Buffer loads need both SIF RPC and the load patch, while ROM loads need only RPC. The
 * fixture restores that state before every test, and a reset clears the loaded modules but keeps
 * the record.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/sif.h"

namespace {

// A clean IOP with SIF RPC up and the load patch applied, the record emptied.
class IopTest : public ::testing::Test {
protected:
    void SetUp() override {
        iop_reset();
        SifInitRpc(0);
        sbv_patch_enable_lmb();
        // The record is cleared last, so the setup steps themselves leave no entries in it.
        iop_record_clear();
    }
    void TearDown() override { iop_reset(); }

    // Copies the image as start-up does and starts it.
    static int load(const iop_module_image& image, int arg_length = 0, const char* args = nullptr) {
        // 0x19000 is also the bound that every carried image is checked against, so each one fits
        // this block.
        uint32_t at = SifAllocIopHeap(0x19000);
        EXPECT_NE(at, 0u);
        sif_dma_transfer t{image.data, at, image.size, 0};
        unsigned id = SifSetDma(&t, 1);
        EXPECT_NE(id, 0u);
        int rc = SifLoadModuleBuffer(at, arg_length, args);
        // Freeing the block after the load does not unload the module: later checks still find it
        // loaded.
        EXPECT_EQ(SifFreeIopHeap(at), 0);
        return rc;
    }
};

TEST_F(IopTest, RecordsModulesInOrderWithTheirArgumentBytes) {
    // Four strings, each ending in a zero byte, including the literal's own final zero: 3 + 2 + 3
    // + 2 + 1 = 11 bytes.
    const char hdd_args[] = "-o\0" "4\0" "-n\0" "20";
    ASSERT_GE(load(iop_carried_image(IOP_USBD)), 0);
    ASSERT_GE(SifLoadModule("rom0:XPADMAN", 0, nullptr), 0);
    ASSERT_GE(load(iop_carried_image(IOP_HDD), 11, hdd_args), 0);

    ASSERT_EQ(iop_record_count(), 3);
    // A buffer load is recorded under the module's own name, while a ROM load is recorded under
    // its path.
    EXPECT_STREQ(iop_record(0)->name, "usbd");
    EXPECT_EQ(iop_record(0)->from_rom, 0);
    EXPECT_STREQ(iop_record(1)->name, "rom0:XPADMAN");
    EXPECT_EQ(iop_record(1)->from_rom, 1);
    EXPECT_STREQ(iop_record(2)->name, "hdd");
    ASSERT_EQ(iop_record(2)->arg_length, 11);
    EXPECT_EQ(std::memcmp(iop_record(2)->args, hdd_args, 11), 0);
    EXPECT_TRUE(iop_module_loaded("usbd"));
    EXPECT_TRUE(iop_module_loaded("rom0:XPADMAN"));
    EXPECT_EQ(iop_record(3), nullptr);
}

TEST_F(IopTest, LoadsFailWithoutTheirPreconditions) {
    struct load_case {
        const char* name;
        void (*arrange)();
        bool from_rom;
        int expected;
    };
    const load_case cases[] = {
        {"buffer load after a reset has dropped the patch", [] { iop_reset(); SifInitRpc(0); }, false,
         SIF_LOAD_NOT_READY},
        {"buffer load with SIF RPC ended", [] { SifExitRpc(); }, false, SIF_LOAD_NOT_READY},
        {"ROM load with SIF RPC ended", [] { SifExitRpc(); }, true, SIF_LOAD_NOT_READY},
        {"ROM load before the patch still works", [] { iop_reset(); SifInitRpc(0); }, true, 1},
    };
    for (const load_case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs again for each case, so one case's broken precondition does not carry into
        // the next. It also empties the record, so each case starts with no entries.
        SetUp();
        c.arrange();
        int rc = c.from_rom ? SifLoadModule("rom0:XSIO2MAN", 0, nullptr) : [] {
            // The heap needs SIF RPC; copy into a block taken while it was up.
            return SifLoadModuleBuffer(0x100000, 0, nullptr);
        }();
        if (c.expected > 0) {
            EXPECT_GE(rc, 0);
        } else {
            EXPECT_EQ(rc, c.expected);
        }
        // A refused load is recorded just like a successful one, so every case ends with exactly
        // one entry.
        EXPECT_EQ(iop_record_count(), 1);
    }
}

TEST_F(IopTest, RefusesWhatIsNoModule) {
    EXPECT_EQ(SifLoadModule("rom0:NOSUCHMOD", 0, nullptr), SIF_LOAD_NO_MODULE);
    // IOP memory that holds no image.
    const uint8_t junk[64] = {'E', 'L', 'F'};
    EXPECT_EQ(load({junk, int(sizeof junk)}), SIF_LOAD_BAD_IMAGE);
    EXPECT_FALSE(iop_module_loaded("rom0:NOSUCHMOD"));
    ASSERT_EQ(iop_record_count(), 2);
    EXPECT_LT(iop_record(1)->result, 0);
}

TEST_F(IopTest, ResetForgetsLoadedModules) {
    ASSERT_GE(load(iop_carried_image(IOP_MODPLAYER)), 0);
    EXPECT_TRUE(iop_module_loaded("modplayer"));
    EXPECT_EQ(iop_reset(), 1);
    EXPECT_FALSE(iop_module_loaded("modplayer"));
    // The record of what was loaded survives the reset.
    EXPECT_EQ(iop_record_count(), 1);
}

TEST_F(IopTest, HeapAndDmaStayInsideIopMemory) {
    uint32_t a = SifAllocIopHeap(0x64000);
    uint32_t b = SifAllocIopHeap(0x32000);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_EQ(a % 64, 0u);
    EXPECT_GE(b, a + 0x64000);
    // Freed room is handed out again, first fit.
    ASSERT_EQ(SifFreeIopHeap(a), 0);
    // Freed room is handed out again to a smaller request at the same address. Freeing an address
    // that is not a block start fails.
    EXPECT_EQ(SifAllocIopHeap(0x19000), a);
    EXPECT_LT(SifFreeIopHeap(a + 64), 0);
    // More than the IOP has.
    EXPECT_EQ(SifAllocIopHeap(int(IOP_MEMORY_BYTES)), 0u);
    EXPECT_EQ(SifAllocIopHeap(0), 0u);

    uint8_t bytes[128] = {};
    struct dma_case {
        const char* name;
        uint32_t dest;
        int size;
        bool taken;
    };
    // A transfer is taken only if its destination plus size stays within IOP memory. Ending
    // exactly at IOP_MEMORY_BYTES is accepted, while running 64 bytes past it is refused.
    const dma_case cases[] = {
        {"inside", b, 128, true},
        {"ends at the last byte", IOP_MEMORY_BYTES - 128, 128, true},
        {"runs past the end", IOP_MEMORY_BYTES - 64, 128, false},
        {"starts past the end", IOP_MEMORY_BYTES + 64, 16, false},
        {"negative size", b, -1, false},
    };
    for (const dma_case& c : cases) {
        SCOPED_TRACE(c.name);
        sif_dma_transfer t{bytes, c.dest, c.size, 0};
        unsigned id = SifSetDma(&t, 1);
        EXPECT_EQ(id != 0, c.taken);
        if (id) {
            // A transfer that is taken must already report a negative status right after it is
            // set.
            EXPECT_LT(SifDmaStat(id), 0);
        }
    }
}

TEST_F(IopTest, CarriedImagesNameDistinctModules) {
    for (int i = 0; i < IOP_CARRIED_COUNT; i++) {
        SCOPED_TRACE(i);
        iop_module_image image = iop_carried_image(iop_carried_module(i));
        ASSERT_NE(image.data, nullptr);
        EXPECT_LE(image.size, 0x19000);
    }
    EXPECT_EQ(iop_carried_image(IOP_CARRIED_COUNT).data, nullptr);
    // Clearing here makes record index i match carried module i in the checks below.
    iop_record_clear();
    for (int i = 0; i < IOP_CARRIED_COUNT; i++) load(iop_carried_image(iop_carried_module(i)));
    ASSERT_EQ(iop_record_count(), IOP_CARRIED_COUNT);
    for (int i = 0; i < IOP_CARRIED_COUNT; i++)
        for (int j = i + 1; j < IOP_CARRIED_COUNT; j++)
            EXPECT_STRNE(iop_record(i)->name, iop_record(j)->name);
}

}  // namespace
