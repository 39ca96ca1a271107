// The screens and the menu loops: the main menus and the in-game menu.
#include "gui/gui.h"

#include "base/emu.h"
#include "base/runtime.h"
#include "display/display.h"
#include "gui/guiComponentIf.h"
#include "gui/guiCredits.h"
#include "gui/guiIngameMenu.h"
#include "gui/guiMainMenu.h"
#include "gui/guiOptionsMenu.h"
#include "gui/guiRomlist.h"
#include "gui/guiSaveManager.h"
#include "input/gamePad.h"
#include "input/input.h"
#include "platform/gsScreen.h"
#include "platform/pad.h"
#include "platform/pcm.h"
#include "rom/romImage.h"

#include <new>

guiComponentIf* gui_save_manager = nullptr;
guiComponentIf* gui_options = nullptr;
guiComponentIf* gui_romlist = nullptr;
guiComponentIf* gui_main_menu = nullptr;
guiComponentIf* gui_credits = nullptr;
guiComponentIf* gui_ingame_menu = nullptr;
guiComponentIf* gui_current_screen = nullptr;
uint16_t gui_pad_previous = 0;

namespace {

// The ROM browser as itself, for the device and path of the chosen file.
guiRomlist* romlist_screen = nullptr;

constexpr uint16_t CHORD_SHOULDERS = PAD_BUTTON_L1 | PAD_BUTTON_L2 | PAD_BUTTON_R1 | PAD_BUTTON_R2;

template <typename T, typename... Args>
T* make_screen(Args... args) {
    T* screen = new (std::nothrow) T(args...);
    if (!screen) gui_fatal_error("Failed to allocate memory!");
    return screen;
}

}  // namespace

void gui_create_screens() {
    gui_save_manager = make_screen<guiSaveManager>();
    gui_options = make_screen<guiOptionsMenu>();
    romlist_screen = make_screen<guiRomlist>(16, 80, 280, 136);
    gui_romlist = romlist_screen;
    gui_main_menu = make_screen<guiMainMenu>();
    gui_credits = make_screen<guiCredits>();
    gui_ingame_menu = make_screen<guiIngameMenu>();
    gui_current_screen = gui_main_menu;
    // SELECT held on pad 1 during emulation opens the in-game menu from now on.
    input_set_ingame_menu(gui_run_ingame_menu);
    static const emu_box_hooks boxes = {gui_show_error, gui_show_message, gui_fatal_error};
    emu_set_box_hooks(&boxes);
}

bool gui_options_open() {
    // A screen that closes has been left: its settings were written (or their failure
    // told) as TRIANGLE left it.
    return gui_options && gui_current_screen == gui_options && gui_options->state != GUI_STATE_CLOSING;
}

void gui_read_pad(uint16_t* held, uint16_t* pressed) {
    pad_set_frame(gui_frame_number());
    gamePad* pad = input_menu_pad();
    uint16_t now = pad ? pad->readButtons() : 0;
    if (held) *held = now;
    if (pressed) *pressed = uint16_t(now & ~gui_pad_previous);
    gui_pad_previous = now;
}

void gui_pad_take_held() {
    gui_read_pad(nullptr, nullptr);
}

void gui_tv_chord(uint16_t held) {
    if ((held & CHORD_SHOULDERS) != CHORD_SHOULDERS) return;
    if (held & PAD_BUTTON_SELECT) display_set_video_mode(GS_TV_PAL);
    else if (held & PAD_BUTTON_START) display_set_video_mode(GS_TV_NTSC);
}

int gui_menu_frame() {
    guiComponentIf* screen = gui_current_screen;
    gui_draw_background();
    gui_draw_scroller();
    screen->draw();
    uint16_t held = 0, pressed = 0;
    gui_read_pad(&held, &pressed);
    screen->handleInput(held, pressed);
    gui_tv_chord(held);
    int status = screen->status;
    gui_end_frame();
    return status;
}

bool gui_follow_status(int status) {
    if (status == GUI_STATUS_STAY) return false;
    gui_current_screen->rearm();
    if (status & GUI_STATUS_START_GAME) return true;
    guiComponentIf* next;
    switch (status) {
    case GUI_STATUS_ROMLIST:      next = gui_romlist; break;
    case GUI_STATUS_OPTIONS:      next = gui_options; break;
    case GUI_STATUS_SAVE_MANAGER: next = gui_save_manager; break;
    case GUI_STATUS_CREDITS:      next = gui_credits; break;
    default:                      next = gui_main_menu; break;
    }
    gui_current_screen = next ? next : gui_main_menu;
    return false;
}

romImage* gui_run_menus(int fadeIn) {
    display_upload_textures();
    if (fadeIn) gui_fade_in();
    for (;;) {
        while (!gui_follow_status(gui_menu_frame())) {}
        gui_show_loading();
        abstractIO* device = romlist_screen->getDevice();
        if (device) {
            romImage* rom = new (std::nothrow) romImage(device, romlist_screen->getChosenPath());
            if (!rom) gui_fatal_error("Failed to allocate memory!");
            return rom;
        }
        // No device to read from is a load that failed; the browser is still current.
        gui_show_error("Failed to load rom!");
    }
}

void gui_run_ingame_menu() {
    guiComponentIf* screen = gui_ingame_menu;
    if (!screen || !display_gs) return;
    system_set_run_mode(RUN_MODE_INGAME_MENU);
    // The game's sound pauses while the menu shows.
    pcm_pause();
    display_upload_textures();
    // The buttons held as the menu opens (SELECT, and whatever the game had held) count
    // as held already, so none of them chooses an item.
    gui_pad_take_held();
    int status;
    do {
        screen->draw();
        uint16_t held = 0, pressed = 0;
        gui_read_pad(&held, &pressed);
        screen->handleInput(held, pressed);
        status = screen->status;
        gui_end_frame();
    } while (status == GUI_STATUS_STAY);
    screen->rearm();
    system_set_run_mode(RUN_MODE_EMULATING);
    display_gs->resetBuffers();
    pcm_play();
}
