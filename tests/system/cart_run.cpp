/*
 * Runs a cartridge through the headless console inside the test process, and reads back
 * screenshots and whole files. The console comes up once per process, in a folder named after the
 * process id. Later plays reuse it and change only region, script and settings. Each play loads
 * the cartridge and may open a WAV recording. It runs frames 1 to run.frames, taking each shot
 * right after its frame. It then stops, frees the cartridge, clears the script and restores the
 * Sound setting.
 */
#include "cart_run.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "base/runtime.h"
#include "cpu68k/cpu68k.h"
#include "display/display.h"
#include "host/audio.h"
#include "machine/machine.h"
#include "platform/script.h"
#include "rom/cartridge_host.h"
#include "system/system.h"

bool png_load(const std::string& path, png_picture* out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    out->width = int(image.width);
    out->height = int(image.height);
    // The vector is zero-filled to the size PNG_IMAGE_SIZE gives for RGB, packed with row stride
    // 0.
    out->pixels.assign(PNG_IMAGE_SIZE(image), 0);
    bool ok = png_image_finish_read(&image, nullptr, out->pixels.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string cart_run_dir(const std::string& name) {
    std::string dir = std::string(ROVA_BINARY_DIR) + "/test-output/" + name;
    // The folder is emptied and recreated through the shell. An empty string means the command
    // failed.
    std::string cmd = "rm -rf '" + dir + "' && mkdir -p '" + dir + "'";
    return std::system(cmd.c_str()) == 0 ? dir : std::string();
}

bool cart_run_play(const cart_run& run) {
    static bool console_up = false;
    system_host.headless = 1;
    system_host.region = run.region;
    system_host.script = nullptr;
    // system_host.root keeps root's c_str() pointer, so the string must outlive this call.
    static std::string root;
    if (!console_up) {
        // Test programs may run side by side: each has a console of its own.
        root = cart_run_dir("console-" + std::to_string(getpid()));
        system_host.root = root.c_str();
        // A failed start leaves console_up false, so the next play tries again.
        if (system_init_host() != 0) return false;
        emu_init_modules();
        console_up = true;
    }
    if (!run.script.empty() && script_load(run.script.c_str()) != 0) return false;
    // The script is cleared so a script from an earlier play does not carry over.
    if (run.script.empty()) script_clear();
    system_edit_settings([&](settings_record& s) {
        s.renderer = uint8_t(run.renderer);
        s.frame_counter = uint8_t(run.frame_counter);
        s.sound = uint8_t(run.sound);
    });

    host_cartridge cart;
    if (host_cartridge_load(run.cartridge.c_str(), &cart) != 0) return false;
    if (!run.wav.empty() && audio_wav_open(run.wav.c_str()) != 0) {
        // The cartridge is freed here because the run never starts.
        host_cartridge_free(&cart);
        return false;
    }
    emu_start();
    bool ok = true;
    // Frames are numbered from 1, so a shot at 5 pictures the state after five frames. The first
    // failure stops the loop, but shots of that frame are still tried.
    for (uint32_t frame = 1; frame <= run.frames && ok; frame++) {
        system_run_emulated_frame(frame);
        if (cpu68k_halted || !emu_running) ok = false;
        for (const auto& [at, path] : run.shots)
            if (at == frame && display_save_screenshot(path.c_str()) != 0) ok = false;
    }
    emu_stop();
    emu_set_running(0);
    host_cartridge_free(&cart);
    script_clear();
    if (!run.wav.empty() && audio_wav_close() != 0) ok = false;
    // Only Sound is restored; renderer and frame counter are set again at every play.
    system_edit_settings([&](settings_record& s) { s.sound = SETTINGS_DEFAULTS.sound; });
    return ok;
}
