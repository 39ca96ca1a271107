#include "platform/gsPipe.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

// GS memory and the pixel data handed to uploads are little-endian, as on the console.
static_assert(std::endian::native == std::endian::little, "the kit assumes a little-endian host");

namespace {

constexpr int PIXELS = GS_WIDTH * GS_HEIGHT;
// Coordinates beyond this are clamped, which keeps every product below in 64 bits.
constexpr int COORD_LIMIT = 1 << 16;
constexpr int MAX_BUFFER_WIDTH = 4096;
constexpr int MAX_UPLOAD_SIDE = 4096;
constexpr uint32_t MODULATE_IDENTITY = 0x80808080;

int clamp_coord(int v) {
    return std::clamp(v, -COORD_LIMIT, COORD_LIMIT);
}

uint16_t clamp_depth(int z) {
    return uint16_t(std::clamp(z, 0, 0xFFFF));
}

int clamp255(int v) {
    return std::clamp(v, 0, 255);
}

uint16_t pack16(int r, int g, int b, int a) {
    return uint16_t(r >> 3 | (g >> 3) << 5 | (b >> 3) << 10 | (a & 0x80) << 8);
}

void unpack32(uint32_t c, int rgba[4]) {
    rgba[0] = int(c & 0xFF);
    rgba[1] = int(c >> 8 & 0xFF);
    rgba[2] = int(c >> 16 & 0xFF);
    rgba[3] = int(c >> 24);
}

uint32_t rgba32_from16(uint16_t w) {
    uint32_t r = (w & 0x1Fu) << 3, g = (w >> 5 & 0x1Fu) << 3, b = (w >> 10 & 0x1Fu) << 3;
    return 0x80000000u | b << 16 | g << 8 | r;
}

// Texture modulation of one channel: 0x80 is 1.0.
int modulate(int texel, int colour) {
    return std::min(texel * colour >> 7, 255);
}

int64_t floor_div(int64_t n, int64_t d) {
    int64_t q = n / d;
    if ((n % d != 0) && ((n < 0) != (d < 0))) q--;
    return q;
}

}  // namespace

int gs_psm_bytes(int psm) {
    switch (psm) {
    case GS_PSM_CT32:  return 4;
    case GS_PSM_CT24:  return 3;
    case GS_PSM_CT16:
    case GS_PSM_CT16S: return 2;
    case GS_PSM_T8:    return 1;
    default:           return 0;
    }
}

gsPipe::gsPipe() {
    // GS memory and the buffers start as zeros. Taken zeroed from the system, their pages
    // are zeroed as they are first touched, so GS memory that no texture ever uses costs
    // nothing; a value-initialising new would write every byte of the 4.8 MB at once.
    memory_ = static_cast<uint8_t*>(std::calloc(GS_MEMORY_BYTES + 8, 1));
    pixels_ = static_cast<uint16_t*>(std::calloc(size_t(GS_MAX_BUFFERS + 1) * PIXELS, sizeof(uint16_t)));
    if (!memory_ || !pixels_) {
        std::free(memory_);
        std::free(pixels_);
        memory_ = nullptr;
        pixels_ = nullptr;
        return;
    }
    depth_ = pixels_ + size_t(GS_MAX_BUFFERS) * PIXELS;
    pixels_zero_ = true;
    setDrawBuffer(0);
}

gsPipe::~gsPipe() {
    std::free(memory_);
    std::free(pixels_);
    delete[] pairs_;
}

void gsPipe::flush() {}

void gsPipe::texFlushAndFlush() {}

void gsPipe::setAlphaEnable(bool on) {
    alpha_ = on;
}

void gsPipe::setZTestEnable(bool on) {
    ztest_ = on;
}

void gsPipe::setTextureFilter(bool on) {
    filter_ = on;
}

void gsPipe::setScissorRect(int x0, int y0, int x1, int y1) {
    sx0_ = std::clamp(std::min(x0, x1), 0, GS_WIDTH);
    sx1_ = std::clamp(std::max(x0, x1), 0, GS_WIDTH);
    sy0_ = std::clamp(std::min(y0, y1), 0, GS_HEIGHT);
    sy1_ = std::clamp(std::max(y0, y1), 0, GS_HEIGHT);
}

