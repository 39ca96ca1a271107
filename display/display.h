#pragma once
// Showing the emulated picture: the GS video modes and screen position, the texture
// table, palette conversion, presentation of each drawn frame, frame pacing and skipping.
#include <atomic>
#include <cstddef>
#include <cstdint>

class gsScreen;
enum plat_output_left : uint8_t;

// 512 x 256 colour indices (palette x 16 + colour, +64 highlight, +128 shadow).
constexpr int DISPLAY_FRAME_STRIDE = 512;
constexpr int DISPLAY_FRAME_ROWS = 256;
extern uint8_t display_frame[DISPLAY_FRAME_STRIDE * DISPLAY_FRAME_ROWS];

// One image kept in GS memory.
struct texture_slot {
    uint32_t address;       // GS memory byte
    int32_t buffer_width;   // pixels
    int32_t psm;            // GS pixel format
    int32_t width;
    int32_t height;
    const uint8_t* pixels;  // the image in main memory; null when it is not available
};

constexpr int TEXTURE_BACKGROUND = 0;
constexpr int TEXTURE_FONT_BODY = 1;
constexpr int TEXTURE_FONT_TITLE = 2;
constexpr int TEXTURE_ICON = 3;
constexpr int TEXTURE_PICTURE = 4;
constexpr int TEXTURE_CLUT = 5;
constexpr int TEXTURE_SLOTS = 6;
extern texture_slot display_textures[TEXTURE_SLOTS];

// The CRAM as GS 16-bit colours (A1 B5 G5 R5): 0-63 normal, 64-127 highlighted,
// 128-191 shadowed; 192-255 stay 0.
extern uint16_t display_clut[256];

// The GS kit object, pipe and screen at once; null before display_init.
extern gsScreen* display_gs;

// Pacing, shared with the vertical-blank handler.
extern std::atomic<int32_t> display_draw_frame;   // the current emulated frame is drawn
extern std::atomic<int32_t> display_late;         // a vertical blank found no finished frame
extern std::atomic<int32_t> display_frames_shown; // since the last rate sample
extern std::atomic<int32_t> display_vblanks;      // since the last rate sample
extern std::atomic<int32_t> display_rate;         // frames shown in the last 60 or 50 blanks

// IIF1 image: "IIF1", u32 width, u32 height, u32 GS pixel format, then the pixels (rows
// top down), all little-endian.
struct iif_image {
    int32_t width, height, psm;
    const uint8_t* pixels;
};
constexpr size_t IIF_HEADER_BYTES = 16;
// Checks an IIF1 file against the size and format the caller needs (a format with a
// known pixel size, pixel bytes present). 0 and `out` filled, or negative.
int display_parse_iif(const uint8_t* file, size_t size, int32_t width, int32_t height,
                      iif_image* out);

// Creates the kit and sets everything up. `console_region` is the console's boot-ROM
// region byte: 'E' (European) starts in PAL, anything else in NTSC. 0 on success,
// non-zero when the kit cannot be made.
int display_init(char console_region = 'U');
// Releases the kit and closes the window (programs at exit, tests between cases).
void display_shutdown();
void display_layout_vram();
void display_upload_textures();
// 2 NTSC or 3 PAL for both video modes, then the menu mode is applied.
void display_set_video_mode(int mode);
void display_set_emulation_mode();
void display_set_menu_mode();

void display_update_frame_skip();
// Called at every line's render point with line - first visible line + 1.
void display_render_line(int line);
void display_end_frame();
void display_convert_palette();
// Draws the emulated picture; with `wait` it also finishes the frame and takes the next
// draw buffer once one is free.
void display_present_frame(int wait);
void display_apply_filter();
// The vertical-blank-start handler.
void display_vsync_handler();

// Saves the shown picture as the television shows it (moved by the screen position) as a
// 320x240 RGB PNG; 0 on success, or a negative value as video_write_png gives it, with
// `*left` (when given) telling what a write that failed left of the user's files.
int display_save_screenshot(const char* path, plat_output_left* left = nullptr);
