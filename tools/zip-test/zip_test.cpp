// zip-test ARCHIVE...: opens every member of each archive through the zip reader, reads
// it whole and checks it against its CRC-32, as `unzip -t` does.
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "storage/datafileIO.h"
#include "storage/zip.h"

namespace {

// Archives are read whole into memory.
constexpr int64_t MAX_ARCHIVE_BYTES = int64_t(1) << 30;
// The most one member may hold: the reader hands it over in one call.
constexpr uint32_t MAX_MEMBER_BYTES = 1u << 30;

// Printed on stderr when no argument is given, and on stdout for `--help`.
const char* USAGE =
    "usage: zip-test ARCHIVE...\n"
    "Reads every member of each zip archive whole and checks its CRC-32.\n"
    "Prints one line per member and a count; exits non-zero when a member fails.\n";

// Methods 0 to 8 come from the table; any other is formatted into `buf`, for example 12 gives
// `method12`. The caller's buffer must therefore outlive the returned pointer.
const char* method_name(uint32_t method, char* buf, size_t size) {
    static const char* const names[] = {"stored", "shrunk", "reduced1", "reduced2", "reduced3",
                                        "reduced4", "imploded", "tokenized", "deflated"};
    if (method < sizeof names / sizeof names[0]) return names[method];
    std::snprintf(buf, size, "method%u", unsigned(method));
    return buf;
}

// Returns a buffer the caller frees with `delete[]`. `*size` is set only on success; every failure
// prints its reason and returns null.
unsigned char* read_archive(const char* path, int* size) {
    struct stat st;
    if (::stat(path, &st) != 0) {
        std::fprintf(stderr, "zip-test: %s: cannot open: %s\n", path, std::strerror(errno));
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        std::fprintf(stderr, "zip-test: %s: not a regular file\n", path);
        return nullptr;
    }
    // The 1 GB cap keeps the size within `int` for `*size` and the device below.
    if (st.st_size > MAX_ARCHIVE_BYTES) {
        std::fprintf(stderr, "zip-test: %s: larger than %lld bytes\n", path, static_cast<long long>(MAX_ARCHIVE_BYTES));
        return nullptr;
    }
    std::FILE* f = std::fopen(path, "rb");
    if (!f) {
        std::fprintf(stderr, "zip-test: %s: cannot open: %s\n", path, std::strerror(errno));
        return nullptr;
    }
    size_t n = size_t(st.st_size);
    unsigned char* data = new (std::nothrow) unsigned char[n + 1];
    // A read shorter than the size `stat` reported counts as a failure, as does a failed
    // allocation.
    if (!data || std::fread(data, 1, n, f) != n) {
        std::fprintf(stderr, "zip-test: %s: cannot read it whole\n", path);
        delete[] data;
        std::fclose(f);
        return nullptr;
    }
    std::fclose(f);
    *size = int(n);
    return data;
}

// Reads the current member whole; ZIP_OK or the reader's code.
int test_member(unzFile zip, const unz_file_info& info) {
    // Members declared larger than 1 GB are reported unsupported without being opened.
    if (info.uncompressed_size > MAX_MEMBER_BYTES) return ZIP_ERR_UNSUPPORTED;
    int rc = unzOpenCurrentFile(zip);
    if (rc != ZIP_OK) return rc;
    uint8_t* buf = new (std::nothrow) uint8_t[size_t(info.uncompressed_size) + 1];
    if (!buf) {
        unzCloseCurrentFile(zip);
        return ZIP_ERR_UNSUPPORTED;
    }
    // Asks for exactly the declared size. A negative result is the reader's error, a shorter one
    // becomes the short-decode code, and only a full read returns the close result.
    int got = unzReadCurrentFile(zip, buf, int(info.uncompressed_size));
    delete[] buf;
    int closed = unzCloseCurrentFile(zip);
    if (got < 0) return got;
    if (uint32_t(got) != info.uncompressed_size) return ZIP_ERR_DECODE - ZIP_DECODE_SHORT;
    return closed;
}

// An archive that cannot be loaded adds one to `failed`; otherwise each member adds to `ok` or
// `failed`, and a directory error adds one more failure.
void test_archive(const char* path, int* ok, int* failed) {
    int size = 0;
    unsigned char* data = read_archive(path, &size);
    if (!data) {
        ++*failed;
        return;
    }
    datafileIO device(data, size);
    // The in-memory device is made current before `unzOpen` and cleared before `data` is freed, so
    // the current device never refers to a freed buffer.
    aio_set_current(&device);
    unzFile zip = unzOpen(path);
    if (!zip) {
        std::printf("%s: not a zip archive this reader takes\n", path);
        ++*failed;
    } else {
        std::printf("%s:\n", path);
        int rc = unzGoToFirstFile(zip);
        while (rc == ZIP_OK) {
            unz_file_info info;
            char name[ZIP_NAME_LIMIT];
            char method_buf[24];
            rc = unzGetCurrentFileInfo(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
            // A failed info read ends the loop with `rc` not equal to ZIP_END_OF_LIST, so it is
            // reported below as a central-directory error.
            if (rc != ZIP_OK) break;
            // Names come from the archive: control characters do not reach the terminal.
            for (char* p = name; *p; p++)
                if (uint8_t(*p) < 0x20 || uint8_t(*p) == 0x7F) *p = '?';
            int result = test_member(zip, info);
            std::printf("  %-40s %-9s %10u  ", name, method_name(info.method, method_buf, sizeof method_buf),
                        unsigned(info.uncompressed_size));
            if (result == ZIP_OK) {
                std::printf("ok\n");
                ++*ok;
            } else {
                std::printf("error %d (%s)\n", result, zip_error_text(result));
                ++*failed;
            }
            rc = unzGoToNextFile(zip);
        }
        if (rc != ZIP_END_OF_LIST) {
            std::printf("  central directory: error %d (%s)\n", rc, zip_error_text(rc));
            ++*failed;
        }
        unzClose(zip);
    }
    aio_set_current(nullptr);
    delete[] data;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    for (int i = 1; i < argc; i++) {
        // `--help` anywhere wins, before unknown options are rejected.
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(USAGE, stdout);
            return 0;
        }
    }
    int ok = 0, failed = 0;
    for (int i = 1; i < argc; i++) {
        // Any other argument starting with `--` stops the run before any archive is tested; other
        // arguments are all taken as archives.
        if (argv[i][0] == '-' && argv[i][1] == '-') {
            std::fprintf(stderr, "zip-test: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    for (int i = 1; i < argc; i++) test_archive(argv[i], &ok, &failed);
    std::printf("%d ok, %d failed\n", ok, failed);
    return failed ? 1 : 0;
}