void gsPipe::setDrawBuffer(int index) {
    if (!pixels_ || index < 0 || index >= GS_MAX_BUFFERS) return;
    draw_index_ = index;
    target_ = pixels_ + size_t(index) * PIXELS;
}

void gsPipe::clearBuffers() {
    // Buffers that nothing has drawn into since they were last cleared are zero already.
    if (!pixels_ || pixels_zero_) return;
    std::memset(pixels_, 0, sizeof(uint16_t) * size_t(GS_MAX_BUFFERS + 1) * PIXELS);
    pixels_zero_ = true;
}

const uint16_t* gsPipe::colourBuffer(int index) const {
    if (!pixels_ || index < 0 || index >= GS_MAX_BUFFERS) return nullptr;
    return pixels_ + size_t(index) * PIXELS;
}

uint16_t gsPipe::pixel(int x, int y) const {
    if (!target_ || x < 0 || y < 0 || x >= GS_WIDTH || y >= GS_HEIGHT) return 0;
    return target_[y * GS_WIDTH + x];
}

uint16_t gsPipe::depth(int x, int y) const {
    if (!depth_ || x < 0 || y < 0 || x >= GS_WIDTH || y >= GS_HEIGHT) return 0;
    return depth_[y * GS_WIDTH + x];
}

// The last steps of every pixel: alpha test, depth test and write, blend, store.
void gsPipe::plot(int index, uint16_t z, int r, int g, int b, int a) {
    if (a == 0) return;
    if (ztest_ && z <= depth_[index]) return;
    depth_[index] = z;
    if (alpha_) {
        uint16_t d = target_[index];
        int dr = (d & 0x1F) << 3, dg = (d >> 5 & 0x1F) << 3, db = (d >> 10 & 0x1F) << 3;
        // (source - destination) x alpha / 1.0 + destination; the shift floors.
        r = clamp255(((r - dr) * a >> 7) + dr);
        g = clamp255(((g - dg) * a >> 7) + dg);
        b = clamp255(((b - db) * a >> 7) + db);
    }
    target_[index] = pack16(r, g, b, a);
}

void gsPipe::uploadTexture(uint32_t address, int bufferWidth, int x, int y, int psm,
                           const void* pixels, int width, int height) {
    int bytes = gs_psm_bytes(psm);
    if (!memory_ || !pixels || bytes == 0) return;
    if (bufferWidth <= 0 || bufferWidth > MAX_BUFFER_WIDTH) return;
    if (width <= 0 || height <= 0 || width > MAX_UPLOAD_SIDE || height > MAX_UPLOAD_SIDE) return;
    if (x < 0 || y < 0 || x > MAX_UPLOAD_SIDE || y > MAX_UPLOAD_SIDE) return;
    const uint8_t* src = static_cast<const uint8_t*>(pixels);
    size_t row_bytes = size_t(width) * size_t(bytes);
    for (int row = 0; row < height; row++) {
        uint64_t offset = uint64_t(address) +
                          (uint64_t(y + row) * uint64_t(bufferWidth) + uint64_t(x)) * uint64_t(bytes);
        if (offset >= GS_MEMORY_BYTES) break;
        size_t n = size_t(std::min<uint64_t>(row_bytes, GS_MEMORY_BYTES - offset));
        std::memcpy(memory_ + offset, src + size_t(row) * row_bytes, n);
    }
}

void gsPipe::selectTexture(uint32_t address, int bufferWidth, int log2Width, int log2Height,
                           int psm, uint32_t clutAddress, int clutPsm) {
    tex_ = texture{};
    int bytes = gs_psm_bytes(psm);
    if (!memory_ || bytes == 0 || bufferWidth <= 0 || bufferWidth > MAX_BUFFER_WIDTH) return;
    tex_.address = address;
    tex_.bufferWidth = uint32_t(bufferWidth);
    tex_.width = 1 << std::clamp(log2Width, 0, 10);
    tex_.height = 1 << std::clamp(log2Height, 0, 10);
    tex_.psm = psm;
    tex_.bytes = bytes;
    tex_.filter = filter_;
    if (psm == GS_PSM_T8) {
        // The colour table is read at selection, as the GS loads its table buffer.
        int entry_bytes = clutPsm == GS_PSM_CT32 || clutPsm == GS_PSM_CT24 ? 4 : 2;
        for (int i = 0; i < 256; i++) {
            uint64_t at = uint64_t(clutAddress) + uint64_t(i) * uint64_t(entry_bytes);
            uint32_t c = 0x80000000u;
            if (at + uint64_t(entry_bytes) <= GS_MEMORY_BYTES) {
                const uint8_t* p = memory_ + at;
                if (entry_bytes == 2) c = rgba32_from16(uint16_t(p[0] | p[1] << 8));
                else c = 0x80000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            }
            tex_.clut[i] = c;
            tex_.clut16[i] = pack16(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF), 0x80);
        }
        uint64_t end = uint64_t(address) +
                       uint64_t(tex_.height - 1) * tex_.bufferWidth + uint64_t(tex_.width);
        tex_.direct = end <= GS_MEMORY_BYTES;
    }
    tex_.valid = true;
}

