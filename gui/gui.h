#pragma once
// The menu interface: the screens, the menu loops, the shared frame steps, the message
// boxes every subsystem may use, and the screen position.
//
// A menu frame is drawn with the GS kit into the current draw buffer and shown by
// gui_end_frame, so every count of frames here is a count of displayed frames. With the
// depth test on a drawing is kept only where its depth is greater than the stored one,
// and every menu frame starts from a screen cleared at depth 0.
#include <cstdint>

class guiComponentIf;
class romImage;

// Colour words: alpha in the top byte, 0x80 opaque.
constexpr uint32_t GUI_COLOUR_TITLE = 0x56AB726F;   // title bars, troughs
constexpr uint32_t GUI_COLOUR_BODY = 0x56FFAAA6;    // box bodies, zoom boxes, thumbs
constexpr uint32_t GUI_COLOUR_TEXT = 0x80808080;    // titles, the scroller, the background
constexpr uint32_t GUI_COLOUR_ITEM = 0xB4808080;    // items and body text
constexpr uint32_t GUI_COLOUR_GREYED = 0xB4555555;  // an item that cannot be chosen
constexpr uint32_t GUI_COLOUR_WHITE = 0x00FFFFFF;   // the fades, alpha added

// What the menu loop does after a frame, by the current screen's status.
constexpr int GUI_STATUS_STAY = 1;
constexpr int GUI_STATUS_START_GAME = 2;  // any status with this bit set leaves the menus
constexpr int GUI_STATUS_ROMLIST = 4;
constexpr int GUI_STATUS_OPTIONS = 8;
constexpr int GUI_STATUS_SAVE_MANAGER = 16;
constexpr int GUI_STATUS_CREDITS = 32;
constexpr int GUI_STATUS_MAIN_MENU = 0;   // also every value not named above

constexpr int GUI_STATE_ACTIVE = 0;
constexpr int GUI_STATE_OPENING = 1;
constexpr int GUI_STATE_CLOSING = 2;

// A box with a title bar: int x, y, w, h; textY is where the body text starts.
struct message_box {
    int x, y, w, h, textY;
    const char* title;
    const char* text;
};

// The six screens; made by gui_create_screens, never destroyed.
extern guiComponentIf* gui_save_manager;
extern guiComponentIf* gui_options;
extern guiComponentIf* gui_romlist;
extern guiComponentIf* gui_main_menu;
extern guiComponentIf* gui_credits;
extern guiComponentIf* gui_ingame_menu;
// The screen the menu loop draws and feeds.
extern guiComponentIf* gui_current_screen;
// The menu pad's held mask of the previous menu frame.
extern uint16_t gui_pad_previous;

// Makes the screens once the display and the fonts exist, the main menu current, and
// installs the boxes as every layer's message boxes. From then on they draw on the
// screen; before, they are their stderr lines only.
void gui_create_screens();
// Runs menu frames until a screen starts a game, then shows "Loading..." and returns the
// new ROM image, loaded or not. `fadeIn` makes the menus appear out of white.
romImage* gui_run_menus(int fadeIn);
// The in-game menu: runs until it closes (SELECT held on pad 1 during emulation).
void gui_run_ingame_menu();

// One frame of the menu loop on the current screen; returns its status after the frame.
int gui_menu_frame();
// Acts on a status read after a menu frame: a status other than GUI_STATUS_STAY re-arms
// the current screen and switches to the screen it names. True when the menus are left.
bool gui_follow_status(int status);
// The TV-mode chord of one menu frame: L1, L2, R1 and R2 held with SELECT choose PAL,
// with START NTSC.
void gui_tv_chord(uint16_t held);

// The menu pad: held now and newly pressed since the previous menu frame; either pointer
// may be null. It starts the pads' frame first.
void gui_read_pad(uint16_t* held, uint16_t* pressed);
// The menu pad's buttons held in the frame being drawn count as seen: only a press that
// starts later is pressed. A modal loop that opens over other work (the in-game menu, the boxes) starts
// so, since the previous menu frame may be long past and its buttons still held.
void gui_pad_take_held();
// The number of the displayed frame being drawn now, counted from 1.
uint32_t gui_frame_number();

// Shared frame steps.
void gui_end_frame();
void gui_draw_background();
void gui_draw_scroller();
void gui_show_loading();
void gui_close_box();
void gui_fade_in();
void gui_fade_out_emulation();
void gui_draw_message_box(const message_box& box);

// The "Error" box: shows the text until START is pressed, then returns. Its text also
// goes to stderr. Buttons held as it opens count as seen: only a new press of START
// closes it.
void gui_show_error(const char* text);
// The same box under another title.
void gui_show_message(const char* title, const char* text);
// The "Fatal Error" box: shows the text until the console is switched off and ends the
// program with a non-zero status; never returns. Its text also goes to stderr. Headless,
// where nothing can switch it off, the box shows for GUI_FATAL_HEADLESS_FRAMES frames.
[[noreturn]] void gui_fatal_error(const char* text);
constexpr int GUI_FATAL_HEADLESS_FRAMES = 60;
constexpr int GUI_FATAL_STATUS = 1;

// Whether the options screen is the menus' current screen, its settings being edited (not
// once TRIANGLE has left it, while it closes).
bool gui_options_open();

// Screen position from the settings' offsets for the current video mode.
void gui_apply_screen_position();
// The modal screen that moves the picture with the arrows until CROSS.
void gui_reposition_screen();

// The program's hold on menu frames: called at the end of every menu frame with the
// number of the frame just shown (screenshots, the input script's quit, frame limits).
// It returns a negative value to go on, or the status the program ends with. A fatal box
// ends with GUI_FATAL_STATUS when it is asked to end with 0.
using guiFrameHook = int (*)(uint32_t frame);
void gui_set_frame_hook(guiFrameHook hook);

// The texts the menus carry.
extern const char GUI_SCROLLER_TEXT[];
extern const char GUI_CREDITS_TEXT[];

// The scroller's x position, which it keeps between showings of the menus.
int gui_scroller_position();
// Set while the fatal box is shown: the program then ends only with a failure.
extern bool gui_fatal_showing;
