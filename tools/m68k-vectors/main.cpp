// m68k-vectors: runs folders of single-instruction 68000 vectors through this
// machine's 68000 and prints what passed.
//
//   m68k-vectors [--lines FIRST-LAST] [--show N] DIR
//
// Runs every DIR/*.txt.gz in name order and prints, per file,
// "NAME passed P failed F skipped S", then a total line and the skips by reason.
// --lines counts only the tests whose opcode lies on those opcode lines (hex digits,
// for example 0-4); --show prints the first N failures of each file. Exits 0 when
// nothing failed, 1 when a test failed or a file could not be read, 2 on bad usage.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "m68k_vectors.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: m68k-vectors [--lines FIRST-LAST] [--show N] DIR\n");
    return 2;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "4" or "0-4" to a mask of opcode lines.
bool parse_lines(const char* s, uint32_t* mask) {
    size_t n = std::strlen(s);
    int first = n >= 1 ? hex_digit(s[0]) : -1, last = first;
    if (n == 3 && s[1] == '-') last = hex_digit(s[2]);
    else if (n != 1) return false;
    if (first < 0 || last < first) return false;
    *mask = 0;
    for (int l = first; l <= last; l++) *mask |= 1u << l;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    uint32_t lines = 0xFFFF;
    size_t show = 0;
    const char* dir = nullptr;
    for (int i = 1; i < argc; i++) {
        if (!std::strcmp(argv[i], "--lines") && i + 1 < argc) {
            if (!parse_lines(argv[++i], &lines)) return usage();
        } else if (!std::strcmp(argv[i], "--show") && i + 1 < argc) {
            char* end;
            long n = std::strtol(argv[++i], &end, 10);
            if (*end || n < 0) return usage();
            show = size_t(n);
        } else if (argv[i][0] == '-' || dir) {
            return usage();
        } else {
            dir = argv[i];
        }
    }
    if (!dir) return usage();

    std::error_code ec;
    std::vector<std::string> files;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.size() > 7 && name.compare(name.size() - 7, 7, ".txt.gz") == 0) files.push_back(name);
    }
    if (ec) {
        std::fprintf(stderr, "m68k-vectors: cannot read %s: %s\n", dir, ec.message().c_str());
        return 1;
    }
    if (files.empty()) {
        std::fprintf(stderr, "m68k-vectors: no *.txt.gz files in %s\n", dir);
        return 1;
    }
    std::sort(files.begin(), files.end());
    if (!m68k_vectors_prepare()) {
        std::fprintf(stderr, "m68k-vectors: cannot set up the 68000\n");
        return 1;
    }

    m68k_vector_file_result total;
    int unreadable = 0;
    for (const std::string& file : files) {
        std::string name = file.substr(0, file.size() - 7);
        m68k_vector_file_result r;
        if (!m68k_vectors_run_file(std::string(dir) + "/" + file, &r, lines, show)) {
            std::printf("%s unreadable: %s\n", name.c_str(), r.error.c_str());
            unreadable++;
            continue;
        }
        std::printf("%s passed %d failed %d skipped %d\n", name.c_str(), r.passed, r.failed, r.skipped);
        for (const std::string& f : r.failures) std::printf("  %s\n", f.c_str());
        total.passed += r.passed;
        total.failed += r.failed;
        total.skipped += r.skipped;
        for (int k = 0; k < M68K_SKIP_REASONS; k++) total.skipped_by[k] += r.skipped_by[k];
    }
    std::printf("total passed %d failed %d skipped %d\n", total.passed, total.failed, total.skipped);
    for (int k = 1; k < M68K_SKIP_REASONS; k++)
        std::printf("skipped %d: %s\n", total.skipped_by[k], m68k_vector_skip_name(k));
    if (unreadable) std::printf("unreadable files %d\n", unreadable);
    return total.failed || unreadable ? 1 : 0;
}
