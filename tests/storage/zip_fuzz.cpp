// Fuzz entry for the zip reader: any bytes as an archive in memory, every entry walked,
// opened and read, whatever its method. Built with libFuzzer where the compiler has it; the replay test runs
// the same entry on a fixed set of inputs.
#include "tests/storage/zip_fuzz.h"

#include <cstring>

#include "storage/datafileIO.h"
#include "storage/zip.h"

zip_fuzz_counts zip_fuzz_count;

namespace {

// A broken promise of the reader: stop at once so the fuzzer records the input.
void check(bool ok) {
    if (!ok) __builtin_trap();
}

void read_members(unzFile f) {
    int walked = 0;
    for (int rc = unzGoToFirstFile(f); rc == ZIP_OK && walked < 64; rc = unzGoToNextFile(f), walked++) {
        unz_file_info info;
        char name[128], comment[64];
        uint8_t extra[64];
        std::memset(name, 0x5A, sizeof name);
        if (unzGetCurrentFileInfo(f, &info, name, sizeof name, extra, sizeof extra, comment, sizeof comment) != ZIP_OK)
            break;
        check(std::memchr(name, 0, sizeof name) != nullptr);
        if (unzOpenCurrentFile(f) != ZIP_OK) continue;
        zip_fuzz_count.members++;
        uint8_t out[4096];
        uint64_t total = 0;
        int got = 0;
        if (info.method >= ZIP_METHOD_SHRUNK && info.method <= ZIP_METHOD_IMPLODED) zip_fuzz_count.legacy_members++;
        for (int i = 0; i < 256; i++) {
            got = unzReadCurrentFile(f, out, sizeof out);
            check(got <= int(sizeof out));
            if (got <= 0) break;
            total += uint64_t(got);
            check(total <= info.uncompressed_size);
        }
        if (unzCloseCurrentFile(f) == ZIP_OK && got == 0 && total == info.uncompressed_size)
            zip_fuzz_count.members_read++;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zip_fuzz_count.inputs++;
    if (size > (1u << 20)) return 0;
    datafileIO device(data, int(size));
    aio_set_current(&device);
    if (unzFile f = unzOpen("/fuzz.zip")) {
        zip_fuzz_count.archives++;
        // The archive's end record is one whose comment ends where the input does.
        check(f->end_record_position + 22 + f->comment_length == size);
        read_members(f);
        unzLocateFile(f, "game.bin", 0);
        // A member left open is closed by unzClose.
        unzOpenCurrentFile(f);
        check(unzClose(f) == ZIP_OK);
    }
    aio_set_current(nullptr);
    return 0;
}
