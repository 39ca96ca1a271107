/*
 * Provides the 320×240 video output on SDL, either in a window or headless, and the vertical-blank
 * clock that paces the emulation. video_request_mode stores a choice before video_open, which
 * makes a window when asked, or in auto mode when a display is found in the environment, and
 * otherwise falls back to headless. In window mode a timer thread runs the vblank callback and
 * audio_vblank at 50 or 60 Hz and bumps frames, and video_wait_vblank sleeps on the tick condition
 * until frames changes; headless, video_wait_vblank runs the blank itself. A power-off flag, set
 * by SDL quit or window-close events or by request, ends every wait and is reported once to a
 * callback.
 */
#include "platform/video.h"

#include "platform/audio.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

constexpr int SCREEN_W = 320;
constexpr int SCREEN_H = 240;
constexpr int DEFAULT_SCALE = 3;
// The listener table is fixed: video_add_event_listener returns -1 once all 8 slots hold a
// function.
constexpr int MAX_LISTENERS = 8;

struct listener_entry {
    videoEventListener fn;
    void* arg;
};

int requested_mode = VIDEO_MODE_AUTO;
int window_scale = DEFAULT_SCALE;
// Holds VIDEO_MODE_WINDOW or VIDEO_MODE_HEADLESS between video_open and video_close; while it is
// 0, video_mode and video_headless answer from the request instead.
int open_mode = 0;                 // 0 while closed
void (*vblank_fn)(void*) = nullptr;
void* vblank_arg = nullptr;

// Only 50 or 60 are stored, through video_set_refresh; the timer thread reads it again for every
// period.
std::atomic<int> refresh{60};
// Counts blanks in both modes; in window mode a waiter compares it against the value it saw under
// tick_mutex.
std::atomic<uint32_t> frames{0};
std::atomic<bool> power_off{false};
// Lets the power-off callback fire once per power-off, until video_clear_power_off resets both
// flags.
std::atomic<bool> power_off_reported{false};
void (*power_off_cb)(void*) = nullptr;
void* power_off_arg = nullptr;

listener_entry listeners[MAX_LISTENERS];

// Window mode only.
SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
std::thread timer;
std::mutex tick_mutex;
std::condition_variable tick;
// Set by close_window before joining the timer; it also releases any video_wait_vblank still
// waiting.
bool timer_stop = false;           // guarded by tick_mutex

// ROVA_HEADLESS=1 forces headless even when a display is set; an empty DISPLAY or WAYLAND_DISPLAY
// counts as none.
bool display_present_in_env() {
    const char* forced = std::getenv("ROVA_HEADLESS");
    if (forced && std::strcmp(forced, "1") == 0) return false;
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wl && *wl);
}

// The vertical-blank source of a window: a steady clock at the TV rate.
void timer_main() {
    using clock = std::chrono::steady_clock;
    auto next = clock::now();
    for (;;) {
        // The period is recomputed each blank, so video_set_refresh takes effect on the next
        // frame: 60 Hz gives 16666666 ns, 50 Hz 20000000 ns. Each deadline is built from the
        // previous one, not from now, so late wakeups do not add up to drift.
        auto period = std::chrono::nanoseconds(1000000000LL / refresh.load());
        next += period;
        auto now = clock::now();
        // After a long stall (a suspended machine) the clock starts again from now
        // instead of racing through the missed blanks.
        if (now > next + 4 * period) next = now + period;
        {
            std::unique_lock<std::mutex> lock(tick_mutex);
            // Sleeps until the deadline and wakes early only when timer_stop is set, so
            // close_window does not wait out a frame.
            tick.wait_until(lock, next, [] { return timer_stop; });
            if (timer_stop) return;
        }
        // The callbacks run on the timer thread with tick_mutex released.
        if (vblank_fn) vblank_fn(vblank_arg);
        audio_vblank(refresh.load());
        {
            // Incrementing under the lock keeps a waiter that read frames under the same lock from
            // missing this notify between its check and its sleep.
            std::lock_guard<std::mutex> lock(tick_mutex);
            frames.fetch_add(1);
        }
        tick.notify_all();
    }
}

void close_window() {
    // The stop flag is set under the lock and notified so the timer leaves wait_until at once; it
    // is joined before any SDL object or the video subsystem is torn down.
    if (timer.joinable()) {
        {
            std::lock_guard<std::mutex> lock(tick_mutex);
            timer_stop = true;
        }
        tick.notify_all();
        timer.join();
    }
    // Each object is destroyed only if it was made, so this also cleans up after a partial
    // open_window, and the null pointers let a later open start afresh.
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// On any failure everything made so far is released through close_window, which also quits the
// video subsystem, and video_open then falls back to headless.
bool open_window() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    // Nearest-pixel scaling; with the logical size and integer scale below, a scale-3 window shows
    // each pixel as a 3×3 block.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    window = SDL_CreateWindow("ROVA", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              SCREEN_W * window_scale, SCREEN_H * window_scale,
                              SDL_WINDOW_RESIZABLE);
    if (window) renderer = SDL_CreateRenderer(window, -1, 0);
    if (renderer) {
        SDL_RenderSetLogicalSize(renderer, SCREEN_W, SCREEN_H);
        SDL_RenderSetIntegerScale(renderer, SDL_TRUE);
        // The kit's buffers are A1 B5 G5 R5; the alpha bit is not part of the picture.
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR1555,
                                    SDL_TEXTUREACCESS_STREAMING, SCREEN_W, SCREEN_H);
    }
    if (!texture) {
        close_window();
        return false;
    }
    // Blending is off so the alpha bit left in the buffer cannot make pixels transparent.
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    // Reset before the thread starts, since the last close_window left it true.
    timer_stop = false;
    timer = std::thread(timer_main);
    return true;
}

}  // namespace

