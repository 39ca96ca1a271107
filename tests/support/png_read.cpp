/*
 * Reads PNG files back as packed 8-bit RGB through libpng's simplified API, reads whole files as
 * bytes, and hands out output paths under the build tree's test-output folder.
 */
#include "tests/support/png_read.h"

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

png_picture png_read(const std::string& path) {
    png_picture pic;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return pic;
    // Asking for RGB after the header is read makes libpng convert any source format.
    // PNG_IMAGE_SIZE is then width x height x 3.
    image.format = PNG_FORMAT_RGB;
    pic.width = int(image.width);
    pic.height = int(image.height);
    pic.rgb.resize(PNG_IMAGE_SIZE(image));
    // On failure the image is freed and an empty picture is returned, with ok false.
    if (!png_image_finish_read(&image, nullptr, pic.rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return png_picture{};
    }
    pic.ok = true;
    return pic;
}

std::vector<uint8_t> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string test_output_path(const std::string& group, const std::string& name) {
    std::filesystem::path dir = std::filesystem::path(ROVA_BINARY_DIR) / "test-output" / group;
    std::filesystem::create_directories(dir);
    std::filesystem::path file = dir / name;
    // Any file left by an earlier run is removed, so an output that is never written shows as
    // missing rather than stale.
    std::remove(file.string().c_str());
    return file.string();
}
