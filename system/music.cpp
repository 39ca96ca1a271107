#include "system/music.h"

#include <cstdlib>
#include <new>

#include "gui/gui.h"
#include "platform/modplayer.h"
#include "storage/datafileIO.h"
#include "storage/zip.h"

namespace {

datafileIO* music_device = nullptr;
unzFile music_zip = nullptr;

// A member bigger than this is no menu song.
constexpr uint32_t SONG_MAX_BYTES = 8u << 20;

void close_archive() {
    if (music_zip) {
        aio_set_current(music_device);
        unzClose(music_zip);
        aio_set_current(nullptr);
    }
    music_zip = nullptr;
    delete music_device;
    music_device = nullptr;
}

// Reads the current member whole into a 64-byte-aligned buffer; null when it cannot be
// opened or read whole.
uint8_t* read_member(int* size) {
    unz_file_info info;
    char name[128];
    if (unzGetCurrentFileInfo(music_zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != ZIP_OK) return nullptr;
    if (info.uncompressed_size == 0 || info.uncompressed_size > SONG_MAX_BYTES) return nullptr;
    if (unzOpenCurrentFile(music_zip) != ZIP_OK) return nullptr;
    size_t bytes = (size_t(info.uncompressed_size) + 63) & ~size_t(63);
    uint8_t* buffer = static_cast<uint8_t*>(std::aligned_alloc(64, bytes));
    if (!buffer) {
        unzCloseCurrentFile(music_zip);
        gui_fatal_error("Failed to allocate memory!");
    }
    int n = unzReadCurrentFile(music_zip, buffer, int(info.uncompressed_size));
    int closed = unzCloseCurrentFile(music_zip);
    if (n != int(info.uncompressed_size) || closed != ZIP_OK) {
        std::free(buffer);
        return nullptr;
    }
    *size = n;
    return buffer;
}

}  // namespace

int music_open_archive(const uint8_t* data, int size) {
    close_archive();
    music_device = new (std::nothrow) datafileIO(data, size);
    if (!music_device) gui_fatal_error("Failed to allocate memory!");
    aio_set_current(music_device);
    // The memory device ignores names.
    music_zip = unzOpen("");
    if (music_zip) unzGoToFirstFile(music_zip);
    aio_set_current(nullptr);
    return music_zip ? 0 : -1;
}

void music_open() {
    music_open_archive(rova_song_archive, int(rova_song_archive_size));
}

void music_play_next() {
    if (!music_zip) return;
    aio_set_current(music_device);
    // Each member is tried once at most: an archive of damaged songs plays nothing.
    for (uint32_t tries = 0; tries < music_zip->entries; tries++) {
        int size = 0;
        uint8_t* song = read_member(&size);
        if (song) {
            amigaModInit(0);
            amigaModPause();
            amigaModLoad(song, size);
            amigaModPlay(1);
            amigaModSetVolume(MODPLAYER_VOLUME_MAX);
        }
        // Any end of the list, or a directory that cannot be walked on, starts over.
        if (unzGoToNextFile(music_zip) != ZIP_OK) unzGoToFirstFile(music_zip);
        bool played = song != nullptr;
        std::free(song);
        if (played) break;
    }
    aio_set_current(nullptr);
}

void music_stop() {
    amigaModSetVolume(0);
    amigaModQuit();
}
