#include "platform/poweroff.h"

#include <SDL.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/video.h"

namespace {

std::atomic<bool> started{false};
std::atomic<bool> pending{false};
int wake_pipe[2] = {-1, -1};
pthread_t main_thread;

std::mutex lock;
std::condition_variable done_cv;
bool callback_done = false;         // guarded by lock
void (*callback_fn)(void*) = nullptr;
void* callback_arg = nullptr;
void (*hook_fn)(void*) = nullptr;
void* hook_arg = nullptr;
std::atomic<bool> finishing{false};

void wake() {
    char byte = 1;
    // A full pipe already holds a wake-up.
    while (write(wake_pipe[1], &byte, 1) < 0 && errno == EINTR) {
    }
}

void on_signal(int) {
    int saved = errno;
    pending.store(true);
    wake();
    errno = saved;
}

// The display noticed the window closing (or the program asked for the power-off).
void on_display_power_off(void*) {
    pending.store(true);
    wake();
}

void* service_main(void*) {
    char byte;
    for (;;) {
        ssize_t n = read(wake_pipe[0], &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return nullptr;
        break;
    }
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
    if (pipe(wake_pipe) != 0) return -1;
    fcntl(wake_pipe[0], F_SETFD, FD_CLOEXEC);
    fcntl(wake_pipe[1], F_SETFD, FD_CLOEXEC);
    fcntl(wake_pipe[1], F_SETFL, O_NONBLOCK);
    main_thread = pthread_self();
    pthread_t service;
    // The service thread must not take the signals itself: it only waits for them.
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    sigaddset(&block, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &block, &old);
    int rc = pthread_create(&service, nullptr, service_main, nullptr);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (rc != 0) {
        close(wake_pipe[0]);
        close(wake_pipe[1]);
        wake_pipe[0] = wake_pipe[1] = -1;
        return -1;
    }
    pthread_detach(service);
    struct sigaction sa{};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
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

void poweroff_set_shutdown_hook(void (*hook)(void*), void* arg) {
    std::lock_guard<std::mutex> g(lock);
    hook_fn = hook;
    hook_arg = arg;
}

void poweroff_request() {
    pending.store(true);
    if (started.load()) wake();
    else video_request_power_off();
}

bool poweroff_pending() {
    return pending.load();
}

bool poweroff_on_main_thread() {
    return started.load() && pthread_equal(main_thread, pthread_self());
}

void poweroff_finish(int status) {
    void (*hook)(void*) = nullptr;
    void* arg = nullptr;
    {
        std::unique_lock<std::mutex> g(lock);
        if (started.load() && pending.load()) done_cv.wait(g, [] { return callback_done; });
        if (!finishing.exchange(true)) {
            hook = hook_fn;
            arg = hook_arg;
        }
    }
    if (hook) hook(arg);
    SDL_Quit();
    std::fflush(nullptr);
    // Static destructors would race the threads that still run; everything the process
    // had to write is written.
    std::_Exit(status);
}

void poweroff_check_point() {
    // The shutdown hook's own waits return without finishing again.
    if (pending.load() && !finishing.load() && poweroff_on_main_thread()) poweroff_finish(0);
}
