// Crash report writer. Everything on the crash path is async-signal-safe: no malloc, no stdio,
// no locale or time-zone look-ups (the zone offset is taken when the handler is installed).
#include "platform/crash_dump.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <typeinfo>

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {
namespace {

const int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

std::atomic<bool> g_installed{false};
std::atomic<int> g_in_crash{0};        // 0 idle, 1 a report is being written, 2 written
std::atomic<long> g_zone_offset{0};     // seconds east of UTC at install time
std::atomic<unsigned> g_rand_state{1};  // never seeded, like the C runtime's rand
std::atomic<CrashWriter> g_writer{nullptr}; // the program's filter, or null for the built-in one

// ---- tiny async-signal-safe formatting -------------------------------------------------------
struct Out {
    char buf[512];
    int len = 0;
    int fd;
    explicit Out(int f) : fd(f) {}
    void flush()
    {
        int off = 0;
        while (off < len) {
            ssize_t n = ::write(fd, buf + off, size_t(len - off));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            off += int(n);
        }
        len = 0;
    }
    Out& s(const char* str)
    {
        if (!str) str = "(null)";
        while (*str) {
            if (len == int(sizeof buf)) flush();
            buf[len++] = *str++;
        }
        return *this;
    }
    Out& u(unsigned long long v, int base = 10, int width = 0)
    {
        char tmp[32];
        int n = 0;
        do {
            int d = int(v % unsigned(base));
            tmp[n++] = char(d < 10 ? '0' + d : 'a' + d - 10);
            v /= unsigned(base);
        } while (v && n < 31);
        while (n < width && n < 31) tmp[n++] = '0';
        char rev[33];
        for (int i = 0; i < n; ++i) rev[i] = tmp[n - 1 - i];
        rev[n] = 0;
        return s(rev);
    }
    Out& i(long long v)
    {
        if (v < 0) {
            s("-");
            return u((unsigned long long)(-(v + 1)) + 1);
        }
        return u((unsigned long long)v);
    }
    Out& hex(const void* p) { return s("0x").u((unsigned long long)(uintptr_t)p, 16); }
};

const char* signalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV (segmentation fault)";
    case SIGBUS: return "SIGBUS (bus error)";
    case SIGILL: return "SIGILL (illegal instruction)";
    case SIGFPE: return "SIGFPE (arithmetic exception)";
    case SIGABRT: return "SIGABRT (abort)";
    default: return "unknown signal";
    }
}

// Civil date from days since 1970-01-01 (Howard Hinnant's algorithm), signal-safe.
void civilFromDays(long long z, int& y, int& m, int& d)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long yy = (long long)yoe + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(yy + (m <= 2));
}

int nextRandom()
{
    // The same sequence every run (never seeded); only has to spread names, not be secret.
    unsigned s = g_rand_state.load(std::memory_order_relaxed);
    s = s * 1103515245u + 12345u;
    g_rand_state.store(s, std::memory_order_relaxed);
    return int((s / 65536u) % 32768u) % 100;
}

void buildFileName(char* name, int size, int random)
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    long long local = (long long)ts.tv_sec + g_zone_offset.load(std::memory_order_relaxed);
    long long days = local / 86400;
    long long rem = local % 86400;
    if (rem < 0) {
        rem += 86400;
        --days;
    }
    int y, mo, d;
    civilFromDays(days, y, mo, d);
    formatCrashFileName(name, size, y, mo, d, int(rem / 3600), int(rem / 60 % 60), int(rem % 60),
                        int(ts.tv_nsec / 1000000), random);
}

void copyFile(Out& out, const char* path)
{
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        out.s("(cannot open ").s(path).s(")\n");
        return;
    }
    out.flush();
    char buf[1024];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        ssize_t off = 0;
        while (off < n) {
            ssize_t w = ::write(out.fd, buf + off, size_t(n - off));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) break;
            off += w;
        }
    }
    ::close(fd);
}

// Writes one report. `what` is the exception text for std::terminate, else null.
void writeReport(int sig, const siginfo_t* info, const char* what)
{
    char name[64];
    Out console(STDOUT_FILENO);
    // Never replace an earlier report (another process crashing in the same millisecond with the
    // same number): step the number until the name is free.
    int fd = -1;
    const int random = nextRandom();
    for (int bump = 0; bump < 100; ++bump) {
        buildFileName(name, sizeof name, (random + bump) % 100);
        fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST) break;
    }
    if (fd < 0) {
        console.s("Create File ").s(name).s(" Failed ").i(errno).s("\n");
        console.flush();
        return;
    }
    Out out(fd);
    out.s("Vistrel crash report\n");
    if (sig) {
        out.s("signal: ").i(sig).s(" ").s(signalName(sig)).s("\n");
        if (info) {
            out.s("code: ").i(info->si_code).s("\n");
            out.s("fault address: ").hex(info->si_addr).s("\n");
        }
    } else {
        out.s("std::terminate called\n");
        if (what) out.s("exception: ").s(what).s("\n");
    }
    out.s("process: ").i(::getpid()).s("\n");
    out.s("thread: ").i(::syscall(SYS_gettid)).s("\n");
    out.s("\nbacktrace:\n");
    out.flush();
    void* frames[64];
    int n = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, n, fd);
    out.s("\nmemory map (/proc/self/maps):\n");
    copyFile(out, "/proc/self/maps");
    out.s("\nend of report\n");
    out.flush();
    ::close(fd);
    console.s("Create Dump File Success!\n");
    console.flush();
}

