/*
 * Replaces the machine's subsystem init and reset functions with fakes that append their names to
 * calls, so tests can check the order in which the machine runs them. Init results come from
 * fake_init_result and the sound reset result from fake_sound_reset_result. fakes_clear must run
 * before each test: it routes error and message boxes into error_boxes, sets every result back to
 * 0 and empties both lists.
 */
#include "control_fakes.h"

#include <cstdlib>

#include "base/emu.h"
#include "cpu68k/cpu68k.h"
#include "machine/event.h"
#include "machine/io.h"
#include "machine/mem68k_map.h"
#include "machine/memz80_map.h"
#include "sound/sound.h"
#include "vdp/vdp.h"
#include "z80/cpuz80.h"

std::vector<std::string> calls;
std::vector<std::string> error_boxes;
// Indexed in the order mem68k, memz80, vdp, cpu68k, cpuz80, sound, matching the init fakes below;
// 0 is what each returns after fakes_clear.
int fake_init_result[6];
int fake_sound_reset_result;
int fake_select_held;

int io_six_button;
int io_four_way;

namespace {

void error_box(const char* text) { error_boxes.push_back(text); }
void message_box(const char*, const char* text) { error_boxes.push_back(text); }
// A fatal box aborts the test process instead of being recorded.
void fatal_box(const char*) { std::abort(); }

}  // namespace

void fakes_clear() {
    // Static, so the hook table outlives this call.
    static const emu_box_hooks boxes = {error_box, message_box, fatal_box};
    emu_set_box_hooks(&boxes);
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
// Answers the SELECT query with fake_select_held, which fakes_clear sets back to 0.
int fake_menu_select_held() { return fake_select_held; }
void vdp_set_machine(vdp_rom_word_fn, vdp_stall_fn) { calls.push_back("vdp_set_machine"); }
void event_restart_line() { calls.push_back("event_restart_line"); }
void event_reset_frame_count() { calls.push_back("event_reset_frame_count"); }
// Not recorded in calls, so order checks never see it.
void event_freeze_for_dma(int32_t) {}
void io_reset_timers() { calls.push_back("io_reset_timers"); }
