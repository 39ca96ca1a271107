// The saved-state slot against the machine's own records: the body's layout, the
// clamps of a restore, the files with their header and every failure code, and the
// battery file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

#include "base/emu.h"
#include "cpu68k/cpu68k.h"
#include "machine/machine.h"
#include "storage/savedState.h"
#include "tests/storage/folder_device.h"
#include "tests/storage/saver_fakes.h"
#include "tests/storage/test_support.h"
#include "tests/support/cart_boot.h"
#include "vdp/vdp.h"
#include "z80/cpuz80.h"
#include "z80/z80.h"

#include "sound/psg.h"
#include "sound/ym2612.h"

namespace {

using test_support::fake_saver;
using test_support::folder_device;
using test_support::pattern_bytes;
using test_support::read_file;
using test_support::saver_scope;
using test_support::temp_folder;
using test_support::write_file;

// Size in bytes of a whole saved-state body: the length field of a saved state's header must hold
// this value, and the tests compare exactly this many bytes of a slot's body.
constexpr size_t BODY = 140292;

// A state file made by hand: header fields at their offsets, then a zlib stream.
std::vector<uint8_t> make_file(const char* sig, uint16_t version, uint8_t type, uint32_t length,
                               const std::vector<uint8_t>& body) {
    // The header is 76 bytes: signature at 0, version low byte first at 4, type at 6, name from 8,
    // body length at 72 to 75, and the zlib stream from 76. Version 2000 is 0x07D0, so it is
    // written as 0xD0 then 0x07, as the saved-file test expects.
    std::vector<uint8_t> f(76, 0);
    std::memcpy(f.data(), sig, 4);
    f[4] = uint8_t(version);
    f[5] = uint8_t(version >> 8);
    f[6] = type;
    // Only the nine letters are copied; the zero-filled vector ends the name at offset 17.
    std::memcpy(f.data() + 8, "HAND MADE", 9);
    // The length is written from the argument, not from the body, so a case can make the field and
    // the real body size disagree.
    for (int i = 0; i < 4; i++) f[72 + size_t(i)] = uint8_t(length >> (8 * i));
    // compressBound gives room for the worst case; compress2 shrinks packed to the stream's real
    // size, and only that many bytes are appended.
    uLongf packed = compressBound(uLong(body.size()));
    std::vector<uint8_t> z(packed);
    EXPECT_EQ(compress2(z.data(), &packed, body.data(), uLong(body.size()), 9), Z_OK);
    f.insert(f.end(), z.begin(), z.begin() + std::ptrdiff_t(packed));
    return f;
}

// The machine's present state as a body, taken by capturing into a throwaway slot; the tests
// compare it before and after a call to show that the machine did or did not change.
std::vector<uint8_t> machine_body() {
    savedState probe("probe", 0);
    probe.capture();
    return std::vector<uint8_t>(probe.body, probe.body + BODY);
}

// Members are built in declaration order, so dir must stay above dev and dev above saver: each one
// is built from the one before it. The device is rooted at the temporary folder and the saver at
// "/ROVA11", so files land in dir.path/ROVA11.
class StateSlot : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        // A fresh folder per test, so the subfolder must not exist yet and mkdir must succeed.
        ASSERT_EQ(::mkdir((dir.path + "/ROVA11").c_str(), 0777), 0);
        std::vector<uint8_t> rom;
        ASSERT_TRUE(cart_image_load(ROVA_BINARY_DIR "/carts/saves.bin", &rom));
        cart_boot(rom);
    }
    // Ejected after every test so the next one boots the cartridge again from a clean machine.
    void TearDown() override { cart_eject(); }

    // Host path of a file in the saver's folder, matching where the fake saver over the folder
    // device writes.
    std::string path(const char* file) const { return dir.path + "/ROVA11/" + file; }

    temp_folder dir{"state"};
    folder_device dev{dir.path};
    fake_saver saver{"/ROVA11", &dev};
    saver_scope scope{&saver};
};

// ---- Names ----------------------------------------------------------------------------

