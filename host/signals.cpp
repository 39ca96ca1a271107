#include "host/signals.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "host/backend.h"

namespace {

int wake_pipe[2] = {-1, -1};
pthread_t main_thread;
std::atomic<bool> main_marked{false};
void (*stop_handler)(int) = nullptr;

void on_signal(int signal) {
    int saved = errno;
    if (stop_handler) stop_handler(signal);
    errno = saved;
}

}  // namespace

int host_wake_open() {
    if (wake_pipe[0] >= 0) return 0;
    if (pipe(wake_pipe) != 0) return -errno;
    fcntl(wake_pipe[0], F_SETFD, FD_CLOEXEC);
    fcntl(wake_pipe[1], F_SETFD, FD_CLOEXEC);
    fcntl(wake_pipe[1], F_SETFL, O_NONBLOCK);
    return 0;
}

void host_wake_close() {
    if (wake_pipe[0] < 0) return;
    close(wake_pipe[0]);
    close(wake_pipe[1]);
    wake_pipe[0] = wake_pipe[1] = -1;
}

void host_wake() {
    char byte = 1;
    // A full pipe already holds a wake-up.
    while (write(wake_pipe[1], &byte, 1) < 0 && errno == EINTR) {
    }
}

bool host_wake_wait() {
    char byte;
    for (;;) {
        ssize_t n = read(wake_pipe[0], &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        return n > 0;
    }
}

int host_thread_start(void* (*fn)(void*), void* arg) {
    pthread_t thread;
    // The thread must not take the signals itself: it only waits for them.
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    sigaddset(&block, SIGTERM);
    sigaddset(&block, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &block, &old);
    int rc = pthread_create(&thread, nullptr, fn, arg);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (rc != 0) return -rc;
    pthread_detach(thread);
    return 0;
}

void host_on_stop_signals(void (*handler)(int)) {
    stop_handler = handler;
    struct sigaction sa{};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    // A closed terminal is a switch-off like any other. But whoever started the process
    // with one of them ignored meant it to be: nohup ignores SIGHUP so that the program
    // outlives its terminal, and a shell starts a background job with SIGINT ignored so
    // that Ctrl-C reaches only the job in front. Nothing here ignores them itself.
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction now{};
        if (sigaction(sig, nullptr, &now) == 0 && !(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_IGN) continue;
        sigaction(sig, &sa, nullptr);
    }
    // A reader of stdout or stderr that went away must not end the process before it
    // has written what it keeps; the write fails instead.
    host_ignore_broken_pipes();
}

void host_ignore_broken_pipes() {
    struct sigaction now{};
    if (sigaction(SIGPIPE, nullptr, &now) != 0 || now.sa_handler != SIG_DFL) return;
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

void host_mark_main_thread() {
    main_thread = pthread_self();
    main_marked.store(true);
}

bool host_on_main_thread() {
    return main_marked.load() && pthread_equal(main_thread, pthread_self());
}

void host_exit(int status) {
    host_backend.shutdown();
    std::fflush(nullptr);
    std::_Exit(status);
}
