#include "display/display.h"

#include <cerrno>
#include <cstdio>
#include <new>

#include "base/runtime.h"
#include "display/bfntFont.h"
#include "host/program_files.h"
#include "host/video.h"
#include "machine/event.h"
#include "platform/gsScreen.h"
#include "vdp/vdp.h"

uint8_t display_frame[DISPLAY_FRAME_STRIDE * DISPLAY_FRAME_ROWS];
uint16_t display_clut[256];
gsScreen* display_gs = nullptr;

std::atomic<int32_t> display_draw_frame{1};
std::atomic<int32_t> display_late{0};
std::atomic<int32_t> display_frames_shown{0};
std::atomic<int32_t> display_vblanks{0};
std::atomic<int32_t> display_rate{0};

namespace {

constexpr int VIDEO_NTSC = 2;
constexpr int VIDEO_PAL = 3;
constexpr uint32_t CLEAR_COLOUR = 0x80000000;
constexpr uint32_t PICTURE_COLOUR = 0x80808080;
constexpr uint32_t COUNTER_COLOUR = 0xB4FFFFFF;

// The built-in screen offsets leave the picture where it was drawn.
static_assert(SETTINGS_DEFAULTS.ntsc_x == GS_HOME_X && SETTINGS_DEFAULTS.ntsc_y == GS_HOME_Y_NTSC &&
                  SETTINGS_DEFAULTS.pal_x == GS_HOME_X && SETTINGS_DEFAULTS.pal_y == GS_HOME_Y_PAL,
              "home positions");

// Vertical blanks in one rate sample: the emulation mode's rate, taken on the main thread
// so the handler reads nothing but atomics.
std::atomic<int32_t> sample_blanks{60};
// The kit as the handler sees it: set once the kit is made, cleared before it goes.
std::atomic<gsScreen*> vsync_screen{nullptr};

void note_emulation_rate() {
    sample_blanks.store(system_config.emu_video_mode == VIDEO_PAL ? 50 : 60);
}

void apply_video_mode(int mode) {
    if (!display_gs) return;
    const settings_record& s = system_config.settings;
    if (mode == VIDEO_NTSC)
        display_gs->setDisplayMode(GS_WIDTH, GS_HEIGHT, s.ntsc_x, s.ntsc_y, GS_PSM_CT16, 4,
                                   GS_TV_NTSC, true, true, GS_PSM_CT16);
    else if (mode == VIDEO_PAL)
        display_gs->setDisplayMode(GS_WIDTH, GS_HEIGHT, s.pal_x, s.pal_y, GS_PSM_CT16, 4,
                                   GS_TV_PAL, true, true, GS_PSM_CT16);
}

uint16_t gs_colour16(int r, int g, int b) {
    return uint16_t(r | g << 5 | b << 10);
}

bool cell_renderer() {
    return system_config.settings.renderer != 0;
}

}  // namespace

int display_init(char console_region) {
    display_shutdown();
    int mode = console_region == 'E' ? VIDEO_PAL : VIDEO_NTSC;
    system_set_fps(mode == VIDEO_PAL ? 50 : 60);
    system_set_emu_video_mode(mode);
    system_set_menu_video_mode(mode);
    note_emulation_rate();
    display_draw_frame = 1;
    display_late = 0;
    display_frames_shown = 0;
    display_vblanks = 0;
    display_rate = 0;

    display_gs = new (std::nothrow) gsScreen;
    if (!display_gs || !display_gs->ready()) {
        delete display_gs;
        display_gs = nullptr;
        return -1;
    }
    display_set_menu_mode();
    display_gs->setAlphaEnable(true);
    vsync_screen = display_gs;
    display_gs->addVSyncHandler(display_vsync_handler);
    display_gs->setTextureFilter(false);

    display_layout_vram();
    // The frame walk draws each line and ends each frame through the display.
    event_set_display({display_render_line, display_end_frame});
    bfnt_body.pipe = display_gs;
    bfnt_title.pipe = display_gs;
    display_upload_textures();
    return 0;
}

void display_shutdown() {
    bfnt_body.pipe = nullptr;
    bfnt_title.pipe = nullptr;
    vsync_screen = nullptr;
    delete display_gs;
    display_gs = nullptr;
}

void display_set_video_mode(int mode) {
    if (mode == VIDEO_NTSC || mode == VIDEO_PAL) {
        system_set_fps(mode == VIDEO_PAL ? 50 : 60);
        system_set_emu_video_mode(mode);
        system_set_menu_video_mode(mode);
        note_emulation_rate();
    }
    display_set_menu_mode();
}

void display_set_emulation_mode() {
    int mode = system_config.emu_video_mode;
    apply_video_mode(mode);
    if (mode == VIDEO_NTSC) system_set_fps(60);
    else if (mode == VIDEO_PAL) system_set_fps(50);
    note_emulation_rate();
}

void display_set_menu_mode() {
    apply_video_mode(system_config.menu_video_mode);
}

void display_update_frame_skip() {
    note_emulation_rate();
    // A late vertical blank costs exactly the next frame's drawing.
    display_draw_frame = display_late.exchange(0) ? 0 : 1;
}

void display_render_line(int line) {
    if (cell_renderer() || !display_draw_frame) return;
    if (line < 0 || line >= int(vdp_timing.lines_visible)) return;
    vdp_defer_line(display_frame, DISPLAY_FRAME_STRIDE, line);
}

