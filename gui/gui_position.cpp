// Where the picture sits on the television: the settings keep an offset pair for each
// TV mode, and a modal screen moves it with the arrows.
#include "gui/gui.h"

#include "base/runtime.h"
#include "display/bfntFont.h"
#include "display/display.h"
#include "platform/gsScreen.h"
#include "platform/pad.h"

namespace {

// Which of the settings' offset pairs the mode in use (menus or emulation) moves: 0 none,
// else GS_TV_NTSC or GS_TV_PAL.
int position_mode() {
    int mode = system_run_mode.load() == RUN_MODE_MENUS ? system_config.menu_video_mode
                                                        : system_config.emu_video_mode;
    return mode == GS_TV_NTSC || mode == GS_TV_PAL ? mode : 0;
}

uint8_t* offset_x(settings_record& s, int mode) { return mode == GS_TV_PAL ? &s.pal_x : &s.ntsc_x; }
uint8_t* offset_y(settings_record& s, int mode) { return mode == GS_TV_PAL ? &s.pal_y : &s.ntsc_y; }

void show_position(int mode) {
    settings_record s = system_config.settings;
    if (display_gs) display_gs->setDisplayPosition(*offset_x(s, mode), *offset_y(s, mode));
}

struct corner_line {
    int x0, y0, x1, y1;
};

// Each corner outlined by three lines.
const corner_line CORNER_LINES[] = {
    {0, 0, 40, 0},       {0, 0, 0, 80},       {0, 40, 40, 40},
    {280, 0, 320, 0},    {319, 0, 319, 80},   {280, 40, 320, 40},
    {0, 144, 0, 224},    {0, 184, 40, 184},   {0, 224, 40, 224},
    {280, 224, 319, 224}, {319, 144, 319, 224}, {280, 184, 319, 184},
};

}  // namespace

void gui_apply_screen_position() {
    int mode = position_mode();
    if (mode) show_position(mode);
}

void gui_reposition_screen() {
    int mode = position_mode();
    for (;;) {
        if (display_gs)
            for (const corner_line& l : CORNER_LINES)
                display_gs->drawLine(l.x0, l.y0, l.x1, l.y1, 10, 0x80FFFFFF);
        bfnt_body.print(0, 320, 96, 15, GUI_COLOUR_ITEM, BFNT_ALIGN_CENTRE,
                        "Use the arrow buttons to re-position\nthe screen. Press X when done.");
        uint16_t held = 0, pressed = 0;
        gui_read_pad(&held, &pressed);
        if (pressed & PAD_BUTTON_CROSS) return;
        int dx = (held & PAD_BUTTON_RIGHT) ? 1 : (held & PAD_BUTTON_LEFT) ? -1 : 0;
        int dy = (held & PAD_BUTTON_DOWN) ? 1 : (held & PAD_BUTTON_UP) ? -1 : 0;
        if ((dx || dy) && mode) {
            // The offsets are bytes: moving past 0 wraps to 255.
            system_edit_settings([&](settings_record& s) {
                *offset_x(s, mode) = uint8_t(*offset_x(s, mode) + dx);
                *offset_y(s, mode) = uint8_t(*offset_y(s, mode) + dy);
            });
            show_position(mode);
        }
        gui_end_frame();
    }
}
