#pragma once
// The console's power-off service, over the host's signals and threads.
//
// The console is switched off by closing the window, by SIGINT, SIGTERM or SIGHUP, or by
// the program itself when a headless run ends (poweroff_request). The service then runs
// the system's callback on its own thread, makes every wait of the display return at
// once, and lets the main thread finish: at its next vertical-blank wait, or when it
// calls poweroff_finish itself, the main thread runs the shutdown hook (the system's last
// writes), closes the desktop and ends the process with status 0 (or the hook's status).
//
// Before poweroffInit nothing of this happens: closing the window only sets the
// display's power-off flag.

// Starts the service (signal handlers and its thread). 0, or negative when the thread
// cannot start. Calling it again changes nothing.
int poweroffInit();
// The callback run once on the service's thread when the console is switched off.
void poweroffSetCallback(void (*callback)(void* arg), void* arg);

// Runs on the main thread after the callback, before the process ends. It returns 0, or
// the status the process ends with in place of 0 (a last write that failed).
void poweroff_set_shutdown_hook(int (*hook)(void* arg), void* arg);
// The shutdown hook set last (null when none) and, in `arg`, its argument: a program
// that adds a last step of its own calls it from there.
int (*poweroff_shutdown_hook(void** arg))(void*);
// Switches the console off from the program (the end of a headless run).
void poweroff_request();
// Set once the console is being switched off.
bool poweroff_pending();
// On the main thread: waits until the callback has run, runs the shutdown hook once,
// closes the desktop and ends the process with `status` (or, when that is 0, with what
// the hook returned).
[[noreturn]] void poweroff_finish(int status);
// Whether the caller runs on the thread that started the service.
bool poweroff_on_main_thread();
// For the display's waits: on the main thread of a started service after the power-off,
// finishes as poweroff_finish(0) does; otherwise returns.
void poweroff_check_point();