// One texel with wrapping; texels outside GS memory read as transparent black.
void gsPipe::fetch(int u, int v, int rgba[4]) const {
    u &= tex_.width - 1;
    v &= tex_.height - 1;
    uint64_t offset = uint64_t(tex_.address) +
                      (uint64_t(v) * tex_.bufferWidth + uint64_t(u)) * uint64_t(tex_.bytes);
    if (offset + uint64_t(tex_.bytes) > GS_MEMORY_BYTES) {
        rgba[0] = rgba[1] = rgba[2] = rgba[3] = 0;
        return;
    }
    const uint8_t* p = memory_ + offset;
    switch (tex_.psm) {
    case GS_PSM_CT32:
        rgba[0] = p[0]; rgba[1] = p[1]; rgba[2] = p[2]; rgba[3] = p[3];
        break;
    case GS_PSM_CT24:
        rgba[0] = p[0]; rgba[1] = p[1]; rgba[2] = p[2]; rgba[3] = 0x80;
        break;
    case GS_PSM_T8:
        unpack32(tex_.clut[p[0]], rgba);
        break;
    default:
        unpack32(rgba32_from16(uint16_t(p[0] | p[1] << 8)), rgba);
        break;
    }
}

// The texture at a 16.16 texel position (the pixel centre mapped into the texture).
void gsPipe::sample(int32_t u16, int32_t v16, int rgba[4]) const {
    if (!tex_.filter) {
        fetch(u16 >> 16, v16 >> 16, rgba);
        return;
    }
    // Bilinear: texel centres lie at half-texel positions.
    int32_t u = u16 - 0x8000, v = v16 - 0x8000;
    int iu = u >> 16, iv = v >> 16;
    int fu = u >> 8 & 0xFF, fv = v >> 8 & 0xFF;
    int t[4][4];
    fetch(iu, iv, t[0]);
    fetch(iu + 1, iv, t[1]);
    fetch(iu, iv + 1, t[2]);
    fetch(iu + 1, iv + 1, t[3]);
    int w0 = (256 - fu) * (256 - fv), w1 = fu * (256 - fv), w2 = (256 - fu) * fv, w3 = fu * fv;
    for (int c = 0; c < 4; c++)
        rgba[c] = (t[0][c] * w0 + t[1][c] * w1 + t[2][c] * w2 + t[3][c] * w3) >> 16;
}

// Narrows [x0, x1) x [y0, y1) to the scissor; false when nothing is left.
bool gsPipe::clipRect(int& x0, int& y0, int& x1, int& y1) const {
    x0 = std::max(x0, sx0_);
    y0 = std::max(y0, sy0_);
    x1 = std::min(x1, sx1_);
    y1 = std::min(y1, sy1_);
    return x0 < x1 && y0 < y1;
}

