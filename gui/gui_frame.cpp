// The frame steps every menu loop shares: the end of a frame, the background, the bottom
// scroller, the fades and the "Loading..." box.
#include "gui/gui.h"

#include <cstdlib>

#include "base/runtime.h"
#include "display/bfntFont.h"
#include "display/display.h"
#include "gui/zoomBox.h"
#include "host/video.h"
#include "platform/gsScreen.h"

const char GUI_SCROLLER_TEXT[] =
    "    ROVA --- Produced for Kestrelmoor            Visit WWW.KESTRELMOOR.EXAMPLE"
    " for all your console peripherals";

namespace {

constexpr uint32_t CLEAR_COLOUR = 0x80000000;
constexpr uint32_t OPAQUE_TEXTURE = 0x80808080;
constexpr uint32_t CLEAR_TEXTURE = 0x00808080;

// The scroller keeps its place from one showing of the menus to the next.
int scroller_x = 310;
int scroller_counter = 1;
int scroller_width = 0;
bool scroller_measured = false;
// The scroller's right edge: text that would pass it breaks onto lines below the screen.
constexpr int SCROLLER_RIGHT = 336;
constexpr int SCROLLER_START = 310;
constexpr int SCROLLER_Y = 224;

// Fades run 64 frames, 2 alpha steps apart.
constexpr int FADE_FRAMES = 64;

guiFrameHook frame_hook = nullptr;

// Width and height exponents of the smallest power of two not below `n`, at most 10.
int log2_above(int n) {
    int e = 0;
    while (e < 10 && (1 << e) < n) e++;
    return e;
}

void select_background() {
    const texture_slot& bg = display_textures[TEXTURE_BACKGROUND];
    display_gs->selectTexture(bg.address, bg.buffer_width, log2_above(bg.width),
                              log2_above(bg.height), bg.psm);
}

// The background seen through a Gouraud rectangle whose alpha runs from `left` at x0 to
// `right` at x1.
void background_blend(int x0, int x1, uint32_t left, uint32_t right) {
    gsVertex tl{x0, 220, x0, 220, left}, tr{x1, 220, x1, 220, right};
    gsVertex bl{x0, 240, x0, 240, left}, br{x1, 240, x1, 240, right};
    display_gs->drawRectTexturedGouraud(tl, tr, bl, br, 9);
}

// The loading box as its frames show it once it has opened.
void loading_frame() {
    gui_draw_background();
    gui_draw_scroller();
    if (display_gs) display_gs->drawRectFlat(40, 130, 280, 166, 4, GUI_COLOUR_BODY);
    bfnt_title.print(20, 300, 138, 7, GUI_COLOUR_TEXT, BFNT_ALIGN_CENTRE, "Loading...");
    gui_end_frame();
}

// Runs a box animation in frames of its own until it is done.
void run_box_frames(int x0, int y0, int x1, int y1, int type) {
    zoomBox box(x0, y0, x1, y1, GUI_COLOUR_BODY, type);
    for (int done = 0; !done;) {
        gui_draw_background();
        gui_draw_scroller();
        done = box.step();
        gui_end_frame();
    }
}

}  // namespace

// A fatal box is on the screen: the program may end only with a failure.
bool gui_fatal_showing = false;

void gui_set_frame_hook(guiFrameHook hook) {
    frame_hook = hook;
}

uint32_t gui_frame_number() {
    return video_frame_count() + 1;
}

void gui_end_frame() {
    if (display_gs) {
        gsScreen& gs = *display_gs;
        gs.flush();
        gs.finishFrame();
        gs.waitVSync();
        gs.nextDrawBuffer();
        gs.showNextFrame();
        gs.setZTestEnable(false);
        gs.drawRectFlat(0, 0, GS_WIDTH, GS_HEIGHT, 0, CLEAR_COLOUR);
        gs.setZTestEnable(true);
    }
    int end = frame_hook ? frame_hook(video_frame_count()) : -1;
    // Nothing runs on the console after it is switched off.
    if (end < 0 && video_power_off()) end = 0;
    if (end >= 0) std::exit(end == 0 && gui_fatal_showing ? GUI_FATAL_STATUS : end);
}

void gui_draw_background() {
    if (!display_gs) return;
    display_gs->setTextureFilter(true);
    select_background();
    display_gs->drawRectTextured(0, 0, GS_WIDTH, GS_HEIGHT, 0, 0, GS_WIDTH, GS_HEIGHT, 1,
                                 OPAQUE_TEXTURE);
    display_gs->setTextureFilter(false);
}

void gui_draw_scroller() {
    if (system_config.menu_video_mode != GS_TV_PAL || !display_gs) return;
    if (!scroller_measured) {
        scroller_width = 0;
        for (const char* p = GUI_SCROLLER_TEXT; *p; p++)
            scroller_width += bfnt_title.advance[uint8_t(*p)];
        scroller_measured = true;
    }
    bfnt_title.print(scroller_x, SCROLLER_RIGHT, SCROLLER_Y, 8, GUI_COLOUR_TEXT, BFNT_ALIGN_LEFT,
                     GUI_SCROLLER_TEXT);
    if (--scroller_counter < 0) {
        scroller_x--;
        if (scroller_x < -scroller_width) scroller_x = SCROLLER_START;
        scroller_counter = 1;
    }
    // The text fades out over the last 30 pixels toward each edge and is hidden in the
    // outer 10.
    select_background();
    display_gs->drawRectTextured(0, 220, 10, 240, 0, 220, 10, 240, 9, OPAQUE_TEXTURE);
    background_blend(10, 40, OPAQUE_TEXTURE, CLEAR_TEXTURE);
    display_gs->drawRectTextured(310, 220, 320, 240, 310, 220, 320, 240, 9, OPAQUE_TEXTURE);
    background_blend(280, 310, CLEAR_TEXTURE, OPAQUE_TEXTURE);
}

int gui_scroller_position() {
    return scroller_x;
}

void gui_show_loading() {
    run_box_frames(40, 130, 280, 166, ZOOM_OPENING);
    loading_frame();
    loading_frame();
}

void gui_close_box() {
    run_box_frames(40, 130, 279, 166, ZOOM_CLOSING);
}

void gui_fade_in() {
    for (int n = 128; n > 0; n -= 128 / FADE_FRAMES) {
        gui_draw_background();
        gui_draw_scroller();
        if (display_gs)
            display_gs->drawRectFlat(0, 0, GS_WIDTH, GS_HEIGHT, 12, uint32_t(n) << 24 | GUI_COLOUR_WHITE);
        gui_end_frame();
    }
}

void gui_fade_out_emulation() {
    for (int n = 0; n < 128; n += 128 / FADE_FRAMES) {
        display_present_frame(0);
        if (display_gs)
            display_gs->drawRectFlat(0, 0, GS_WIDTH, GS_HEIGHT, 12, uint32_t(n) << 24 | GUI_COLOUR_WHITE);
        gui_end_frame();
    }
}
