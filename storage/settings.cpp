/*
 * Keeps the player's settings record as a fixed 16-byte file: a little-endian version followed by
 * one byte per field. The file lives in the settings saver's folder, or the current saver's when
 * no settings saver is set. Saving writes the record from system_config with its version forced to
 * SETTINGS_VERSION, and installs it only after the write succeeds. Loading first lets the saver
 * recover an interrupted write, then accepts only an exact-size file of this version or later.
 */
#include "storage/settings.h"

#include "base/runtime.h"
#include "storage/abstractIO.h"
#include "storage/rovaSaver.h"

namespace {

rovaSaver* settings_home() { return saver_settings ? saver_settings : saver_current; }

// What settings_load takes: exactly the record's bytes, of this version or a later one.
bool settings_whole(const uint8_t* data, int n, const void*) {
    // The same test serves the writer and saver_recover, so a recovered copy must pass what a load
    // would require.
    return n == SETTINGS_BYTES && settings_decode(data).version >= SETTINGS_VERSION;
}

// The check carries no context pointer; SETTINGS_BYTES is its size limit.
constexpr saver_check SETTINGS_CHECK = {settings_whole, nullptr, SETTINGS_BYTES};

}  // namespace

void settings_encode(const settings_record& s, uint8_t out[SETTINGS_BYTES]) {
    // Little-endian: version 2000 (0x07D0) is stored as 0xD0, then 0x07.
    out[0] = uint8_t(s.version);
    out[1] = uint8_t(s.version >> 8);
    out[2] = s.region;
    out[3] = s.default_region;
    out[4] = s.region_auto;
    out[5] = s.renderer;
    out[6] = s.video_filter;
    out[7] = s.sound;
    out[8] = s.multimode_tv;
    out[9] = s.frame_counter;
    out[10] = s.save_device;
    out[11] = s.pal_x;
    out[12] = s.pal_y;
    out[13] = s.ntsc_x;
    out[14] = s.ntsc_y;
    out[15] = s.spare;
}

settings_record settings_decode(const uint8_t in[SETTINGS_BYTES]) {
    settings_record s;
    s.version = uint16_t(in[0] | in[1] << 8);
    s.region = in[2];
    s.default_region = in[3];
    s.region_auto = in[4];
    s.renderer = in[5];
    s.video_filter = in[6];
    s.sound = in[7];
    s.multimode_tv = in[8];
    s.frame_counter = in[9];
    s.save_device = in[10];
    s.pal_x = in[11];
    s.pal_y = in[12];
    s.ntsc_x = in[13];
    s.ntsc_y = in[14];
    s.spare = in[15];
    return s;
}

int settings_save() {
    rovaSaver* saver = settings_home();
    if (saver_prepare(saver) < 0) return -1;
    // The file always carries the version this system writes.
    settings_record s = system_config.settings;
    s.version = SETTINGS_VERSION;
    uint8_t bytes[SETTINGS_BYTES];
    settings_encode(s, bytes);
    if (saver_write_file(saver, SETTINGS_FILE, bytes, SETTINGS_BYTES, &SETTINGS_CHECK) < 0) return -1;
    // Installed only after the write, so a failed save leaves the live record with its old
    // version.
    system_set_settings(s);
    return 0;
}

int settings_load() {
    rovaSaver* saver = settings_home();
    if (!saver || !saver->device) return -1;
    abstractIO* dev = saver->device;
    char path[300];
    if (!saver_file_path(saver, SETTINGS_FILE, path, sizeof path)) return -1;
    saver_recover(saver, SETTINGS_FILE, &SETTINGS_CHECK);
    int fd = dev->open(path, AIO_READ);
    if (fd < 0) return -1;
    // whence 2 measures the file; any other size is refused before reading.
    int size = dev->lseek(fd, 0, 2);
    if (size != SETTINGS_BYTES || dev->lseek(fd, 0, 0) != 0) {
        dev->close(fd);
        return -1;
    }
    uint8_t bytes[SETTINGS_BYTES];
    int got = dev->read(fd, bytes, SETTINGS_BYTES);
    dev->close(fd);
    if (got != SETTINGS_BYTES) return -1;
    settings_record s = settings_decode(bytes);
    if (s.version < SETTINGS_VERSION) return -1;
    system_set_settings(s);
    return 0;
}
