#pragma once
// The player's settings, stored as the 16-byte "settings.cfg".
#include <cstdint>

#include "base/runtime.h"

// "settings.cfg" in the folder of the save device that holds the settings (the one
// chosen at start-up, else the current one). Both read and write the record in
// system_config.

// Writes the 16 bytes (version 2000) under a temporary name and renames it, creating
// the save folder when needed. 0 when all 16 bytes were written, -1 otherwise (an
// earlier file stays as it was).
int settings_save();
// Takes the file only when it is exactly 16 bytes with a version of at least 2000;
// every byte of an accepted file replaces the record. 0, or -1 with the record
// unchanged.
int settings_load();

// The record's stored form, field by field.
void settings_encode(const settings_record& s, uint8_t out[SETTINGS_BYTES]);
settings_record settings_decode(const uint8_t in[SETTINGS_BYTES]);

constexpr const char* SETTINGS_FILE = "settings.cfg";
