#include "storage/mcSaver.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "base/byteorder.h"
#include "platform/fileio.h"
#include "platform/mc.h"

namespace {

void put_float(uint8_t* p, float f) {
    uint32_t bits;
    static_assert(sizeof bits == sizeof f, "single precision");
    std::memcpy(&bits, &f, sizeof bits);
    write_le32(p, bits);
}

// The console's browser draws the save's background as a gradient between the four
// corner colours, lit by three lights and an ambient light.
constexpr uint32_t BACKGROUND[4][4] = {
    {68, 23, 116, 0}, {255, 255, 255, 0}, {255, 255, 255, 0}, {68, 23, 116, 0}};
constexpr float LIGHT_DIRECTIONS[3][4] = {{0.5f, 0.5f, 0.5f, 0}, {0, -0.4f, -0.1f, 0}, {-0.5f, -0.5f, 0.5f, 0}};
constexpr float LIGHT_COLOURS[3][4] = {{0.3f, 0.3f, 0.3f, 0}, {0.4f, 0.4f, 0.4f, 0}, {0.5f, 0.5f, 0.5f, 0}};
constexpr float AMBIENT[4] = {0.5f, 0.5f, 0.5f, 0};
constexpr const char* TITLE = "ROVA Saves";
constexpr const char* ICON_NAME = "deder.ico";

// Writes a whole file on memory card 1 through the basic file service.
int write_card_file(const char* folder, const char* name, const void* data, int n) {
    char path[320];
    int len = std::snprintf(path, sizeof path, "mc0:%s/%s", folder, name);
    if (len < 0 || len >= int(sizeof path)) return -1;
    int fd = fioOpen(path, FIO_WRITE | FIO_CREATE);
    if (fd < 0) return -1;
    int written = fioWrite(fd, data, n);
    fioClose(fd);
    return written == n ? 0 : -1;
}

}  // namespace

mcSaver::mcSaver(const char* folderName, abstractIO* dev) : rovaSaver(folderName, dev) {}

int mcSaver::exists() {
    alignas(64) static mc_dir_record record[1];
    if (mcGetDir(0, 0, folder, 0, 1, record) < 0) return 0;
    int cmd = 0, result = 0;
    if (mcSync(0, &cmd, &result) < 0) return 0;
    return result > 0 ? 1 : 0;
}

void mcSaver::buildIconSys(uint8_t out[ICON_SYS_BYTES]) {
    std::memset(out, 0, ICON_SYS_BYTES);
    std::memcpy(out, "PS2D", 4);
    write_le16(out + 6, 13);
    write_le32(out + 12, 0x60);
    for (int corner = 0; corner < 4; corner++)
        for (int c = 0; c < 4; c++) write_le32(out + 16 + corner * 16 + c * 4, BACKGROUND[corner][c]);
    for (int light = 0; light < 3; light++)
        for (int c = 0; c < 4; c++) {
            put_float(out + 80 + light * 16 + c * 4, LIGHT_DIRECTIONS[light][c]);
            put_float(out + 128 + light * 16 + c * 4, LIGHT_COLOURS[light][c]);
        }
    for (int c = 0; c < 4; c++) put_float(out + 176 + c * 4, AMBIENT[c]);
    uint16_t title[34];
    int n = saver_ascii_to_sjis(title, TITLE);
    for (int i = 0; i <= n; i++) write_le16(out + 192 + i * 2, title[i]);
    for (int at : {260, 324, 388}) std::memcpy(out + at, ICON_NAME, std::strlen(ICON_NAME));
}

int mcSaver::create() {
    char path[300];
    int len = std::snprintf(path, sizeof path, "mc0:%s", folder);
    if (len < 0 || len >= int(sizeof path)) return -1;
    if (fioMkdir(path) < 0) return -1;
    uint8_t icon_sys[ICON_SYS_BYTES];
    buildIconSys(icon_sys);
    if (write_card_file(folder, "icon.sys", icon_sys, ICON_SYS_BYTES) < 0) return -1;
    if (saver_icon_size != size_t(ICON_BYTES)) return -1;
    return write_card_file(folder, ICON_NAME, saver_icon, ICON_BYTES);
}