TEST(StateNames, FilesAreNamedFromTheNameSumAndChecksum) {
    // "A" is 0x41 and 0xFF - 0x41 = 0xBE, printed as four hex digits, then the checksum 0x1234; a
    // new slot starts empty.
    savedState a("A", 0x1234);
    EXPECT_STREQ(a.stateFile, "00BE-1234.rvs");
    EXPECT_STREQ(a.batteryFile, "00BE-1234.rvb");
    EXPECT_EQ(a.empty, 1);

    // Seventy characters are cut to 63, and only the kept 63 count towards the sum.
    std::string long_name(70, 'x');
    savedState b(long_name.c_str(), 0xBEEF);
    EXPECT_EQ(std::string(b.name), std::string(63, 'x'));
    // 63 x (0xFF - 'x') = 63 x 0x87.
    char expect[32];
    // 63 x 0x87 = 8505 = 0x2139, so the expected name is "2139-BEEF.rvs".
    std::snprintf(expect, sizeof expect, "%04X-BEEF.rvs", 63u * 0x87u);
    EXPECT_STREQ(b.stateFile, expect);
}

// ---- Capture: every field at its offset -------------------------------------------------

struct field_case {
    // Each case pokes one machine field, then names the body offset where capture must put it and
    // the bytes it must find there, low byte first.
    const char* name;
    void (*poke)();
    size_t offset;
    std::vector<uint8_t> bytes;
};

// The offsets trace the body's layout: VRAM fills 0 to 0xFFFF, CRAM starts at 0x10000, work RAM
// runs from 0x100F6 to 0x200F5, and the Z80 RAM ends at 0x2214B. The reserved case pokes the byte
// just past 64 KB of work RAM and expects zeros, so capture copies only 0x10000 bytes of it.
const field_case FIELD_CASES[] = {
    {"last VRAM byte", [] { vdp_state.vram[0xFFFF] = 0xA5; }, 0xFFFF, {0xA5}},
    {"CRAM", [] { vdp_state.cram[3] = 0x0E; }, 0x10003, {0x0E}},
    {"last VSRAM byte", [] { vdp_state.vsram[79] = 0x33; }, 0x100CF, {0x33}},
    {"VDP register 24", [] { vdp_state.regs[24] = 0x77; }, 0x100E8, {0x77}},
    {"region", [] { emu_region = 3; }, 0x100E9, {3}},
    {"latch pending", [] { vdp_state.pending = 1; }, 0x100EA, {1}},
    {"access code", [] { vdp_state.code = 5; }, 0x100EB, {5}},
    {"first control word", [] { vdp_state.first = 0x8123; }, 0x100EC, {0x23, 0x81}},
    {"second control word", [] { vdp_state.second = 0x0042; }, 0x100EE, {0x42, 0x00}},
    {"pending DMA bytes", [] { vdp_state.dma_bytes = 0x01020304; }, 0x100F0, {4, 3, 2, 1}},
    {"VDP address", [] { vdp_state.address = 0xBEEF; }, 0x100F4, {0xEF, 0xBE}},
    {"first work RAM byte", [] { cpu68k_ram[0] = 0x11; }, 0x100F6, {0x11}},
    {"last work RAM byte", [] { cpu68k_ram[0xFFFF] = 0x22; }, 0x200F5, {0x22}},
    {"reserved after work RAM", [] { cpu68k_ram[0x10000] = 0x99; }, 0x200F6, {0, 0}},
    {"68000 pc", [] { cpu68k_regs.pc = 0x00123456; }, 0x200F8, {0x56, 0x34, 0x12, 0x00}},
    {"68000 sr", [] { cpu68k_regs.sr = 0x2704; }, 0x20100, {0x04, 0x27, 0, 0}},
    {"68000 stopped", [] { cpu68k_regs.stopped = 1; }, 0x20104, {1, 0}},
    {"68000 D0", [] { cpu68k_regs.d[0] = 0xDEADBEEF; }, 0x20108, {0xEF, 0xBE, 0xAD, 0xDE}},
    {"68000 A7", [] { cpu68k_regs.a[7] = 0x00FFFE00; }, 0x20144, {0x00, 0xFE, 0xFF, 0x00}},
    {"68000 pending level", [] { cpu68k_regs.pending = 6; }, 0x20148, {6, 0}},
    {"last Z80 RAM byte", [] { cpuz80_ram[0x1FFF] = 0x99; }, 0x2214B, {0x99}},
    {"Z80 running", [] { cpuz80_running = 1; }, 0x2214C, {1}},
    {"Z80 reset held", [] { cpuz80_reset_held = 1; }, 0x2214D, {1}},
    {"Z80 bank", [] { cpuz80_bank = 0x018000; }, 0x22150, {0x00, 0x80, 0x01, 0x00}},
    {"Z80 pc", [] { z80_context.pc = 0x1234; }, 0x22158, {0x34, 0x12, 0, 0}},
    {"Z80 AF", [] { z80_context.af = 0xA55A; }, 0x22160, {0x5A, 0xA5, 0, 0}},
    {"Z80 after EI", [] { z80_after_ei = 1; }, 0x221E0, {1, 0, 0, 0}},
};

