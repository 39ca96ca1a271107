/*
 * Lists the save files of the current save device's folder, showing each with the game name from
 * its header and its size, and deletes one after a Yes/No confirmation. draw moves through the
 * screen's own states: populating, active list, confirm, deleting and error. Populating and
 * deleting do their device work only on the third frame of the state, so the message is already
 * visible while the work runs. handleInput moves between the states, and a successful delete goes
 * back to populating so the list and totals are read again. The shared saver supplies both the
 * device and the folder.
 */
#include "gui/guiSaveManager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/runtime.h"
#include "display/bfntFont.h"
#include "display/display.h"
#include "gui/gui.h"
#include "platform/gsScreen.h"
#include "platform/pad.h"
#include "storage/abstractIO.h"
#include "storage/rovaSaver.h"
#include "storage/savedState.h"

namespace {

constexpr const char* SAVE_FILTER = ".rvs, .rvb";
constexpr int DIR_ENTRIES = 2048;
// The listing and the delete run in the third frame of their state, after two frames
// that already show the message.
constexpr int WORK_FRAME = 3;

abstractIO* save_device() {
    // With no current saver there is no device, and populate reports a failure.
    return saver_current ? saver_current->device : nullptr;
}

bool is_battery_file(const char* name) {
    const char* dot = std::strrchr(name, '.');
    // Only the last dot counts: "game.rvs.rvb" is a battery file.
    return dot && std::strcmp(dot, ".rvb") == 0;
}

}  // namespace

void guiSaveManager::formatSize(char* out, int size, const char* label, int kb) {
    // Integer division drops the remainder: 1024 KB shows as "1024 kb", 2047 KB as "1 mb".
    if (kb <= 1024) std::snprintf(out, size_t(size), "%s: %d kb", label, kb);
    else std::snprintf(out, size_t(size), "%s: %d mb", label, kb / 1024);
}

guiSaveManager::guiSaveManager()
    : scrollList(18, 95, 240, 108, 8, 13), entries(nullptr), entryCount(0), freeKb(0), usedKb(0),
      frameCounter(0), confirmChoice(1), confirmedRow(0), errorText(""), errorKind(0) {
    entries = new (std::nothrow) save_list_entry[SAVE_LIST_ROWS];
    if (!entries) gui_fatal_error("Failed to allocate memory!");
}

guiSaveManager::~guiSaveManager() {
    delete[] entries;
}

void guiSaveManager::clearList() {
    entryCount = 0;
    usedKb = 0;
    // The count goes to zero too, so the list draws no rows that still hold old entries.
    setCount(0);
}

int guiSaveManager::populate() {
    abstractIO* dev = save_device();
    if (!dev) {
        clearList();
        return -1;
    }
    int free_kb = dev->freeSpace();
    // A negative free-space result from the device shows as 0.
    freeKb = free_kb < 0 ? 0 : free_kb;
    usedKb = 0;

    size_t table_bytes = (sizeof(aio_dir_entry) * DIR_ENTRIES + 63) & ~size_t(63);
    auto* table = static_cast<aio_dir_entry*>(std::aligned_alloc(64, table_bytes));
    // Holds one file's header; it is cleared before each read so a short read leaves zeros rather
    // than the previous file's bytes.
    auto* header = static_cast<uint8_t*>(std::aligned_alloc(64, 128));
    if (!table || !header) gui_fatal_error("Failed to allocate memory!");

    const char* folder = saver_current->folder;
    int n = dev->getDir(folder, SAVE_FILTER, table, DIR_ENTRIES);
    int rows = 0;
    // A failed directory read leaves n negative, so the loop below does not run and the list ends
    // up empty.
    bool failed = n < 0;
    if (n > DIR_ENTRIES) n = DIR_ENTRIES;
    bool root = std::strcmp(folder, "/") == 0;
    // Stops at the row capacity, so surplus files are left out without an error.
    for (int i = 0; i < n && rows < SAVE_LIST_ROWS; i++) {
        aio_dir_entry& e = table[i];
        e.name[sizeof e.name - 1] = 0;
        // Only the files of the folder are saves.
        if (std::strcmp(e.name, "..") == 0 || (e.flags & AIO_DIR_FOLDER)) continue;
        save_list_entry& row = entries[rows];
        int len = root ? std::snprintf(row.path, sizeof row.path, "/%s", e.name)
                       : std::snprintf(row.path, sizeof row.path, "%s/%s", folder, e.name);
        // A path that does not fit would name another file: such a file is not listed.
        if (len < 0 || size_t(len) >= sizeof row.path) continue;

        int fd = dev->open(row.path, AIO_READ);
        if (fd < 0) {
            // One file that cannot be opened fails the whole listing, not just its row.
            failed = true;
            break;
        }
        std::memset(header, 0, STATE_HEADER_BYTES);
        dev->read(fd, header, int(STATE_HEADER_BYTES));
        dev->close(fd);
        // The header's name field is outside input: at most its 64 bytes, terminated.
        char game[STATE_NAME_BYTES + 1];
        std::memcpy(game, header + STATE_AT_NAME, STATE_NAME_BYTES);
        game[STATE_NAME_BYTES] = 0;
        // A battery file shows "(SR) " before the name; the row keeps 63 characters.
        size_t at = 0;
        if (is_battery_file(e.name)) {
            std::memcpy(row.name, "(SR) ", 5);
            at = 5;
        }
        // Without the prefix up to 63 name characters fit; with "(SR) " only 58 are kept.
        size_t keep = strnlen(game, sizeof row.name - 1 - at);
        std::memcpy(row.name + at, game, keep);
        row.name[at + keep] = 0;

        int kb = e.size >> 10;
        // Example: 1500 bytes give 1 KB and 500 bytes give 0, which is shown as 1.
        row.sizeKb = kb > 0 ? kb : 1;
        // The usage is the size column added up, so every file deleted takes its row's
        // figure off it, a file under 1 KB included.
        usedKb += row.sizeKb;
        rows++;
    }
    std::free(table);
    std::free(header);
    if (failed) {
        clearList();
        return -1;
    }
    entryCount = rows;
    setCount(rows);
    return rows;
}

