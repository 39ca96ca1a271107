#pragma once
// Reads back the 48000 Hz 16-bit stereo WAV files that ROVA writes.
#include <cstdint>
#include <string>
#include <vector>

struct wav_file {
    bool header_ok = false;    // RIFF/WAVE, PCM, 2 channels, 48000 Hz, 16 bits, sizes agree
    std::string problem;       // why header_ok is false
    std::vector<int16_t> left, right;
};

wav_file wav_load(const std::string& path);
