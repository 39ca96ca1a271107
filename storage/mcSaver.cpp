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
    int fd = fioOpen(path, FIO_WRITE | FIO_CREATE | FIO_TRUNCATE);
    if (fd < 0) return -1;
    int written = fioWrite(fd, data, n);
    fioClose(fd);
    return written == n ? 0 : -1;
}

// Lists one entry of memory card 1 (a path without wildcards) into `record`: true when
// it is there.
bool card_entry(const char* path, mc_dir_record* record) {
    if (mcGetDir(0, 0, path, 0, 1, record) < 0) return false;
    int cmd = 0, result = 0;
    if (mcSync(0, &cmd, &result) < 0) return false;
    return result > 0;
}

// Whether the file `name` in the save folder is there with exactly `size` bytes.
bool card_file_whole(const char* folder, const char* name, int size) {
    alignas(64) static mc_dir_record record[1];
    char path[320];
    int len = std::snprintf(path, sizeof path, "%s/%s", folder, name);
    if (len < 0 || len >= int(sizeof path)) return false;
    return card_entry(path, record) && !(record[0].attributes & MC_ATTR_FOLDER) && record[0].size == uint32_t(size);
}

}  // namespace

mcSaver::mcSaver(const char* folderName, abstractIO* dev) : rovaSaver(folderName, dev) {}

int mcSaver::exists() {
    alignas(64) static mc_dir_record record[1];
    if (!card_entry(folder, record)) return 0;
    // The console's browser shows the folder through its icon files; one that lost them
    // is not finished.
    bool icons = card_file_whole(folder, "icon.sys", ICON_SYS_BYTES) && card_file_whole(folder, ICON_NAME, ICON_BYTES);
    return icons ? 1 : 0;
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
    alignas(64) static mc_dir_record record[1];
    bool there = card_entry(folder, record) && (record[0].attributes & MC_ATTR_FOLDER);
    if (!there && fioMkdir(path) < 0) return -1;
    int rc = 0;
    if (!card_file_whole(folder, "icon.sys", ICON_SYS_BYTES)) {
        uint8_t icon_sys[ICON_SYS_BYTES];
        buildIconSys(icon_sys);
        if (write_card_file(folder, "icon.sys", icon_sys, ICON_SYS_BYTES) < 0) rc = -1;
    }
    if (rc == 0 && !card_file_whole(folder, ICON_NAME, ICON_BYTES)) {
        if (saver_icon_size != size_t(ICON_BYTES) || write_card_file(folder, ICON_NAME, saver_icon, ICON_BYTES) < 0)
            rc = -1;
    }
    // A folder that was there already holds the saves: an icon that cannot be written
    // again (a full card) must not keep them from being written; it is tried again at
    // the next save.
    return there ? 0 : rc;
}
