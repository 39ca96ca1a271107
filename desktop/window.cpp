// The SDL window: an integer-scaled picture, filtered or to the nearest pixel as each
// picture asks, and the one event pump of the program.
#include "desktop/desktop.h"

#include <SDL.h>
#include <dlfcn.h>
#if __has_include(<X11/Xlib.h>)
#include <X11/Xlib.h>
#endif

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

#if __has_include(<X11/Xlib.h>)
// Xlib's answer to a broken connection is to end the process through exit(), whose
// clean-up the threads that still run do not survive, and its answer to a request that
// failed (the window destroyed by another program) is the same. Both become a close.
int on_x_io_error(Display*) {
    desktop_window_lost("the connection to the display was lost");
    // Xlib ends the process as soon as this returns.
    host_exit(0);
}

int on_x_error(Display*, XErrorEvent* event) {
    char why[128];
    std::snprintf(why, sizeof why, "the display refused a request for the window (X error %d, request %d)",
                  int(event->error_code), int(event->request_code));
    desktop_window_lost(why);
    return 0;
}

// Takes Xlib's two error handlers when SDL drew the window through X11. SDL loads Xlib
// itself, so it is found among the loaded libraries rather than linked.
void watch_x11() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return;
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!xlib) return;
    using set_io_handler = XIOErrorHandler (*)(XIOErrorHandler);
    using set_error_handler = XErrorHandler (*)(XErrorHandler);
    if (void* fn = dlsym(xlib, "XSetIOErrorHandler")) reinterpret_cast<set_io_handler>(fn)(on_x_io_error);
    if (void* fn = dlsym(xlib, "XSetErrorHandler")) reinterpret_cast<set_error_handler>(fn)(on_x_error);
    dlclose(xlib);
}
#else
void watch_x11() {
}
#endif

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
    return (x && *x) || (wl && *wl);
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
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    window = SDL_CreateWindow("ROVA", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width * scale,
                              height * scale, SDL_WINDOW_RESIZABLE);
    if (window) renderer = SDL_CreateRenderer(window, -1, 0);
    if (renderer) {
        SDL_RenderSetLogicalSize(renderer, width, height);
        SDL_RenderSetIntegerScale(renderer, SDL_TRUE);
        // The kit's buffers are A1 B5 G5 R5; the alpha bit is not part of the picture.
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR1555, SDL_TEXTUREACCESS_STREAMING, width,
                                    height);
    }
    if (!texture) {
        desktop_window_close();
        return false;
    }
    picture_width = width;
    watch_x11();
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    texture_scale = SDL_ScaleModeNearest;
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    return true;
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
    return SDL_GetError();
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