void gsPipe::drawRectFlat(int x0, int y0, int x1, int y1, int z, uint32_t colour) {
    if (!memory_) return;
    pixels_zero_ = false;
    x0 = clamp_coord(x0); y0 = clamp_coord(y0); x1 = clamp_coord(x1); y1 = clamp_coord(y1);
    if (x1 < x0) std::swap(x0, x1);
    if (y1 < y0) std::swap(y0, y1);
    if (!clipRect(x0, y0, x1, y1)) return;
    int rgba[4];
    unpack32(colour, rgba);
    if (rgba[3] == 0) return;
    uint16_t zz = clamp_depth(z);
    if (!alpha_ || rgba[3] == 0x80) {
        // Blending with alpha 1.0 gives the source back, so the pixel is a plain store.
        uint16_t value = pack16(rgba[0], rgba[1], rgba[2], rgba[3]);
        if (!ztest_) {
            // Clearing the screen, or the parts of it around the picture, happens every
            // frame.
            fillRect(target_, x0, y0, x1, y1, value);
            fillRect(depth_, x0, y0, x1, y1, zz);
            return;
        }
        for (int y = y0; y < y1; y++) {
            uint16_t* dst = target_ + y * GS_WIDTH;
            uint16_t* zb = depth_ + y * GS_WIDTH;
            for (int x = x0; x < x1; x++) {
                if (zz <= zb[x]) continue;
                zb[x] = zz;
                dst[x] = value;
            }
        }
        return;
    }
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) plot(y * GS_WIDTH + x, zz, rgba[0], rgba[1], rgba[2], rgba[3]);
}

void gsPipe::drawLine(int x0, int y0, int x1, int y1, int z, uint32_t colour) {
    if (!memory_) return;
    pixels_zero_ = false;
    x0 = clamp_coord(x0); y0 = clamp_coord(y0); x1 = clamp_coord(x1); y1 = clamp_coord(y1);
    int rgba[4];
    unpack32(colour, rgba);
    uint16_t zz = clamp_depth(z);
    int64_t dx = int64_t(x1) - x0, dy = int64_t(y1) - y0;
    bool x_major = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
    if (!x_major) {
        // Walk along y: the same code with the axes exchanged.
        std::swap(x0, y0);
        std::swap(x1, y1);
        std::swap(dx, dy);
    }
    if (dx < 0) {
        std::swap(x0, x1);
        std::swap(y0, y1);
        dx = -dx;
        dy = -dy;
    }
    int major_lo = x_major ? sx0_ : sy0_, major_hi = x_major ? sx1_ : sy1_;
    int minor_lo = x_major ? sy0_ : sx0_, minor_hi = x_major ? sy1_ : sx1_;
    int from = std::max(x0, major_lo), to = std::min(x1, major_hi - 1);
    for (int m = from; m <= to; m++) {
        // Nearest pixel to the ideal line, halves rounded up.
        int64_t n = dx == 0 ? y0 : y0 + floor_div(2 * (m - int64_t(x0)) * dy + dx, 2 * dx);
        if (n < minor_lo || n >= minor_hi) continue;
        int px = x_major ? m : int(n), py = x_major ? int(n) : m;
        plot(py * GS_WIDTH + px, zz, rgba[0], rgba[1], rgba[2], rgba[3]);
    }
}

void gsPipe::drawRectOutline(int x0, int y0, int x1, int y1, int z, uint32_t colour) {
    if (!memory_) return;
    x0 = clamp_coord(x0); y0 = clamp_coord(y0); x1 = clamp_coord(x1); y1 = clamp_coord(y1);
    if (x1 < x0) std::swap(x0, x1);
    if (y1 < y0) std::swap(y0, y1);
    // Each border pixel once, so a translucent outline blends evenly at the corners.
    drawLine(x0, y0, x1, y0, z, colour);
    if (y1 != y0) drawLine(x0, y1, x1, y1, z, colour);
    if (y1 - y0 >= 2) {
        drawLine(x0, y0 + 1, x0, y1 - 1, z, colour);
        if (x1 != x0) drawLine(x1, y0 + 1, x1, y1 - 1, z, colour);
    }
}

