#pragma once
// The console's television on Linux: a window of the program's desktop, or a headless
// virtual display.
//
// Programs pick the mode before the display starts (display_init creates the GS kit,
// which opens it):
//   video_request_mode(VIDEO_MODE_HEADLESS)   for "--headless";
//   VIDEO_MODE_AUTO (the default)             a window when the program has a desktop
//                                             (host/backend.h), a display exists ($DISPLAY
//                                             or $WAYLAND_DISPLAY set, or $SDL_VIDEODRIVER
//                                             naming a driver) and a window opens on it,
//                                             headless otherwise (a display that opens no
//                                             window is said on stderr); ROVA_HEADLESS=1
//                                             forces headless.
// Window: the picture is integer-scaled (filtered or to the nearest pixel, as presented),
// the vertical blank comes from a timer thread at the TV rate (60 or 50 Hz), and closing
// the window is the console's power-off.
// Headless: no threads; one virtual vertical blank passes each time the program waits for
// one, so runs with the same inputs give the same pictures, byte for byte.
//
// Events: video_pump_events() is the one place that takes the window's events off its
// queue. The kit calls it from gsScreen::waitVSync (once a displayed frame) and while a
// finished frame waits for a free buffer; programs may call it too. The window closing
// becomes the power-off; the desktop hands every event to its listeners, so the pads read
// keyboard and controller events there instead of polling for them themselves.
#include <cstddef>
#include <cstdint>

enum plat_output_left : uint8_t;

constexpr int VIDEO_MODE_AUTO = 0;
constexpr int VIDEO_MODE_WINDOW = 1;
constexpr int VIDEO_MODE_HEADLESS = 2;

// Chooses the mode for the next opening of the display. `scale` is the window's
// magnification (1-8; 0 keeps the default of 3).
void video_request_mode(int mode, int scale = 0);
// VIDEO_MODE_WINDOW or VIDEO_MODE_HEADLESS once the display is open; before that, the
// requested mode.
int video_mode();
bool video_headless();

// Power-off: set once (the window closed, the desktop asked to quit, or
// video_request_power_off) and kept.
// Every wait of the kit returns at once after it.
bool video_power_off();
void video_request_power_off();
// Runs `callback(arg)` once when the power-off happens, on the thread that noticed it
// (the main thread for a closed window). Null removes it.
void video_set_power_off_callback(void (*callback)(void* arg), void* arg);
// Runs `fn` in every wait of the display after the power-off, on the waiting thread
// (the power-off service finishes the program there). Null removes it.
void video_set_power_off_wait(void (*fn)());
// Clears the power-off, for a program that starts over (and for tests).
void video_clear_power_off();
// The window system is gone: its connection broke, or the window was destroyed from
// outside. It counts as the window's closing, one that cannot wait for the next pump of
// events: the power-off happens, and on the main thread of a started power-off service
// the program finishes at once (its last writes, then its end). Otherwise it returns, and
// every later wait of the display returns at once.
void video_window_lost();

// Displayed frames: vertical blanks since the program started.
uint32_t video_frame_count();
// The run ends with displayed frame `frame` (0: no end known): a window's display brings
// no vertical blank after it, and from that frame on its waits return at once, so the
// program meets that frame itself even when it missed the blanks before it. Headless,
// where every blank is the program's own, nothing changes.
void video_set_last_frame(uint32_t frame);
// For tests: each tick of a window's clock brings `jump()` vertical blanks at once (at
// least one) instead of one, as a program that misses blanks under load sees them.
// Null gives the steady clock back.
void video_set_clock_jump(int (*jump)());

// Takes every pending event of the window; see above. Does nothing when no event queue
// runs (a headless run).
void video_pump_events();

// Writes width x height pixels A1 B5 G5 R5 as an RGB PNG (each 5-bit channel c becomes
// c << 3). `path` is written as the shell's `>` writes it (program_files.h): a new name
// where its links lead, in a folder that exists, or a regular file there, written over
// where it is; anything else (a folder, a named pipe, a device) is refused at once, and
// nothing there is opened or changed. The picture is made whole in memory before the
// file is touched, so a picture that cannot be made leaves the file as it was. 0 on
// success, or a negative value (plat_output_failure tells it): an errno value, -EIO when
// libpng fails, or PLAT_ERR_NOT_REGULAR; `*left` (when given) then tells what a write
// that failed part way left of the user's files (plat_output_left). Whether `path` could
// take a picture now is plat_output_check's answer.
int video_write_png(const char* path, const uint16_t* pixels, int width, int height,
                    plat_output_left* left = nullptr);

// For the GS kit (gsScreen) only.
//
// Opens the window or the virtual display with the vertical-blank routine `vblank(arg)`,
// which runs at every vertical blank (on the timer thread in a window). Replaces any
// routine opened before. Returns the mode in effect.
int video_open(int refresh_hz, void (*vblank)(void* arg), void* arg);
// Closes the display that `arg` opened; nothing when another has opened it since.
void video_close(void* arg);
void video_set_refresh(int refresh_hz);
// Returns after the next vertical blank (headless: runs one at once), or at once after
// the power-off.
void video_wait_vblank();
// Shows a 320 x 240 A1 B5 G5 R5 picture in the window, scaled with bilinear filtering when
// `filtered` is set and to the nearest pixel otherwise; nothing headless.
void video_present(const uint16_t* pixels, bool filtered = false);
