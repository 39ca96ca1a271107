// mkicon: draws the save folder's 3-D icon for the console's memory-card browser and
// writes it in the console's icon format: a textured cube, one animation shape, and a
// 128 x 128 texture in run-length form, padded to the exact size the system carries.
//
//   mkicon OUT.ico
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr size_t ICON_BYTES = 20624;
constexpr int TEX = 128;
constexpr int FIXED_ONE = 4096;  // positions, normals and texture coordinates

std::vector<uint8_t> out;

void u16(uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void u32(uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
}
void f32(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    u32(bits);
}

// A texel: 5 bits per channel, red lowest, bit 15 opaque.
uint16_t texel(int r, int g, int b) { return uint16_t(0x8000 | (b >> 3) << 10 | (g >> 3) << 5 | (r >> 3)); }

// A 5 x 7 font for the letters the icon shows.
const char* const GLYPH_R[7] = {"1111.", "1...1", "1...1", "1111.", "1.1..", "1..1.", "1...1"};
const char* const GLYPH_O[7] = {".111.", "1...1", "1...1", "1...1", "1...1", "1...1", ".111."};
const char* const GLYPH_V[7] = {"1...1", "1...1", "1...1", "1...1", "1...1", ".1.1.", "..1.."};
const char* const GLYPH_A[7] = {".111.", "1...1", "1...1", "11111", "1...1", "1...1", "1...1"};

std::vector<uint16_t> draw_texture() {
    std::vector<uint16_t> t(TEX * TEX);
    for (int y = 0; y < TEX; y++)
        for (int x = 0; x < TEX; x++) {
            // A diagonal sweep from the folder's purple to a pale violet.
            int k = (x + y) * 255 / (2 * TEX - 2);
            t[y * TEX + x] = texel(68 + (200 - 68) * k / 255, 23 + (170 - 23) * k / 255, 116 + (240 - 116) * k / 255);
        }
    for (int i = 0; i < TEX; i++)
        for (int w = 0; w < 4; w++) {
            uint16_t white = texel(255, 255, 255);
            t[w * TEX + i] = t[(TEX - 1 - w) * TEX + i] = t[i * TEX + w] = t[i * TEX + TEX - 1 - w] = white;
        }
    const char* const* word[4] = {GLYPH_R, GLYPH_O, GLYPH_V, GLYPH_A};
    const int scale = 4, left = 16, top = 50;
    for (int letter = 0; letter < 4; letter++)
        for (int row = 0; row < 7; row++)
            for (int col = 0; col < 5; col++) {
                if (word[letter][row][col] != '1') continue;
                for (int dy = 0; dy < scale; dy++)
                    for (int dx = 0; dx < scale; dx++) {
                        int x = left + letter * 24 + col * scale + dx, y = top + row * scale + dy;
                        t[y * TEX + x] = texel(255, 255, 255);
                    }
            }
    return t;
}

// One run of the texture: `count` copies of a texel, or `count` texels given one by one.
struct run {
    bool literal;
    int start, count;
};

// Repeat counts stay below 0x8000 and literal runs at 256 texels at most, so the codes
// read the same under either reading of the format's code word.
constexpr int MAX_REPEAT = 0x7FFF, MAX_LITERAL = 256;

std::vector<run> encode(const std::vector<uint16_t>& t) {
    std::vector<run> runs;
    int n = int(t.size()), i = 0;
    while (i < n) {
        int j = i + 1;
        while (j < n && t[j] == t[i] && j - i < MAX_REPEAT) j++;
        if (j - i >= 2) {
            runs.push_back({false, i, j - i});
            i = j;
            continue;
        }
        j = i + 1;
        while (j < n && j - i < MAX_LITERAL && !(j + 1 < n && t[j] == t[j + 1])) j++;
        runs.push_back({true, i, j - i});
        i = j;
    }
    return runs;
}

size_t encoded_bytes(const std::vector<run>& runs) {
    size_t bytes = 0;
    for (const run& r : runs) bytes += r.literal ? 2 + 2 * size_t(r.count) : 4;
    return bytes;
}

// Grows the encoding by exactly `extra` bytes without changing the texels: a literal run
// split in two costs one more code word, a repeat run split in two one more code and
// value.
bool pad(std::vector<run>& runs, size_t extra) {
    if (extra % 2) return false;
    if (extra % 4) {
        bool done = false;
        for (size_t k = 0; k < runs.size() && !done; k++)
            if (runs[k].literal && runs[k].count >= 2) {
                run second = {true, runs[k].start + 1, runs[k].count - 1};
                runs[k].count = 1;
                runs.insert(runs.begin() + std::ptrdiff_t(k) + 1, second);
                done = true;
            }
        if (!done) return false;
        extra -= 2;
    }
    size_t splits = extra / 4;
    std::vector<run> grown;
    for (const run& r : runs) {
        if (r.literal || splits == 0 || r.count < 2) {
            grown.push_back(r);
            continue;
        }
        size_t take = std::min<size_t>(splits, size_t(r.count - 1));
        splits -= take;
        int pieces = int(take) + 1, at = r.start, left = r.count;
        for (int p = 0; p < pieces; p++) {
            int c = left / (pieces - p);
            grown.push_back({false, at, c});
            at += c;
            left -= c;
        }
    }
    runs.swap(grown);
    return splits == 0;
}

struct vertex {
    int16_t x, y, z, nx, ny, nz;
    int16_t u, v;
};

// A cube standing on the browser's floor: x and z from -1 to 1, y from -2 (top) to 0.
std::vector<vertex> cube() {
    struct face {
        int n[3];     // outward normal
        int u[3];     // direction of the texture's x
        int v[3];     // direction of the texture's y
    };
    const face faces[6] = {
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
        {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
    };
    std::vector<vertex> vs;
    for (const face& f : faces) {
        const int corners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
        for (const auto& c : corners) {
            int su = c[0] * 2 - 1, sv = c[1] * 2 - 1;
            int p[3];
            for (int a = 0; a < 3; a++) p[a] = f.n[a] + su * f.u[a] + sv * f.v[a];
            vertex v;
            v.x = int16_t(p[0] * FIXED_ONE);
            v.y = int16_t((p[1] - 1) * FIXED_ONE);
            v.z = int16_t(p[2] * FIXED_ONE);
            v.nx = int16_t(f.n[0] * FIXED_ONE);
            v.ny = int16_t(f.n[1] * FIXED_ONE);
            v.nz = int16_t(f.n[2] * FIXED_ONE);
            v.u = int16_t(c[0] * FIXED_ONE);
            v.v = int16_t(c[1] * FIXED_ONE);
            vs.push_back(v);
        }
    }
    return vs;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkicon OUT.ico\n");
        return 2;
    }
    std::vector<vertex> vs = cube();
    u32(0x00010000);        // format
    u32(1);                 // animation shapes
    u32(0x0F);              // textured, run-length texture
    f32(1.0f);
    u32(uint32_t(vs.size()));
    for (const vertex& v : vs) {
        u16(uint16_t(v.x)), u16(uint16_t(v.y)), u16(uint16_t(v.z)), u16(0);
        u16(uint16_t(v.nx)), u16(uint16_t(v.ny)), u16(uint16_t(v.nz)), u16(0);
        u16(uint16_t(v.u)), u16(uint16_t(v.v));
        out.push_back(0x80), out.push_back(0x80), out.push_back(0x80), out.push_back(0x80);
    }
    // One still frame: the only shape at full weight.
    u32(1);                 // animation header
    u32(1);                 // frame length
    f32(1.0f);              // speed
    u32(0);                 // play offset
    u32(1);                 // frames
    u32(0), u32(1), u32(1), u32(0);  // shape 0, one key
    f32(0.0f), f32(1.0f);

    std::vector<uint16_t> tex = draw_texture();
    std::vector<run> runs = encode(tex);
    size_t fixed = out.size() + 4;
    size_t bytes = encoded_bytes(runs);
    if (fixed + bytes > ICON_BYTES || !pad(runs, ICON_BYTES - fixed - bytes)) {
        std::fprintf(stderr, "mkicon: the texture does not fit %zu bytes (%zu + %zu)\n", ICON_BYTES, fixed, bytes);
        return 1;
    }
    u32(uint32_t(encoded_bytes(runs)));
    for (const run& r : runs) {
        if (r.literal) {
            u16(uint32_t(0x10000 - r.count));
            for (int k = 0; k < r.count; k++) u16(tex[size_t(r.start + k)]);
        } else {
            u16(uint32_t(r.count));
            u16(tex[size_t(r.start)]);
        }
    }
    if (out.size() != ICON_BYTES) {
        std::fprintf(stderr, "mkicon: wrote %zu bytes, not %zu\n", out.size(), ICON_BYTES);
        return 1;
    }
    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    return std::fclose(f) == 0 && ok ? 0 : 1;
}
