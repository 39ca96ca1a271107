/*
 * Brings up one headless console per process and supplies the frame hook that saves the input
 * script's screenshots and ends the run at its quit frame or after gui_test_frame_limit frames.
 */
#include "gui_console.h"

#include <cstdio>
#include <cstdlib>

#include "display/display.h"
#include "gui/gui.h"
#include "machine/machine.h"
#include "platform/script.h"
#include "system/system.h"

uint32_t gui_test_frame_limit = 100000;

bool gui_console_up(const std::string& root) {
    static bool up = false;
    // Static because system_host.root keeps the pointer from kept.c_str(), which must outlive this
    // call.
    static std::string kept;
    // Only the first successful call's root counts; later calls ignore `root`.
    if (up) return true;
    kept = root;
    system_host.headless = 1;
    system_host.root = kept.c_str();
    system_host.script = nullptr;
    if (system_init() != 0) return false;
    emu_init_modules();
    gui_create_screens();
    gui_set_frame_hook(gui_test_frame_hook);
    up = true;
    return true;
}

bool gui_console_script(const std::string& text) {
    return script_parse(text.data(), text.size(), "test script") == 0;
}

std::string gui_test_dir(const std::string& name) {
    std::string dir = std::string(ROVA_BINARY_DIR) + "/test-output/gui/" + name;
    std::string cmd = "rm -rf '" + dir + "' && mkdir -p '" + dir + "'";
    return std::system(cmd.c_str()) == 0 ? dir : std::string();
}

int gui_test_frame_hook(uint32_t frame) {
    // Saves every shot the script lists for this frame until script_shot gives null; the first
    // failed save ends the run with status 8.
    for (int i = 0; const char* path = script_shot(frame, i); i++)
        if (display_save_screenshot(path) != 0) {
            std::fprintf(stderr, "the screenshot of frame %u could not be written\n", unsigned(frame));
            return 8;
        }
    // A quit frame of 0 means no quit line and is skipped.
    if (uint32_t quit = script_quit_frame(); quit && frame >= quit) return 0;
    if (frame > gui_test_frame_limit) {
        std::fprintf(stderr, "no end after %u frames\n", unsigned(frame));
        return 9;
    }
    // A negative result tells the caller to keep running.
    return -1;
}