int guiSaveManager::deleteSelected() {
    abstractIO* dev = save_device();
    // A row index outside the current list gives -1 without touching the device.
    if (!dev || confirmedRow < 0 || confirmedRow >= entryCount) return -1;
    return dev->remove(entries[confirmedRow].path);
}

void guiSaveManager::drawFrame() {
    if (display_gs) {
        gsScreen& gs = *display_gs;
        gs.drawRectFlat(16, 80, 304, 94, 4, GUI_COLOUR_TITLE);
        gs.drawRectFlat(16, 94, 258, 202, 4, GUI_COLOUR_BODY);
        gs.drawRectFlat(258, 94, 260, 202, 4, GUI_COLOUR_TITLE);
        gs.drawRectFlat(260, 94, 296, 202, 4, GUI_COLOUR_BODY);
        gs.drawRectFlat(16, 202, 304, 216, 4, GUI_COLOUR_TITLE);
    }
    bfnt_body.print(16, 304, 80, 7, GUI_COLOUR_ITEM, BFNT_ALIGN_LEFT, "Game Name");
    bfnt_body.print(16, 304, 80, 7, GUI_COLOUR_ITEM, BFNT_ALIGN_RIGHT, "Size (kb)");
}

void guiSaveManager::drawStateText(const char* text, int y_) {
    bfnt_body.print(16, 258, y_, 7, GUI_COLOUR_ITEM, BFNT_ALIGN_CENTRE, text);
}

