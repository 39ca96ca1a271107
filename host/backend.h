#pragma once
// The parts of the host that a program may or may not have: the window and its events,
// the sound device, the keyboard and game controllers behind the pads, and a renderer of
// tracker songs for the menu music.
//
// The host calls them through this one table. It starts with the headless defaults: no
// display to open a window on, no sound device (the output is a silent sink unless it is
// pulled at the vertical blanks), every pad plugged in with nothing pressed, no song
// renderer (every song is refused). A program with a desktop fills the table in once,
// before start-up (rova does so through desktop_install); the headless runner leaves it
// as it is and so never loads a window system, a sound system or a song library.
#include <cstdint>

// What the host gives one pad during the current frame.
struct pad_host_input {
    int plugged;                    // a keyboard or controller stands behind the pad
    uint16_t buttons;               // the pad library's button bits, 1 = pressed
    uint8_t left_x, left_y;         // sticks, 0-255, 128 centred
    uint8_t right_x, right_y;
};

struct host_backend_t {
    // Whether a display exists that a window could be opened on.
    bool (*display_present)();
    // Opens the window for `width` x `height` pictures magnified `scale` times; false when
    // none can be had, with the reason from window_error.
    bool (*window_open)(int width, int height, int scale);
    void (*window_close)();
    // Shows a `width` x `height` A1 B5 G5 R5 picture, as given to window_open, scaled with
    // bilinear filtering when `filtered` is set, else to the nearest pixel.
    void (*window_present)(const uint16_t* pixels, bool filtered);
    // Why the last window_open failed.
    const char* (*window_error)();
    // Takes every pending event off the window system's queue; a closed window calls
    // video_request_power_off. Nothing when no event queue runs.
    void (*pump_events)();

    // Opens the sound device at `rate` Hz, 16-bit stereo, with a buffer of `frames`
    // frames; the device then calls `fill` on its own thread for each buffer. False when
    // there is none (the output then stays a silent sink).
    bool (*audio_open)(int rate, int frames, void (*fill)(int16_t* out, int frames));
    void (*audio_close)();

    // Samples the keyboard and controllers into `pads` (`count` entries, pads 1 up),
    // which come in unplugged with nothing pressed and the sticks centred.
    void (*pads_sample)(pad_host_input* pads, int count);

    // Songs, one at a time. song_load takes a copy of the `size` bytes at `data` and
    // writes the song's name into `title` (`title_size` bytes); 0, or -1 when the bytes
    // are no song it plays (nothing is loaded then). song_render writes `frames` stereo
    // frames at 48000 Hz from the loaded song: 0, or -1 when it has none to give.
    int (*song_load)(const void* data, int size, char* title, int title_size);
    void (*song_unload)();
    // 1 linear interpolation, 0 nearest.
    void (*song_interpolate)(int linear);
    int (*song_render)(int16_t* out, int frames);

    // Closes whatever the desktop still holds open, right before the process ends.
    void (*shutdown)();
};

// The table the host calls through, and the headless defaults it starts as.
extern host_backend_t host_backend;
extern const host_backend_t host_backend_headless;
