#pragma once
// The desktop's entries of the host's table (host/backend.h), one source each; only
// desktop_install uses them.
#include <cstdint>

struct pad_host_input;
union SDL_Event;

// desktop/window.cpp: the SDL window and its events.
bool desktop_display_present();
bool desktop_window_open(int width, int height, int scale);
void desktop_window_close();
void desktop_window_present(const uint16_t* pixels, bool filtered);
const char* desktop_window_error();
void desktop_pump_events();
// The window system is gone (`why` says how): said once on stderr, SDL's video is left
// alone from then on, and the console switches off as at a close (video_window_lost).
void desktop_window_lost(const char* why);
bool desktop_window_gone();

// desktop/audio_device.cpp: the SDL sound device.
bool desktop_audio_open(int rate, int frames, void (*fill)(int16_t* out, int frames));
void desktop_audio_close();

// desktop/pads.cpp: the keyboard and the SDL game controllers.
void desktop_pads_sample(pad_host_input* pads, int count);
// Every event the pump takes, before the listeners: key presses are kept for the next
// sample.
void desktop_pads_event(const SDL_Event* event);

// desktop/songs.cpp: libxmp.
int desktop_song_load(const void* data, int size, char* title, int title_size);
void desktop_song_unload();
void desktop_song_interpolate(int linear);
int desktop_song_render(int16_t* out, int frames);