namespace {

// Colour-table lookups of a row, eight at a time: a byte load, a table load and a
// store per pixel.
void lookup_row(uint16_t* dst, const uint8_t* src, const uint16_t* clut, int width) {
    int i = 0;
    for (; i + 8 <= width; i += 8) {
        dst[i] = clut[src[i]];
        dst[i + 1] = clut[src[i + 1]];
        dst[i + 2] = clut[src[i + 2]];
        dst[i + 3] = clut[src[i + 3]];
        dst[i + 4] = clut[src[i + 4]];
        dst[i + 5] = clut[src[i + 5]];
        dst[i + 6] = clut[src[i + 6]];
        dst[i + 7] = clut[src[i + 7]];
    }
    for (; i < width; i++) dst[i] = clut[src[i]];
}

inline void copy_pair(uint16_t* dst, const uint8_t* src, const uint32_t* pairs) {
    uint16_t texels;
    std::memcpy(&texels, src, 2);
    std::memcpy(dst, pairs + texels, 4);
}

// The same through the pair table, two pixels in one table load and one store.
void lookup_pairs(uint16_t* dst, const uint8_t* src, const uint32_t* pairs, const uint16_t* clut,
                  int width) {
    int i = 0;
    for (; i + 16 <= width; i += 16) {
        copy_pair(dst + i, src + i, pairs);
        copy_pair(dst + i + 2, src + i + 2, pairs);
        copy_pair(dst + i + 4, src + i + 4, pairs);
        copy_pair(dst + i + 6, src + i + 6, pairs);
        copy_pair(dst + i + 8, src + i + 8, pairs);
        copy_pair(dst + i + 10, src + i + 10, pairs);
        copy_pair(dst + i + 12, src + i + 12, pairs);
        copy_pair(dst + i + 14, src + i + 14, pairs);
    }
    for (; i + 2 <= width; i += 2) copy_pair(dst + i, src + i, pairs);
    if (i < width) dst[i] = clut[src[i]];
}

// n copies of v, eight at a time. Rows of the buffers are filled in place: a library
// copy of a prepared row costs more for short rows, and a copy of many rows at once
// would go byte by byte.
inline void fill16(uint16_t* dst, size_t n, uint16_t v) {
    size_t i = 0;
#if defined(__SSE2__)
    __m128i w = _mm_set1_epi16(short(v));
    for (; i + 32 <= n; i += 32) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), w);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 8), w);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 16), w);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 24), w);
    }
    if (n >= 8) {
        // The last store may overlap the one before: no pixel-by-pixel tail.
        for (; i + 8 < n; i += 8) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), w);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + n - 8), w);
        return;
    }
#endif
    for (; i < n; i++) dst[i] = v;
}

#if defined(__x86_64__) && defined(__GNUC__)
// Rows y0-y1 of a buffer, from x0 to x1, set to v; whole rows as one run.
inline void fill_rect(uint16_t* buffer, int x0, int y0, int x1, int y1, uint16_t v) {
    if (x0 == 0 && x1 == GS_WIDTH) {
        fill16(buffer + y0 * GS_WIDTH, size_t(y1 - y0) * GS_WIDTH, v);
        return;
    }
    for (int y = y0; y < y1; y++) fill16(buffer + y * GS_WIDTH + x0, size_t(x1 - x0), v);
}

// The same sixteen at a time.
__attribute__((target("avx2"))) inline void fill16_avx2(uint16_t* dst, size_t n, __m256i w) {
    size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), w);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + 16), w);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + 32), w);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + 48), w);
    }
    if (n >= 16) {
        for (; i + 16 < n; i += 16) _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), w);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + n - 16), w);
        return;
    }
    __m128i h = _mm256_castsi256_si128(w);
    if (n >= 8) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), h);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + n - 8), h);
        return;
    }
    uint16_t v = uint16_t(_mm_cvtsi128_si32(h));
    for (; i < n; i++) dst[i] = v;
}

__attribute__((target("avx2"))) void fill_rect_avx2(uint16_t* buffer, int x0, int y0, int x1, int y1,
                                                     uint16_t v) {
    __m256i w = _mm256_set1_epi16(short(v));
    if (x0 == 0 && x1 == GS_WIDTH) {
        fill16_avx2(buffer + y0 * GS_WIDTH, size_t(y1 - y0) * GS_WIDTH, w);
        return;
    }
    for (int y = y0; y < y1; y++) fill16_avx2(buffer + y * GS_WIDTH + x0, size_t(x1 - x0), w);
}

// With AVX2 one gather fetches eight pairs: sixteen pixels in four instructions.
__attribute__((target("avx2"))) void lookup_pairs_avx2(uint16_t* dst, const uint8_t* src,
                                                        const uint32_t* pairs,
                                                        const uint16_t* clut, int width) {
    const int* table = reinterpret_cast<const int*>(pairs);
    int i = 0;
    for (; i + 32 <= width; i += 32) {
        __m256i a = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
        __m256i b = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 16)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_i32gather_epi32(table, a, 4));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + 16), _mm256_i32gather_epi32(table, b, 4));
    }
    for (; i + 16 <= width; i += 16) {
        __m256i a = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_i32gather_epi32(table, a, 4));
    }
    for (; i + 2 <= width; i += 2) copy_pair(dst + i, src + i, pairs);
    if (i < width) dst[i] = clut[src[i]];
}

