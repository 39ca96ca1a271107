/*
 * Lists the console's storage devices and, once one is mounted, the folders and cartridge images
 * on it, for the scrolling list this class derives from. Each listing fills its own row array
 * (deviceRows or fileRows), and `shown` holds pointers into whichever array is current, in display
 * order; drawItem reads only through those pointers. `depth` tells the device list (0) from a
 * device's root (1) and the folders below it, and handleInput uses it to decide between mounting,
 * entering, going up and unmounting. Choosing a file records its path and closes the box; draw
 * then reports a game to start.
 */
#include "gui/guiRomlist.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/runtime.h"
#include "display/bfntFont.h"
#include "display/display.h"
#include "gui/gui.h"
#include "platform/fileio.h"
#include "platform/gsScreen.h"
#include "platform/hdd.h"
#include "platform/pad.h"
#include "storage/abstractIO.h"
#include "storage/cdvdIO.h"
#include "storage/hddIO.h"
#include "storage/mcIO.h"
#include "storage/penIO.h"

namespace {

constexpr const char* ROM_FILTER = ".smd, .bin, .zip";
constexpr int ICON_SIZE = 16;
constexpr int ROW_TEXT_HEIGHT = 12;

struct fixed_device {
    const char* name;
    const char* path;
};

const fixed_device FIXED_DEVICES[] = {
    {"CD-ROM", "cdfs:"}, {"Memory Card 1", "mc0:"}, {"Memory Card 2", "mc1:"}, {"PenDrive", "x:"},
};

// 64-byte aligned blocks for the console's services; null when there is no memory.
template <typename T>
T* aligned_block(int n) {
    // aligned_alloc wants a size that is a multiple of the alignment, so the byte count is rounded
    // up to 64: for example, 3 records of 100 bytes give 300, which becomes 320.
    size_t bytes = (sizeof(T) * size_t(n) + 63) & ~size_t(63);
    return static_cast<T*>(std::aligned_alloc(64, bytes));
}

void set_row(romlist_item* row, const char* name, const char* path, int flags) {
    // snprintf with "%s" cuts a text longer than the 256-byte field and always terminates it.
    std::snprintf(row->name, sizeof row->name, "%s", name);
    std::snprintf(row->path, sizeof row->path, "%s", path);
    row->flags = flags;
}

bool is_parent(const romlist_item* row) {
    return std::strcmp(row->name, "..") == 0;
}

// qsort hands over pointers to elements of `shown`, which are themselves row pointers, hence the
// double dereference.
int compare_rows(const void* a, const void* b) {
    const romlist_item* x = *static_cast<romlist_item* const*>(a);
    const romlist_item* y = *static_cast<romlist_item* const*>(b);
    bool px = is_parent(x), py = is_parent(y);
    // ".." always sorts first, then folders before files, then names in byte order: "Zoo" sorts
    // before "abc" because uppercase letters come first.
    if (px != py) return px ? -1 : 1;
    bool fx = x->flags & ROMLIST_ITEM_FOLDER, fy = y->flags & ROMLIST_ITEM_FOLDER;
    if (fx != fy) return fx ? -1 : 1;
    return std::strcmp(x->name, y->name);
}

// The console's region letter from the fifth character of "rom0:ROMVER": 'E' Europe,
// 'I' Japan, 'A' every other console (also when the file cannot be read).
char region_letter() {
    char romver[16] = {};
    int fd = fioOpen("rom0:ROMVER", FIO_READ);
    if (fd < 0) return 'A';
    int n = fioRead(fd, romver, sizeof romver);
    fioClose(fd);
    if (n < 5) return 'A';
    if (romver[4] == 'E') return 'E';
    // A 'J' at that position becomes the letter 'I' in the folder name.
    if (romver[4] == 'J') return 'I';
    return 'A';
}

}  // namespace

