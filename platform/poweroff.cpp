#include "platform/poweroff.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "host/signals.h"
#include "host/video.h"

namespace {

std::atomic<bool> started{false};
std::atomic<bool> pending{false};

std::mutex lock;
std::condition_variable done_cv;
bool callback_done = false;         // guarded by lock
void (*callback_fn)(void*) = nullptr;
void* callback_arg = nullptr;
int (*hook_fn)(void*) = nullptr;
void* hook_arg = nullptr;
std::atomic<bool> finishing{false};

void on_signal(int) {
    pending.store(true);
    host_wake();
}

// The display noticed the window closing (or the program asked for the power-off).
void on_display_power_off(void*) {
    pending.store(true);
    host_wake();
}

void* service_main(void*) {
    if (!host_wake_wait()) return nullptr;
    void (*cb)(void*);
    void* arg;
    {
        std::lock_guard<std::mutex> g(lock);
        cb = callback_fn;
        arg = callback_arg;
    }
    if (cb) cb(arg);
    {
        std::lock_guard<std::mutex> g(lock);
        callback_done = true;
    }
    done_cv.notify_all();
    // Every wait of the display returns from now on, so the main thread reaches a point
    // where it can finish.
    video_request_power_off();
    return nullptr;
}

}  // namespace

int poweroffInit() {
    if (started.load()) return 0;
    if (host_wake_open() != 0) return -1;
    host_mark_main_thread();
    // The service's thread only waits for the wake-up; the signals are taken elsewhere.
    if (host_thread_start(service_main, nullptr) != 0) {
        host_wake_close();
        return -1;
    }
    host_on_stop_signals(on_signal);
    video_set_power_off_callback(on_display_power_off, nullptr);
    video_set_power_off_wait(poweroff_check_point);
    started.store(true);
    // A window closed before the service started still switches the console off.
    if (video_power_off()) on_display_power_off(nullptr);
    return 0;
}

void poweroffSetCallback(void (*callback)(void*), void* arg) {
    std::lock_guard<std::mutex> g(lock);
    callback_fn = callback;
    callback_arg = arg;
}

void poweroff_set_shutdown_hook(int (*hook)(void*), void* arg) {
    std::lock_guard<std::mutex> g(lock);
    hook_fn = hook;
    hook_arg = arg;
}

int (*poweroff_shutdown_hook(void** arg))(void*) {
    std::lock_guard<std::mutex> g(lock);
    if (arg) *arg = hook_arg;
    return hook_fn;
}

void poweroff_request() {
    pending.store(true);
    if (started.load()) host_wake();
    else video_request_power_off();
}

bool poweroff_pending() {
    return pending.load();
}

bool poweroff_on_main_thread() {
    return started.load() && host_on_main_thread();
}

void poweroff_finish(int status) {
    int (*hook)(void*) = nullptr;
    void* arg = nullptr;
    {
        std::unique_lock<std::mutex> g(lock);
        if (started.load() && pending.load()) done_cv.wait(g, [] { return callback_done; });
        if (!finishing.exchange(true)) {
            hook = hook_fn;
            arg = hook_arg;
        }
    }
    if (hook) {
        int said = hook(arg);
        if (status == 0) status = said;
    }
    // Everything the process had to write is written.
    host_exit(status);
}

void poweroff_check_point() {
    // The shutdown hook's own waits return without finishing again.
    if (pending.load() && !finishing.load() && poweroff_on_main_thread()) poweroff_finish(0);
}
