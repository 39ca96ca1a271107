// mkcart: turns an assembled 68000 image into a cartridge: pads it, fills the
// standard header at 0x100-0x1FF from the options and writes the checksum word.
//
//   mkcart IN OUT [--name TEXT] [--serial TEXT] [--io TEXT] [--region TEXT]
//                 [--sram START:END] [--size BYTES] [--bad-checksum]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Writes exactly len bytes: the text cut to len, or padded with spaces, so an empty text blanks
// the whole field.
void put_text(std::vector<uint8_t>& img, size_t at, size_t len, const std::string& text) {
    for (size_t i = 0; i < len; i++)
        img[at + i] = i < text.size() ? uint8_t(text[i]) : uint8_t(' ');
}

// Stores most significant byte first, the 68000's byte order.
void put_be32(std::vector<uint8_t>& img, size_t at, uint32_t v) {
    img[at] = uint8_t(v >> 24);
    img[at + 1] = uint8_t(v >> 16);
    img[at + 2] = uint8_t(v >> 8);
    img[at + 3] = uint8_t(v);
}

// True only when all len bytes are zero; the header is filled only into such an area.
bool header_empty(const std::vector<uint8_t>& img, size_t at, size_t len) {
    for (size_t i = 0; i < len; i++)
        if (img[at + i] != 0) return false;
    return true;
}

int usage() {
    std::fprintf(stderr, "usage: mkcart IN OUT [--name TEXT] [--serial TEXT] [--io TEXT] "
                         "[--region TEXT] [--sram START:END] [--size BYTES] [--bad-checksum]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    std::FILE* in = std::fopen(argv[1], "rb");
    if (!in) {
        std::perror(argv[1]);
        return 1;
    }
    std::vector<uint8_t> img;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) img.insert(img.end(), buf, buf + n);
    std::fclose(in);

    std::string name = "ROVA TEST CARTRIDGE", serial = "GM 00000000-00", io = "J", region = "JUE";
    long sram_start = -1, sram_end = -1;
    size_t size = 0;
    bool bad_checksum = false;
    // Options start after IN and OUT. Only --bad-checksum stands alone; any other option without a
    // following value gives usage.
    for (int i = 3; i < argc; i++) {
        std::string a = argv[i];
        bool has_value = i + 1 < argc;
        if (a == "--bad-checksum") bad_checksum = true;
        else if (!has_value) return usage();
        else if (a == "--name") name = argv[++i];
        else if (a == "--serial") serial = argv[++i];
        else if (a == "--io") io = argv[++i];
        else if (a == "--region") region = argv[++i];
        else if (a == "--size") size = std::strtoul(argv[++i], nullptr, 0);
        else if (a == "--sram") {
            // Base 0 takes hex or decimal, and a colon must follow the start directly, as in
            // 0x200001:0x203FFF.
            char* end = nullptr;
            sram_start = std::strtol(argv[++i], &end, 0);
            if (!end || *end != ':') return usage();
            sram_end = std::strtol(end + 1, nullptr, 0);
        } else return usage();
    }

    // Zero padding up to 0x200 keeps every header write in range, and leaves a short image with an
    // all-zero header to fill.
    if (img.size() < 0x200) img.resize(0x200, 0);
    // A --size below the current length is ignored; growth is filled with 0xFF.
    if (size > img.size()) img.resize(size, 0xFF);
    if (img.size() & 1) img.push_back(0xFF);

    // A header already present is kept as assembled, but the checksum word is rewritten in either
    // case.
    if (header_empty(img, 0x100, 0x100)) {
        put_text(img, 0x100, 16, "SEGA MEGA DRIVE ");
        put_text(img, 0x110, 16, "(C)ROVA 2026.DEC");
        put_text(img, 0x120, 48, name);
        put_text(img, 0x150, 48, name);
        put_text(img, 0x180, 14, serial);
        put_text(img, 0x190, 16, io);
        put_be32(img, 0x1A0, 0);
        // The ROM end address is the padded size less one, so 0x80000 bytes give 0x7FFFF.
        put_be32(img, 0x1A4, uint32_t(img.size() - 1));
        put_be32(img, 0x1A8, 0xFF0000);
        put_be32(img, 0x1AC, 0xFFFFFF);
        put_text(img, 0x1B0, 12, "");
        if (sram_start >= 0) {
            img[0x1B0] = 'R';
            img[0x1B1] = 'A';
            img[0x1B2] = 0xF8;
            img[0x1B3] = 0x20;
            put_be32(img, 0x1B4, uint32_t(sram_start));
            put_be32(img, 0x1B8, uint32_t(sram_end));
        }
        put_text(img, 0x1BC, 52, "");
        put_text(img, 0x1F0, 16, region);
    }

    // The checksum is the wrapping 16-bit sum of the big-endian words from 0x200 on, so writing it
    // into the header does not change it.
    uint16_t sum = 0;
    for (size_t i = 0x200; i + 1 < img.size(); i += 2) sum = uint16_t(sum + (img[i] << 8 | img[i + 1]));
    // Inverting every bit makes the stored value always differ from the true sum.
    if (bad_checksum) sum = uint16_t(sum ^ 0xFFFF);
    img[0x18E] = uint8_t(sum >> 8);
    img[0x18F] = uint8_t(sum);

    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out || std::fwrite(img.data(), 1, img.size(), out) != img.size() || std::fclose(out) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
