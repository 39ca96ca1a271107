/*
 * Defines the globals and neighbour functions the memory map links against, replaced by versions
 * that append each call as formatted hex text to `calls` and answer from the fake_* values;
 * emu_log_warn texts go to `warnings`. MemTest::SetUp fills the 68000 and Z80 RAM with patterns,
 * sets the PC that warnings print, zeroes the battery and I/O state, and loads a 0x1001-byte ROM
 * last. load_rom calls mem68k_init and then clears the logs, so calls made during setup never
 * reach a test's checks.
 */
#include "tests/machine/mem68k_fakes.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/emu.h"
#include "base/runtime.h"
#include "cpu68k/cpu68k.h"
#include "cpu68k/mem68k.h"
#include "machine/io.h"
#include "machine/machine.h"
#include "machine/mem68k_map.h"
#include "sound/sound.h"
#include "vdp/vdp.h"
#include "z80/cpuz80.h"

std::vector<std::string> calls;
std::vector<std::string> warnings;
uint16_t fake_data_next;
uint16_t fake_status;
uint8_t fake_hcounter;
int fake_ym_status;

namespace {

// The format attribute lets the compiler check the arguments of each record call.
void record(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void record(const char* fmt, ...) {
    // vsnprintf truncates any entry longer than 127 characters.
    char text[128];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    calls.push_back(text);
}

}  // namespace

void fakes_clear() {
    calls.clear();
    warnings.clear();
    // vdp_dataread counts up from here: the first read gives 0x1000, the next 0x1001.
    fake_data_next = 0x1000;
    fake_status = 0x3400;
    fake_hcounter = 0x9C;
    fake_ym_status = 0x180;
}

// The 68000's state.
cpu68k_state cpu68k_regs;
uint8_t* cpu68k_ram;
int32_t cpu68k_clocks;

void emu_log_warn(const char* fmt, ...) {
    char text[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    warnings.push_back(text);
}

// The VDP.
vdp_state_t vdp_state;
vdp_timing_t vdp_timing;
void vdp_ctrlwrite(uint16_t word) { record("vdp_ctrlwrite %X", word); }
void vdp_datawrite(uint16_t word) { record("vdp_datawrite %X", word); }
uint16_t vdp_dataread() {
    record("vdp_dataread");
    // Post-increment returns the current value, then advances it for the next read.
    return fake_data_next++;
}
uint16_t vdp_status() {
    record("vdp_status");
    return fake_status;
}
uint8_t vdp_hcounter() { return fake_hcounter; }

// The Z80: a bus request takes the bus at once, as the real control layer does.
uint8_t cpuz80_ram[CPUZ80_RAM_BYTES];
uint32_t cpuz80_bank;
uint8_t cpuz80_running;
uint8_t cpuz80_reset_held;
void cpuz80_bus_request() {
    record("cpuz80_bus_request");
    // Running stops at once, with no wait.
    cpuz80_running = 0;
}
int cpuz80_bus_release() {
    record("cpuz80_bus_release");
    cpuz80_running = 1;
    return 0;
}
void cpuz80_hold_reset() {
    record("cpuz80_hold_reset");
    cpuz80_reset_held = 1;
}
void cpuz80_release_reset() {
    record("cpuz80_release_reset");
    cpuz80_reset_held = 0;
}
void cpuz80_bank_write(uint8_t value) { record("cpuz80_bank_write %X", value); }

// The sound chips.
int sound_ym2612_write(int port, int value) {
    record("sound_ym2612_write %X %X", port, value);
    return 0;
}
int sound_ym2612_read(int port) {
    record("sound_ym2612_read %X", port);
    // Port 1 gives 0x181 with the default status.
    return fake_ym_status + port;
}
int sound_ym2612_reset() {
    record("sound_ym2612_reset");
    return 0;
}
void sound_psg_write(int value) { record("sound_psg_write %X", value); }

void MemTest::SetUp() {
    fakes_clear();
    std::memset(&cpu68k_regs, 0, sizeof cpu68k_regs);
    cpu68k_regs.pc = 0x00012344;
    // Exactly CPU68K_RAM_BYTES on the heap, so an access past the end lands outside the block; for
    // example, i = 0x1234 holds 0x34 ^ 0x12 = 0x26.
    cpu68k_ram = new uint8_t[CPU68K_RAM_BYTES];
    for (uint32_t i = 0; i < CPU68K_RAM_BYTES; i++) cpu68k_ram[i] = uint8_t(i ^ (i >> 8));
    cpu68k_clocks = 0;
    for (uint32_t i = 0; i < CPUZ80_RAM_BYTES; i++) cpuz80_ram[i] = uint8_t(i * 3 + (i >> 8));
    cpuz80_running = 1;
    cpuz80_reset_held = 0;
    std::memset(&vdp_state, 0, sizeof vdp_state);
    std::memset(&vdp_timing, 0, sizeof vdp_timing);
    vdp_timing.lines_total = 262;
    vdp_timing.lines_visible = 224;
    vdp_timing.line_first = 19;
    vdp_timing.line_vblank = 243;
    std::memset(&sram_state, 0, sizeof sram_state);
    emu_region = 0;
    io_six_button = 0;
    io_four_way = 0;
    std::memset(io_port, 0, sizeof io_port);
    // Done last because it runs mem68k_init after all other state is set, then clears the logs.
    load_rom(0x1001);
}

void MemTest::TearDown() {
    emu_free_sram();
    sram_state.write_protect = 0;
    rom_data = nullptr;
    rom_size = 0;
    delete[] cpu68k_ram;
    cpu68k_ram = nullptr;
}

void MemTest::load_rom(uint32_t size) {
    // A fresh vector each time, so the block is always exactly size bytes.
    rom = std::vector<uint8_t>(size);  // a fresh block of exactly size bytes
    for (uint32_t i = 0; i < size; i++) rom[i] = rom_byte(i);
    rom_data = size ? rom.data() : nullptr;
    rom_size = size;
    // Rebuilds the page tables for the new ROM.
    mem68k_init();
    fakes_clear();
}

void MemTest::make_sram(uint32_t start, uint32_t end) {
    // Frees any earlier battery state before pointing data at the test-owned vector; an empty
    // range gives null data.
    emu_free_sram();
    sram = std::vector<uint8_t>(end - start);
    for (size_t i = 0; i < sram.size(); i++) sram[i] = uint8_t(i);
    sram_state.buffer = nullptr;
    sram_state.data = sram.empty() ? nullptr : sram.data();
    sram_state.start = start;
    sram_state.end = end;
    sram_state.size = end - start;
    sram_state.mapped = 0;
    sram_state.write_protect = 0;
}