// Pokes are not undone between cases; each case checks only its own bytes, so the order of cases
// does not matter while their offsets do not overlap.
TEST_F(StateSlot, CaptureLaysOutEveryField) {
    for (const field_case& c : FIELD_CASES) {
        SCOPED_TRACE(c.name);
        c.poke();
        savedState s("fields", 0);
        s.capture();
        EXPECT_EQ(s.empty, 0);
        for (size_t i = 0; i < c.bytes.size(); i++) EXPECT_EQ(s.body[c.offset + i], c.bytes[i]) << "byte " << i;
    }
}

// The sound chips' registers: the YM2612's two parts of 256 bytes, then the PSG's eight
// registers as 32-bit words.
TEST_F(StateSlot, SoundChipsAtTheirOffsetsAndBack) {
    // Even writes select a register and odd writes give its value: register 0x30 of the first part
    // gets 0x71 and register 0x40 of the second part gets 0x1F, found at 0x221E4 + 0x30 and
    // 0x221E4 + 0x100 + 0x40.
    ym2612_write(0, 0x30);
    ym2612_write(1, 0x71);
    ym2612_write(2, 0x40);
    ym2612_write(3, 0x1F);
    // The PSG's tone 0 is latched as 0xA with high bits 0x12, giving 0x12 << 4 | 0xA = 0x12A,
    // stored as bytes 0x2A, 0x01, 0, 0; volume 0 is 5 in the next word.
    psg_write(0x80 | 0x0A);  // tone 0, low 4 bits
    psg_write(0x12);         // its high 6 bits
    psg_write(0x90 | 0x05);  // volume 0
    savedState s("sound", 0);
    s.capture();
    EXPECT_EQ(s.body[0x221E4 + 0x30], 0x71);
    EXPECT_EQ(s.body[0x221E4 + 0x100 + 0x40], 0x1F);
    const uint8_t psg[8] = {0x2A, 0x01, 0, 0, 0x05, 0, 0, 0};
    for (int i = 0; i < 8; i++) EXPECT_EQ(s.body[0x223E4 + size_t(i)], psg[i]) << "PSG byte " << i;

    // The same registers get other values, so the checks below pass only if restore brings back
    // the captured ones; in the 512-byte image the second part's register 0x40 sits at 0x140.
    ym2612_write(0, 0x30);
    ym2612_write(1, 0x02);
    psg_write(0x80 | 0x03);
    psg_write(0x90 | 0x0F);
    ASSERT_EQ(s.restore(), 0);
    uint8_t image[512];
    ym2612_save_regs(image);
    EXPECT_EQ(image[0x30], 0x71);
    EXPECT_EQ(image[0x140], 0x1F);
    EXPECT_EQ(psg_state.registers[0], 0x12A);
    EXPECT_EQ(psg_state.registers[1], 5);
}

// ---- Restore ----------------------------------------------------------------------------

TEST_F(StateSlot, RestoreOfAnEmptySlotChangesNothing) {
    // The body is filled while the slot is still empty: restore refuses with -1 because of the
    // empty flag, whatever the body holds, and the machine stays as it was. After a capture the
    // same slot restores.
    savedState s("empty", 0);
    std::memset(s.body, 0x5A, sizeof s.body);
    std::vector<uint8_t> before = machine_body();
    EXPECT_EQ(s.restore(), -1);
    EXPECT_EQ(machine_body(), before);
    s.capture();
    EXPECT_EQ(s.restore(), 0);
}

// A case writes bytes at an offset of a captured body, and check reads the machine after the
// restore.
struct clamp_case {
    const char* name;
    size_t offset;
    std::vector<uint8_t> bytes;
    bool (*check)();
};