guiRomlist::guiRomlist(int x_, int y_, int w, int h)
    : scrollList(x_ + 3, y_ + 2, w - 3, h - 2, 10, 13), depth(0), device(nullptr),
      deviceRows(nullptr), deviceCount(0), fileRows(nullptr), fileCount(0), shown(nullptr),
      frameX(x_), frameY(y_), frameW(w), frameH(h), scrollbarWidth(8), fileChosen(0) {
    // The device list starts at "/" so the path is valid before anything is mounted.
    std::strcpy(currentPath, "/");
    chosenPath[0] = 0;
    std::strcpy(systemFolder, "/BRDATA-SYSTEM");
    // Replaces the third character of "/BRDATA-SYSTEM": with 'E' the folder becomes
    // "/BEDATA-SYSTEM".
    systemFolder[2] = region_letter();

    deviceRows = new (std::nothrow) romlist_item[ROMLIST_DEVICE_ROWS];
    fileRows = new (std::nothrow) romlist_item[ROMLIST_FILE_ROWS];
    shown = new (std::nothrow) romlist_item*[ROMLIST_FILE_ROWS];
    // The rows and pointers are allocated once and reused by every listing.
    if (!deviceRows || !fileRows || !shown) gui_fatal_error("Failed to allocate memory!");
    buildDeviceList();
}

guiRomlist::~guiRomlist() {
    delete device;
    delete[] deviceRows;
    delete[] fileRows;
    delete[] shown;
}

abstractIO* guiRomlist::getDevice() {
    return device;
}

const char* guiRomlist::getChosenPath() {
    return chosenPath;
}

void guiRomlist::buildDeviceList() {
    deviceCount = 0;
    // The four fixed devices always come first, flagged as folders so CROSS opens them.
    for (const fixed_device& d : FIXED_DEVICES)
        set_row(&deviceRows[deviceCount++], d.name, d.path, ROMLIST_ITEM_FOLDER);
    if (system_config.hdd_usable) {
        hdd_partition_record* parts = aligned_block<hdd_partition_record>(ROMLIST_PARTITIONS);
        if (!parts) gui_fatal_error("Failed to allocate memory!");
        int n = hddGetFilesystemList(parts, ROMLIST_PARTITIONS);
        // The loop is bounded by the library's count, the records asked for, and the device-row
        // capacity, whichever runs out first.
        for (int i = 0; i < n && i < ROMLIST_PARTITIONS && deviceCount < ROMLIST_DEVICE_ROWS; i++) {
            // Partitions of any group other than 1 are not listed.
            if (parts[i].group != 1) continue;
            // The library's texts are bounded here: a record is outside input.
            parts[i].name[sizeof parts[i].name - 1] = 0;
            parts[i].path[sizeof parts[i].path - 1] = 0;
            set_row(&deviceRows[deviceCount++], parts[i].name, parts[i].path, ROMLIST_ITEM_FOLDER);
        }
        std::free(parts);
    }
    // The pointers follow the count, so no row is shown that was not filled.
    showDevices();
}

void guiRomlist::showDevices() {
    // The pointers must be reset before the count. Otherwise `shown` would still point into
    // fileRows after a device listing.
    setItems(deviceRows, deviceCount);
    setCount(deviceCount);
}

void guiRomlist::setItems(romlist_item* items, int n) {
    // Only the first n pointers are written. Entries past n keep older values and are never
    // reached while the list count is n.
    for (int i = 0; i < n; i++) shown[i] = &items[i];
}

void guiRomlist::sortItems(romlist_item* items, int n) {
    setItems(items, n);
    // Only the pointer array is sorted; fileRows stays in the order the device returned.
    std::qsort(shown, size_t(n), sizeof shown[0], compare_rows);
}

void guiRomlist::unmount() {
    delete device;
    device = nullptr;
    // Depth 0 makes the next folder CROSS mount a device instead of entering a path.
    depth = 0;
    showDevices();
}

