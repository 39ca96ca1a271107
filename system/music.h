#pragma once
// Menu music: the songs carried in a zip archive, played by the MOD player while the
// menus show (and through emulation when Sound is off).
#include <cstddef>
#include <cstdint>

// Opens the carried song archive with its first song current; once, at start-up.
void music_open();
// Plays the current song and makes the next one current (after the last, the first).
// A song whose member cannot be opened or read whole is skipped for the next one.
void music_play_next();
// Silences the player and ends its playback.
void music_stop();

// Opens `data` as the song archive instead of the carried one (the bytes must outlive
// the music). 0, or negative when it is no archive the zip reader takes; the music then
// stays silent.
int music_open_archive(const uint8_t* data, int size);

// The carried song archive.
extern const uint8_t rova_song_archive[];
extern const size_t rova_song_archive_size;
