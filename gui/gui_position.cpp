// Where the picture sits on the television: the settings keep an offset pair for each
// TV mode, and a modal screen moves it with the arrows.
#include "gui/gui.h"

#include "core/system.h"
#include "display/bfntFont.h"
#include "display/display.h"
#include "platform/gsScreen.h"
#include "platform/pad.h"

namespace {

struct offset_pair {
    uint8_t* x;
    uint8_t* y;
};

// The settings' offset pair for the mode in use (menus or emulation); null for a mode
// that has none.
offset_pair position_offsets() {
    int mode = system_run_mode.load() == RUN_MODE_MENUS ? system_config.menu_video_mode
                                                        : system_config.emu_video_mode;
    settings_record& s = system_config.settings;
    if (mode == GS_TV_NTSC) return {&s.ntsc_x, &s.ntsc_y};
    if (mode == GS_TV_PAL) return {&s.pal_x, &s.pal_y};
    return {nullptr, nullptr};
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
    offset_pair xy = position_offsets();
    if (xy.x && display_gs) display_gs->setDisplayPosition(*xy.x, *xy.y);
}

void gui_reposition_screen() {
    offset_pair xy = position_offsets();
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
        if ((dx || dy) && xy.x) {
            // The offsets are bytes: moving past 0 wraps to 255.
            *xy.x = uint8_t(*xy.x + dx);
            *xy.y = uint8_t(*xy.y + dy);
            if (display_gs) display_gs->setDisplayPosition(*xy.x, *xy.y);
        }
        gui_end_frame();
    }
}
