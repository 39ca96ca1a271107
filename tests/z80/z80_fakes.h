#pragma once
// Recording stand-ins for what the Z80 reaches outside its folder: the 68000 clock,
// work RAM and byte page tables, the sound chips and the log.
#include <cstdint>
#include <string>
#include <vector>

struct fake_call {
    std::string what;  // "ym_read", "ym_write", "psg", "m68k_fetch", "m68k_store", "warn"
    uint32_t address;  // port or 68000 address
    int value;
    std::string text;  // warn: the formatted message
};

extern std::vector<fake_call> fake_calls;
// What the fake YM2612 status read returns.
extern int fake_ym_status;
// A 68000 address space behind the fake byte tables: 16 MB of bytes.
extern std::vector<uint8_t> fake_m68k_space;

// Fills the 68000 byte tables with handlers that record and reach fake_m68k_space,
// gives the fakes a fresh work RAM and clears the record.
void fake_reset();
int fake_count(const std::string& what);

// A flat 64 KB Z80 memory in place of the map, its bytes reached in place (as the RAM's
// are) or only through the page handlers.
enum class flat_access { in_place, handlers };
extern uint8_t flat_ram[0x10000];
void install_flat_ram(flat_access access = flat_access::in_place);
