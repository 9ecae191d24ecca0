"""Loopback ports for the Python tests, reserved across every test process of the machine.

The same ports and the same lock as the C++ tests' (test_ports.h, which says why): below the
kernel's local port range (read at run time; above it too where there is room), from 10000 up,
leaving out the ports /etc/services names and the kernel's reserved ones; each port locked in one
file shared by every test process (a byte at the port's offset, held until the process ends) and
found free for UDP and TCP before it is handed out."""
import fcntl
import os
import socket
import time

FIRST_TEST_PORT = 10000

_lock_fd = None
_mine = set()
_candidates = []
_next = [0]


def lock_path():
    return os.path.join(os.environ.get("TMPDIR") or "/tmp", "vistrel-test-ports.lock")


def ephemeral_range():
    """The kernel's local port range (first, last) as it stands now."""
    try:
        with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
            first, last = (int(v) for v in f.read().split()[:2])
        if 0 < first <= last:
            return first, last
    except (OSError, ValueError):
        pass
    return 32768, 60999


def service_ports():
    """The ports the machine keeps for its services: named in /etc/services, or reserved."""
    out = set()
    try:
        with open("/etc/services", errors="replace") as f:
            for line in f:
                words = line.split("#", 1)[0].split()
                if len(words) >= 2:
                    try:
                        out.add(int(words[1].split("/")[0]))
                    except ValueError:
                        pass
    except OSError:
        pass
    try:
        with open("/proc/sys/net/ipv4/ip_local_reserved_ports") as f:
            for item in f.read().strip().split(","):
                if not item:
                    continue
                a, _, b = item.partition("-")
                out.update(range(int(a), int(b or a) + 1))
    except (OSError, ValueError):
        pass
    return out


def candidates():
    """Every port a test may be given, in order."""
    first, last = ephemeral_range()
    services = service_ports()
    return [p for p in range(FIRST_TEST_PORT, 65536) if (p < first or p > last) and p not in services]


def bindable(port):
    """True when `port` is free for binding right now, for UDP and for TCP."""
    for kind in (socket.SOCK_DGRAM, socket.SOCK_STREAM):
        s = socket.socket(socket.AF_INET, kind)
        try:
            s.bind(("0.0.0.0", port))
        except OSError:
            return False
        finally:
            s.close()
    return True


def reserve_port():
    """A port free for UDP and TCP outside the kernel's own range, reserved for this process
    while it runs; None when there is none."""
    global _lock_fd
    if _lock_fd is None:
        _lock_fd = os.open(lock_path(), os.O_RDWR | os.O_CREAT | os.O_CLOEXEC, 0o666)
    if not _candidates:
        _candidates.extend(candidates())
        if not _candidates:
            return None
        # Each process begins at a place of its own.
        _next[0] = (os.getpid() * 7919 + time.monotonic_ns()) % len(_candidates)
    for _ in range(len(_candidates)):
        port = _candidates[_next[0]]
        _next[0] = (_next[0] + 1) % len(_candidates)
        if port in _mine:
            continue
        try:
            fcntl.lockf(_lock_fd, fcntl.LOCK_EX | fcntl.LOCK_NB, 1, port, os.SEEK_SET)
        except OSError:
            continue  # another test process holds it
        if not bindable(port):
            # Bound by some program outside the tests: left to it.
            fcntl.lockf(_lock_fd, fcntl.LOCK_UN, 1, port, os.SEEK_SET)
            continue
        _mine.add(port)
        return port
    return None
