// The pads test cartridge, run headless with a script: what the 68000 reads from the
// controller ports for the 3-button, 6-button and 4-way protocols.
#include <gtest/gtest.h>

#include <vector>

#include "base/runtime.h"
#include "cpu68k/cpu68k.h"
#include "input/input.h"
#include "machine/event.h"
#include "machine/io.h"
#include "platform/mtap.h"
#include "platform/pad.h"
#include "platform/script.h"
#include "tests/support/cart_boot.h"

namespace {

// Work RAM offsets the cartridge writes.
constexpr int VBLANKS = 0x00;
constexpr int ROUNDS = 0x04;
constexpr int PAD_1 = 0x08;
constexpr int PAD_2 = 0x10;
constexpr int FOUR_WAY = 0x18;
constexpr int ADAPTER_ID = 0x20;

uint32_t ram_long(int offset) {
    const uint8_t* p = cpu68k_ram + offset;
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Bytes read from the ports with control 0x40: a TH-high read shows the latch's TH bit
// (0x40), a TH-low read does not; every button bit is 0 while pressed.
struct port_bytes {
    uint8_t th_high, th_low;          // first pulse: 3-button bytes
    uint8_t six_id, six_extra, six_all;  // pulses 2 and 3: 6-button bytes
};

struct phase {
    const char* name;
    uint32_t last_frame;
    port_bytes pad1;        // SQUARE CIRCLE START UP = A C START UP;  then X Y Z MODE B DOWN
    port_bytes pad2;        // CIRCLE = C;                             then A START
    uint8_t four_way[8];    // pads 1, 3, 4, 5 on port A: TH high, TH low each
};

const phase PHASES[] = {
    {"frames 1-10", 10,
     {0x5E, 0x02, 0x00, 0x5F, 0x0F},
     {0x5F, 0x33, 0x30, 0x5F, 0x3F},
     // pad 1 A C START UP; pad 3 B RIGHT; pad 4 nothing; pad 5 START
     {0x5E, 0x02, 0x67, 0x33, 0x7F, 0x33, 0x7F, 0x13}},
    {"frames 11-20", 20,
     {0x6D, 0x31, 0x30, 0x60, 0x3F},
     {0x7F, 0x03, 0x00, 0x7F, 0x0F},
     // pad 1 X Y Z MODE B DOWN; pad 3 nothing; pad 4 A LEFT; pad 5 only unmapped buttons
     {0x6D, 0x31, 0x7F, 0x33, 0x7B, 0x23, 0x7F, 0x33}},
};

void expect_port(int offset, const port_bytes& want) {
    EXPECT_EQ(cpu68k_ram[offset + 0], want.th_high) << "TH high, first pulse";
    EXPECT_EQ(cpu68k_ram[offset + 1], want.th_low) << "TH low, first pulse";
    EXPECT_EQ(cpu68k_ram[offset + 2], want.six_id) << "TH low, second pulse";
    EXPECT_EQ(cpu68k_ram[offset + 3], want.six_extra) << "TH high, third pulse";
    EXPECT_EQ(cpu68k_ram[offset + 4], want.six_all) << "TH low, third pulse";
}

TEST(PadsCartridge, EchoesTheControllerPorts) {
    std::vector<uint8_t> image;
    ASSERT_TRUE(cart_image_load(ROVA_BINARY_DIR "/carts/pads.bin", &image));
    ASSERT_GE(image.size(), 0x200u);
    ASSERT_EQ(script_load(ROVA_SOURCE_DIR "/tests/input/pads_cart.script"), 0);
    uint32_t quit = script_quit_frame();
    ASSERT_EQ(quit, PHASES[1].last_frame);

    // Start-up: the multitap and the pads.
    mtap_connect(1);
    mtapInit();
    padInit(0);
    input_init();
    ASSERT_EQ(system_config.multitap, 1);

    // The header's I/O field ("J64") asks for 6-button pads and the 4-way adapter.
    cart_boot(image);
    ASSERT_EQ(io_six_button, 1);
    ASSERT_EQ(io_four_way, 1);
    emu_set_running(1);
    system_set_run_mode(RUN_MODE_EMULATING);

    uint32_t frame = 1;
    for (const phase& p : PHASES) {
        SCOPED_TRACE(p.name);
        for (; frame <= p.last_frame; frame++) {
            pad_set_frame(frame);
            input_update();
            event_run_frame();
        }
        ASSERT_FALSE(cpu68k_halted);
        ASSERT_GT(ram_long(VBLANKS), 0u) << "the cartridge never saw a vertical blank";
        ASSERT_GT(ram_long(ROUNDS), 0u) << "the cartridge never finished a round of reads";
        {
            SCOPED_TRACE("pad 1 on port A");
            expect_port(PAD_1, p.pad1);
        }
        {
            SCOPED_TRACE("pad 2 on port B");
            expect_port(PAD_2, p.pad2);
        }
        for (int sel = 0; sel < 4; sel++) {
            SCOPED_TRACE(testing::Message() << "4-way selection " << sel);
            EXPECT_EQ(cpu68k_ram[FOUR_WAY + 2 * sel], p.four_way[2 * sel]) << "TH high";
            EXPECT_EQ(cpu68k_ram[FOUR_WAY + 2 * sel + 1], p.four_way[2 * sel + 1]) << "TH low";
        }
        EXPECT_EQ(cpu68k_ram[ADAPTER_ID], 0x70);
    }
    system_set_run_mode(RUN_MODE_MENUS);
    emu_set_running(0);
    script_clear();
    cart_eject();
}

}  // namespace