// Worked clamps: 0xFF keeps its low 4 bits, 0x0F; 0xFFFFFFF0 is taken as negative and becomes 0;
// AF 0x12345678 keeps 0x5678; region 0xFE & 3 = 2; the bank 0xFFFFFFFF keeps address bits 15 to
// 23, 0xFF8000; a nonzero top byte of the EI word still gives 1.
const clamp_case CLAMP_CASES[] = {
    {"access code to 4 bits", 0x100EB, {0xFF}, [] { return vdp_state.code == 0x0F; }},
    {"negative DMA count to 0", 0x100F0, {0xF0, 0xFF, 0xFF, 0xFF}, [] { return vdp_state.dma_bytes == 0; }},
    {"large DMA count kept", 0x100F0, {0x00, 0x01, 0x00, 0x00}, [] { return vdp_state.dma_bytes == 256; }},
    {"pending level 9 to 7", 0x20148, {9, 0}, [] { return cpu68k_regs.pending == 7; }},
    {"pending level 0xFFFF to 7", 0x20148, {0xFF, 0xFF}, [] { return cpu68k_regs.pending == 7; }},
    {"pending level 4 kept", 0x20148, {4, 0}, [] { return cpu68k_regs.pending == 4; }},
    {"Z80 pair to 16 bits", 0x22160, {0x78, 0x56, 0x34, 0x12}, [] { return z80_context.af == 0x5678; }},
    {"Z80 IM to 2", 0x22154 + 0x39, {9}, [] { return z80_context.im == 2; }},
    {"region to 2 bits", 0x100E9, {0xFE}, [] { return emu_region == 2; }},
    {"latch pending to a flag", 0x100EA, {5}, [] { return vdp_state.pending == 1; }},
    {"Z80 bank to address bits 15-23", 0x22150, {0xFF, 0xFF, 0xFF, 0xFF}, [] { return cpuz80_bank == 0xFF8000; }},
    {"Z80 after EI to a flag", 0x221E0, {0, 0, 0, 0x80}, [] { return z80_after_ei == 1; }},
};

// Capturing first makes every other field the machine's own, so only the case's bytes are out of
// range. Restore must still return 0: out-of-range values are clamped, not refused.
TEST_F(StateSlot, RestoreClampsWhatTheMachineCannotHold) {
    for (const clamp_case& c : CLAMP_CASES) {
        SCOPED_TRACE(c.name);
        savedState s("clamps", 0);
        s.capture();
        std::memcpy(s.body + c.offset, c.bytes.data(), c.bytes.size());
        ASSERT_EQ(s.restore(), 0);
        EXPECT_TRUE(c.check());
    }
}

// ---- Files ----------------------------------------------------------------------------------

TEST_F(StateSlot, SavedStateReadsBackEveryByte) {
    // Different pattern seeds for VRAM and work RAM, so a byte landing in the wrong memory would
    // show.
    std::vector<uint8_t> noise = pattern_bytes(0x10000, 7);
    std::memcpy(vdp_state.vram, noise.data(), 0x10000);
    std::memcpy(cpu68k_ram, pattern_bytes(0x10000, 8).data(), 0x10000);
    vdp_state.pending = 1;
    vdp_state.first = 0x4123;
    cpu68k_regs.d[3] = 0x01234567;
    z80_context.hl = 0xBEEF;

    // After save, a.body holds what was written, and it is kept as the expected content.
    savedState a("Round Trip", 0x4242);
    ASSERT_EQ(a.save(), 0);
    std::vector<uint8_t> saved(a.body, a.body + BODY);

    // The machine moves on, then the file brings it back.
    std::memset(vdp_state.vram, 0, 0x10000);
    std::memset(cpu68k_ram, 0, 0x10000);
    vdp_state.pending = 0;
    cpu68k_regs.d[3] = 0;
    z80_context.hl = 0;

    // A second slot with the same name and checksum finds the same file; load fills its body and
    // also restores the machine, which the checks below compare.
    savedState b("Round Trip", 0x4242);
    ASSERT_EQ(b.load(), 0);
    EXPECT_EQ(b.empty, 0);
    EXPECT_TRUE(std::equal(saved.begin(), saved.end(), b.body));
    EXPECT_EQ(machine_body(), saved);
    EXPECT_EQ(vdp_state.pending, 1);
    EXPECT_EQ(cpu68k_regs.d[3], 0x01234567u);
    EXPECT_EQ(z80_context.hl, 0xBEEF);
    // A successful save leaves neither the ".new" nor the ".old" copy behind.
    EXPECT_FALSE(test_support::exists(path(a.stateFile) + ".new"));
    EXPECT_FALSE(test_support::exists(path(a.stateFile) + ".old"));
}

