/*
 * Checks a WAV file against the one layout it accepts and splits its samples into left and right
 * channels. That layout is a 44-byte header with "fmt " at offset 12 and "data" at offset 36. Each
 * check that fails sets problem and returns at once, with header_ok false and no samples.
 */
#include "tests/support/wav_read.h"

#include <fstream>
#include <iterator>

namespace {

// This reads little-endian: the byte at `at` is the low half.
uint32_t le16(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at] | b[at + 1] << 8);
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return le16(b, at) | le16(b, at + 2) << 16;
}

}  // namespace

wav_file wav_load(const std::string& path) {
    wav_file w;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 44) {
        w.problem = "shorter than a header";
        return w;
    }
    std::string tags(b.begin(), b.begin() + 16);
    if (tags.substr(0, 4) != "RIFF" || tags.substr(8, 8) != "WAVEfmt " || std::string(b.begin() + 36, b.begin() + 40) != "data") {
        w.problem = "not a plain RIFF WAVE file";
        return w;
    }
    uint32_t data = le32(b, 40);
    // The byte rate 192000 is 48000 x 4, and the block align 4 is 2 channels x 2 bytes.
    if (le32(b, 16) != 16 || le16(b, 20) != 1 || le16(b, 22) != 2 || le32(b, 24) != 48000 ||
        le32(b, 28) != 192000 || le16(b, 32) != 4 || le16(b, 34) != 16) {
        w.problem = "not 48000 Hz 16-bit stereo PCM";
        return w;
    }
    // The RIFF size counts everything after its first 8 bytes. Data of 3200 bytes (800 stereo
    // frames) gives a 3244-byte file and a RIFF size of 3236.
    if (le32(b, 4) != 36 + data || data != b.size() - 44 || data % 4 != 0) {
        w.problem = "sizes do not match the file";
        return w;
    }
    w.header_ok = true;
    // Each 4-byte frame is a left sample followed by a right sample.
    for (size_t at = 44; at + 4 <= b.size(); at += 4) {
        w.left.push_back(int16_t(le16(b, at)));
        w.right.push_back(int16_t(le16(b, at + 2)));
    }
    return w;
}
