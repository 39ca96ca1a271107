// The SDL window: an integer-scaled picture, filtered or to the nearest pixel as each
// picture asks, and the one event pump of the program.
#include "desktop/desktop.h"

#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#if __has_include(<X11/Xlib.h>)
#include <X11/Xlib.h>
#endif

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/console.h"
#include "desktop/parts.h"
#include "host/signals.h"
#include "host/video.h"

namespace {

constexpr int MAX_LISTENERS = 8;

struct listener_entry {
    videoEventListener fn;
    void* arg;
};

listener_entry listeners[MAX_LISTENERS];

SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
int picture_width = 0;
// How the texture is scaled up: linear for the Video Filter, else nearest.
SDL_ScaleMode texture_scale = SDL_ScaleModeNearest;

// Set once the window system is gone; SDL's video is not called again after that, since
// every call would only meet the same failure.
std::atomic<bool> window_lost{false};

// Why the last opening failed, when SDL's own error does not say it.
char open_failure[600];

// Set while the window opens: Xlib's report of a broken connection comes back to the
// opening, which then counts as failed.
jmp_buf* opening = nullptr;

#if __has_include(<X11/Xlib.h>)
// Xlib's answer to a broken connection is to end the process through exit(), whose
// clean-up the threads that still run do not survive, and its answer to a request that
// failed (the window destroyed by another program) is the same. Both become a close once
// the window is up. While it opens, a broken connection means that there is no display
// after all; a failed request there is left to SDL, which checks what it needs.
int on_x_io_error(Display*) {
    if (jmp_buf* back = opening) {
        opening = nullptr;
        longjmp(*back, 1);
    }
    desktop_window_lost("the connection to the display was lost");
    // Xlib ends the process as soon as this returns.
    host_exit(0);
}

int on_x_error(Display*, XErrorEvent* event) {
    if (opening) return 0;
    char why[128];
    std::snprintf(why, sizeof why, "the display refused a request for the window (X error %d, request %d)",
                  int(event->error_code), int(event->request_code));
    desktop_window_lost(why);
    return 0;
}

// Takes Xlib's two error handlers before SDL opens its connection, so that no moment of
// the window's life is left to Xlib's exit(). SDL loads Xlib itself when it drives X11;
// loading the same library here first (and keeping it, as it holds the handlers) gives
// it the handlers before any connection exists.
void watch_x11() {
    static void* xlib = nullptr;
    if (xlib) return;
    xlib = dlopen("libX11.so.6", RTLD_LAZY);
    if (!xlib) return;
    using set_io_handler = XIOErrorHandler (*)(XIOErrorHandler);
    using set_error_handler = XErrorHandler (*)(XErrorHandler);
    if (void* fn = dlsym(xlib, "XSetIOErrorHandler")) reinterpret_cast<set_io_handler>(fn)(on_x_io_error);
    if (void* fn = dlsym(xlib, "XSetErrorHandler")) reinterpret_cast<set_error_handler>(fn)(on_x_error);
}
#else
void watch_x11() {
}
#endif

// The SDL video drivers that show nothing to anyone.
bool driver_shows_nothing(const char* driver) {
    return driver && (SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0);
}

// Whoever runs the program chose SDL's video driver.
bool driver_chosen() {
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    return chosen && *chosen;
}

// Whether SDL's Wayland driver could reach a server: without a runtime folder, only a
// WAYLAND_DISPLAY given as a whole path leads to one, and the Wayland library's attempt
// at the default one writes an error of its own on stderr.
bool wayland_reachable() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const char* named = std::getenv("WAYLAND_DISPLAY");
    return (runtime && *runtime) || (named && named[0] == '/');
}

// The drivers SDL may try when no one chose one, in SDL's own order: those that show
// something and could reach their server. Empty when none is left.
void drivers_to_try(char* list, size_t size) {
    list[0] = 0;
    size_t used = 0;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); i++) {
        const char* name = SDL_GetVideoDriver(i);
        if (!name || driver_shows_nothing(name)) continue;
        if (SDL_strcasecmp(name, "wayland") == 0 && !wayland_reachable()) continue;
        int n = std::snprintf(list + used, size - used, "%s%s", used ? "," : "", name);
        if (n < 0 || size_t(n) >= size - used) break;
        used += size_t(n);
    }
}

// Xlib writes a server's refusal of the connection (a wrong or missing cookie:
// "Authorization required, but no authorization protocol specified", "Invalid
// MIT-MAGIC-COOKIE-1 key") and a blank line straight to stderr from XOpenDisplay, before
// SDL can say anything. While the window opens, stderr goes into a file in memory
// instead. The window opens at start-up, before any other thread of ours runs, so what
// lands there is the libraries' own.
struct held_stderr {
    int saved = -1;  // the real stderr
    int held = -1;   // where it goes meanwhile
};

held_stderr hold_stderr() {
    held_stderr h;
    std::fflush(stderr);
    // With no stderr at all there is nothing to keep clean.
    h.saved = fcntl(2, F_DUPFD_CLOEXEC, 3);
    if (h.saved < 0) return h;
    h.held = memfd_create("rova-window-opening", MFD_CLOEXEC);
    if (h.held < 0 || dup2(h.held, 2) < 0) {
        if (h.held >= 0) close(h.held);
        close(h.saved);
        return held_stderr{};
    }
    return h;
}