// Unknown modes and scales outside 1..8 are ignored and keep the previous setting; the scale only
// affects the next window made.
void video_request_mode(int mode, int scale) {
    if (mode == VIDEO_MODE_AUTO || mode == VIDEO_MODE_WINDOW || mode == VIDEO_MODE_HEADLESS)
        requested_mode = mode;
    if (scale >= 1 && scale <= 8) window_scale = scale;
}

int video_mode() {
    return open_mode ? open_mode : requested_mode;
}

// Before video_open, auto mode answers from the environment, so the answer can differ from the
// mode open reaches if the window then cannot be made.
bool video_headless() {
    if (open_mode) return open_mode == VIDEO_MODE_HEADLESS;
    if (requested_mode == VIDEO_MODE_AUTO) return !display_present_in_env();
    return requested_mode == VIDEO_MODE_HEADLESS;
}

bool video_power_off() {
    return power_off.load();
}

void video_request_power_off() {
    power_off.store(true);
    // exchange returns the previous value, so only the first request since the last clear calls
    // the callback; the notify releases window-mode waiters.
    if (!power_off_reported.exchange(true) && power_off_cb) power_off_cb(power_off_arg);
    tick.notify_all();
}

void video_set_power_off_callback(void (*callback)(void*), void* arg) {
    power_off_cb = callback;
    power_off_arg = arg;
}

void video_clear_power_off() {
    power_off.store(false);
    power_off_reported.store(false);
}

uint32_t video_frame_count() {
    return frames.load();
}

// Does nothing until SDL's event subsystem is up; every event, quit ones included, is also handed
// to each registered listener.
void video_pump_events() {
    if (!SDL_WasInit(SDL_INIT_EVENTS)) return;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT ||
            (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE))
            video_request_power_off();
        for (const listener_entry& l : listeners)
            if (l.fn) l.fn(&event, l.arg);
    }
}

int video_add_event_listener(videoEventListener listener, void* arg) {
    if (!listener) return -1;
    for (listener_entry& l : listeners) {
        // Takes the first free slot; the same pair added twice gets two calls per event.
        if (!l.fn) {
            l = {listener, arg};
            return 0;
        }
    }
    return -1;
}

void video_remove_event_listener(videoEventListener listener, void* arg) {
    for (listener_entry& l : listeners)
        if (l.fn == listener && l.arg == arg) l = {nullptr, nullptr};
}

// Reopening closes a running window first, and the callback is replaced before the mode is
// decided; returns the mode reached.
int video_open(int refresh_hz, void (*vblank)(void*), void* arg) {
    if (open_mode == VIDEO_MODE_WINDOW) close_window();
    open_mode = 0;
    video_set_refresh(refresh_hz);
    vblank_fn = vblank;
    vblank_arg = arg;
    bool want_window = requested_mode == VIDEO_MODE_WINDOW ||
                       (requested_mode == VIDEO_MODE_AUTO && display_present_in_env());
    if (want_window && open_window()) {
        open_mode = VIDEO_MODE_WINDOW;
    } else {
        // Only an explicit window request reports the fallback; auto mode falls back silently.
        if (requested_mode == VIDEO_MODE_WINDOW)
            std::fprintf(stderr, "video: no window (%s); running headless\n", SDL_GetError());
        open_mode = VIDEO_MODE_HEADLESS;
    }
    return open_mode;
}

void video_close(void* arg) {
    // Only a caller passing the same arg given to video_open closes the video; closing while
    // closed does nothing.
    if (!open_mode || arg != vblank_arg) return;
    if (open_mode == VIDEO_MODE_WINDOW) close_window();
    open_mode = 0;
    vblank_fn = nullptr;
    vblank_arg = nullptr;
}

void video_set_refresh(int refresh_hz) {
    // Any value but 50 selects 60, for example 59 or 0.
    refresh.store(refresh_hz == 50 ? 50 : 60);
}

void video_wait_vblank() {
    // After power-off it returns at once in both modes, and headless mode stops running the
    // callback and counting frames.
    if (power_off.load()) return;
    if (open_mode != VIDEO_MODE_WINDOW) {
        // Headless has no clock: each call is one blank at once, so the caller's loop sets the
        // pace.
        if (vblank_fn) vblank_fn(vblank_arg);
        audio_vblank(refresh.load());
        frames.fetch_add(1);
        return;
    }
    std::unique_lock<std::mutex> lock(tick_mutex);
    uint32_t seen = frames.load();
    // Returns after the timer's next increment, on power-off, or when the timer is being stopped.
    tick.wait(lock, [seen] { return frames.load() != seen || power_off.load() || timer_stop; });
}

void video_present(const uint16_t* pixels) {
    if (open_mode != VIDEO_MODE_WINDOW || !pixels) return;
    // The pitch is 640 bytes, 320 pixels of 2 bytes, so pixels must hold 320×240 16-bit values.
    SDL_UpdateTexture(texture, nullptr, pixels, SCREEN_W * 2);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
}
