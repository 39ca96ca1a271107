#pragma once
// Runs a cartridge in-process as rova does headless, and reads back its screenshots.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct rgb {
    uint8_t r, g, b;
    bool operator==(const rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

struct png_picture {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // RGB, rows top down
    rgb at(int x, int y) const {
        const uint8_t* p = &pixels[size_t(y * width + x) * 3];
        return {p[0], p[1], p[2]};
    }
};

bool png_load(const std::string& path, png_picture* out);
std::string file_bytes(const std::string& path);

struct cart_run {
    std::string cartridge;                              // host path
    uint32_t frames = 60;
    std::string script;                                 // input script, or empty
    std::vector<std::pair<uint32_t, std::string>> shots;  // frame, PNG path
    int renderer = 0;                                   // 0 line, 1 cell
    int frame_counter = 0;                              // the fps counter on the picture
    char region = 'U';
    int sound = 1;                                      // the Sound setting
    std::string wav;                                    // a WAV file to record, or empty
};

// Brings up the headless console, loads the cartridge and runs it; true when every
// frame ran and every shot (and the WAV file) was written.
bool cart_run_play(const cart_run& run);

// A fresh folder under the build tree for a test's files.
std::string cart_run_dir(const std::string& name);
