/*
 * Turns SIGTERM, SIGHUP and SIGINT into calls on the GUI thread: the handler writes the signal
 * number as one byte into a non-blocking socket pair, and a read notifier on the other end drains
 * it, one call per byte.
 */
#include "term_signals.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDebug>
#include <QSocketNotifier>

namespace {
int g_pipe[2] = {-1, -1};

void OnTerminationSignal(int sig)
{
    // write may change errno, and the interrupted code may be reading it, so it is put back.
    const int saved = errno;
    const char byte = static_cast<char>(sig);
    // Non-blocking: a full pipe already holds a request.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}
} // namespace

bool Install_Termination_Requests(std::function<void(int count)> onRequest)
{
    // A second install returns false and keeps the first pipe and callback.
    if (g_pipe[0] >= 0)
        return false;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0) {
        qWarning() << "termination requests: no pipe:" << strerror(errno);
        g_pipe[0] = g_pipe[1] = -1;
        return false;
    }
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    auto count = std::make_shared<int>(0);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [onRequest, count] {
        char buf[16];
        ssize_t n = 0;
        // Reads until the non-blocking socket is empty, so signals queued between activations each
        // get a call; count is shared by all activations.
        while ((n = ::read(g_pipe[0], buf, sizeof buf)) > 0) {
            for (ssize_t i = 0; i < n; ++i) {
                ++*count;
                qWarning() << "signal" << int(buf[i]) << "asks the station to close";
                onRequest(*count);
            }
        }
    });
    struct sigaction sa {};
    sa.sa_handler = OnTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    bool ok = true;
    for (int sig : {SIGTERM, SIGHUP, SIGINT})
        ok = ::sigaction(sig, &sa, nullptr) == 0 && ok;
    return ok;
}