void guiRomlist::mount(const romlist_item& row) {
    // The device named by the prefix the row's path starts with.
    abstractIO* made;
    const char* path = row.path;
    // The row's path is a device prefix; its first characters choose the kind of device, and only
    // the hard-disk device receives the whole partition path.
    if (std::strncmp(path, "cdfs:", 5) == 0) made = new (std::nothrow) cdvdIO(ROMLIST_DIR_ENTRIES);
    else if (std::strncmp(path, "hdd0:", 5) == 0) made = new (std::nothrow) hddIO(path);
    else if (std::strncmp(path, "mc0:", 4) == 0) made = new (std::nothrow) mcIO(0, ROMLIST_DIR_ENTRIES);
    else if (std::strncmp(path, "mc1:", 4) == 0) made = new (std::nothrow) mcIO(1, ROMLIST_DIR_ENTRIES);
    else if (std::strncmp(path, "x:", 2) == 0) made = new (std::nothrow) penIO();
    else gui_fatal_error("Try to mount unknown AIO!");
    if (!made) gui_fatal_error("Failed to allocate memory!");
    // A device that reports failure is dropped, the device list stays shown, and the browser stays
    // unmounted.
    if (made->getStatus() & AIO_STATUS_FAILED) {
        delete made;
        gui_show_error("Failed to mount device");
        return;
    }
    device = made;
    aio_dir_entry entry;
    bool card = std::strncmp(path, "mc", 2) == 0;
    // A memory card opens straight into the region's system folder when that folder exists, at
    // depth 2, so ".." from there leads to the card's root before the device list.
    if (card && device->stat(systemFolder, &entry) == 0) {
        std::snprintf(currentPath, sizeof currentPath, "%s", systemFolder);
        depth = 2;
    } else {
        std::strcpy(currentPath, "/");
        depth = 1;
    }
    readDirectory();
}

void guiRomlist::readDirectory() {
    aio_dir_entry* entries = aligned_block<aio_dir_entry>(ROMLIST_DIR_ENTRIES);
    if (!entries) gui_fatal_error("Failed to allocate memory!");
    // The filter passes only cartridge image extensions; folders and ".." come back as well and
    // are listed.
    int n = device->getDir(currentPath, ROM_FILTER, entries, ROMLIST_DIR_ENTRIES);
    if (n < 0) {
        std::free(entries);
        // A failed read drops the device and returns to the device list, so the browser never
        // shows a stale folder.
        unmount();
        gui_show_error("Failed to read from device");
        return;
    }
    // The count is capped at the buffer size, which also matches fileRows' capacity.
    if (n > ROMLIST_DIR_ENTRIES) n = ROMLIST_DIR_ENTRIES;
    // At the root the separator is not doubled: "sonic.smd" gives "/sonic.smd", not "//sonic.smd".
    bool root = std::strcmp(currentPath, "/") == 0;
    int rows = 0;
    for (int i = 0; i < n; i++) {
        aio_dir_entry& e = entries[i];
        // Terminates the entry's name within its field before it is copied or measured.
        e.name[sizeof e.name - 1] = 0;
        romlist_item& row = fileRows[rows];
        // A path that does not fit is left out: cut, it would name another file.
        int len = root ? std::snprintf(row.path, sizeof row.path, "/%s", e.name)
                       : std::snprintf(row.path, sizeof row.path, "%s/%s", currentPath, e.name);
        if (len < 0 || size_t(len) >= sizeof row.path) continue;
        row.flags = (e.flags & AIO_DIR_FOLDER) ? ROMLIST_ITEM_FOLDER : 0;
        size_t name_len = std::strlen(e.name);
        if (row.flags || std::strcmp(e.name, "..") == 0) {
            std::snprintf(row.name, sizeof row.name, "%s", e.name);
        } else {
            // A file shows without its extension.
            size_t keep = name_len >= 4 ? name_len - 4 : 0;
            std::memcpy(row.name, e.name, keep);
            row.name[keep] = 0;
        }
        rows++;
    }
    std::free(entries);
    fileCount = rows;
    sortItems(fileRows, rows);
    // `rows` can be smaller than n when paths were skipped; the list shows only the rows that were
    // filled.
    setCount(rows);
}

