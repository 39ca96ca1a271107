// The texture table: where the carried images, the emulated picture and its colour table
// live in GS memory, and their uploads.
#include <cstring>

#include "base/byteorder.h"
#include "display/bfntFont.h"
#include "display/display.h"
#include "display/display_assets.h"
#include "platform/gsScreen.h"

// Filled by display_layout_vram. A slot whose carried image failed its checks keeps null pixels,
// and display_upload_textures skips it.
texture_slot display_textures[TEXTURE_SLOTS];

namespace {

// Bytes per pixel as the table reserves them.
uint32_t slot_bytes(int32_t psm) {
    // Unlisted formats reserve 1 byte per pixel. Format 0, which a slot is given when its asset
    // fails, reserves 4 bytes.
    switch (psm) {
    case 0:  return 4;
    case 1:
    case 18: return 3;
    case 2:
    case 10: return 2;
    default: return 1;
    }
}

uint32_t round256(uint32_t v) {
    // Rounds up to a multiple of 256, so every slot starts on a 256-byte boundary. For example,
    // 257 becomes 512 and 256 stays 256.
    return (v + 255) & ~uint32_t(255);
}

void set_slot(int i, uint32_t address, int32_t buffer_width, int32_t psm, int32_t width,
              int32_t height, const uint8_t* pixels) {
    display_textures[i] = {address, buffer_width, psm, width, height, pixels};
}

// A carried font of the expected size, or null pixels.
void font_slot(int i, uint32_t address, const uint8_t* file, size_t size, int32_t width,
               int32_t height) {
    bfnt_header h;
    // A font passes only if bfnt_check accepts it and its size is exactly the one asked for.
    // Otherwise the slot gets format 0 and null pixels, but still reserves its space.
    bool ok = bfnt_check(file, size, &h) == 0 && h.width == width && h.height == height;
    set_slot(i, address, 256, ok ? h.psm : 0, width, height,
             ok ? file + BFNT_HEADER_BYTES : nullptr);
}

void image_slot(int i, uint32_t address, int32_t buffer_width, const uint8_t* file, size_t size,
                int32_t width, int32_t height) {
    iif_image img;
    bool ok = display_parse_iif(file, size, width, height, &img) == 0;
    set_slot(i, address, buffer_width, ok ? img.psm : 0, width, height, ok ? img.pixels : nullptr);
}

}  // namespace

// Returns -1 for a short or null file, -2 for a wrong tag, -3 for an unusable format, -4 for a
// size other than the one asked for, and -5 for too few pixel bytes.
int display_parse_iif(const uint8_t* file, size_t size, int32_t width, int32_t height,
                      iif_image* out) {
    if (!file || size < IIF_HEADER_BYTES) return -1;
    if (std::memcmp(file, "IIF1", 4) != 0) return -2;
    uint32_t w = read_le32(file + 4), h = read_le32(file + 8), psm = read_le32(file + 12);
    // Formats above 0xFF and GS_PSM_T8 are refused outright. For the rest, a pixel size of 0 from
    // gs_psm_bytes means the format is unknown.
    int bytes = psm > 0xFF || psm == uint32_t(GS_PSM_T8) ? 0 : gs_psm_bytes(int(psm));
    if (bytes == 0) return -3;
    if (w != uint32_t(width) || h != uint32_t(height)) return -4;
    // The subtraction cannot wrap because size already holds the header. As an example, 320 x 240
    // at 4 bytes per pixel needs 307200 bytes after the 16 header bytes.
    if (size - IIF_HEADER_BYTES < size_t(w) * h * size_t(bytes)) return -5;
    // The pixel pointer points into the caller's file buffer, so that buffer must outlive the
    // table.
    if (out) *out = {width, height, int32_t(psm), file + IIF_HEADER_BYTES};
    return 0;
}

// Lays the slots out one after another from the kit's texture area. Each slot reserves buffer
// width x rows x its format's bytes, so the 320 x 240 background takes 512 x 256. Because a failed
// asset reserves 4 bytes per pixel, later addresses depend on which assets passed.
void display_layout_vram() {
    // Before display_init there is no kit, and the table is left unchanged.
    if (!display_gs) return;
    uint32_t a = display_gs->textureAreaBase();

    image_slot(TEXTURE_BACKGROUND, a, 512, display_asset_background,
               display_asset_background_size, 320, 240);
    a = round256(a + 512 * 256 * slot_bytes(display_textures[TEXTURE_BACKGROUND].psm));

    font_slot(TEXTURE_FONT_BODY, a, display_asset_font_body, display_asset_font_body_size, 192, 192);
    a = round256(a + 256 * 192 * slot_bytes(display_textures[TEXTURE_FONT_BODY].psm));

    font_slot(TEXTURE_FONT_TITLE, a, display_asset_font_title, display_asset_font_title_size, 256,
              128);
    a = round256(a + 256 * 128 * slot_bytes(display_textures[TEXTURE_FONT_TITLE].psm));

    image_slot(TEXTURE_ICON, a, 16, display_asset_icon, display_asset_icon_size, 16, 16);
    a = round256(a + 16 * 16 * slot_bytes(display_textures[TEXTURE_ICON].psm));

    set_slot(TEXTURE_PICTURE, a, 512, GS_PSM_T8, 512, 256, display_frame);
    // 0x20000 is 512 x 256 one-byte colour indices, the size of display_frame.
    a = round256(a + 0x20000);

    set_slot(TEXTURE_CLUT, a, 256, GS_PSM_CT16, 256, 1,
             reinterpret_cast<const uint8_t*>(display_clut));
}

// Sends only the carried images, and only those that passed. The picture and CLUT slots are not
// uploaded here. The fonts are sent from their whole files through the font objects, at the
// addresses the layout chose.
void display_upload_textures() {
    if (!display_gs) return;
    for (int i : {TEXTURE_BACKGROUND, TEXTURE_ICON}) {
        const texture_slot& s = display_textures[i];
        if (s.pixels)
            display_gs->uploadTexture(s.address, s.buffer_width, 0, 0, s.psm, s.pixels, s.width,
                                      s.height);
    }
    const texture_slot& body = display_textures[TEXTURE_FONT_BODY];
    if (body.pixels)
        bfnt_body.upload(display_asset_font_body, display_asset_font_body_size, body.address,
                         body.buffer_width, 0, 0);
    const texture_slot& title = display_textures[TEXTURE_FONT_TITLE];
    if (title.pixels)
        bfnt_title.upload(display_asset_font_title, display_asset_font_title_size, title.address,
                          title.buffer_width, 0, 0);
}