bool wide_lookups_available() {
    return __builtin_cpu_supports("avx2");
}
#else
void fill_rect_avx2(uint16_t* buffer, int x0, int y0, int x1, int y1, uint16_t v) {
    fill_rect(buffer, x0, y0, x1, y1, v);
}

void lookup_pairs_avx2(uint16_t* dst, const uint8_t* src, const uint32_t* pairs, const uint16_t* clut,
                       int width) {
    lookup_pairs(dst, src, pairs, clut, width);
}

bool wide_lookups_available() {
    return false;
}
#endif

// The OR of a row of depths, 16 at a time: it is at least their maximum.
uint16_t depth_bound(const uint16_t* depth, int width) {
    uint64_t a = 0, b = 0, c = 0, d = 0;
    int i = 0;
    for (; i + 16 <= width; i += 16) {
        uint64_t w0, w1, w2, w3;
        std::memcpy(&w0, depth + i, 8);
        std::memcpy(&w1, depth + i + 4, 8);
        std::memcpy(&w2, depth + i + 8, 8);
        std::memcpy(&w3, depth + i + 12, 8);
        a |= w0;
        b |= w1;
        c |= w2;
        d |= w3;
    }
    a |= b | c | d;
    uint16_t bound = uint16_t(a | a >> 16 | a >> 32 | a >> 48);
    for (; i < width; i++) bound |= depth[i];
    return bound;
}

}  // namespace

bool gsPipe::wide_lookups_ = wide_lookups_available();

void gsPipe::useWideLookups(bool on) {
    wide_lookups_ = on && wide_lookups_available();
}

void gsPipe::fillRect(uint16_t* buffer, int x0, int y0, int x1, int y1, uint16_t v) {
    if (wide_lookups_)
        fill_rect_avx2(buffer, x0, y0, x1, y1, v);
    else
        fill_rect(buffer, x0, y0, x1, y1, v);
}

const uint32_t* gsPipe::pairTable(const uint16_t* clut) {
    if constexpr (std::endian::native != std::endian::little) return nullptr;
    if (pairs_valid_ && std::memcmp(pairs_clut_, clut, sizeof pairs_clut_) == 0) return pairs_;
    if (!pairs_) {
        pairs_ = new (std::nothrow) uint32_t[256 * 256];
        if (!pairs_) return nullptr;
    }
    std::memcpy(pairs_clut_, clut, sizeof pairs_clut_);
    for (int second = 0; second < 256; second++) {
        uint32_t* row = pairs_ + second * 256;
#if defined(__SSE2__)
        __m128i high = _mm_set1_epi16(short(clut[second]));
        for (int first = 0; first < 256; first += 8) {
            __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(clut + first));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + first), _mm_unpacklo_epi16(low, high));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + first + 4), _mm_unpackhi_epi16(low, high));
        }
#else
        for (int first = 0; first < 256; first++) row[first] = clut[first] | uint32_t(clut[second]) << 16;
#endif
    }
    pairs_valid_ = true;
    return pairs_;
}

// The presenting case: 8-bit texels through a table of buffer colours, one texel per
// pixel, unmodulated, alpha 1.0. `src` is the texel of (cx0, cy0); its rows lie `stride`
// bytes apart.
void gsPipe::lookupRect(int cx0, int cy0, int cx1, int cy1, const uint8_t* src, size_t stride,
                        const uint16_t* clut, uint16_t z) {
    const uint32_t* pairs = pairTable(clut);
    int width = cx1 - cx0;
    if (!ztest_) fillRect(depth_, cx0, cy0, cx1, cy1, z);
    for (int y = cy0; y < cy1; y++, src += stride) {
        uint16_t* dst = target_ + y * GS_WIDTH + cx0;
        uint16_t* zb = depth_ + y * GS_WIDTH + cx0;
        if (ztest_) {
            // The OR of the row's depths bounds their maximum: below z, every pixel
            // passes, which is the usual case of a picture drawn over a cleared screen.
            if (depth_bound(zb, width) >= z) {
                for (int i = 0; i < width; i++) {
                    if (z > zb[i]) {
                        zb[i] = z;
                        dst[i] = clut[src[i]];
                    }
                }
                continue;
            }
            fill16(zb, size_t(width), z);
        }
        if (!pairs)
            lookup_row(dst, src, clut, width);
        else if (wide_lookups_)
            lookup_pairs_avx2(dst, src, pairs, clut, width);
        else
            lookup_pairs(dst, src, pairs, clut, width);
    }
}

