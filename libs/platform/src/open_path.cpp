#include "platform/open_path.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QString>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <system_error>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace platform {

namespace {

// Openers started and not yet heard to end (their end reported, or let go silently).
std::atomic<int> g_watched{0};

// Reports from the watching threads go to the application object as queued calls. The
// application may go away while an opener still runs (the station closes with a viewer open):
// from the start of its destruction on, nothing more is posted to it.
std::mutex g_postMutex;
QCoreApplication* g_postTarget = nullptr;

void StopPosting()
{
    std::lock_guard<std::mutex> lock(g_postMutex);
    g_postTarget = nullptr;
}

// Called on the GUI thread before an opener starts.
void AcceptPosts()
{
    QCoreApplication* app = QCoreApplication::instance();
    std::lock_guard<std::mutex> lock(g_postMutex);
    if (app && g_postTarget != app) {
        g_postTarget = app;
        qAddPostRoutine(&StopPosting);
    }
}

// Runs `call` on the application's thread, unless the application is gone or going.
template <typename F>
bool PostToApplication(F&& call)
{
    std::lock_guard<std::mutex> lock(g_postMutex);
    if (!g_postTarget)
        return false;
    return QMetaObject::invokeMethod(g_postTarget, std::forward<F>(call), Qt::QueuedConnection);
}

// `fd` itself, or (when it is one of the standard descriptors, which a station started with
// them closed hands out) a close-on-exec copy above them.
int AboveStdio(int fd)
{
    if (fd < 0 || fd > STDERR_FILENO)
        return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    return moved;
}

// Starts `program` with `path` as its one argument: standard input and output on the null
// device, standard error shared with the station (the opener's complaints reach its log), no
// other descriptor of the station (a handler that outlives the station must not hold its
// sockets), signals as a fresh program has them. Returns the child's pid, or -1 with errno set
// when it could not be run.
pid_t SpawnOpener(const QByteArray& program, const QByteArray& path)
{
    // Everything the child needs is prepared before the fork: after it, in a process with
    // other threads, only async-signal-safe calls are allowed.
    std::vector<char*> argv{const_cast<char*>(program.constData()), const_cast<char*>(path.constData()),
                            nullptr};
    const int devNull = AboveStdio(::open("/dev/null", O_RDWR | O_CLOEXEC));
    if (devNull < 0)
        return -1;
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        const int e = errno;
        ::close(devNull);
        errno = e;
        return -1;
    }
    report[0] = AboveStdio(report[0]);
    report[1] = AboveStdio(report[1]);
    rlimit lim{};
    const bool limited = ::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY;
    const int maxFd = limited && lim.rlim_cur < 65536 ? int(lim.rlim_cur) : 65536;

    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(devNull, STDIN_FILENO);
        ::dup2(devNull, STDOUT_FILENO);
        ::dup2(report[1], 3);
        ::fcntl(3, F_SETFD, FD_CLOEXEC);
#ifdef SYS_close_range
        if (::syscall(SYS_close_range, 4u, ~0u, 0u) != 0)
#endif
            for (int fd = 4; fd < maxFd; ++fd)
                ::close(fd);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        for (int sig = 1; sig < NSIG; ++sig)
            ::sigaction(sig, &dfl, nullptr);
        ::execve(argv[0], argv.data(), environ);
        const int e = errno;
        (void)!::write(3, &e, sizeof e);
        ::_exit(127);
    }
    const int forkErrno = errno;
    ::close(devNull);
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        errno = forkErrno;
        return -1;
    }
    // The report pipe closes on a successful exec; an errno comes through it otherwise.
    int childErrno = 0;
    ssize_t n;
    do
        n = ::read(report[0], &childErrno, sizeof childErrno);
    while (n < 0 && errno == EINTR);
    ::close(report[0]);
    if (n == ssize_t(sizeof childErrno)) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        errno = childErrno;
        return -1;
    }
    return pid;
}

// How xdg-open ends: 0 when the handler showed the path (a generic desktop's xdg-open waits for
// the handler and passes on its success), 4 ("operation failed") when it started the handler
// and that program then ended with a failure, whatever the reason: the viewer the operator
// closed by killing it, or one that could not read the file and said so itself. Only the other
// failures (1 bad call, 2 no such file, 3 no program for the type, 5 no read permission) mean
// the opener could not start anything. An opener ended by a signal (the station's session
// going) started nothing that failed either.
bool OpenerCouldNotShow(int status)
{
    if (!WIFEXITED(status))
        return false;
    const int code = WEXITSTATUS(status);
    return code != 0 && code != 4;
}

} // namespace

int openersWatched()
{
    return g_watched.load();
}

bool openLocalPath(const QString& path, QObject* context, OpenFailed failed)
{
    auto fail = [&failed](OpenFailure why) {
        if (failed)
            failed(why);
        return false;
    };
    if (path.isEmpty())
        return fail(OpenFailure::EmptyPath);
    const QFileInfo info(path);
    if (!info.exists())
        return fail(OpenFailure::Missing);
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return fail(OpenFailure::NoOpener);

    AcceptPosts();
    const pid_t pid = SpawnOpener(QFile::encodeName(opener), QFile::encodeName(info.absoluteFilePath()));
    if (pid < 0)
        return fail(OpenFailure::NoOpener);

    // The opener is watched by a thread of its own, not owned by any object: when the window
    // that started it goes (or the whole station closes) while the desktop still shows the
    // path, the opener is let go, neither killed nor reported. Its end is reported on the
    // application's thread while `context` (when given) still exists.
    struct Watch {
        QPointer<QObject> context;
        bool hasContext;
        OpenFailed failed;
    };
    auto watch = std::make_shared<Watch>(Watch{context, context != nullptr, std::move(failed)});
    ++g_watched;
    try {
        std::thread([pid, watch]() mutable {
            int status = 0;
            pid_t got;
            do
                got = ::waitpid(pid, &status, 0);
            while (got < 0 && errno == EINTR);
            const bool refused = got == pid && OpenerCouldNotShow(status);
            // The report, and with it the caller's callback, goes to the application's thread; it
            // is dropped here only when the application is gone.
            const bool posted = PostToApplication([watch = std::move(watch), refused]() {
                --g_watched;
                if (refused && watch->failed && (!watch->hasContext || watch->context))
                    watch->failed(OpenFailure::Refused);
            });
            if (!posted)
                --g_watched;
        }).detach();
    } catch (const std::system_error&) {
        // No thread to watch it: the opener still runs, only its end goes unheard.
        --g_watched;
    }
    return true;
}

} // namespace platform
