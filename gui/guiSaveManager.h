#pragma once
// The save manager: the saved states (".rvs") and battery files (".rvb") in the save
// folder of the current save device, each with the game named in its header and its
// size, the space they use and the room left; a file is deleted after a confirmation.
#include "gui/guiComponentIf.h"
#include "gui/scrollList.h"

struct save_list_entry {
    char name[64];  // the game in the file's header; "(SR) " in front for battery files
    char path[64];  // the file's path on the save device
    int sizeKb;     // at least 1
};

constexpr int SAVE_LIST_ROWS = 2048;

// The screen's own states.
constexpr int SAVES_STATE_POPULATING = 10;
constexpr int SAVES_STATE_CONFIRM = 11;
constexpr int SAVES_STATE_DELETING = 12;
constexpr int SAVES_STATE_ERROR = 13;

class guiSaveManager : public scrollList, public guiComponentIf {
public:
    guiSaveManager();
    ~guiSaveManager() override;

    void draw() override;
    void handleInput(uint16_t held, uint16_t pressed) override;
    void drawItem(int index, int isSelected, int x, int width, int y) override;
    void drawScrollbar(float visibleFraction, float position) override;

    // Reads the list from the save device again; negative on failure (the list is then
    // empty).
    int populate();
    // Removes the confirmed row's file; the device's result.
    int deleteSelected();
    void drawFrame();
    // "<label>: %d kb" up to 1024 KB, else "<label>: %d mb" in whole megabytes.
    static void formatSize(char* out, int size, const char* label, int kb);

    save_list_entry* entries;  // SAVE_LIST_ROWS
    int entryCount;
    int freeKb;
    int usedKb;
    int frameCounter;          // frames of the populating and deleting states
    int confirmChoice;         // 0 "Yes", 1 "No"
    int confirmedRow;
    const char* errorText;
    int errorKind;             // 1: the listing failed, CROSS closes; 0: the delete failed

private:
    void clearList();
    void drawStateText(const char* text, int y);
};
