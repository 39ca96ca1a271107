/*
 * Runs the console's display in one of two modes fixed at video_open: a window whose vertical
 * blanks come from a timer thread ticking at 50 or 60 Hz, or headless, where each
 * video_wait_vblank runs one blank on the caller's thread. The timer and the window's waiters
 * share frames, last_frame and timer_stop, with tick_mutex and the tick condition tying each wait
 * to each count increase. Every blank runs the vblank routine and then audio_vblank before the
 * frame count rises. Power-off is a flag that stays set until video_clear_power_off, and setting
 * it wakes every waiter. video_request_mode must come before video_open, and video_close acts only
 * for the arg that opened the display.
 */
#include "host/video.h"

#include "host/audio.h"
#include "host/backend.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

constexpr int SCREEN_W = 320;
constexpr int SCREEN_H = 240;
constexpr int DEFAULT_SCALE = 3;

// The choice for the next video_open; open_mode is what is in effect once the display is open.
int requested_mode = VIDEO_MODE_AUTO;
int window_scale = DEFAULT_SCALE;
int open_mode = 0;                 // 0 while closed
void (*vblank_fn)(void*) = nullptr;
void* vblank_arg = nullptr;

// The timer reads this afresh at each tick, so a change takes effect from the next period;
// video_set_refresh stores only 50 or 60.
std::atomic<int> refresh{60};
// In window mode the timer adds to this under tick_mutex, so a waiter that read the count under
// the same mutex cannot miss the increase.
std::atomic<uint32_t> frames{0};
std::atomic<bool> power_off{false};
std::atomic<bool> power_off_reported{false};
void (*power_off_cb)(void*) = nullptr;
std::atomic<void (*)()> power_off_wait{nullptr};
void* power_off_arg = nullptr;

// Window mode only.
std::atomic<uint32_t> last_frame{0};   // 0: no last frame
std::atomic<int (*)()> clock_jump{nullptr};
std::thread timer;
std::mutex tick_mutex;
std::condition_variable tick;
bool timer_stop = false;           // guarded by tick_mutex

// Never true while last_frame is 0; with last_frame 300 it is true from frame 300 on.
bool at_last_frame() {
    uint32_t last = last_frame.load();
    return last && frames.load() >= last;
}

// The vertical-blank source of a window: a steady clock at the TV rate. It stops at the
// run's last frame.
void timer_main() {
    using clock = std::chrono::steady_clock;
    auto next = clock::now();
    for (;;) {
        // 60 Hz gives a period of 16,666,666 ns, 50 Hz gives 20,000,000 ns.
        auto period = std::chrono::nanoseconds(1000000000LL / refresh.load());
        next += period;
        auto now = clock::now();
        // After a long stall (a suspended machine) the clock starts again from now
        // instead of racing through the missed blanks.
        if (now > next + 4 * period) next = now + period;
        {
            std::unique_lock<std::mutex> lock(tick_mutex);
            // Notifications from other threads only recheck timer_stop, so the sleep lasts until
            // the deadline unless the timer is being stopped.
            tick.wait_until(lock, next, [] { return timer_stop; });
            if (timer_stop) return;
        }
        int (*jump)() = clock_jump.load();
        // A jump routine's result is raised to at least 1, so a tick always brings at least one
        // blank.
        uint32_t blanks = jump ? uint32_t(std::max(1, jump())) : 1;
        if (uint32_t last = last_frame.load(); last)
            blanks = frames.load() >= last ? 0 : std::min(blanks, last - frames.load());
        for (uint32_t i = 0; i < blanks; i++) {
            if (vblank_fn) vblank_fn(vblank_arg);
            audio_vblank(refresh.load());
        }
        {
            // Without the mutex, a waiter could check the count, miss this increase and then sleep
            // through the notify below.
            std::lock_guard<std::mutex> lock(tick_mutex);
            frames.fetch_add(blanks);
        }
        tick.notify_all();
    }
}

void stop_timer() {
    // No timer thread (headless, or already stopped): nothing to do, which also makes the atexit
    // call harmless.
    if (!timer.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(tick_mutex);
        timer_stop = true;
    }
    tick.notify_all();
    // The timer's own thread cannot wait for itself; it ends at its next look at the flag.
    if (timer.get_id() == std::this_thread::get_id()) timer.detach();
    else timer.join();
}

void close_window() {
    // The timer thread is ended before the backend's window is closed.
    stop_timer();
    host_backend.window_close();
}