void display_end_frame() {
    if (!display_draw_frame) return;
    vdp_flush_lines();
    if (cell_renderer()) vdp_renderframe(display_frame + 8 * DISPLAY_FRAME_STRIDE + 8, DISPLAY_FRAME_STRIDE);
    display_convert_palette();
    display_present_frame(1);
}

void display_convert_palette() {
    for (int i = 0; i < 64; i++) {
        uint16_t word = uint16_t(vdp_state.cram[2 * i] << 8 | vdp_state.cram[2 * i + 1]);
        int r = word >> 1 & 7, g = word >> 5 & 7, b = word >> 9 & 7;
        display_clut[i] = gs_colour16(4 * r, 4 * g, 4 * b);
        display_clut[64 + i] = gs_colour16(2 * r + 16, 2 * g + 16, 2 * b + 16);
        display_clut[128 + i] = gs_colour16(2 * r, 2 * g, 2 * b);
    }
    // Colour 0 of every palette is transparent on the VDP: the background shows there.
    uint16_t background = display_clut[vdp_state.regs[7] & 0x3F];
    for (int i = 0; i < 64; i += 16) display_clut[i] = background;
}

void display_apply_filter() {
    if (display_gs) display_gs->setTextureFilter(system_config.settings.video_filter != 0);
}

void display_present_frame(int wait) {
    if (!display_gs) return;
    gsScreen& gs = *display_gs;
    // The picture is drawn texel for texel, so the Video Filter shows where the window
    // scales it up.
    gs.setWindowFilter(system_config.settings.video_filter != 0);
    int lines = int(vdp_timing.lines_visible);
    if (lines > GS_HEIGHT) lines = GS_HEIGHT;
    bool h40 = vdp_state.regs[12] & 1;
    int screen_x = h40 ? 0 : 32, width = h40 ? 320 : 256;
    // The line renderer leaves 16 columns (H32: 48) before the picture, the cell renderer 8.
    int texel_x = cell_renderer() ? 8 : (h40 ? 16 : 48);

    if (system_config.settings.video_filter == 0) {
        // One texel a pixel unfiltered: the picture is looked up through the palette
        // straight into the drawn buffer, and only the screen around it is cleared. The
        // buffers end as the textured path below leaves them: cleared to depth 0, the
        // picture at depth 1.
        gs.setZTestEnable(false);
        gs.drawRectFlat(0, lines, GS_WIDTH, GS_HEIGHT, 0, CLEAR_COLOUR);
        gs.drawRectFlat(0, 0, screen_x, lines, 0, CLEAR_COLOUR);
        gs.drawRectFlat(screen_x + width, 0, GS_WIDTH, lines, 0, CLEAR_COLOUR);
        gs.drawImage8(screen_x, 0, width, lines, display_frame + 8 * DISPLAY_FRAME_STRIDE + texel_x,
                      DISPLAY_FRAME_STRIDE, display_clut, 1);
        gs.setZTestEnable(true);
        gs.setTextureFilter(false);
    } else {
        gs.setZTestEnable(false);
        gs.drawRectFlat(0, 0, GS_WIDTH, GS_HEIGHT, 0, CLEAR_COLOUR);
        gs.setZTestEnable(true);

        const texture_slot& pic = display_textures[TEXTURE_PICTURE];
        const texture_slot& clut = display_textures[TEXTURE_CLUT];
        gs.uploadTexture(pic.address, pic.buffer_width, 0, 0, pic.psm, pic.pixels, pic.width, pic.height);
        gs.uploadTexture(clut.address, clut.buffer_width, 0, 0, clut.psm, clut.pixels, clut.width,
                         clut.height);
        gs.texFlushAndFlush();

        display_apply_filter();
        // 512 x 256 texels: 2^9 by 2^8.
        gs.selectTexture(pic.address, pic.buffer_width, 9, 8, pic.psm, clut.address, clut.psm);
        gs.setTextureFilter(false);
        gs.drawRectTextured(screen_x, 0, screen_x + width, lines, texel_x, 8, texel_x + width,
                            lines + 8, 1, PICTURE_COLOUR);
    }

    if (system_config.settings.frame_counter) {
        bool pal = system_config.emu_video_mode == VIDEO_PAL;
        char text[32];
        std::snprintf(text, sizeof text, "%d/%d", int(display_rate.load()), pal ? 50 : 60);
        bfnt_body.print(30, 320, pal ? 224 : 208, 2, COUNTER_COLOUR, BFNT_ALIGN_LEFT, text);
    }

    if (wait) {
        gs.flush();
        gs.finishFrame();
        gs.waitDrawBufferFree();
        gs.nextDrawBuffer();
    }
}

void display_vsync_handler() {
    if (system_run_mode.load() != RUN_MODE_EMULATING) return;
    gsScreen* gs = vsync_screen.load();
    if (!gs) return;
    if (gs->frameReady()) {
        gs->showNextFrame();
        display_late = 0;
        display_frames_shown++;
    } else {
        display_late = 1;
    }
    if (++display_vblanks >= sample_blanks.load()) {
        display_rate = display_frames_shown.load();
        display_frames_shown = 0;
        display_vblanks = 0;
    }
}

int display_save_screenshot(const char* path, plat_output_left* left) {
    if (left) *left = PLAT_OUTPUT_LEFT_NOTHING;
    if (!display_gs) return -ENODEV;
    return video_write_png(path, display_gs->shownPicture(), GS_WIDTH, GS_HEIGHT, left);
}