// The saved file is read from outside, with zlib, to check the header at its fixed offsets.
TEST_F(StateSlot, SavedFileHeaderFromOutside) {
    savedState a("Header Check", 0x0102);
    ASSERT_EQ(a.save(), 0);
    std::vector<uint8_t> f = read_file(path(a.stateFile));
    ASSERT_GT(f.size(), 76u);
    EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "ROVA");
    EXPECT_EQ(f[4], 0xD0);
    EXPECT_EQ(f[5], 0x07);
    EXPECT_EQ(f[6], 1);
    // The name is stored with a terminating zero at offset 8, as EXPECT_STREQ needs.
    EXPECT_STREQ(reinterpret_cast<const char*>(f.data() + 8), "Header Check");
    EXPECT_EQ(f[72] | f[73] << 8 | f[74] << 16 | f[75] << 24, int(BODY));
    // One spare byte: a body one byte too long would then show as got = BODY + 1 and fail the
    // check below, instead of failing inside uncompress.
    std::vector<uint8_t> body(BODY + 1);
    uLongf got = uLongf(body.size());
    ASSERT_EQ(uncompress(body.data(), &got, f.data() + 76, uLong(f.size() - 76)), Z_OK);
    EXPECT_EQ(got, BODY);
    EXPECT_TRUE(std::equal(body.begin(), body.begin() + std::ptrdiff_t(BODY), a.body));
}

// present false means no file at all; result is the code load() must return.
struct load_case {
    const char* name;
    bool present;
    std::vector<uint8_t> file;
    int result;
};

// Both helpers take the file by value and resize the copy; padded fills its new bytes with zeros.
std::vector<uint8_t> truncated(std::vector<uint8_t> f, size_t n) {
    f.resize(n);
    return f;
}

std::vector<uint8_t> padded(std::vector<uint8_t> f, size_t n) {
    f.resize(n, 0);
    return f;
}

// Missing files give -6; short, cut, overlong or undecodable files and a wrong length field give
// -3; a wrong version, signature or type gives -7. The padded case is the good file with zeros
// appended up to 140433 bytes.
TEST_F(StateSlot, LoadFailuresLeaveMachineAndSlot) {
    const std::vector<uint8_t> body = pattern_bytes(BODY, 3);
    const std::vector<uint8_t> good = make_file("ROVA", 2000, 1, BODY, body);
    const load_case cases[] = {
        {"missing file", false, {}, -6},
        {"60 bytes", true, std::vector<uint8_t>(60, 0), -3},
        {"header only", true, truncated(good, 76), -3},
        {"truncated stream", true, truncated(good, good.size() / 2), -3},
        {"longer than any state", true, padded(good, 140433), -3},
        {"version 1999", true, make_file("ROVA", 1999, 1, BODY, body), -7},
        {"another signature", true, make_file("ROVB", 2000, 1, BODY, body), -7},
        {"a battery file", true, make_file("ROVA", 2000, 2, BODY, body), -7},
        {"length field wrong", true, make_file("ROVA", 2000, 1, BODY - 1, body), -3},
        {"body too short", true, make_file("ROVA", 2000, 1, BODY, pattern_bytes(1000, 4)), -3},
        {"body too long", true, make_file("ROVA", 2000, 1, BODY, pattern_bytes(BODY + 1, 5)), -3},
        {"not a zlib stream", true, padded(truncated(good, 76), 400), -3},
        {"a good file", true, good, 0},
    };
    for (const load_case& c : cases) {
        SCOPED_TRACE(c.name);
        savedState s("Loader", 0x0001);
        // The slot is captured and the old file removed before each case, so a failing load has
        // known content to keep and no earlier case's file can answer.
        s.capture();
        std::vector<uint8_t> slot_before(s.body, s.body + BODY);
        std::vector<uint8_t> machine_before = machine_body();
        std::remove(path(s.stateFile).c_str());
        if (c.present) {
            ASSERT_TRUE(write_file(path(s.stateFile), c.file));
        }
        EXPECT_EQ(s.load(), c.result);
        // On success only the body is compared with the file's pattern; on failure both the slot
        // and the machine must be as they were.
        if (c.result == 0) {
            EXPECT_TRUE(std::equal(body.begin(), body.end(), s.body));
        } else {
            EXPECT_TRUE(std::equal(slot_before.begin(), slot_before.end(), s.body));
            EXPECT_EQ(machine_body(), machine_before);
        }
    }
}

// Each flag sets one fake to fail; result is the code save() must return.
struct save_case {
    const char* name;
    bool folder_missing, fail_create, fail_open, short_write;
    int result;
};

