#pragma once
// Cartridges booted in-process, the way the ROM image boots a loaded file, for tests
// that run the whole machine without the console's menus and devices around it.
#include <cstdint>
#include <string>
#include <vector>

// Reads a whole cartridge file into *out; false when it cannot be read.
bool cart_image_load(const std::string& path, std::vector<uint8_t>* out);

// Plugs in a copy of `image`, followed by 4 spare zero bytes as the ROM image keeps them
// (a long read at the last word stays inside), and boots it: module init, the header,
// the pad types from the header's I/O field, the region, a reset.
void cart_boot(const std::vector<uint8_t>& image);

// Takes the cartridge out again: no ROM, and the copy freed.
void cart_eject();