void gsPipe::drawImage8(int x0, int y0, int width, int height, const uint8_t* pixels, int stride,
                        const uint16_t* colours, int z) {
    if (!memory_ || !pixels || !colours || width <= 0 || height <= 0 || stride <= 0) return;
    pixels_zero_ = false;
    x0 = clamp_coord(x0);
    y0 = clamp_coord(y0);
    int cx0 = x0, cy0 = y0;
    int cx1 = clamp_coord(x0 + std::min(width, COORD_LIMIT));
    int cy1 = clamp_coord(y0 + std::min(height, COORD_LIMIT));
    if (!clipRect(cx0, cy0, cx1, cy1)) return;
    // Colour-table entries count as opaque.
    for (int i = 0; i < 256; i++) image_clut_[i] = uint16_t(colours[i] | 0x8000);
    const uint8_t* src = pixels + size_t(cy0 - y0) * size_t(stride) + size_t(cx0 - x0);
    lookupRect(cx0, cy0, cx1, cy1, src, size_t(stride), image_clut_, clamp_depth(z));
}

void gsPipe::drawRectTextured(int x0, int y0, int x1, int y1, int u0, int v0, int u1, int v1,
                              int z, uint32_t colour) {
    if (!memory_ || !tex_.valid) return;
    pixels_zero_ = false;
    x0 = clamp_coord(x0); y0 = clamp_coord(y0); x1 = clamp_coord(x1); y1 = clamp_coord(y1);
    u0 = clamp_coord(u0); v0 = clamp_coord(v0); u1 = clamp_coord(u1); v1 = clamp_coord(v1);
    if (x1 < x0) {
        std::swap(x0, x1);
        std::swap(u0, u1);
    }
    if (y1 < y0) {
        std::swap(y0, y1);
        std::swap(v0, v1);
    }
    if (x0 == x1 || y0 == y1) return;
    // Texel steps per pixel in 16.16; a pixel samples at its centre.
    int64_t du = ((int64_t(u1) - u0) << 16) / (x1 - x0);
    int64_t dv = ((int64_t(v1) - v0) << 16) / (y1 - y0);
    int cx0 = x0, cy0 = y0, cx1 = x1, cy1 = y1;
    if (!clipRect(cx0, cy0, cx1, cy1)) return;
    uint16_t zz = clamp_depth(z);

    int first_u = u0 + (cx0 - x0), first_v = v0 + (cy0 - y0);
    if (tex_.direct && colour == MODULATE_IDENTITY && du == 1 << 16 && dv == 1 << 16 &&
        first_u >= 0 && first_u + (cx1 - cx0) <= tex_.width &&
        first_v >= 0 && first_v + (cy1 - cy0) <= tex_.height) {
        const uint8_t* src = memory_ + tex_.address + size_t(first_v) * tex_.bufferWidth + size_t(first_u);
        lookupRect(cx0, cy0, cx1, cy1, src, tex_.bufferWidth, tex_.clut16, zz);
        return;
    }

    int vc[4];
    unpack32(colour, vc);
    // Positions are reduced modulo the largest texture so they stay in 32 bits; the
    // wrap at the texture's own power-of-two size is unchanged by that.
    constexpr int64_t WRAP = int64_t(1024) << 16;
    int64_t u_base = (int64_t(u0) << 16) + du / 2 + du * (cx0 - x0);
    int64_t v_row = (int64_t(v0) << 16) + dv / 2 + dv * (cy0 - y0);
    for (int y = cy0; y < cy1; y++, v_row += dv) {
        int32_t v16 = int32_t(v_row & (WRAP - 1));
        int64_t u_pos = u_base;
        for (int x = cx0; x < cx1; x++, u_pos += du) {
            int t[4];
            sample(int32_t(u_pos & (WRAP - 1)), v16, t);
            plot(y * GS_WIDTH + x, zz, modulate(t[0], vc[0]), modulate(t[1], vc[1]),
                 modulate(t[2], vc[2]), modulate(t[3], vc[3]));
        }
    }
}