// -1 when the folder cannot be made, -2 when the file cannot be opened or is written short; a
// folder made on the way still saves.
const save_case SAVE_CASES[] = {
    {"folder made on the way", true, false, false, false, 0},
    {"folder cannot be made", true, true, false, false, -1},
    {"file cannot be opened", false, false, true, false, -2},
    {"a short write", false, false, false, true, -2},
};

// Each case removes ROVA11; where the folder is meant to exist it is made again with a three-byte
// file that a failed save must leave as it was.
TEST_F(StateSlot, SaveFailureCodesKeepTheOldFile) {
    for (const save_case& c : SAVE_CASES) {
        SCOPED_TRACE(c.name);
        savedState s("Saver", 0x0002);
        std::error_code ec;
        std::filesystem::remove_all(dir.path + "/ROVA11", ec);
        const std::vector<uint8_t> old = {'o', 'l', 'd'};
        if (!c.folder_missing) {
            ASSERT_EQ(::mkdir((dir.path + "/ROVA11").c_str(), 0777), 0);
            ASSERT_TRUE(write_file(path(s.stateFile), old));
        }
        saver.fail_create = c.fail_create;
        dev.fail_write_open = c.fail_open;
        dev.short_write = c.short_write;
        EXPECT_EQ(s.save(), c.result);
        // A save that cannot make its folder leaves the slot marked empty.
        if (c.result == -1) {
            EXPECT_EQ(s.empty, 1);
        }
        if (c.result < 0 && !c.folder_missing) {
            EXPECT_EQ(read_file(path(s.stateFile)), old);
        }
        if (c.result == 0) {
            EXPECT_GT(read_file(path(s.stateFile)).size(), 76u);
        }
        // The fakes are reset at the end of each case so the next case starts with none failing.
        saver.fail_create = dev.fail_write_open = dev.short_write = false;
    }
}

// A saver rooted at "/" over a device rooted at ROVA11: the file must appear directly in ROVA11,
// and load must find it under the same name.
TEST_F(StateSlot, RootFolderHasNoDoubleSlash) {
    folder_device root_dev(dir.path + "/ROVA11");
    fake_saver root_saver("/", &root_dev);
    saver_current = &root_saver;
    savedState s("A", 0x1234);
    ASSERT_EQ(s.save(), 0);
    EXPECT_TRUE(test_support::exists(dir.path + "/ROVA11/00BE-1234.rvs"));
    EXPECT_EQ(s.load(), 0);
}

// ---- Battery files -----------------------------------------------------------------------

TEST_F(StateSlot, BatteryRamGoesToItsFileMappedOrNot) {
    // The booted cartridge has 0x4000 bytes of battery RAM; the loop saves it first mapped, then
    // switched out.
    ASSERT_NE(sram_state.data, nullptr);
    ASSERT_EQ(sram_state.size, 0x4000u);
    for (int mapped = 1; mapped >= 0; mapped--) {
        SCOPED_TRACE(mapped ? "mapped" : "switched out");
        sram_state.mapped = uint8_t(mapped);
        // A different pattern per pass, so the second pass cannot pass on the first pass's file.
        std::vector<uint8_t> content = pattern_bytes(sram_state.size, uint32_t(10 + mapped));
        std::memcpy(sram_state.data, content.data(), content.size());
        savedState s("Battery", 0x0003);
        ASSERT_EQ(s.saveBattery(), 0);
        std::vector<uint8_t> f = read_file(path(s.batteryFile));
        ASSERT_GT(f.size(), 76u);
        EXPECT_EQ(f[6], 2);
        EXPECT_EQ(f[72] | f[73] << 8 | f[74] << 16 | f[75] << 24, 0x4000);
        // The RAM is wiped before loading, so a load that did nothing would fail the comparison.
        std::memset(sram_state.data, 0xFF, sram_state.size);
        ASSERT_EQ(s.loadBattery(), 0);
        EXPECT_TRUE(std::equal(content.begin(), content.end(), sram_state.data));
    }
}

