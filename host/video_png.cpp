/*
 * Turns an A1 B5 G5 R5 picture into an 8-bit RGB PNG held wholly in memory, and only then hands
 * the bytes to plat_output_write, so a failed encoding never touches the file. video_write_png
 * widens the pixels into row buffers; encode_rows drives libpng with put_bytes as its sink, which
 * appends into a growing png_bytes buffer. A failed growth is recorded in the buffer and reported
 * as -ENOMEM after libpng finishes.
 */
#include "host/video.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <new>

#include "host/program_files.h"

namespace {

// The picture's bytes as libpng writes them, in memory until it is whole.
struct png_bytes {
    uint8_t* data = nullptr;
    size_t size = 0;
    size_t room = 0;
    // Once set, later bytes are dropped; encode_rows then reports -ENOMEM.
    bool failed = false;
};

void put_bytes(png_structp png, png_bytep from, png_size_t n) {
    png_bytes* out = static_cast<png_bytes*>(png_get_io_ptr(png));
    if (out->failed) return;
    // room - size is the free space; size never exceeds room, so this cannot wrap.
    if (n > out->room - out->size) {
        // The first buffer is 65536 bytes and it doubles until the bytes fit: with room 65536,
        // size 60000 and n 10000 it becomes 131072.
        size_t room = out->room ? out->room : 65536;
        while (room - out->size < n) room *= 2;
        uint8_t* grown = new (std::nothrow) uint8_t[room];
        if (!grown) {
            out->failed = true;
            return;
        }
        if (out->size) std::memcpy(grown, out->data, out->size);
        delete[] out->data;
        out->data = grown;
        out->room = room;
    }
    std::memcpy(out->data + out->size, from, n);
    out->size += n;
}

// The bytes only go to memory, so there is nothing to flush.
void flush_nothing(png_structp) {}

// libpng reports errors by jumping back into this frame, so nothing here has a destructor.
int encode_rows(png_bytes* out, png_bytep* rows, int width, int height) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return -ENOMEM;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return -ENOMEM;
    }
    // libpng's errors return here through longjmp, giving -EIO.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return -EIO;
    }
    png_set_write_fn(png, out, put_bytes, flush_nothing);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // libpng finished, but a buffer growth failed, so the bytes are incomplete.
    return out->failed ? -ENOMEM : 0;
}

}  // namespace

int video_write_png(const char* path, const uint16_t* pixels, int width, int height, plat_output_left* left) {
    if (left) *left = PLAT_OUTPUT_LEFT_NOTHING;
    // The 4096 limit caps the RGB buffer at 4096 x 4096 x 3 = 50,331,648 bytes.
    if (!path || !pixels || width <= 0 || height <= 0 || width > 4096 || height > 4096) return -EINVAL;
    size_t row_bytes = size_t(width) * 3;
    png_byte* rgb = new (std::nothrow) png_byte[row_bytes * size_t(height)];
    png_bytep* rows = new (std::nothrow) png_bytep[size_t(height)];
    if (!rgb || !rows) {
        delete[] rgb;
        delete[] rows;
        return -ENOMEM;
    }
    for (int y = 0; y < height; y++) {
        rows[y] = rgb + size_t(y) * row_bytes;
        for (int x = 0; x < width; x++) {
            uint16_t p = pixels[size_t(y) * size_t(width) + size_t(x)];
            png_byte* out = rows[y] + x * 3;
            // Red sits in the low five bits, then green, then blue; the shift by 3 maps 31 to 248.
            out[0] = png_byte((p & 0x1F) << 3);
            out[1] = png_byte((p >> 5 & 0x1F) << 3);
            out[2] = png_byte((p >> 10 & 0x1F) << 3);
        }
    }
    // The picture is made whole in memory before its file is touched.
    png_bytes encoded;
    int result = encode_rows(&encoded, rows, width, height);
    if (result == 0) result = plat_output_write(path, encoded.data, encoded.size, left);
    // Freed whether or not the write ran; it is null when nothing was encoded.
    delete[] encoded.data;
    delete[] rgb;
    delete[] rows;
    return result;
}
