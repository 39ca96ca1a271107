// mkassets: draws the images the system carries and writes them as one C++ source of
// byte arrays (display/display_assets.h declares them).
//
//   mkassets GLYPHS ICON OUT.cpp [DUMP_DIR]
//
// GLYPHS is the glyph table (assets/fonts/glyphs.txt), ICON the folder icon's pixel art
// (assets/images/folder.txt). The body font (BFNT, 192 x 192, 12 x 12 cells) shows the
// glyphs 1:1; the title font (BFNT, 256 x 128, 16 x 16 cells) draws them 1.6 times larger
// with smoothed edges. The background (IIF1, 320 x 240) is drawn here from a few gradients.
// With DUMP_DIR the four files are also written there as they are embedded.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int GLYPH_W = 5;
constexpr int GLYPH_H = 9;
constexpr int PSM_CT32 = 0;

struct glyph {
    bool present = false;
    std::string rows[GLYPH_H];
};

using bytes = std::vector<uint8_t>;

void put_le32(bytes& out, uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back(uint8_t(v >> (8 * i)));
}

bool fail(const std::string& what) {
    std::fprintf(stderr, "mkassets: %s\n", what.c_str());
    return false;
}

bool read_lines(const char* path, std::vector<std::string>& lines) {
    std::ifstream in(path);
    if (!in) return fail(std::string("cannot read ") + path);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return true;
}

bool load_glyphs(const char* path, glyph (&glyphs)[128]) {
    std::vector<std::string> lines;
    if (!read_lines(path, lines)) return false;
    for (size_t i = 0; i < lines.size(); i++) {
        const std::string& l = lines[i];
        if (l.empty() || l[0] == ';') continue;
        if (l.rfind("char ", 0) != 0) return fail(path + (": unexpected line " + std::to_string(i + 1)));
        std::string name = l.substr(5);
        int code = name == "space" ? ' ' : name.size() == 1 ? uint8_t(name[0]) : -1;
        if (code < 33 && code != ' ') return fail(path + (": bad character on line " + std::to_string(i + 1)));
        if (code > 126) return fail(path + (": bad character on line " + std::to_string(i + 1)));
        if (glyphs[code].present) return fail(path + (": character drawn twice: " + name));
        if (i + GLYPH_H >= lines.size()) return fail(path + (": glyph cut short: " + name));
        for (int r = 0; r < GLYPH_H; r++) {
            const std::string& row = lines[i + 1 + size_t(r)];
            if (row.size() != GLYPH_W || row.find_first_not_of(".#") != std::string::npos)
                return fail(path + (": bad glyph row on line " + std::to_string(i + 2 + r)));
            glyphs[code].rows[r] = row;
        }
        glyphs[code].present = true;
        i += GLYPH_H;
    }
    for (int c = 32; c < 127; c++)
        if (!glyphs[c].present) return fail(path + (": no glyph for code " + std::to_string(c)));
    return true;
}

// An RGBA image, 8 bits a channel, alpha 0x80 opaque.
struct image {
    int w, h;
    std::vector<uint8_t> px;
    image(int width, int height) : w(width), h(height), px(size_t(width) * height * 4, 0) {}
    uint8_t* at(int x, int y) { return &px[(size_t(y) * w + x) * 4]; }
    void set(int x, int y, int r, int g, int b, int a) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        uint8_t* p = at(x, y);
        p[0] = uint8_t(r); p[1] = uint8_t(g); p[2] = uint8_t(b); p[3] = uint8_t(a);
    }
};

// Ink columns of a glyph: first and last, or -1 when it is blank.
void ink_extent(const glyph& g, int& first, int& last) {
    first = -1;
    last = -1;
    for (int x = 0; x < GLYPH_W; x++)
        for (int y = 0; y < GLYPH_H; y++)
            if (g.rows[y][size_t(x)] == '#') {
                if (first < 0) first = x;
                last = x;
            }
}

// White ink over a soft black shadow one pixel down and right; both are coverages 0-1.
void put_text_pixel(image& img, int x, int y, double ink, double shadow) {
    constexpr double SHADOW_ALPHA = 0.75;
    double s = shadow * SHADOW_ALPHA;
    double a = ink + s * (1 - ink);
    if (a <= 0) return;
    int level = int(std::lround(255 * ink / a));
    int alpha = std::max(1, int(std::lround(128 * a)));
    img.set(x, y, level, level, level, alpha);
}

bytes bfnt(const image& img, int reserved, int cell_w, int cell_h, const int8_t (&advance)[256]) {
    bytes out = {'B', 'F', 'N', 'T'};
    put_le32(out, uint32_t(img.w));
    put_le32(out, uint32_t(img.h));
    put_le32(out, PSM_CT32);
    put_le32(out, 16);
    put_le32(out, uint32_t(reserved));
    put_le32(out, uint32_t(cell_w));
    put_le32(out, uint32_t(cell_h));
    for (int8_t a : advance) out.push_back(uint8_t(a));
    out.insert(out.end(), img.px.begin(), img.px.end());
    return out;
}

