// z80-vectors DIR: runs every Z80 vector file in DIR (gzip'd text, one instruction per
// test) on a flat 64 KB RAM and prints the results per file and in total. Exits 0
// when nothing failed, 1 when a test failed, 2 when the folder or a file is unusable.
#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "z80/z80.h"
#include "z80vec.h"

namespace {

constexpr int MAX_FILES = 4096;
constexpr size_t NAME_BYTES = 256;

// Each row is one NUL-terminated name; `qsort` sorts the rows in place as NAME_BYTES-sized
// elements.
char names[MAX_FILES][NAME_BYTES];

int compare_names(const void* a, const void* b) {
    // `qsort` passes pointers to the rows themselves, which are the strings. Sorting byte-wise
    // makes the output order independent of `readdir`'s order.
    return std::strcmp(static_cast<const char*>(a), static_cast<const char*>(b));
}

bool has_suffix(const char* s, const char* suffix) {
    size_t n = std::strlen(s), m = std::strlen(suffix);
    return n >= m && std::strcmp(s + n - m, suffix) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: z80-vectors DIR\n");
        return 2;
    }
    DIR* dir = opendir(argv[1]);
    if (!dir) {
        std::perror(argv[1]);
        return 2;
    }
    int count = 0;
    while (dirent* e = readdir(dir)) {
        // Names of NAME_BYTES or more are skipped rather than truncated, so every stored name ends
        // in `.txt.gz`.
        if (!has_suffix(e->d_name, ".txt.gz") || std::strlen(e->d_name) >= NAME_BYTES) continue;
        if (count == MAX_FILES) {
            std::fprintf(stderr, "%s: more than %d files\n", argv[1], MAX_FILES);
            closedir(dir);
            return 2;
        }
        std::snprintf(names[count++], NAME_BYTES, "%s", e->d_name);
    }
    closedir(dir);
    std::qsort(names, size_t(count), NAME_BYTES, compare_names);

    z80vec_counts total{};
    bool unusable = false;
    for (int i = 0; i < count; i++) {
        char path[4096];
        int len = std::snprintf(path, sizeof path, "%s/%s", argv[1], names[i]);
        z80vec_counts file{};
        // A path too long for the buffer, an unreadable file or a malformed block marks the run
        // unusable. Counts gathered before the bad block are still printed and added.
        if (len < 0 || size_t(len) >= sizeof path || z80vec_run_file(path, &file, stderr, 5) != 0) {
            std::fprintf(stderr, "%s: unreadable or malformed\n", path);
            unusable = true;
        }
        names[i][std::strlen(names[i]) - std::strlen(".txt.gz")] = 0;
        std::printf("%s passed %d failed %d skipped %d\n", names[i], file.passed, file.failed, file.skipped);
        if (file.r_only) std::printf("%s only R differs %d\n", names[i], file.r_only);
        z80vec_add(&total, file);
    }
    // The speed-up count is printed as 0, since no test is ever skipped for that reason.
    std::printf("skipped: port access %d, HALT %d, EI %d, speed-up %d, RETI from IFF1 != IFF2 %d\n",
                total.skip_io, total.skip_halt, total.skip_ei, 0, total.skip_reti);
    std::printf("only R differs (an ignored DD or FD prefix counts the byte after it twice): %d\n",
                total.r_only);
    std::printf("T-states differ from the vectors: %d\n", total.timing);
    std::printf("total passed %d failed %d skipped %d\n", total.passed, total.failed, total.skipped);
    // An unusable file outranks failures: the exit code is 2 even when tests also failed.
    if (unusable) return 2;
    return total.failed ? 1 : 0;
}
