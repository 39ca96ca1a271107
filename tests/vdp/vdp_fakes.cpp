/*
 * Supplies what the VDP reads from the rest of the machine: the region, 68000 RAM, clock, PC and
 * halt and IRQ-hold flags, a cartridge that DMA reads through rom_word, and log hooks that format
 * each line into fake_logs. fake_vdp_reset sets all of these to a known state and then calls
 * vdp_reset; fake_logs is cleared after that call, so lines the reset itself logs never reach a
 * test.
 */
#include "vdp_fakes.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/emu.h"
#include "cpu68k/cpu68k.h"
#include "vdp/vdp.h"

std::vector<std::string> fake_logs;
bool emu_log_on = true;

int32_t emu_region;
cpu68k_state cpu68k_regs;
uint8_t* cpu68k_ram;
int32_t cpu68k_clocks;
int cpu68k_halted;
int cpu68k_hold_irq;

namespace {

std::vector<uint8_t> rom_bytes;
uint8_t ram_bytes[CPU68K_RAM_BYTES];

// The cartridge as a DMA reads it: bytes past its end read 0.
uint8_t rom_byte(uint32_t offset) { return offset < rom_bytes.size() ? rom_bytes[offset] : 0; }
// Big-endian: bytes 0x12, 0x34 read 0x1234, and a word starting on the last byte gets 0 as its low
// half.
uint16_t rom_word(uint32_t offset) { return uint16_t(rom_byte(offset) << 8 | rom_byte(offset + 1)); }

void record(const char* fmt, va_list args) {
    // vsnprintf cuts longer lines to 511 characters.
    char text[512];
    std::vsnprintf(text, sizeof text, fmt, args);
    fake_logs.push_back(text);
}

}  // namespace

int fake_log_count(const std::string& text) {
    int n = 0;
    for (const std::string& line : fake_logs) n += line.find(text) != std::string::npos;
    return n;
}

void fake_vdp_reset(int region) {
    emu_region = region;
    rom_bytes.clear();
    vdp_set_machine(rom_word, fake_stall);
    std::memset(ram_bytes, 0, sizeof ram_bytes);
    cpu68k_ram = ram_bytes;
    cpu68k_clocks = 0;
    emu_log_on = true;
    cpu68k_halted = 0;
    cpu68k_hold_irq = 0;
    std::memset(&cpu68k_regs, 0, sizeof cpu68k_regs);
    cpu68k_regs.pc = 0x1234;
    vdp_reset();
    fake_logs.clear();
}

void fake_set_rom(const std::vector<uint8_t>& bytes) {
    rom_bytes = bytes;
}

void emu_error(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    record(fmt, args);
    va_end(args);
}

void emu_log_info(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    record(fmt, args);
    va_end(args);
}

void emu_log_warn(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    record(fmt, args);
    va_end(args);
}

void emu_log_vdp(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    record(fmt, args);
    va_end(args);
}