bytes iif(const image& img) {
    bytes out = {'I', 'I', 'F', '1'};
    put_le32(out, uint32_t(img.w));
    put_le32(out, uint32_t(img.h));
    put_le32(out, PSM_CT32);
    out.insert(out.end(), img.px.begin(), img.px.end());
    return out;
}

// Body font: glyphs 1:1 from row 1 of their cell (row 0 stays empty, since a line of
// text shows one row of the cell below), a shadow pixel down and right.
bytes body_font(const glyph (&glyphs)[128]) {
    constexpr int CELL = 12;
    image img(192, 192);
    int8_t advance[256] = {};
    auto draw = [&](int code, const glyph& g) {
        int first, last;
        ink_extent(g, first, last);
        int cx = CELL * (code % 16), cy = CELL * (code / 16);
        if (first < 0) {
            advance[code] = 4;
            return;
        }
        auto ink = [&](int x, int y) {
            x += first;
            return x >= first && x <= last && y >= 0 && y < GLYPH_H && g.rows[y][size_t(x)] == '#';
        };
        int w = last - first + 1;
        for (int y = 0; y <= GLYPH_H; y++)
            for (int x = 0; x <= w; x++) {
                double i = ink(x, y) ? 1 : 0, s = ink(x - 1, y - 1) ? 1 : 0;
                put_text_pixel(img, cx + x, cy + 1 + y, i, s);
            }
        advance[code] = int8_t(w + 1);
    };
    for (int c = 32; c < 127; c++) draw(c, glyphs[c]);
    // Codes without a glyph of their own show an empty box.
    glyph box;
    box.present = true;
    const char* box_rows[GLYPH_H] = {"#####", "#...#", "#...#", "#...#", "#...#", "#...#", "#####",
                                     ".....", "....."};
    for (int r = 0; r < GLYPH_H; r++) box.rows[r] = box_rows[r];
    for (int c = 128; c < 256; c++) draw(c, box);
    advance[9] = CELL;
    return bfnt(img, 8, CELL, CELL, advance);
}

// Title font: each glyph scaled by 1.6 with the coverage of every output pixel taken from
// an 8 x 8 supersample, which smooths the steps of the small design.
bytes title_font(const glyph (&glyphs)[128]) {
    constexpr int CELL = 16;
    constexpr double SCALE = 1.6;
    constexpr int SS = 8;
    image img(256, 128);
    int8_t advance[256] = {};
    for (int c = 32; c < 127; c++) {
        const glyph& g = glyphs[c];
        int first, last;
        ink_extent(g, first, last);
        if (first < 0) {
            advance[c] = 6;
            continue;
        }
        int w = last - first + 1;
        int out_w = int(std::ceil(w * SCALE));
        auto coverage = [&](int x, int y) {
            int hits = 0;
            for (int sy = 0; sy < SS; sy++)
                for (int sx = 0; sx < SS; sx++) {
                    double gx = (x + (sx + 0.5) / SS) / SCALE, gy = (y + (sy + 0.5) / SS) / SCALE;
                    int ix = int(gx) + first, iy = int(gy);
                    if (gx >= 0 && gy >= 0 && ix <= last && iy < GLYPH_H &&
                        g.rows[iy][size_t(ix)] == '#')
                        hits++;
                }
            return double(hits) / (SS * SS);
        };
        int cx = CELL * (c % 16), cy = CELL * (c / 16);
        // 9 rows at 1.6 make 14.4: the last descender row is cut to keep row 15 for the
        // shadow and row 0 empty.
        constexpr int ROWS = 14;
        for (int y = 0; y <= ROWS; y++)
            for (int x = 0; x <= out_w; x++) {
                double i = y < ROWS ? coverage(x, y) : 0;
                double s = x > 0 && y > 0 ? coverage(x - 1, y - 1) : 0;
                put_text_pixel(img, cx + x, cy + 1 + y, i, s);
            }
        advance[c] = int8_t(out_w + 2);
    }
    for (int c = 128; c < 256; c++) advance[c] = 10;
    advance[9] = CELL;
    return bfnt(img, 16, CELL, CELL, advance);
}