bool open_window() {
    if (!host_backend.window_open(SCREEN_W, SCREEN_H, window_scale)) return false;
    // A program that ends with exit() while the window is open (the fatal box does) must
    // not leave the timer running into the destruction of its thread object, which would
    // abort the process instead of ending it with its status.
    static const bool stopped_at_exit = std::atexit(stop_timer) == 0;
    (void)stopped_at_exit;
    // A stop left over from the previous window would end the new thread at its first wake.
    timer_stop = false;
    timer = std::thread(timer_main);
    return true;
}

}  // namespace

void video_request_mode(int mode, int scale) {
    // An unknown mode, or a scale outside 1-8 (such as 0), leaves the earlier value in place.
    if (mode == VIDEO_MODE_AUTO || mode == VIDEO_MODE_WINDOW || mode == VIDEO_MODE_HEADLESS)
        requested_mode = mode;
    if (scale >= 1 && scale <= 8) window_scale = scale;
}

int video_mode() {
    return open_mode ? open_mode : requested_mode;
}

bool video_headless() {
    if (open_mode) return open_mode == VIDEO_MODE_HEADLESS;
    // Before opening, AUTO is resolved by asking the backend for a display at every call.
    if (requested_mode == VIDEO_MODE_AUTO) return !host_backend.display_present();
    return requested_mode == VIDEO_MODE_HEADLESS;
}

bool video_power_off() {
    return power_off.load();
}

void video_request_power_off() {
    power_off.store(true);
    // The exchange lets only the first request since the last clear run the callback; the notify
    // wakes window waiters so they see the flag.
    if (!power_off_reported.exchange(true) && power_off_cb) power_off_cb(power_off_arg);
    tick.notify_all();
}

void video_set_power_off_callback(void (*callback)(void*), void* arg) {
    power_off_cb = callback;
    power_off_arg = arg;
}

void video_set_power_off_wait(void (*fn)()) {
    power_off_wait.store(fn);
}

void video_window_lost() {
    video_request_power_off();
    if (void (*fn)() = power_off_wait.load()) fn();
}

void video_clear_power_off() {
    power_off.store(false);
    power_off_reported.store(false);
}

uint32_t video_frame_count() {
    return frames.load();
}

void video_pump_events() {
    host_backend.pump_events();
}

int video_open(int refresh_hz, void (*vblank)(void*), void* arg) {
    // Reopening ends an earlier window and its timer first; open_mode stays 0 until the new mode
    // is known.
    if (open_mode == VIDEO_MODE_WINDOW) close_window();
    open_mode = 0;
    video_set_refresh(refresh_hz);
    vblank_fn = vblank;
    vblank_arg = arg;
    bool want_window = requested_mode == VIDEO_MODE_WINDOW ||
                       (requested_mode == VIDEO_MODE_AUTO && host_backend.display_present());
    // A window that fails to open falls back to headless, with the backend's reason on stderr.
    if (want_window && open_window()) {
        open_mode = VIDEO_MODE_WINDOW;
    } else {
        if (want_window)
            std::fprintf(stderr, "video: no window (%s); running headless\n", host_backend.window_error());
        open_mode = VIDEO_MODE_HEADLESS;
    }
    return open_mode;
}

void video_close(void* arg) {
    // A close from an opener that has since been replaced is ignored.
    if (!open_mode || arg != vblank_arg) return;
    if (open_mode == VIDEO_MODE_WINDOW) close_window();
    open_mode = 0;
    vblank_fn = nullptr;
    vblank_arg = nullptr;
}

void video_set_last_frame(uint32_t frame) {
    last_frame.store(frame);
    tick.notify_all();
}

void video_set_clock_jump(int (*jump)()) {
    clock_jump.store(jump);
}

void video_set_refresh(int refresh_hz) {
    // Any rate other than 50 becomes 60, so 59 gives 60.
    refresh.store(refresh_hz == 50 ? 50 : 60);
}

void video_wait_vblank() {
    if (power_off.load()) {
        if (void (*fn)() = power_off_wait.load()) fn();
        return;
    }
    // Headless: the blank runs inline on this thread, so the frame count moves only with the
    // program's own waits.
    if (open_mode != VIDEO_MODE_WINDOW) {
        if (vblank_fn) vblank_fn(vblank_arg);
        audio_vblank(refresh.load());
        frames.fetch_add(1);
        return;
    }
    std::unique_lock<std::mutex> lock(tick_mutex);
    // The count is read under the lock, so any blank after this point wakes the wait; once the
    // last frame is reached the wait returns at once.
    uint32_t seen = frames.load();
    tick.wait(lock, [seen] { return frames.load() != seen || power_off.load() || timer_stop || at_last_frame(); });
}

void video_present(const uint16_t* pixels, bool filtered) {
    // Headless, or with no picture, there is nothing to show.
    if (open_mode != VIDEO_MODE_WINDOW || !pixels) return;
    host_backend.window_present(pixels, filtered);
}
