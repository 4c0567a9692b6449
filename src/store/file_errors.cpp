/*
 * Wraps strerror for messages and sets SIGXFSZ to ignored while it keeps its default action.
 */
#include "store/file_errors.h"

#include <csignal>
#include <cstring>

QString ErrnoText(int err) { return QString::fromLocal8Bit(strerror(err)); }

void IgnoreFileSizeSignal() {
    // A null new action only reads the current disposition.
    struct sigaction old = {};
    if (sigaction(SIGXFSZ, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) {
        struct sigaction ign = {};
        ign.sa_handler = SIG_IGN;
        sigemptyset(&ign.sa_mask);
        sigaction(SIGXFSZ, &ign, nullptr);
    }
}