namespace {

struct edge_point {
    int64_t x, y;  // doubled pixel coordinates: pixel centres are odd
};

int64_t edge_fn(edge_point p, edge_point q, edge_point r) {
    return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
}

// A pixel centre exactly on an edge belongs to one of the two triangles that share the
// edge: they walk it in opposite directions, and only one direction owns it.
bool edge_owns(edge_point p, edge_point q) {
    return q.y > p.y || (q.y == p.y && q.x < p.x);
}

bool covers(int64_t w, edge_point p, edge_point q) {
    return w > 0 || (w == 0 && edge_owns(p, q));
}

int64_t interpolate16(int64_t w0, int64_t w1, int64_t w2, int a, int b, int c, int64_t area) {
    __int128 n = (__int128(w0) * a + __int128(w1) * b + __int128(w2) * c) * 65536;
    __int128 q = n / area;
    if (n % area != 0 && n < 0) q--;
    return int64_t(q);
}

}  // namespace

void gsPipe::triangle(const gsVertex& va, const gsVertex& vb, const gsVertex& vc, uint16_t z) {
    const gsVertex* v[3] = {&va, &vb, &vc};
    edge_point p[3];
    for (int i = 0; i < 3; i++)
        p[i] = {2 * int64_t(clamp_coord(v[i]->x)), 2 * int64_t(clamp_coord(v[i]->y))};
    int64_t area = edge_fn(p[0], p[1], p[2]);
    if (area == 0) return;
    if (area < 0) {
        std::swap(p[1], p[2]);
        std::swap(v[1], v[2]);
        area = -area;
    }
    int bx0 = int(std::min({p[0].x, p[1].x, p[2].x}) / 2);
    int by0 = int(std::min({p[0].y, p[1].y, p[2].y}) / 2);
    int bx1 = int(std::max({p[0].x, p[1].x, p[2].x}) / 2);
    int by1 = int(std::max({p[0].y, p[1].y, p[2].y}) / 2);
    if (!clipRect(bx0, by0, bx1, by1)) return;

    int u[3], t[3], col[3][4];
    for (int i = 0; i < 3; i++) {
        u[i] = clamp_coord(v[i]->u);
        t[i] = clamp_coord(v[i]->v);
        unpack32(v[i]->colour, col[i]);
    }
    constexpr int64_t WRAP = int64_t(1024) << 16;
    for (int y = by0; y < by1; y++) {
        for (int x = bx0; x < bx1; x++) {
            edge_point c{2 * int64_t(x) + 1, 2 * int64_t(y) + 1};
            int64_t w0 = edge_fn(p[1], p[2], c);
            int64_t w1 = edge_fn(p[2], p[0], c);
            int64_t w2 = edge_fn(p[0], p[1], c);
            if (!covers(w0, p[1], p[2]) || !covers(w1, p[2], p[0]) || !covers(w2, p[0], p[1]))
                continue;
            int64_t u16 = interpolate16(w0, w1, w2, u[0], u[1], u[2], area);
            int64_t v16 = interpolate16(w0, w1, w2, t[0], t[1], t[2], area);
            int tex[4];
            sample(int32_t(u16 & (WRAP - 1)), int32_t(v16 & (WRAP - 1)), tex);
            int out[4];
            for (int ch = 0; ch < 4; ch++) {
                int shade = int((w0 * col[0][ch] + w1 * col[1][ch] + w2 * col[2][ch]) / area);
                out[ch] = modulate(tex[ch], shade);
            }
            plot(y * GS_WIDTH + x, z, out[0], out[1], out[2], out[3]);
        }
    }
}

void gsPipe::drawRectTexturedGouraud(const gsVertex& topLeft, const gsVertex& topRight,
                                     const gsVertex& bottomLeft, const gsVertex& bottomRight,
                                     int z) {
    if (!memory_ || !tex_.valid) return;
    pixels_zero_ = false;
    uint16_t zz = clamp_depth(z);
    triangle(topLeft, topRight, bottomLeft, zz);
    triangle(topRight, bottomRight, bottomLeft, zz);
}
