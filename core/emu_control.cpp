/*
 * Brings up the emulated machine's modules and resets them to a starting state. Each failure goes
 * to emu_error, which clears the running flag, and every later module is still tried.
 */
#include "core/emu.h"

#include "cpu68k/cpu68k.h"
#include "cpu68k/io.h"
#include "cpu68k/mem68k.h"
#include "input/input.h"
#include "sound/sound.h"
#include "vdp/vdp.h"
#include "z80/cpuz80.h"

void emu_init_modules() {
    int rc;
    if ((rc = mem68k_init()) != 0) emu_error("Failed to initialise mem68k module (%d)", rc);
    if ((rc = memz80_init()) != 0) emu_error("Failed to initialise memz80 module (%d)", rc);
    if ((rc = vdp_init()) != 0) emu_error("Failed to initialise vdp module (%d)", rc);
    if ((rc = cpu68k_init()) != 0) emu_error("Failed to initialise cpu68k module (%d)", rc);
    if ((rc = cpuz80_init()) != 0) emu_error("Failed to initialise cpuz80 module (%d)", rc);
    if ((rc = sound_init()) != 0) emu_error("Failed to initialise sound module (%d)", rc);
}

void emu_reset() {
    cpu68k_halted = 0;
    mem68k_init();
    vdp_reset();
    // A frame abandoned midway must not make the next start mid-frame.
    vdp_timing.line = 0;
    cpu68k_reset();
    cpuz80_reset();
    if (sound_reset() != 0) emu_error("sound failure");
    // Holding the menu's select input during a reset clears io_six_button; otherwise it keeps its
    // value.
    if (input_menu_select_held()) io_six_button = 0;
}
