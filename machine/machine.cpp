/*
 * Gives the VDP its ROM reader and DMA stall, initialises the modules and resets them in a fixed
 * order.
 */
#include "machine/machine.h"

#include "base/emu.h"
#include "cpu68k/cpu68k.h"
#include "machine/event.h"
#include "machine/io.h"
#include "machine/mem68k_map.h"
#include "machine/memz80_map.h"
#include "sound/sound.h"
#include "vdp/vdp.h"
#include "z80/cpuz80.h"

namespace {

// Stays null until installed; emu_reset then leaves the pad type as it is.
int (*menu_select_held)() = nullptr;

// A DMA from the cartridge reads it outside the 68000's map: bytes past the end of the
// loaded image read 0, as they do through the map.
uint8_t rom_byte(uint32_t offset) {
    // A null image reads 0 as well.
    return rom_data && offset < rom_size ? rom_data[offset] : 0;
}

uint16_t rom_word(uint32_t offset) {
    // The high byte comes first: bytes 0x12, 0x34 give 0x1234.
    return uint16_t(rom_byte(offset) << 8 | rom_byte(offset + 1));
}

}  // namespace

void emu_init_modules() {
    int rc;
    vdp_set_machine(rom_word, event_freeze_for_dma);
    if ((rc = mem68k_init()) != 0) emu_error("Failed to initialise mem68k module (%d)", rc);
    if ((rc = memz80_init()) != 0) emu_error("Failed to initialise memz80 module (%d)", rc);
    if ((rc = vdp_init()) != 0) emu_error("Failed to initialise vdp module (%d)", rc);
    // The event clocks are set from the VDP's timing after vdp_init has run and before the 68000
    // starts.
    event_restart_line();
    if ((rc = cpu68k_init()) != 0) emu_error("Failed to initialise cpu68k module (%d)", rc);
    if ((rc = cpuz80_init()) != 0) emu_error("Failed to initialise cpuz80 module (%d)", rc);
    if ((rc = sound_init()) != 0) emu_error("Failed to initialise sound module (%d)", rc);
}

void emu_reset() {
    mem68k_init();
    vdp_reset();
    event_restart_line();
    cpu68k_reset();
    io_reset_timers();
    event_reset_frame_count();
    cpuz80_reset();
    if (sound_reset() != 0) emu_error("sound failure");
    // This can only turn 6-button pads off; it never turns them on.
    if (menu_select_held && menu_select_held()) io_six_button = 0;
}

void emu_set_menu_select_query(int (*held)()) {
    menu_select_held = held;
}