// The menu background: a night-blue gradient, soft diagonal bands and the name in large
// faint letters.
bytes background(const glyph (&glyphs)[128]) {
    image img(320, 240);
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++) {
            double t = y / 239.0;
            double r = 14 + 40 * t, g = 22 + 18 * t, b = 60 + 50 * t;
            // Diagonal bands, 24 pixels apart, a little lighter on one side.
            double band = std::fmod(x + y * 0.5, 24.0) / 24.0;
            double lift = band < 0.5 ? 6 * std::sin(band * 2 * M_PI) : 0;
            // A light from the top centre.
            double dx = (x - 160) / 160.0, dy = y / 120.0;
            double glow = 28 * std::exp(-(dx * dx * 1.5 + dy * dy * 2.5));
            img.set(x, y, int(std::min(255.0, r + lift + glow * 0.6)),
                    int(std::min(255.0, g + lift + glow * 0.8)),
                    int(std::min(255.0, b + lift + glow)), 0x80);
        }
    const char* name = "ROVA";
    constexpr int SCALE = 8;
    int total = 0;
    for (const char* p = name; *p; p++) total += (GLYPH_W + 1) * SCALE;
    total -= SCALE;
    int ox = (320 - total) / 2, oy = 24;
    for (const char* p = name; *p; p++, ox += (GLYPH_W + 1) * SCALE) {
        const glyph& g = glyphs[int(*p)];
        for (int gy = 0; gy < 7; gy++)
            for (int gx = 0; gx < GLYPH_W; gx++) {
                if (g.rows[gy][size_t(gx)] != '#') continue;
                // Lit from the top left: outer top and left edges are brighter.
                bool open_left = gx == 0 || g.rows[gy][size_t(gx - 1)] != '#';
                bool open_top = gy == 0 || g.rows[gy - 1][size_t(gx)] != '#';
                for (int y = 0; y < SCALE; y++)
                    for (int x = 0; x < SCALE; x++) {
                        uint8_t* px = img.at(ox + gx * SCALE + x, oy + gy * SCALE + y);
                        bool edge = (open_left && x < 2) || (open_top && y < 2);
                        int add = edge ? 24 : 12;
                        for (int ch = 0; ch < 3; ch++) px[ch] = uint8_t(std::min(255, px[ch] + add));
                    }
            }
    }
    return iif(img);
}

bool folder_icon(const char* path, bytes& out) {
    std::vector<std::string> lines;
    if (!read_lines(path, lines)) return false;
    uint32_t palette[256] = {};
    bool known[256] = {};
    image img(16, 16);
    int y = 0;
    for (const std::string& l : lines) {
        if (l.empty() || l[0] == ';') continue;
        if (l[0] == '=') {
            unsigned v = 0;
            if (l.size() < 5 || std::sscanf(l.c_str() + 4, "%x", &v) != 1)
                return fail(std::string(path) + ": bad legend line " + l);
            palette[uint8_t(l[2])] = v;
            known[uint8_t(l[2])] = true;
            continue;
        }
        if (y >= 16 || l.size() != 16) return fail(std::string(path) + ": the icon must be 16 x 16");
        for (int x = 0; x < 16; x++) {
            uint8_t c = uint8_t(l[size_t(x)]);
            if (!known[c]) return fail(std::string(path) + ": colour without legend: " + char(c));
            uint32_t v = palette[c];
            img.set(x, y, int(v >> 24), int(v >> 16 & 0xFF), int(v >> 8 & 0xFF), int(v & 0xFF));
        }
        y++;
    }
    if (y != 16) return fail(std::string(path) + ": the icon must be 16 x 16");
    out = iif(img);
    return true;
}

void write_array(std::ostringstream& s, const char* name, const bytes& data) {
    s << "alignas(16) const uint8_t " << name << "[] = {";
    char hex[8];
    for (size_t i = 0; i < data.size(); i++) {
        if (i % 24 == 0) s << "\n";
        std::snprintf(hex, sizeof hex, "%u,", data[i]);
        s << hex;
    }
    s << "\n};\nconst size_t " << name << "_size = sizeof " << name << ";\n\n";
}

bool write_file(const std::string& path, const char* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return fail("cannot write " + path);
    bool ok = std::fwrite(data, 1, size, f) == size;
    ok = std::fclose(f) == 0 && ok;
    if (!ok) return fail("cannot write " + path);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: mkassets GLYPHS ICON OUT.cpp [DUMP_DIR]\n");
        return 2;
    }
    static glyph glyphs[128];
    bytes icon;
    if (!load_glyphs(argv[1], glyphs) || !folder_icon(argv[2], icon)) return 1;
    bytes body = body_font(glyphs), title = title_font(glyphs), back = background(glyphs);

    std::ostringstream s;
    s << "// Generated by tools/mkassets; do not edit.\n#include \"display/display_assets.h\"\n\n";
    write_array(s, "display_asset_background", back);
    write_array(s, "display_asset_icon", icon);
    write_array(s, "display_asset_font_body", body);
    write_array(s, "display_asset_font_title", title);
    std::string text = s.str();
    if (!write_file(argv[3], text.data(), text.size())) return 1;
    if (argc == 5) {
        std::string dir = argv[4];
        if (!write_file(dir + "/background.iif", reinterpret_cast<const char*>(back.data()), back.size()) ||
            !write_file(dir + "/folder.iif", reinterpret_cast<const char*>(icon.data()), icon.size()) ||
            !write_file(dir + "/body.bfnt", reinterpret_cast<const char*>(body.data()), body.size()) ||
            !write_file(dir + "/title.bfnt", reinterpret_cast<const char*>(title.data()), title.size()))
            return 1;
    }
    return 0;
}
