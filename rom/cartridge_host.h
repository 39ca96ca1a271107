#pragma once
// Loading a cartridge that the host names by its path, for the programs: a file inside
// the console's CD folder is read through the CD/DVD device, any other file through a
// memory device holding it, and the bundled demo from the program itself.
class abstractIO;
class romImage;

struct host_cartridge {
    romImage* rom = nullptr;        // loaded, or null
    abstractIO* device = nullptr;   // the device the image was read through
    unsigned char* file = nullptr;  // the file's bytes behind a memory device
    bool from_cd = false;
};

// Loads `path`, or the bundled demo when `path` is null. 0 when loaded; otherwise the
// error box "Failed to load rom!" was shown once, the reason went to stderr (and to the
// ROM image's own box where it has one), and nothing is left to free.
int host_cartridge_load(const char* path, host_cartridge* out);
void host_cartridge_free(host_cartridge* cart);