void callWriter(int sig, const siginfo_t* info, const char* what)
{
    if (CrashWriter writer = g_writer.load())
        writer(sig, info, what);
    else
        writeReport(sig, info, what);
}

void reraise(int sig)
{
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    // For a fault the instruction runs again on return and the default action ends the process;
    // for a raised signal the pending re-raise is delivered when the handler returns.
    ::raise(sig);
}

void crashHandler(int sig, siginfo_t* info, void*)
{
    const int saved = errno;
    int expected = 0;
    if (g_in_crash.compare_exchange_strong(expected, 1)) {
        callWriter(sig, info, nullptr);
        g_in_crash.store(2);
    } else if (expected == 1) {
        // Another thread is writing its report: give it time to finish and end the process.
        struct timespec t = {0, 50 * 1000 * 1000};
        for (int i = 0; i < 100 && g_in_crash.load() == 1; ++i) ::nanosleep(&t, nullptr);
    }
    reraise(sig);
    errno = saved;
}

void terminateHandler()
{
    const char* what = nullptr;
    char buf[256];
    if (std::exception_ptr ep = std::current_exception()) {
        try {
            std::rethrow_exception(ep);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
            what = "unknown exception";
        }
        if (what) {
            std::strncpy(buf, what, sizeof buf - 1);
            buf[sizeof buf - 1] = 0;
            what = buf;
        }
    } else {
        what = "no active exception";
    }
    int expected = 0;
    if (g_in_crash.compare_exchange_strong(expected, 1)) {
        callWriter(0, nullptr, what);
        g_in_crash.store(2);
    }
    // abort() raises SIGABRT; the handler sees the report is written and only re-raises.
    std::abort();
}

// One alternate stack per thread, freed when the thread ends.
struct AltStack {
    void* mem = nullptr;
    size_t size = 0;
    ~AltStack()
    {
        if (!mem) return;
        stack_t ss;
        std::memset(&ss, 0, sizeof ss);
        ss.ss_flags = SS_DISABLE;
        stack_t cur;
        if (::sigaltstack(nullptr, &cur) == 0 && cur.ss_sp == mem) ::sigaltstack(&ss, nullptr);
        ::munmap(mem, size);
    }
};
thread_local AltStack t_alt_stack;

} // namespace

int formatCrashFileName(char* buf, int size, int year, int month, int day, int hour, int minute,
                        int second, int millis, int random)
{
    // "%04d-%02d-%02d-%02d-%02d-%02d-%02d-%02d.dmp", written by hand (no snprintf in a handler).
    const int values[8] = {year, month, day, hour, minute, second, millis, random};
    const int widths[8] = {4, 2, 2, 2, 2, 2, 2, 2};
    int len = 0;
    for (int k = 0; k < 8; ++k) {
        char tmp[16];
        int n = 0;
        int v = values[k];
        bool neg = v < 0;
        unsigned uv = neg ? 0u - unsigned(v) : unsigned(v);
        do {
            tmp[n++] = char('0' + uv % 10);
            uv /= 10;
        } while (uv && n < 15);
        while (n < widths[k] - (neg ? 1 : 0) && n < 15) tmp[n++] = '0';
        if (neg && n < 16) tmp[n++] = '-';
        for (int j = n - 1; j >= 0 && len < size - 1; --j) buf[len++] = tmp[j];
        if (k < 7 && len < size - 1) buf[len++] = '-';
    }
    const char* ext = ".dmp";
    for (const char* p = ext; *p && len < size - 1; ++p) buf[len++] = *p;
    if (size > 0) buf[len < size ? len : size - 1] = 0;
    return len;
}

long writeCrashReport(int signal, const void* faultInfo, const char* what)
{
    writeReport(signal, static_cast<const siginfo_t*>(faultInfo), what);
    return 1;
}

bool installThreadAltStack()
{
    stack_t cur;
    if (::sigaltstack(nullptr, &cur) == 0 && !(cur.ss_flags & SS_DISABLE) && cur.ss_sp)
        return true; // the thread has one already (for example from the sanitizer runtime)
    if (t_alt_stack.mem) return true;
    const size_t size = 64 * 1024;
    void* mem = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED) return false;
    stack_t ss;
    std::memset(&ss, 0, sizeof ss);
    ss.ss_sp = mem;
    ss.ss_size = size;
    if (::sigaltstack(&ss, nullptr) != 0) {
        ::munmap(mem, size);
        return false;
    }
    t_alt_stack.mem = mem;
    t_alt_stack.size = size;
    return true;
}

bool installCrashHandler(CrashWriter writer)
{
    g_writer.store(writer);
    // Everything the handler needs that is not signal-safe to set up happens here: the zone
    // offset, and loading the unwinder (the first backtrace() call may allocate).
    time_t now = ::time(nullptr);
    struct tm lt;
    if (::localtime_r(&now, &lt)) g_zone_offset.store(lt.tm_gmtoff);
    void* warm[4];
    ::backtrace(warm, 4);

    bool ok = installThreadAltStack();
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = crashHandler;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int sig : kSignals)
        if (::sigaction(sig, &sa, nullptr) != 0) ok = false;
    std::set_terminate(terminateHandler);
    g_installed.store(true);
    return ok;
}

} // namespace platform
