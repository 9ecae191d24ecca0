#!/usr/bin/python3
"""The tests' port pickers, as the suite uses them on a machine it shares.

    check_ports.py --draws <build>/tests/bin/port_draws --source <source tree>

1. The Python picker (support/test_ports.py) and the C++ one (support/test_ports.h, through the
   port_draws program) never hand out a port of the kernel's own range (ip_local_port_range, read
   now), one below 10000, or one of the machine's service ports: many draws of each.
2. Processes drawing at the same time, of both languages, never get the same port.
3. No file of tests/ or bench/ hands on a port the kernel chose (a socket bound to port 0 and
   its port read back, or a peer told port 0) other than a socket that holds its port for as long
   as it is used, which says so on its line or just above: "kernel-chosen port, held". A picker
   added later that binds port 0 fails here.
"""
import argparse
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "support"))
import test_ports  # noqa: E402

HELD = "kernel-chosen port, held"

# Ways a port chosen by the kernel is read back or asked for.
KERNEL_PORT = [
    ("getsockname", re.compile(r"getsockname")),
    ("a Qt socket's port read back", re.compile(r"\.(localPort|serverPort)\(\)")),
    ("a Python socket bound to port 0", re.compile(r"\.bind\(\(\s*[^()]*,\s*0\s*\)\)")),
    ("a Qt socket bound to port 0", re.compile(r"\.bind\([^;()]*(\([^()]*\))?[^;()]*,\s*0\s*[,)]")),
    ("a Qt server listening on port 0", re.compile(r"\.listen\(\s*(QHostAddress[^,;]*)?\)\s*[;)]")),
    ("a peer told port 0", re.compile(r"""["']--port["']\s*,\s*["']0["']""")),
]
PICKERS = {os.path.join("tests", "support", "test_ports.h"), os.path.join("tests", "support", "test_ports.py"),
           os.path.join("tests", "ports", "check_ports.py")}
SOURCES = (".py", ".cpp", ".h", ".sh", ".cmake", "CMakeLists.txt")


def fail(why):
    print("FAIL:", why, flush=True)
    sys.exit(1)


def judge(ports, who):
    """Every port outside the kernel's range, from 10000 up, not a service's; returns them."""
    first, last = test_ports.ephemeral_range()
    services = test_ports.service_ports()
    if len(ports) != len(set(ports)):
        fail("%s was handed one port twice: %s" % (who, sorted(p for p in set(ports) if ports.count(p) > 1)))
    bad = [p for p in ports if not p or first <= p <= last]
    if bad:
        fail("%s handed out %d ports of the kernel's own range %d-%d (or none): %s"
             % (who, len(bad), first, last, bad[:10]))
    low = [p for p in ports if p < test_ports.FIRST_TEST_PORT or p > 65535]
    if low:
        fail("%s handed out ports outside %d-65535: %s" % (who, test_ports.FIRST_TEST_PORT, low[:10]))
    named = [p for p in ports if p in services]
    if named:
        fail("%s handed out ports the machine keeps for its services: %s" % (who, named[:10]))
    print("%s: %d ports, %d-%d, none in the kernel's range %d-%d"
          % (who, len(ports), min(ports), max(ports), first, last), flush=True)
    return ports


def start_drawer(argv):
    return subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)


def drawn(proc, who):
    """The ports a drawing process printed, once it says it has drawn them all (it holds them
    until its input is closed)."""
    ports = []
    for line in proc.stdout:
        line = line.strip()
        if line == "drawn":
            return ports
        if line.startswith("port "):
            ports.append(int(line.split()[1]))
    fail("%s ended before it had drawn its ports (exit %s)" % (who, proc.wait()))


PY_DRAWER = """
import sys
sys.path.insert(0, %r)
import test_ports
for _ in range(int(sys.argv[1])):
    print("port", test_ports.reserve_port() or 0)
print("drawn", flush=True)
sys.stdin.read()
""" % os.path.join(os.path.dirname(HERE), "support")


def check_draws(draws_program):
    # Many draws in this process.
    mine = judge([test_ports.reserve_port() for _ in range(400)], "the Python picker")
    # Four processes at once, two of each language, while this one holds its ports.
    procs = [("C++ picker, process %d" % i, start_drawer([draws_program, "300"])) for i in (1, 2)]
    procs += [("Python picker, process %d" % i, start_drawer([sys.executable, "-c", PY_DRAWER, "300"]))
              for i in (1, 2)]
    try:
        every = {p: "the Python picker" for p in mine}
        for who, proc in procs:
            for p in judge(drawn(proc, who), who):
                if p in every:
                    fail("port %d was handed to %s and to %s" % (p, every[p], who))
                every[p] = who
        print("%d ports drawn by five processes at once, each port by one" % len(every), flush=True)
    finally:
        for _, proc in procs:
            proc.stdin.close()
            proc.wait(30)
    # Once those processes have ended their ports are given again: a lock of a process that ended
    # holds nothing.
    again = start_drawer([draws_program, "1"])
    got = drawn(again, "a later C++ picker")
    again.stdin.close()
    again.wait(30)
    judge(got, "a later C++ picker")


def check_sources(top):
    found, held, files = [], 0, 0
    for area in ("tests", "bench"):
        for root, dirs, names in os.walk(os.path.join(top, area)):
            dirs[:] = [d for d in dirs if not d.startswith(".")]
            for name in names:
                path = os.path.join(root, name)
                rel = os.path.relpath(path, top)
                if not name.endswith(SOURCES) or rel in PICKERS:
                    continue
                files += 1
                with open(path, errors="replace") as f:
                    lines = f.readlines()
                for i, line in enumerate(lines):
                    for what, pattern in KERNEL_PORT:
                        if not pattern.search(line):
                            continue
                        if any(HELD in l for l in lines[max(0, i - 3):i + 1]):
                            held += 1
                        else:
                            found.append("%s:%d: %s: %s" % (rel, i + 1, what, line.strip()))
    if files < 100:
        fail("only %d source files found under %s" % (files, top))
    if found:
        fail("ports the kernel chose, handed on outside the suite's pickers (take one of "
             "test_support::ReservePort / test_ports.reserve_port, or hold the socket and say so: %r):\n  %s"
             % (HELD, "\n  ".join(found)))
    # The patterns do find the sockets that hold a port of the kernel's choice.
    if held == 0:
        fail("no socket that holds a kernel-chosen port was found: the patterns find nothing")
    print("%d source files: no kernel-chosen port handed on; %d sockets hold theirs" % (files, held), flush=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--draws", required=True, help="the port_draws program")
    ap.add_argument("--source", required=True, help="the source tree")
    a = ap.parse_args()
    check_sources(a.source)
    check_draws(a.draws)
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