// A missing battery file gives -3, not the -6 of a missing state; another type or version gives
// -7, another size -3. The RAM is filled with 0x5A before each load and must keep it on any
// failure.
TEST_F(StateSlot, BatteryLoadFailures) {
    const std::vector<uint8_t> ram = pattern_bytes(0x4000, 20);
    struct battery_case { const char* name; bool present; std::vector<uint8_t> file; int result; };
    const battery_case cases[] = {
        {"missing file", false, {}, -3},
        {"a saved state", true, make_file("ROVA", 2000, 1, 0x4000, ram), -7},
        {"version 1999", true, make_file("ROVA", 1999, 2, 0x4000, ram), -7},
        {"another size", true, make_file("ROVA", 2000, 2, 0x2000, pattern_bytes(0x2000, 21)), -3},
        {"a good file", true, make_file("ROVA", 2000, 2, 0x4000, ram), 0},
    };
    for (const battery_case& c : cases) {
        SCOPED_TRACE(c.name);
        savedState s("Battery", 0x0004);
        std::remove(path(s.batteryFile).c_str());
        if (c.present) {
            ASSERT_TRUE(write_file(path(s.batteryFile), c.file));
        }
        std::memset(sram_state.data, 0x5A, sram_state.size);
        EXPECT_EQ(s.loadBattery(), c.result);
        std::vector<uint8_t> expect = c.result == 0 ? ram : std::vector<uint8_t>(0x4000, 0x5A);
        EXPECT_TRUE(std::equal(expect.begin(), expect.end(), sram_state.data));
    }
}

// A battery file that is there but refused is set aside under another name before the
// battery save at the end of the game could write over it; a missing file is no refusal.
TEST_F(StateSlot, RefusedBatteryFileIsKeptAside) {
    const std::vector<uint8_t> ram = pattern_bytes(0x4000, 30);
    std::vector<uint8_t> good = make_file("ROVA", 2000, 2, 0x4000, ram);
    std::vector<uint8_t> short_by_one(good.begin(), good.end() - 1);
    struct refused_case { const char* name; bool present; std::vector<uint8_t> file; bool refused; };
    const refused_case cases[] = {
        {"missing file", false, {}, false},
        {"one byte short", true, short_by_one, true},
        {"a saved state", true, make_file("ROVA", 2000, 1, 0x4000, ram), true},
        {"version 1999", true, make_file("ROVA", 1999, 2, 0x4000, ram), true},
        {"a good file", true, good, false},
    };
    for (const refused_case& c : cases) {
        SCOPED_TRACE(c.name);
        savedState s("Battery", 0x0006);
        std::string file = path(s.batteryFile);
        std::remove(file.c_str());
        std::remove((file + ".damaged").c_str());
        if (c.present) {
            ASSERT_TRUE(write_file(file, c.file));
        }
        // The return code is left unchecked here; only the refused flag and what follows from it
        // are examined.
        s.loadBattery();
        EXPECT_EQ(s.batteryRefused, c.refused ? 1 : 0);
        char kept[64] = "";
        if (!c.refused) {
            EXPECT_EQ(s.keepRefusedBattery(kept, sizeof kept), -1);
            EXPECT_EQ(s.batteryHeld, 0) << "nothing to keep, nothing held";
            continue;
        }
        ASSERT_EQ(s.keepRefusedBattery(kept, sizeof kept), 0);
        EXPECT_EQ(std::string(kept), std::string(s.batteryFile) + ".damaged");
        EXPECT_EQ(read_file(file + ".damaged"), c.file);
        EXPECT_FALSE(test_support::exists(file));
        // The battery save then writes a new file and leaves the kept one.
        ASSERT_EQ(s.saveBattery(), 0);
        EXPECT_GT(read_file(file).size(), 76u);
        EXPECT_EQ(read_file(file + ".damaged"), c.file);
    }
}

// An earlier ".damaged" copy is left as it is and the refused file takes the next name,
// ".damaged2".
TEST_F(StateSlot, RefusedBatteryFileFindsAFreeName) {
    savedState s("Battery", 0x0007);
    std::string file = path(s.batteryFile);
    const std::vector<uint8_t> older = {'o', 'l', 'd', 'e', 'r'}, cut = {'R', 'O', 'V'};
    ASSERT_TRUE(write_file(file + ".damaged", older));
    ASSERT_TRUE(write_file(file, cut));
    s.loadBattery();
    ASSERT_EQ(s.batteryRefused, 1);
    char kept[64];
    ASSERT_EQ(s.keepRefusedBattery(kept, sizeof kept), 0);
    EXPECT_EQ(std::string(kept), std::string(s.batteryFile) + ".damaged2");
    EXPECT_EQ(read_file(file + ".damaged"), older);
    EXPECT_EQ(read_file(file + ".damaged2"), cut);
}

