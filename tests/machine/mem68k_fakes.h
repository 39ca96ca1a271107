#pragma once
// Recording stand-ins for the modules the memory map calls, and a fixture that gives
// the map an exactly sized ROM, work RAM and battery RAM, so any access past them
// shows under the address sanitizer.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern std::vector<std::string> calls;     // neighbour calls in order, "name arg ..." in hex
extern std::vector<std::string> warnings;  // emu_log_warn texts
extern uint16_t fake_data_next;            // vdp_dataread returns this and counts it up
extern uint16_t fake_status;               // vdp_status returns this
extern uint8_t fake_hcounter;              // vdp_hcounter returns this
extern int fake_ym_status;                 // sound_ym2612_read returns this

void fakes_clear();

class MemTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // A ROM of `size` bytes, byte i holding (i * 7 + 3) & 0xFF; the map is reset.
    void load_rom(uint32_t size);
    // Battery RAM covering start..end (end exclusive), exactly end - start bytes, each
    // holding its offset's low byte. Not mapped until map() or 0xA130F1.
    void make_sram(uint32_t start, uint32_t end);
    static uint8_t rom_byte(uint32_t i) { return uint8_t(i * 7 + 3); }

    std::vector<uint8_t> rom;
    std::vector<uint8_t> sram;
};
