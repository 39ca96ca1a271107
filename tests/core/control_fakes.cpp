#include "control_fakes.h"

#include <cstdlib>

#include "cpu68k/cpu68k.h"
#include "cpu68k/io.h"
#include "cpu68k/mem68k.h"
#include "gui/gui.h"
#include "input/input.h"
#include "sound/sound.h"
#include "vdp/vdp.h"
#include "z80/cpuz80.h"

std::vector<std::string> calls;
std::vector<std::string> error_boxes;
// Indexed in the init order: 0 mem68k, 1 memz80, 2 vdp, 3 cpu68k, 4 cpuz80, 5 sound; a nonzero
// value is returned as that module's failure code.
int fake_init_result[6];
int fake_sound_reset_result;
int fake_select_held;

// State the control code reads and writes, defined here so a test can set it before a call and
// check it after.
int cpu68k_halted;
int io_six_button;
int io_four_way;
vdp_timing_t vdp_timing;

void fakes_clear() {
    calls.clear();
    error_boxes.clear();
    for (int& r : fake_init_result) r = 0;
    fake_sound_reset_result = 0;
    fake_select_held = 0;
}

int mem68k_init() { calls.push_back("mem68k_init"); return fake_init_result[0]; }
int memz80_init() { calls.push_back("memz80_init"); return fake_init_result[1]; }
int vdp_init() { calls.push_back("vdp_init"); return fake_init_result[2]; }
int cpu68k_init() { calls.push_back("cpu68k_init"); return fake_init_result[3]; }
int cpuz80_init() { calls.push_back("cpuz80_init"); return fake_init_result[4]; }
int sound_init() { calls.push_back("sound_init"); return fake_init_result[5]; }
void vdp_reset() { calls.push_back("vdp_reset"); }
void cpu68k_reset() { calls.push_back("cpu68k_reset"); }
void cpuz80_reset() { calls.push_back("cpuz80_reset"); }
int sound_reset() { calls.push_back("sound_reset"); return fake_sound_reset_result; }
// Nonzero stands for SELECT held on the menu pad, which emu_reset reads.
int input_menu_select_held() { return fake_select_held; }

void gui_show_error(const char* text) { error_boxes.push_back(text); }
// A fatal error aborts, ending the test run at once.
void gui_fatal_error(const char*) { std::abort(); }
