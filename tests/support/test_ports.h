#pragma once
// Loopback ports for the tests, reserved across every test process of the machine.
//
// A port the kernel hands out as free may still be the target of a stream: the tests run in
// parallel, and a sender of one test goes on sending to its port while that test's player is
// closed for a moment (a reopen, a reconnect). Picked again by another test, the port then
// carries two streams. So every port a test takes is locked in a file shared by all of them
// (a byte-range lock at the port's offset, held until the process ends), and a port locked by
// another process, or handed out before in this one, is never given again. The start-up tests
// (Python) lock the same file the same way.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

namespace test_support {

// The file whose bytes stand for the ports.
inline std::string PortLockPath()
{
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/vistrel-test-ports.lock";
}

// True when `port` is free for binding right now, for UDP and for TCP.
inline bool PortBindable(int port)
{
    for (int type : {SOCK_DGRAM, SOCK_STREAM}) {
        const int s = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
        if (s < 0)
            return false;
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(uint16_t(port));
        sa.sin_addr.s_addr = htonl(INADDR_ANY);
        const bool ok = ::bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
        ::close(s);
        if (!ok)
            return false;
    }
    return true;
}

// A port free for UDP and TCP, reserved for this process until it ends; 0 when none is found.
inline int ReservePort()
{
    static std::mutex mtx;
    static std::set<int> mine;
    static int fd = -1;
    std::lock_guard<std::mutex> lk(mtx);
    if (fd < 0)
        fd = ::open(PortLockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    for (int attempt = 0; attempt < 200; ++attempt) {
        // The kernel's choice among its free ports.
        const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof sa;
        const bool got = s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0
                         && ::getsockname(s, reinterpret_cast<sockaddr*>(&sa), &len) == 0;
        if (s >= 0)
            ::close(s);
        const int port = got ? ntohs(sa.sin_port) : 0;
        if (port == 0 || mine.count(port) || !PortBindable(port))
            continue;
        if (fd >= 0) {
            struct flock l{};
            l.l_type = F_WRLCK;
            l.l_whence = SEEK_SET;
            l.l_start = port;
            l.l_len = 1;
            if (::fcntl(fd, F_SETLK, &l) != 0)
                continue;  // another test process holds it
        }
        mine.insert(port);
        return port;
    }
    return 0;
}

} // namespace test_support
