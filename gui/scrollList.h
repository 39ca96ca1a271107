#pragma once
// A scrolling list: a window of visible rows over a longer list, with key repeat,
// paging, wrap-around and a scroll bar. The screen built on it draws the rows and the
// bar.
//
// A held UP or DOWN moves at once (once the delay has run out), then four more times 10
// frames apart, then every 2 frames. LEFT and RIGHT turn whole pages, 10 frames apart; L1
// and L2 jump to the first and last rows in every frame they are held. L1, L2, LEFT and
// RIGHT act only in a frame in which neither UP nor DOWN moves.
#include <cstdint>

class scrollList {
public:
    scrollList(int x, int y, int width, int height, int rows, int rowHeight);

    virtual void drawItem(int index, int isSelected, int x, int width, int y) = 0;
    virtual void drawScrollbar(float visibleFraction, float position) = 0;

    // The list keys of one frame (PAD_BUTTON_* held mask).
    void moveSelection(uint16_t held);
    int getSelected();
    // A new list of n rows, shown from the top.
    void setCount(int n);
    // Draws the visible rows and the bar.
    void drawList();

    int rows;       // visible rows
    int rowHeight;  // pixels from one row to the next
    int x, y, width, height;
    int selected;   // 0 .. count - 1
    int top;        // first visible row
    int count;      // rows in the list
    int delay;      // frames before a direction acts again
    int repeat;     // moves made while UP or DOWN stays held

    static constexpr int DELAY_FIRST = 10;  // between the first moves, and pages
    static constexpr int DELAY_REPEAT = 2;  // once a direction has moved 4 times
    static constexpr int SLOW_MOVES = 4;

protected:
    // Screens are held and deleted through their screen base.
    ~scrollList() = default;

private:
    void selectLast();
};
