#pragma once
// A loaded cartridge: the image read from a device, checked and brought into the
// 68000's byte order, published as rom_data and rom_size, with its saved-state slot.
#include <cstdint>

class abstractIO;
class savedState;

// The largest cartridge taken, and the largest file (an interleaved image adds its
// 512-byte header).
constexpr uint32_t ROM_MAX_BYTES = 16u << 20;
constexpr uint32_t ROM_MAX_FILE_BYTES = ROM_MAX_BYTES + 512;
// Zeroed bytes after the ROM's end, so accesses that run a little past it read 0.
constexpr uint32_t ROM_SPARE_BYTES = 64;

// Interleaved images: a 512-byte header, then blocks of odd and even bytes.
constexpr uint32_t ROM_INTERLEAVE_HEADER = 512;
constexpr uint32_t ROM_INTERLEAVE_BLOCK = 16384;

class romImage {
public:
    // Loads the image at `path` on `device` (not owned); isLoaded tells whether it worked.
    romImage(abstractIO* device, const char* path);
    ~romImage();

    int isLoaded();
    // Why the image did not load, for the line under the error box: empty when it
    // loaded, or when the box's own text says it all.
    const char* failure() const { return why; }
    // Read the whole image into data and size; data stays null on failure.
    void loadFile(abstractIO* device, const char* path);
    void loadZip(abstractIO* device, const char* path);
    // Checks and converts the image, decodes the header and resets the machine for it:
    // 0, or -1 after an error box.
    int check();

    savedState* state;  // owned; made at the end of a successful load
    uint8_t* data;      // owned, 64-byte aligned, ROM_SPARE_BYTES zeroed after the end
    uint32_t size;
    int loaded;
    char why[256];

    // Whether an image is interleaved, judged by its content.
    static bool isInterleaved(const uint8_t* image, uint32_t size);

private:
    void setFailure(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
};

// The cartridge being played, owned by main from the menus' return to the end of its
// emulation; null otherwise.
extern romImage* emu_rom;