// When the refused file cannot be moved, it stays, and no battery save writes over it.
TEST_F(StateSlot, RefusedBatteryFileThatCannotMoveIsNeverWrittenOver) {
    // The rename fails, so keepRefusedBattery returns -1 and the file is marked held. The battery
    // save then returns STATE_ERR_WRITE without a single write on the device, and the file keeps
    // its four bytes.
    savedState s("Battery", 0x0008);
    std::string file = path(s.batteryFile);
    const std::vector<uint8_t> cut = {'R', 'O', 'V', 'A'};
    ASSERT_TRUE(write_file(file, cut));
    s.loadBattery();
    ASSERT_EQ(s.batteryRefused, 1);
    dev.fail_rename = true;
    char kept[64];
    EXPECT_EQ(s.keepRefusedBattery(kept, sizeof kept), -1);
    EXPECT_EQ(s.batteryHeld, 1);
    dev.fail_rename = false;
    int writes = dev.writes;
    EXPECT_EQ(s.saveBattery(), STATE_ERR_WRITE);
    EXPECT_EQ(dev.writes, writes);
    EXPECT_EQ(read_file(file), cut);
}

struct cut_copy_case {
    const char* name;
    bool battery;  // the battery file; else the saved state, put right at a game's start
    bool cut;      // the ".new" copy is cut short; else it is whole
};

// Each kind of file, with the ".new" copy cut short and whole.
const cut_copy_case CUT_COPY_CASES[] = {
    {"battery file, a cut .new", true, true},
    {"battery file, a whole .new", true, false},
    {"saved state, a cut .new", false, true},
    {"saved state, a whole .new", false, false},
};

// A save cut short between its renames left the file before as ".old" and the new one
// as ".new": the ".new" takes the name only when it reads whole for its kind, else the
// file before comes back and the cut copy is kept aside.
TEST_F(StateSlot, ACutCopyNeverTakesTheNameFromAWholeOne) {
    // All four names are cleared first. Cutting four bytes off the end of the zlib stream, which
    // ends with its Adler-32 check, makes the ".new" unreadable, so the ".old" body must win and
    // the cut copy must end up as ".damaged".
    for (const cut_copy_case& c : CUT_COPY_CASES) {
        SCOPED_TRACE(c.name);
        savedState s("Cut Copy", 0x0009);
        std::string file = path(c.battery ? s.batteryFile : s.stateFile);
        for (const char* suffix : {"", ".new", ".old", ".damaged"}) std::remove((file + suffix).c_str());
        size_t size = c.battery ? sram_state.size : BODY;
        uint8_t type = c.battery ? 2 : 1;
        const std::vector<uint8_t> old_body = pattern_bytes(size, 40), new_body = pattern_bytes(size, 41);
        std::vector<uint8_t> fresh = make_file("ROVA", 2000, type, uint32_t(size), new_body);
        if (c.cut) fresh.resize(fresh.size() - 4);
        ASSERT_TRUE(write_file(file + ".old", make_file("ROVA", 2000, type, uint32_t(size), old_body)));
        ASSERT_TRUE(write_file(file + ".new", fresh));
        const std::vector<uint8_t>& taken = c.cut ? old_body : new_body;
        ::testing::internal::CaptureStderr();
        if (c.battery) {
            EXPECT_EQ(s.loadBattery(), 0);
            EXPECT_TRUE(std::equal(taken.begin(), taken.end(), sram_state.data));
        } else {
            // The battery file is put right inside loadBattery; the saved state needs
            // recoverStateFile called before load.
            s.recoverStateFile();
            EXPECT_FALSE(test_support::exists(file + ".old")) << "put right before any load";
            EXPECT_EQ(s.load(), 0);
            EXPECT_TRUE(std::equal(taken.begin(), taken.end(), s.body));
        }
        ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(test_support::exists(file + ".new"));
        EXPECT_FALSE(test_support::exists(file + ".old"));
        EXPECT_EQ(test_support::exists(file + ".damaged"), c.cut);
        if (c.cut) {
            EXPECT_EQ(read_file(file + ".damaged"), fresh);
        }
    }
}

// With the battery RAM freed, both battery calls return 0 without opening any file, and no battery
// file appears.
TEST_F(StateSlot, NoBatteryRamNoFile) {
    emu_free_sram();
    savedState s("No Battery", 0x0005);
    EXPECT_EQ(s.saveBattery(), 0);
    EXPECT_EQ(s.loadBattery(), 0);
    EXPECT_EQ(dev.opens, 0);
    EXPECT_FALSE(test_support::exists(path(s.batteryFile)));
}

}  // namespace