// Gives stderr back. What was written meanwhile goes to the log; its first line that says
// anything, in `line` (empty when none), may be the reason the opening failed.
void release_stderr(held_stderr& h, char* line, size_t size) {
    line[0] = 0;
    if (h.saved < 0) return;
    std::fflush(stderr);
    while (dup2(h.saved, 2) < 0 && errno == EINTR) {
    }
    close(h.saved);
    char buf[4096];
    off_t at = 0;
    for (ssize_t n; (n = pread(h.held, buf, sizeof buf, at)) > 0; at += n) {
        if (plat_log_enabled()) std::fwrite(buf, 1, size_t(n), stderr);
        if (at == 0) {
            const char* p = buf;
            const char* end = buf + n;
            while (p < end && (*p == '\n' || *p == '\r' || *p == ' ')) p++;
            size_t len = 0;
            while (p + len < end && p[len] != '\n' && p[len] != '\r' && len + 1 < size) len++;
            std::memcpy(line, p, len);
            line[len] = 0;
        }
    }
    close(h.held);
    h = held_stderr{};
}

// The SDL side of desktop_window_open; false when a step failed.
bool make_window(int width, int height, int scale) {
    // Where no display answers, SDL falls back to a driver that draws for no one; unless
    // that was asked for, there is no display, so such a driver is not offered to it.
    if (!driver_chosen()) {
        char list[256];
        drivers_to_try(list, sizeof list);
        if (!list[0]) {
            std::snprintf(open_failure, sizeof open_failure, "SDL has no video driver that shows a picture");
            return false;
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, list);
        int rc = SDL_InitSubSystem(SDL_INIT_VIDEO);
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
        if (rc != 0) {
            std::snprintf(open_failure, sizeof open_failure, "no display answered (SDL: %s)", SDL_GetError());
            return false;
        }
    } else if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return false;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    // SDL's software renderer draws the picture into the window's own surface, without
    // OpenGL: Mesa's GL driver was seen to crash inside its start-up when the X server
    // ended then, with Xlib's handlers in place, and scaling one 320 x 240 picture costs
    // little. The framebuffer hint keeps SDL from putting GL back in behind that surface.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    window = SDL_CreateWindow("ROVA", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width * scale,
                              height * scale, SDL_WINDOW_RESIZABLE);
    if (!window) return false;
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) return false;
    SDL_RenderSetLogicalSize(renderer, width, height);
    SDL_RenderSetIntegerScale(renderer, SDL_TRUE);
    // The kit's buffers are A1 B5 G5 R5; the alpha bit is not part of the picture.
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR1555, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!texture) return false;
    picture_width = width;
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    texture_scale = SDL_ScaleModeNearest;
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    return true;
}

}  // namespace

void desktop_window_lost(const char* why) {
    if (!window_lost.exchange(true)) {
        std::fprintf(stderr, "rova: %s; the console switches off\n", why);
        std::fflush(stderr);
    }
    video_window_lost();
}

bool desktop_window_gone() {
    return window_lost.load();
}

bool desktop_display_present() {
    const char* forced = std::getenv("ROVA_HEADLESS");
    if (forced && std::strcmp(forced, "1") == 0) return false;
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    // A driver chosen by name is tried wherever it draws (a console's screen, or none).
    return (x && *x) || (wl && *wl) || driver_chosen();
}

void desktop_window_close() {
    if (window_lost.load()) {
        texture = nullptr;
        renderer = nullptr;
        window = nullptr;
        return;
    }
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool desktop_window_open(int width, int height, int scale) {
    open_failure[0] = 0;
    if (window_lost.load()) {
        std::snprintf(open_failure, sizeof open_failure, "the display was lost earlier in the run");
        return false;
    }
    // A write to the display's socket after its server ended must fail, so that the
    // window system reports the broken connection.
    host_ignore_broken_pipes();
    watch_x11();
    char said[200];
    held_stderr held = hold_stderr();
    jmp_buf back;
    if (setjmp(back) != 0) {
        release_stderr(held, said, sizeof said);
        // The connection broke under SDL: nothing of SDL's video is called again, as it
        // would only meet the same failure.
        window_lost.store(true);
        texture = nullptr;
        renderer = nullptr;
        window = nullptr;
        std::snprintf(open_failure, sizeof open_failure,
                      "the connection to the display was lost while the window opened");
        return false;
    }
    opening = &back;
    bool made = make_window(width, height, scale);
    opening = nullptr;
    if (!made) {
        if (!open_failure[0]) std::snprintf(open_failure, sizeof open_failure, "%s", SDL_GetError());
        desktop_window_close();
    }
    release_stderr(held, said, sizeof said);
    // The display's own reason, when it refused the connection.
    if (!made && said[0]) {
        size_t used = std::strlen(open_failure);
        std::snprintf(open_failure + used, sizeof open_failure - used, "; the display said: %s", said);
    }
    return made;
}

void desktop_window_present(const uint16_t* pixels, bool filtered) {
    if (!texture || window_lost.load()) return;
    SDL_ScaleMode mode = filtered ? SDL_ScaleModeLinear : SDL_ScaleModeNearest;
    if (mode != texture_scale) {
        SDL_SetTextureScaleMode(texture, mode);
        texture_scale = mode;
    }
    SDL_UpdateTexture(texture, nullptr, pixels, picture_width * 2);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
}

const char* desktop_window_error() {
    return open_failure[0] ? open_failure : SDL_GetError();
}

void desktop_pump_events() {
    if (!SDL_WasInit(SDL_INIT_EVENTS) || window_lost.load()) return;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT ||
            (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE))
            video_request_power_off();
        desktop_pads_event(&event);
        for (const listener_entry& l : listeners)
            if (l.fn) l.fn(&event, l.arg);
    }
}

int video_add_event_listener(videoEventListener listener, void* arg) {
    if (!listener) return -1;
    for (listener_entry& l : listeners) {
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
