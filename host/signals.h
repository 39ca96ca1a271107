#pragma once
// The process on the host: the signals that stop it, a wake-up that a waiting thread can
// be sent from anywhere (a signal handler included), a thread of its own for a service,
// and the end of the process.

// Opens the wake-up channel; 0, or a negative errno value. Opening it again is harmless.
int host_wake_open();
void host_wake_close();
// Sends a wake-up; safe in a signal handler. A wake-up already waiting is enough.
void host_wake();
// Waits for a wake-up; true once one came, false when the channel is broken or closed.
bool host_wake_wait();

// Runs `fn(arg)` on a detached thread of its own that never takes SIGINT, SIGTERM or
// SIGHUP itself. 0, or a negative errno value when the thread cannot start.
int host_thread_start(void* (*fn)(void* arg), void* arg);

// Calls `handler(signal)` when SIGINT, SIGTERM or SIGHUP (the terminal closed) arrives.
// It runs as a signal handler: it may only store atomics and call host_wake. One of them
// that the process was started with ignored (nohup's SIGHUP, a background job's SIGINT)
// stays ignored. From then on SIGPIPE is ignored (host_ignore_broken_pipes).
void host_on_stop_signals(void (*handler)(int signal));
// A write to a pipe or socket whose reader went away (a closed terminal pipe, a display
// whose server ended) fails instead of ending the process with SIGPIPE. A handler of
// SIGPIPE that someone set is left alone.
void host_ignore_broken_pipes();

// Remembers the calling thread as the main thread.
void host_mark_main_thread();
// Whether the caller runs on the thread marked last (false before any was marked).
bool host_on_main_thread();

// Closes the desktop, flushes every output stream and ends the process with `status`
// at once: static destructors would race the threads that still run.
[[noreturn]] void host_exit(int status);
