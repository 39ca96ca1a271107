// Fuzz entry for the zip reader: any bytes as an archive in memory, every entry walked,
// opened and read, whatever its method. Built with libFuzzer where the compiler has it; the replay test runs
// the same entry on a fixed set of inputs.
#include "tests/storage/zip_fuzz.h"

#include <cstring>

#include "base/byteorder.h"
#include "storage/datafileIO.h"
#include "storage/zip.h"

zip_fuzz_counts zip_fuzz_count;

namespace {

// A broken promise of the reader: stop at once so the fuzzer records the input.
void check(bool ok) {
    if (!ok) __builtin_trap();
}

// Whether the end record at `at` names a directory of one disk that lies before it.
bool names_a_directory(const uint8_t* data, size_t at) {
    const uint8_t* r = data + at;
    return read_le16(r + 4) == 0 && read_le16(r + 6) == 0 && read_le16(r + 8) == read_le16(r + 10) &&
           uint64_t(read_le32(r + 16)) + read_le32(r + 12) <= at;
}

// Whether a record whose comment stops short of the end could still be the archive's:
// its comment ends inside the input and its directory, if it has entries, starts with a
// central header right before the record.
bool holds_together(const uint8_t* data, size_t size, size_t at) {
    const uint8_t* r = data + at;
    if (!names_a_directory(data, at) || at + 22 + read_le16(r + 20) > size) return false;
    return read_le16(r + 10) == 0 || read_le32(data + at - read_le32(r + 12)) == 0x02014B50;
}

// The end record the reader must take, found by looking at every place of the input's
// last 22 + 65535 bytes from the end down: the first one met whose comment reaches the
// end, else the first met that holds together. 0 when there is none.
size_t end_record_by_rule(const uint8_t* data, size_t size) {
    if (size < 22) return 0;
    size_t lowest = size - 22 > 0xFFFF ? size - 22 - 0xFFFF : 0;
    size_t holding = 0;
    bool have_holding = false;
    for (size_t at = size - 22 + 1; at-- > lowest;) {
        if (read_le32(data + at) != 0x06054B50) continue;
        if (at + 22 + read_le16(data + at + 20) == size) return at;
        if (!have_holding && holds_together(data, size, at)) {
            holding = at;
            have_holding = true;
        }
    }
    return holding;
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
    // The archive opens exactly when the end record the rule picks (never one at 0, which
    // can name no entry) names a directory, and then it is that record the reader took.
    size_t end = end_record_by_rule(data, size);
    unzFile f = unzOpen("/fuzz.zip");
    check((f != nullptr) == (end != 0 && names_a_directory(data, end)));
    if (f) {
        zip_fuzz_count.archives++;
        check(f->end_record_position == end);
        read_members(f);
        unzLocateFile(f, "game.bin", 0);
        // A member left open is closed by unzClose.
        unzOpenCurrentFile(f);
        check(unzClose(f) == ZIP_OK);
    }
    aio_set_current(nullptr);
    return 0;
}
