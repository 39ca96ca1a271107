#pragma once
// Scripted input for headless runs: one line a change, "#" starts a comment.
//   <frame> <pad> <BUTTON ...|->   buttons held from that frame until the pad's next line
//   shot <frame> <file.png>        save the picture of that frame
//   quit <frame>                   end the run after that frame
// Frames count from 1; "+N" means N frames after the previous line (of any kind; the
// first line counts from 0). Pads are 1-5: pad 1 is port 0 slot 0, pad 2 port 1 slot 0,
// pads 3-5 port 0 slots 1-3 behind a multitap.
// Each pad's lines come in frame order and a pad gets at most one line per frame; shot
// and quit lines may stand anywhere, and there is at most one quit line.
#include <cstddef>
#include <cstdint>

// Pads a script can drive.
constexpr int SCRIPT_PADS = 5;
// Largest script file accepted.
constexpr size_t SCRIPT_MAX_BYTES = 16u << 20;

// Loads a script; 0 on success, negative with a message on stderr when it is unreadable
// or malformed. A script that fails leaves the one loaded before in place.
int script_load(const char* path);
// Loads a script from `length` bytes of text; `name` stands for the file in messages.
// Same results as script_load.
int script_parse(const char* text, size_t length, const char* name);
// Forgets the loaded script: no buttons, shots or quit frame.
void script_clear();
// True when a script is loaded.
bool script_active();
// Button names held on `pad` (0-4) during `frame`, as a mask of SCRIPT_BUTTON_* bits.
uint32_t script_buttons(uint32_t frame, int pad);
// The screenshot path wanted at `frame`, or null; several shots of one frame come
// one after another with `index` 0, 1, ...
const char* script_shot(uint32_t frame, int index);
// Every shot line in turn, `index` from 0: its path and frame, or null past the last.
const char* script_shot_line(int index, uint32_t* frame);
// The latest frame that a shot line names, or 0 when the script has none.
uint32_t script_last_shot_frame();
// The frame after which the run ends, or 0 when the script has no quit line.
uint32_t script_quit_frame();

// Button bits, in the order the script names them.
constexpr uint32_t SCRIPT_BUTTON_UP = 1u << 0;
constexpr uint32_t SCRIPT_BUTTON_DOWN = 1u << 1;
constexpr uint32_t SCRIPT_BUTTON_LEFT = 1u << 2;
constexpr uint32_t SCRIPT_BUTTON_RIGHT = 1u << 3;
constexpr uint32_t SCRIPT_BUTTON_CROSS = 1u << 4;
constexpr uint32_t SCRIPT_BUTTON_CIRCLE = 1u << 5;
constexpr uint32_t SCRIPT_BUTTON_SQUARE = 1u << 6;
constexpr uint32_t SCRIPT_BUTTON_TRIANGLE = 1u << 7;
constexpr uint32_t SCRIPT_BUTTON_L1 = 1u << 8;
constexpr uint32_t SCRIPT_BUTTON_L2 = 1u << 9;
constexpr uint32_t SCRIPT_BUTTON_R1 = 1u << 10;
constexpr uint32_t SCRIPT_BUTTON_R2 = 1u << 11;
constexpr uint32_t SCRIPT_BUTTON_L3 = 1u << 12;
constexpr uint32_t SCRIPT_BUTTON_R3 = 1u << 13;
constexpr uint32_t SCRIPT_BUTTON_START = 1u << 14;
constexpr uint32_t SCRIPT_BUTTON_SELECT = 1u << 15;
