#pragma once
// Reads back the PNG files the display writes, for checks on their pixels.
#include <cstdint>
#include <string>
#include <vector>

struct png_picture {
    bool ok = false;
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // width x height x 3

    const uint8_t* at(int x, int y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
};

png_picture png_read(const std::string& path);
// The whole file, for byte-for-byte comparisons.
std::vector<uint8_t> file_bytes(const std::string& path);
// A fresh path under the build folder's test-output/<group>/.
std::string test_output_path(const std::string& group, const std::string& name);
