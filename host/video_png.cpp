#include "host/video.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "host/program_files.h"
#include "host/regular_file.h"

namespace {

// libpng reports errors by jumping back into this frame, so nothing here has a destructor.
int write_rows(std::FILE* file, png_bytep* rows, int width, int height) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return -1;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return -1;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return -1;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return 0;
}

}  // namespace

int video_write_png(const char* path, const uint16_t* pixels, int width, int height) {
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
            out[0] = png_byte((p & 0x1F) << 3);
            out[1] = png_byte((p >> 5 & 0x1F) << 3);
            out[2] = png_byte((p >> 10 & 0x1F) << 3);
        }
    }
    // The picture is written under a temporary name beside its place and takes the name
    // only when it is whole: a failure leaves what was there, and removes only what this
    // program made.
    char target[PATH_MAX], temporary[PATH_MAX];
    int fd = -1;
    int result = plat_output_check(path, target, sizeof target);
    if (result == 0) result = plat_output_temporary(target, "png", &fd, temporary, sizeof temporary);
    if (result == 0) {
        std::FILE* file = ::fdopen(fd, "wb");
        if (!file) {
            result = -errno;
            ::close(fd);
        } else {
            if (write_rows(file, rows, width, height) != 0) result = -EIO;
            // A full disk shows at the close, when the last bytes go out.
            if (std::fclose(file) != 0 && result == 0) result = errno ? -errno : -EIO;
        }
        // Whatever took the name in the meantime must still be a regular file to be
        // replaced.
        struct stat st;
        if (result == 0 && ::lstat(target, &st) == 0 && !S_ISREG(st.st_mode)) result = PLAT_ERR_NOT_REGULAR;
        if (result == 0 && ::rename(temporary, target) != 0) result = -errno;
        if (result != 0) ::unlink(temporary);
    }
    delete[] rgb;
    delete[] rows;
    return result;
}

int video_png_check(const char* path) {
    char target[PATH_MAX];
    return plat_output_check(path, target, sizeof target);
}

void video_png_failure(int rc, const char* path, char* out, size_t size) {
    plat_output_failure(rc, path, out, size);
}