void guiRomlist::handleInput(uint16_t held, uint16_t pressed) {
    // A browser that is closing has made its choice.
    if ((pressed & PAD_BUTTON_CROSS) && count > 0 && state != GUI_STATE_CLOSING) {
        romlist_item* row = shown[getSelected()];
        if ((row->flags & ROMLIST_ITEM_FOLDER) && is_parent(row)) {
            // ".." at a device's root leaves the device entirely and returns to the device list.
            if (depth <= 1) {
                unmount();
            } else {
                // Cuts the last component: "/roms/md" becomes "/roms". At "/roms" the cut leaves
                // an empty string, which is turned back into "/".
                char* slash = std::strrchr(currentPath, '/');
                if (!slash) gui_fatal_error("Failed to change to parent");
                *slash = 0;
                if (currentPath[0] == 0) std::strcpy(currentPath, "/");
                depth--;
                readDirectory();
            }
        } else if (row->flags & ROMLIST_ITEM_FOLDER) {
            // In a device, the folder row's full path becomes the current path; in the device
            // list, the row names a device to mount.
            if (depth >= 1) {
                std::snprintf(currentPath, sizeof currentPath, "%s", row->path);
                depth++;
                readDirectory();
            } else {
                mount(*row);
            }
        } else {
            std::snprintf(chosenPath, sizeof chosenPath, "%s", row->path);
            fileChosen = 1;
            state = GUI_STATE_CLOSING;
        }
    }
    // Movement uses `held`, so holding a direction keeps scrolling through the list.
    moveSelection(held);
    if (held & PAD_BUTTON_TRIANGLE) {
        // TRIANGLE in the same frame as choosing a file wins: fileChosen goes back to 0 and no
        // game starts.
        fileChosen = 0;
        state = GUI_STATE_CLOSING;
    }
}

void guiRomlist::draw() {
    // The box is wider than the frame by the scrollbar so both animate together; only BOX_NONE,
    // the settled box, lets the list draw.
    switch (runBox(frameX, frameY, frameX + frameW + scrollbarWidth, frameY + frameH, GUI_COLOUR_BODY)) {
    case BOX_CLOSED:
        // fileChosen decides whether closing starts a game or returns to the main menu.
        status = fileChosen == 1 ? GUI_STATUS_START_GAME : GUI_STATUS_MAIN_MENU;
        return;
    case BOX_NONE:
        break;
    default:
        return;
    }
    if (display_gs)
        display_gs->drawRectFlat(frameX, frameY, frameX + frameW, frameY + frameH, 4, GUI_COLOUR_BODY);
    pulse();
    drawList();
}

void guiRomlist::drawItem(int index, int isSelected, int x_, int width_, int y_) {
    const romlist_item* row = shown[index];
    // Rows that are not selected use a fixed alpha of 0xB4 over mid grey; the selected row follows
    // the pulsing highlight alpha.
    int alpha = isSelected ? highlightAlpha : 0xB4;
    int text_x = x_;
    if (row->flags & ROMLIST_ITEM_FOLDER) {
        const texture_slot& icon = display_textures[TEXTURE_ICON];
        if (display_gs) {
            display_gs->selectTexture(icon.address, icon.buffer_width, 4, 4, icon.psm);
            display_gs->drawRectTextured(x_, y_, x_ + icon.width, y_ + icon.height, 0, 0, icon.width,
                                         icon.height, 8, 0x80808080);
        }
        // Folder text moves right by the 16-pixel icon plus a 2-pixel gap.
        text_x = x_ + 2 + ICON_SIZE;
    }
    // The scissor clips a long name to the row; it is opened back to the full screen afterwards so
    // later drawing is not cut.
    if (display_gs) display_gs->setScissorRect(text_x, y_, text_x + width_, y_ + ROW_TEXT_HEIGHT);
    bfnt_body.print(text_x, text_x + width_, y_, 7, uint32_t(alpha) << 24 | 0x808080, BFNT_ALIGN_LEFT,
                    row->name);
    if (display_gs) display_gs->setScissorRect(0, 0, GS_WIDTH, GS_HEIGHT);
}

void guiRomlist::drawScrollbar(float visibleFraction, float position) {
    if (!display_gs) return;
    int bar_x = frameX + frameW;
    display_gs->drawRectFlat(bar_x, frameY, bar_x + scrollbarWidth, frameY + frameH, 5, GUI_COLOUR_TITLE);
    // Example: frameH 200 and a visible fraction of 0.25 give a 50-pixel thumb; position 0.5 then
    // places it 75 pixels below frameY.
    int thumb_h = int(float(frameH) * visibleFraction);
    int thumb_y = frameY + int(float(frameH - thumb_h) * position);
    // The thumb appears only when the list has more items than visible rows.
    if (count > rows)
        display_gs->drawRectFlat(bar_x + 1, thumb_y, bar_x + 6, thumb_y + thumb_h, 6, GUI_COLOUR_BODY);
}
