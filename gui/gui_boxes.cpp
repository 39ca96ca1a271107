// The message boxes every subsystem may use. Both also print their text on stderr, so
// headless runs and tests see them; before the screens exist that is all they do.
#include "gui/gui.h"

#include <cstdio>
#include <cstdlib>

#include "base/console.h"
#include "base/runtime.h"
#include "display/bfntFont.h"
#include "display/display.h"
#include "host/video.h"
#include "platform/gsScreen.h"
#include "platform/pad.h"
#include "platform/pcm.h"

namespace {

constexpr int ERROR_TEXT_BYTES = 1024;

// The error and fatal boxes: x 20, y 100, w 280, h 76, the text centred in the body.
message_box text_box(const char* title, const char* text) {
    int lines = 1;
    for (const char* p = text; *p; p++)
        if (*p == '\n') lines++;
    // 146 = y + 16 + (h - 16) / 2, the body's middle.
    return {20, 100, 280, 76, 146 - lines * bfnt_body.cellHeight / 2, title, text};
}

void box_frame(const message_box& box) {
    gui_draw_background();
    gui_draw_scroller();
    gui_draw_message_box(box);
    gui_end_frame();
}

// A box over emulation takes the screen from the vertical-blank handler, which shows the
// emulated frames only in run mode 2, and starts the buffers afresh so neither shows a
// buffer the other drew. The game's sound pauses while the box shows. Returns whether
// emulation was interrupted.
bool leave_emulation() {
    if (system_run_mode.load() != RUN_MODE_EMULATING) return false;
    system_set_run_mode(RUN_MODE_MENUS);
    pcm_pause();
    display_gs->resetBuffers();
    display_upload_textures();
    display_gs->setZTestEnable(false);
    display_gs->drawRectFlat(0, 0, GS_WIDTH, GS_HEIGHT, 0, 0x80000000);
    display_gs->setZTestEnable(true);
    return true;
}

bool boxes_on_screen() {
    return gui_main_menu != nullptr && display_gs != nullptr;
}

}  // namespace

void gui_draw_message_box(const message_box& box) {
    if (display_gs) {
        display_gs->drawRectFlat(box.x, box.y, box.x + box.w, box.y + 16, 4, GUI_COLOUR_TITLE);
        display_gs->drawRectFlat(box.x, box.y + 16, box.x + box.w, box.y + box.h, 4, GUI_COLOUR_BODY);
    }
    bfnt_title.print(box.x, box.x + box.w, box.y, 5, GUI_COLOUR_TEXT, BFNT_ALIGN_CENTRE, box.title);
    bfnt_body.print(box.x, box.x + box.w, box.textY, 5, GUI_COLOUR_ITEM, BFNT_ALIGN_CENTRE, box.text);
}

void gui_show_error(const char* text) {
    gui_show_message("Error", text);
}

void gui_show_message(const char* title, const char* text) {
    plat_print_box(title, text);
    if (!boxes_on_screen()) return;
    char buffer[ERROR_TEXT_BYTES];
    std::snprintf(buffer, sizeof buffer, "%s\n\nPress START to continue", text);
    message_box box = text_box(title, buffer);

    bool emulating = leave_emulation();
    // A START still held from before (the press that stopped a game, or the one that
    // closed the box before this one) has not been seen by the player as closing it.
    gui_pad_take_held();
    for (;;) {
        uint16_t pressed = 0;
        gui_read_pad(nullptr, &pressed);
        box_frame(box);
        if (pressed & PAD_BUTTON_START) break;
    }
    if (emulating) {
        display_gs->resetBuffers();
        system_set_run_mode(RUN_MODE_EMULATING);
        pcm_play();
    }
}

void gui_fatal_error(const char* text) {
    plat_print_box("Fatal Error", text);
    if (!boxes_on_screen() || gui_fatal_showing) std::exit(GUI_FATAL_STATUS);
    gui_fatal_showing = true;
    message_box box = text_box("Fatal Error", text);
    leave_emulation();
    for (int frames = 0;; frames++) {
        if (video_headless() && frames >= GUI_FATAL_HEADLESS_FRAMES) std::exit(GUI_FATAL_STATUS);
        box_frame(box);
    }
}
