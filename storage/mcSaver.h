#pragma once
// The memory-card save device: a folder on memory card 1 with the console's icon
// descriptor "icon.sys" and a 3-D icon, so that the console's browser shows it.
#include <cstddef>
#include <cstdint>

#include "storage/rovaSaver.h"

class mcSaver final : public rovaSaver {
public:
    mcSaver(const char* folder, abstractIO* device);

    // Lists the folder itself on memory card 1, whatever port the device is on, and its
    // two icon files: a folder whose "icon.sys" or icon is missing or cut short does not
    // count yet, so that create makes it whole again.
    int exists() override;
    // The folder (one that is there already is kept, with whatever it holds), then
    // "icon.sys" and the icon where they are missing or of another size. A short write
    // fails a new folder; in a folder that was there it only leaves the icon to the
    // next call.
    int create() override;

    static constexpr int ICON_SYS_BYTES = 964;
    static constexpr int ICON_BYTES = 20624;

    // The 964 bytes of "icon.sys".
    static void buildIconSys(uint8_t out[ICON_SYS_BYTES]);
};

// The 3-D icon in the console's icon format, drawn at build time by tools/mkicon.
extern const uint8_t saver_icon[];
extern const size_t saver_icon_size;
