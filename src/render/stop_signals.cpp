/*
 * A stop goes in two stages: the first signal is only stored in Stop_Signal, for code outside the
 * handler to act on, and the next one puts back the handler saved in Previous and raises itself
 * again. Install_Stop_Signals has to run first, as it fills Previous, which both the handler and
 * Release_Stop_Signals restore from.
 */
#include "render/stop_signals.h"

#include <pthread.h>

#include <cstdlib>

volatile sig_atomic_t Stop_Signal = 0;

namespace {

constexpr int SIGNALS[3] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction Previous[3];

int index_of(int signal_number) {
    for (int i = 0; i < 3; i++)
        if (SIGNALS[i] == signal_number) return i;
    return 0;
}

extern "C" void on_stop_signal(int signal_number) {
    if (Stop_Signal == 0) {
        Stop_Signal = signal_number;
        return;
    }
    // Asked twice: the handler that was there before (the preview's, which
    // puts the terminal back), or the default.
    sigaction(signal_number, &Previous[index_of(signal_number)], nullptr);
    // The signal is blocked while its own handler runs, so the raised one reaches the restored
    // handler once this one returns.
    raise(signal_number);
}

}  // namespace

void Install_Stop_Signals() {
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; i++) {
        sigaction(SIGNALS[i], nullptr, &Previous[i]);
        if (Previous[i].sa_handler != SIG_IGN) sigaction(SIGNALS[i], &action, nullptr);
    }
}

void Release_Stop_Signals() {
    for (int i = 0; i < 3; i++) {
        struct sigaction current {};
        sigaction(SIGNALS[i], nullptr, &current);
        // A signal left ignored never got on_stop_signal, and one taken over since keeps its newer
        // handler.
        if (current.sa_handler == on_stop_signal) sigaction(SIGNALS[i], &Previous[i], nullptr);
    }
    if (Stop_Signal != 0) raise(Stop_Signal);
}

void End_By_Stop_Signal() {
    int signal_number = Stop_Signal;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal_number);
    // Were the signal blocked in this thread, raise would leave it pending and return. The exit
    // below covers a return all the same, with the shell's status for a signal: 130 for SIGINT,
    // 128 + 2.
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal_number);
    std::_Exit(128 + signal_number);
}
