#pragma once
// Loopback ports for the tests, reserved across every test process of the machine.
//
// A port a test hands to a program to bind later must be one that no other program is given
// meanwhile. The kernel hands out the ports of its local range (ip_local_port_range) to every
// socket that binds port 0 or connects without binding: an ffmpeg sender, a relay, a name
// lookup, another suite. A port of that range found free and closed again may be given to any of
// them before the test's program binds it. So the tests' ports come from below that range (and
// above the privileged ports and the common services' ten thousand), where the kernel never
// chooses: only programs that name a port bind there. The machine's own services keep theirs:
// the ports /etc/services names and those the kernel keeps out of its choice
// (ip_local_reserved_ports) are left out.
//
// Among the tests themselves: the tests run in parallel, and a sender of one test goes on sending
// to its port while that test's player is closed for a moment (a reopen, a reconnect). Picked
// again by another test, the port then carries two streams. So every port a test takes is locked
// in a file shared by all of them (a byte-range lock at the port's offset, held until the process
// ends), and a port locked by another process, or handed out before in this one, is never given
// again. The Python tests (support/test_ports.py) pick from the same ports and lock the same file
// the same way.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

// The file whose bytes stand for the ports.
inline std::string PortLockPath()
{
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/vistrel-test-ports.lock";
}

// The lowest port a test is given: the common services' ports lie below it.
constexpr int kFirstTestPort = 10000;

// The kernel's local port range (first, last), as it stands now; the common default where it
// cannot be read.
inline std::pair<int, int> EphemeralPortRange()
{
    std::ifstream f("/proc/sys/net/ipv4/ip_local_port_range");
    int first = 0, last = 0;
    if (f >> first >> last && first > 0 && last >= first)
        return {first, last};
    return {32768, 60999};
}

// Ports the machine keeps for its services: those /etc/services names and the kernel's reserved
// ones ("a,b-c,...").
inline std::set<int> ServicePorts()
{
    std::set<int> out;
    std::ifstream services("/etc/services");
    std::string line;
    while (std::getline(services, line)) {
        std::istringstream words(line.substr(0, line.find('#')));
        std::string name, port;
        if (words >> name >> port) {
            const int p = std::atoi(port.c_str());
            if (p > 0)
                out.insert(p);
        }
    }
    std::ifstream reserved("/proc/sys/net/ipv4/ip_local_reserved_ports");
    std::string list;
    if (std::getline(reserved, list)) {
        std::istringstream items(list);
        std::string item;
        while (std::getline(items, item, ',')) {
            const int a = std::atoi(item.c_str());
            const size_t dash = item.find('-');
            const int b = dash == std::string::npos ? a : std::atoi(item.c_str() + dash + 1);
            for (int p = a; p > 0 && p <= b && p <= 65535; ++p)
                out.insert(p);
        }
    }
    return out;
}

// Every port a test may be given, in order: below the kernel's range from kFirstTestPort, and
// above it, less the machine's service ports.
inline std::vector<int> TestPortCandidates()
{
    const auto range = EphemeralPortRange();
    const std::set<int> services = ServicePorts();
    std::vector<int> out;
    for (int p = kFirstTestPort; p <= 65535; ++p)
        if ((p < range.first || p > range.second) && !services.count(p))
            out.push_back(p);
    return out;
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

// A port free for UDP and TCP outside the kernel's own range, reserved for this process until it
// ends; 0 when none is found (or the lock file cannot be opened: an unlocked port is no
// reservation).
inline int ReservePort()
{
    static std::mutex mtx;
    static std::set<int> mine;
    static int fd = -1;
    static std::vector<int> candidates;
    static size_t next = 0;
    std::lock_guard<std::mutex> lk(mtx);
    if (fd < 0)
        fd = ::open(PortLockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return 0;
    if (candidates.empty()) {
        candidates = TestPortCandidates();
        if (candidates.empty())
            return 0;
        // Each process begins at a place of its own, so that processes starting together do
        // not all try the same ports first.
        timespec ts{};
        ::clock_gettime(CLOCK_MONOTONIC, &ts);
        next = size_t(uint64_t(::getpid()) * 7919u + uint64_t(ts.tv_nsec)) % candidates.size();
    }
    for (size_t tried = 0; tried < candidates.size(); ++tried) {
        const int port = candidates[next];
        next = (next + 1) % candidates.size();
        if (mine.count(port))
            continue;
        struct flock l{};
        l.l_type = F_WRLCK;
        l.l_whence = SEEK_SET;
        l.l_start = port;
        l.l_len = 1;
        if (::fcntl(fd, F_SETLK, &l) != 0)
            continue;  // another test process holds it
        if (!PortBindable(port)) {
            // Bound by some program outside the tests: left to it.
            l.l_type = F_UNLCK;
            ::fcntl(fd, F_SETLK, &l);
            continue;
        }
        mine.insert(port);
        return port;
    }
    return 0;
}

} // namespace test_support