void guiSaveManager::draw() {
    switch (runBox(16, 80, 304, 216, GUI_COLOUR_BODY)) {
    case BOX_OPENED:
        // Every showing reads the list anew.
        state = SAVES_STATE_POPULATING;
        return;
    case BOX_CLOSED:
        status = GUI_STATUS_MAIN_MENU;
        return;
    case BOX_RUNNING:
        return;
    default:
        break;
    }
    switch (state) {
    case SAVES_STATE_POPULATING:
        // The counter runs 1, 2, 3; on the third frame it resets, so the next deleting or
        // populating state again waits two frames.
        if (++frameCounter == WORK_FRAME) {
            frameCounter = 0;
            if (populate() >= 0) {
                state = GUI_STATE_ACTIVE;
            } else {
                state = SAVES_STATE_ERROR;
                errorKind = 1;
                // The message follows the save-device setting: 0 means the memory card, anything
                // else the hard disk.
                errorText = system_config.settings.save_device == 0 ? "Failed to read from memory card!"
                                                                     : "Failed to read from HDD!";
            }
        }
        drawFrame();
        // A full-height thumb at the top fills the track while no list is shown.
        drawScrollbar(1.0f, 0.0f);
        drawStateText("Populating list...", 142);
        break;
    case SAVES_STATE_CONFIRM:
        drawFrame();
        drawScrollbar(1.0f, 0.0f);
        drawStateText("Really delete saved state?", 116);
        // confirmedRow was taken from the selection when CROSS was pressed and stays fixed while
        // the dialog shows.
        drawStateText(entries[confirmedRow].name, 142);
        pulse();
        bfnt_body.print(16, 121, 168, 7, confirmChoice == 0 ? highlightColour() : GUI_COLOUR_ITEM,
                        BFNT_ALIGN_RIGHT, "Yes");
        bfnt_body.print(153, 258, 168, 7, confirmChoice == 1 ? highlightColour() : GUI_COLOUR_ITEM,
                        BFNT_ALIGN_LEFT, "No");
        break;
    case SAVES_STATE_DELETING:
        if (++frameCounter == WORK_FRAME) {
            frameCounter = 0;
            if (deleteSelected() < 0) {
                state = SAVES_STATE_ERROR;
                errorKind = 0;
                errorText = "Error deleting save!";
            } else {
                // A successful delete lists the folder again, so the row and its size leave the
                // totals.
                state = SAVES_STATE_POPULATING;
            }
        }
        drawFrame();
        drawScrollbar(1.0f, 0.0f);
        drawStateText("Deleting...", 142);
        break;
    case SAVES_STATE_ERROR:
        drawFrame();
        drawScrollbar(1.0f, 0.0f);
        drawStateText(errorText, 128);
        drawStateText("Press X to continue", 154);
        break;
    default: {
        drawFrame();
        // The default state is the active list, where the usage and free-space totals sit in the
        // footer.
        char used[48], free_text[48];
        formatSize(used, sizeof used, "ROVA Usage", usedKb);
        formatSize(free_text, sizeof free_text, "Total Free", freeKb);
        bfnt_body.print(20, 300, 202, 7, GUI_COLOUR_ITEM, BFNT_ALIGN_LEFT, used);
        bfnt_body.print(20, 300, 202, 7, GUI_COLOUR_ITEM, BFNT_ALIGN_RIGHT, free_text);
        pulse();
        drawList();
        break;
    }
    }
}

void guiSaveManager::handleInput(uint16_t held, uint16_t pressed) {
    if (state == SAVES_STATE_CONFIRM) {
        if (pressed & PAD_BUTTON_LEFT) confirmChoice = 0;
        else if (pressed & PAD_BUTTON_RIGHT) confirmChoice = 1;
        if (pressed & PAD_BUTTON_CROSS) {
            if (confirmChoice == 1) {
                state = GUI_STATE_ACTIVE;
            } else {
                // Resetting the counter makes the delete wait two frames showing "Deleting...".
                frameCounter = 0;
                state = SAVES_STATE_DELETING;
            }
        }
        return;
    }
    if (state == SAVES_STATE_ERROR) {
        // A failed listing closes the screen, because the list is empty. A failed delete returns
        // to the list as it was.
        if (pressed & PAD_BUTTON_CROSS) state = errorKind == 1 ? GUI_STATE_CLOSING : GUI_STATE_ACTIVE;
        return;
    }
    moveSelection(held);
    if (held & PAD_BUTTON_TRIANGLE) {
        state = GUI_STATE_CLOSING;
    } else if ((pressed & PAD_BUTTON_CROSS) && entryCount > 0) {
        state = SAVES_STATE_CONFIRM;
        confirmedRow = getSelected();
        confirmChoice = 1;
    }
}

void guiSaveManager::drawItem(int index, int isSelected, int x_, int width_, int y_) {
    int alpha = isSelected ? highlightAlpha : 0xB4;
    uint32_t colour = uint32_t(alpha) << 24 | 0x808080;
    if (display_gs) display_gs->setScissorRect(x_, y_, x_ + width_, y_ + 12);
    bfnt_body.print(x_, x_ + width_, y_, 7, colour, BFNT_ALIGN_LEFT, entries[index].name);
    if (display_gs) display_gs->setScissorRect(0, 0, GS_WIDTH, GS_HEIGHT);
    char size[16];
    std::snprintf(size, sizeof size, "%d", entries[index].sizeKb);
    // The size goes in the column to the right of the list, 3 pixels past the scissored name area.
    bfnt_body.print(x_ + width_ + 3, x_ + width_ + 39, y_, 7, colour, BFNT_ALIGN_LEFT, size);
}

void guiSaveManager::drawScrollbar(float visibleFraction, float position) {
    if (!display_gs) return;
    display_gs->drawRectFlat(296, 94, 304, 202, 5, GUI_COLOUR_TITLE);
    // The track is fixed at 108 pixels, matching the list's height; unlike the browser's
    // scrollbar, the thumb is always drawn.
    int thumb_h = int(108.0f * visibleFraction);
    int thumb_y = 94 + int(float(108 - thumb_h) * position);
    display_gs->drawRectFlat(297, thumb_y, 302, thumb_y + thumb_h, 6, GUI_COLOUR_BODY);
}
