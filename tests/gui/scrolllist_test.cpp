// The list widget's keys, with their delays and repeats, its wrap and pages, and what it
// hands to the screen to draw.
#include <gtest/gtest.h>

#include <vector>

#include "gui/scrollList.h"
#include "platform/pad.h"

namespace {

// One drawItem call, as the list made it.
struct drawn_row {
    int index, selected, x, width, y;
};

// The list's rectangle matches the browser's inner rectangle in the ROM browser test, with 10 rows
// 13 pixels apart. Drawing is recorded instead of done.
class recordingList : public scrollList {
public:
    recordingList(int count, int rows = 10) : scrollList(19, 82, 277, 134, rows, 13) { setCount(count); }
    void drawItem(int index, int isSelected, int x_, int width_, int y_) override {
        drawn.push_back({index, isSelected, x_, width_, y_});
    }
    void drawScrollbar(float visibleFraction, float position) override {
        fraction = visibleFraction;
        where = position;
        bars++;
    }
    // Lets the construction delay run out.
    void rest() {
        for (int i = 0; i < DELAY_FIRST; i++) moveSelection(0);
    }
    std::vector<drawn_row> drawn;
    float fraction = -1, where = -1;
    int bars = 0;
};

// Frames (from 0) in which the selection changed while `held[frame]` was held.
std::vector<int> move_frames(recordingList& list, const std::vector<uint16_t>& held) {
    std::vector<int> moves;
    for (int frame = 0; frame < int(held.size()); frame++) {
        int before = list.selected;
        list.moveSelection(held[frame]);
        if (list.selected != before) moves.push_back(frame);
    }
    return moves;
}

std::vector<uint16_t> hold(uint16_t buttons, int frames) {
    return std::vector<uint16_t>(size_t(frames), buttons);
}

TEST(ScrollList, HeldDirectionRepeats) {
    recordingList list(100);
    list.rest();
    // A held direction moves 5 times 10 frames apart, then every 2 frames. 49 frames give 9 moves,
    // leaving row 9 selected.
    EXPECT_EQ(move_frames(list, hold(PAD_BUTTON_DOWN, 49)), (std::vector<int>{0, 10, 20, 30, 40, 42, 44, 46, 48}));
    EXPECT_EQ(list.selected, 9);
}

TEST(ScrollList, NewPressWaitsForTheDelayAndRepeatsSlowlyAgain) {
    recordingList list(100);
    list.rest();
    std::vector<uint16_t> keys = hold(PAD_BUTTON_DOWN, 3);
    std::vector<uint16_t> gap = hold(0, 3), again = hold(PAD_BUTTON_DOWN, 50);
    keys.insert(keys.end(), gap.begin(), gap.end());
    keys.insert(keys.end(), again.begin(), again.end());
    // The second press waits for the delay of the first move, then makes four slow moves
    // of its own before it speeds up.
    EXPECT_EQ(move_frames(list, keys), (std::vector<int>{0, 10, 20, 30, 40, 50, 52, 54}));
}

TEST(ScrollList, FirstMoveWaitsForTheConstructionDelay) {
    recordingList list(100);
    // The held UP first acts at frame 9. It wraps from row 0 to row 99.
    EXPECT_EQ(move_frames(list, hold(PAD_BUTTON_UP, 12)), (std::vector<int>{9}));
    EXPECT_EQ(list.selected, 99) << "UP from the first row wraps";
}

struct key_case {
    const char* name;
    int count;
    int selected, top;
    uint16_t held;
    int to_selected, to_top;
};

const key_case KEY_CASES[] = {
    {"UP on the first row shows the last page", 15, 0, 0, PAD_BUTTON_UP, 14, 5},
    {"UP on the first row of a short list", 4, 0, 0, PAD_BUTTON_UP, 3, 0},
    {"DOWN on the last row goes to the first", 15, 14, 5, PAD_BUTTON_DOWN, 0, 0},
    {"DOWN past the window scrolls it", 15, 9, 0, PAD_BUTTON_DOWN, 10, 1},
    {"UP above the window scrolls it", 15, 5, 5, PAD_BUTTON_UP, 4, 4},
    {"RIGHT with no whole page below", 15, 0, 0, PAD_BUTTON_RIGHT, 0, 0},
    {"RIGHT turns a page", 25, 3, 0, PAD_BUTTON_RIGHT, 13, 10},
    {"RIGHT on the last whole page", 25, 13, 10, PAD_BUTTON_RIGHT, 13, 10},
    {"LEFT turns a page back", 25, 13, 10, PAD_BUTTON_LEFT, 3, 0},
    {"LEFT on the first page", 25, 3, 0, PAD_BUTTON_LEFT, 3, 0},
    {"LEFT that cannot act lets RIGHT act", 25, 3, 0, PAD_BUTTON_LEFT | PAD_BUTTON_RIGHT, 13, 10},
    {"L1 goes to the top", 25, 17, 10, PAD_BUTTON_L1, 0, 0},
    {"L2 goes to the last row", 25, 3, 0, PAD_BUTTON_L2, 24, 15},
    {"L1 wins over L2", 25, 17, 10, PAD_BUTTON_L1 | PAD_BUTTON_L2, 0, 0},
    {"UP wins over L1", 25, 17, 10, PAD_BUTTON_UP | PAD_BUTTON_L1, 16, 10},
    {"a list that fits never pages", 10, 0, 0, PAD_BUTTON_RIGHT, 0, 0},
    {"UP on an empty list", 0, 0, 0, PAD_BUTTON_UP, 0, 0},
    {"DOWN on an empty list", 0, 0, 0, PAD_BUTTON_DOWN, 0, 0},
    {"L2 on an empty list", 0, 0, 0, PAD_BUTTON_L2, 0, 0},
};

TEST(ScrollList, KeysMoveWrapAndPage) {
    for (const key_case& c : KEY_CASES) {
        SCOPED_TRACE(c.name);
        recordingList list(c.count);
        list.rest();
        list.selected = c.selected;
        list.top = c.top;
        // Each case is a single call after the construction delay has passed, so every key acts at
        // once.
        list.moveSelection(c.held);
        EXPECT_EQ(list.selected, c.to_selected);
        EXPECT_EQ(list.top, c.to_top);
    }
}

TEST(ScrollList, JumpsActWhileADirectionWaits) {
    recordingList list(40);
    list.rest();
    list.moveSelection(PAD_BUTTON_DOWN);
    ASSERT_EQ(list.selected, 1);
    // The jumps act even though the DOWN held since the last frame is still waiting out its delay.
    list.moveSelection(PAD_BUTTON_DOWN | PAD_BUTTON_L2);
    EXPECT_EQ(list.selected, 39);
    list.moveSelection(PAD_BUTTON_DOWN | PAD_BUTTON_L1);
    EXPECT_EQ(list.selected, 0);
    // Pages repeat every 10 frames and do not speed up.
    recordingList pages(100);
    pages.rest();
    // 61 frames give 7 pages, so the window's top is at 70.
    EXPECT_EQ(move_frames(pages, hold(PAD_BUTTON_RIGHT, 61)), (std::vector<int>{0, 10, 20, 30, 40, 50, 60}));
    EXPECT_EQ(pages.top, 70);
}

struct bar_case {
    const char* name;
    int count, selected;
    float fraction, position;
};

const bar_case BAR_CASES[] = {
    {"empty", 0, 0, 1.0f, 0.0f},
    {"one row", 1, 0, 1.0f, 0.0f},
    {"fits", 6, 5, 1.0f, 1.0f},
    {"two pages", 20, 5, 0.5f, 5.0f / 19.0f},
    {"long list, the least", 400, 399, 0.1f, 1.0f},
};

TEST(ScrollList, DrawsTheVisibleRowsAndTheBar) {
    for (const bar_case& c : BAR_CASES) {
        SCOPED_TRACE(c.name);
        recordingList list(c.count);
        list.selected = c.selected;
        list.drawList();
        EXPECT_EQ(list.bars, 1);
        EXPECT_FLOAT_EQ(list.fraction, c.fraction);
        EXPECT_FLOAT_EQ(list.where, c.position);
        // Only the rows that fit in the 10-row window are drawn.
        EXPECT_EQ(int(list.drawn.size()), std::min(c.count, 10));
    }

    recordingList list(25);
    // With top 12, rows 12 to 21 are drawn 13 pixels apart from y 82, and only row 14 is marked
    // selected.
    list.top = 12;
    list.selected = 14;
    list.drawList();
    ASSERT_EQ(list.drawn.size(), 10u);
    for (int i = 0; i < 10; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list.drawn[i].index, 12 + i);
        EXPECT_EQ(list.drawn[i].selected, 12 + i == 14);
        EXPECT_EQ(list.drawn[i].x, 19);
        EXPECT_EQ(list.drawn[i].width, 277);
        EXPECT_EQ(list.drawn[i].y, 82 + 13 * i);
    }
    list.drawn.clear();
    // From top 20 only rows 20 to 24 exist.
    list.top = 20;
    list.drawList();
    EXPECT_EQ(list.drawn.size(), 5u) << "rows past the end are not drawn";
}

}  // namespace
