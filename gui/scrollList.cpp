/*
 * Keeps a selection and a first visible row over count rows: moveSelection changes both from one
 * frame's held buttons, with delay and repeat giving key repeat, and drawList passes each visible
 * row and the bar's size and place to the subclass's drawItem and drawScrollbar.
 */
#include "gui/scrollList.h"

#include "platform/pad.h"

scrollList::scrollList(int x_, int y_, int width_, int height_, int rows_, int rowHeight_)
    : rows(rows_), rowHeight(rowHeight_), x(x_), y(y_), width(width_), height(height_),
      selected(0), top(0), count(0), delay(DELAY_FIRST), repeat(0) {}

void scrollList::selectLast() {
    // An empty list keeps row 0 selected.
    selected = count > 0 ? count - 1 : 0;
    // Puts the last row at the bottom of the window: count 20 and rows 8 give selected 19, top 12.
    top = count > rows ? count - rows : 0;
}

void scrollList::moveSelection(uint16_t held) {
    // Counts down in every frame, whether a key is held or not.
    if (delay != 0) delay--;
    bool up = held & PAD_BUTTON_UP, down = held & PAD_BUTTON_DOWN;
    if (up && delay == 0) {
        delay = repeat < SLOW_MOVES ? DELAY_FIRST : DELAY_REPEAT;
        repeat++;
        selected--;
        if (selected < top) top--;
        // Moving up from row 0 wraps to the last row.
        if (selected < 0) selectLast();
    } else if (down && delay == 0) {
        delay = repeat < SLOW_MOVES ? DELAY_FIRST : DELAY_REPEAT;
        repeat++;
        selected++;
        if (selected >= top + rows) top++;
        // Down from the last row wraps to the top; an empty list lands on row 0.
        if (selected > count - 1) {
            selected = 0;
            top = 0;
        }
    } else if (held & PAD_BUTTON_L1) {
        selected = 0;
        top = 0;
    } else if (held & PAD_BUTTON_L2) {
        selectLast();
    } else if ((held & PAD_BUTTON_LEFT) && delay == 0 && top >= rows) {
        top -= rows;
        selected -= rows;
        delay = DELAY_FIRST;
    } else if ((held & PAD_BUTTON_RIGHT) && delay == 0 && top <= count - 2 * rows) {
        // Only while a whole further page lies below the visible one.
        top += rows;
        selected += rows;
        delay = DELAY_FIRST;
    }
    if (!up && !down) repeat = 0;
}

int scrollList::getSelected() {
    return selected;
}

void scrollList::setCount(int n) {
    count = n;
    selected = 0;
    top = 0;
}

void scrollList::drawList() {
    for (int i = top; i < top + rows && i < count; i++)
        drawItem(i, i == selected, x, width, y + (i - top) * rowHeight);
    float visible = count > 0 ? float(rows) / float(count) : 1.0f;
    if (visible > 1.0f) visible = 1.0f;
    if (visible < 0.1f) visible = 0.1f;
    // Position runs from 0 to 1: row 5 of 11 gives 0.5; one row or none divides by 1.
    float position = float(selected) / float(count - 1 > 0 ? count - 1 : 1);
    drawScrollbar(visible, position);
}
