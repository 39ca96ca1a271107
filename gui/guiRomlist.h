#pragma once
// The ROM browser: the console's storage devices, then the folders and cartridge images
// (".smd", ".bin", ".zip") of the one mounted. Choosing a file closes the screen with a
// game to start; the menu loop then asks for the device and the file's path.
//
// The mounted device belongs to the browser and stays mounted while other screens show
// and while a cartridge runs, so the player comes back to the same folder; it goes when
// the player leaves it with ".." or a folder read fails.
#include "gui/guiComponentIf.h"
#include "gui/scrollList.h"

class abstractIO;

// One row: a device (its prefix as the path), a folder or a file.
struct romlist_item {
    char name[256];  // the text shown
    char path[256];  // a device prefix in the device list, else the full path on the device
    int flags;       // bit 0: a device or a folder
};

constexpr int ROMLIST_DEVICE_ROWS = 128;
constexpr int ROMLIST_FILE_ROWS = 2048;
constexpr int ROMLIST_DIR_ENTRIES = 2048;
// The hard-disk partitions asked for; four device rows come first, so at most 124 fit.
constexpr int ROMLIST_PARTITIONS = 127;
constexpr int ROMLIST_ITEM_FOLDER = 1;

class guiRomlist : public scrollList, public guiComponentIf {
public:
    guiRomlist(int x, int y, int w, int h);
    ~guiRomlist() override;

    void draw() override;
    void handleInput(uint16_t held, uint16_t pressed) override;
    void drawItem(int index, int isSelected, int x, int width, int y) override;
    void drawScrollbar(float visibleFraction, float position) override;

    // Valid after the screen closed with a chosen file.
    abstractIO* getDevice();
    const char* getChosenPath();

    void buildDeviceList();
    void readDirectory();
    void setItems(romlist_item* items, int n);
    void sortItems(romlist_item* items, int n);

    int depth;                 // 0 device list, 1 a device's root, 2 and more in folders
    char currentPath[1024];    // the folder listed, "/" at a root
    char chosenPath[1024];
    char systemFolder[64];     // the memory card's folder for the console's region
    abstractIO* device;        // null in the device list
    romlist_item* deviceRows;  // ROMLIST_DEVICE_ROWS
    int deviceCount;
    romlist_item* fileRows;    // ROMLIST_FILE_ROWS
    int fileCount;
    romlist_item** shown;      // ROMLIST_FILE_ROWS pointers, in display order
    int frameX, frameY, frameW, frameH;
    int scrollbarWidth;
    int fileChosen;

private:
    void showDevices();
    void mount(const romlist_item& row);
    void unmount();
};
