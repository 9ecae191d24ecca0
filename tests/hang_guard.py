#!/usr/bin/python3
"""Runs one test command under a guard of its time limit; every CTest entry of the project runs
its command through it (CMake: vistrel_test_limits).

Shortly before the test's CTest limit (VISTREL_TEST_LIMIT, in seconds), a test still running
is taken as hung: the stacks of every thread of its programs are printed (gdb attaches to each
process of the test that runs a program of this build; a Python test script given --py-stacks
prints its own threads' stacks on SIGUSR1), then every process of the test is ended and the
guard fails.
CTest's own timeout would end the test without a word on where it hung.

Without VISTREL_TEST_LIMIT the command runs unguarded. Otherwise the guard passes the command's
exit status on unchanged, also a death by a signal.

Usage: hang_guard.py [--ours DIR]... [--py-stacks] -- command [arguments...]
  --ours DIR   a folder whose programs are the test's own (their stacks are printed);
               the command's own program always is.
  --py-stacks  the command is a Python script that prints its threads' stacks on SIGUSR1
               (faulthandler.register).
"""
import os
import signal
import subprocess
import sys
import threading
import time


def say(*args):
    print("hang_guard:", *args, file=sys.stderr, flush=True)


def children_map():
    """{parent pid: [child pids]} of every process."""
    kids = {}
    for d in os.listdir("/proc"):
        if not d.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % d) as f:
                stat = f.read()
        except OSError:
            continue
        # The name in parentheses may hold spaces: the fields after its closing one.
        ppid = int(stat[stat.rfind(")") + 2:].split()[1])
        kids.setdefault(ppid, []).append(int(d))
    return kids


def descendants(pid):
    kids = children_map()
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        todo += kids.get(p, [])
    return out


def exe_of(pid):
    try:
        return os.readlink("/proc/%d/exe" % pid)
    except OSError:
        return ""


def cmdline_of(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return [a.decode(errors="replace") for a in f.read().split(b"\0") if a]
    except OSError:
        return []


def is_python(pid):
    return os.path.basename(exe_of(pid)).startswith("python")


def gdb_stacks(pid, bound):
    """The stacks of every thread of process `pid` (gdb's output), within `bound` seconds."""
    cmd = ["gdb", "-p", str(pid), "-batch", "-nx", "-iex", "set debuginfod enabled off",
           "-ex", "set pagination off", "-ex", "info threads", "-ex", "thread apply all bt 40"]
    env = dict(os.environ)
    env.pop("DEBUGINFOD_URLS", None)
    try:
        r = subprocess.run(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, text=True, errors="replace", timeout=bound, env=env)
        return r.stdout
    except FileNotFoundError:
        return "(gdb is not installed: no stacks)\n"
    except subprocess.TimeoutExpired as e:
        out = e.stdout or ""
        if isinstance(out, bytes):
            out = out.decode(errors="replace")
        return out + "\n(gdb did not finish within %.0f s)\n" % bound


def print_stacks(top, ours, py_stacks, bound):
    """Prints the stacks of the test's processes: the test script's own first (on SIGUSR1), then
    gdb's of every process running a program of ours, all taken at once."""
    procs = descendants(top)
    if py_stacks:
        say("stacks of the test script (process %d):" % top)
        try:
            os.kill(top, signal.SIGUSR1)
        except OSError:
            pass
        time.sleep(1)  # its own output first
    targets = []
    for pid in procs:
        exe = exe_of(pid)
        if pid == top and not is_python(pid) and os.path.basename(exe) not in ("bash", "sh", "dash"):
            targets.append(pid)
        elif exe and any(exe.startswith(d) for d in ours):
            targets.append(pid)
    if not targets:
        say("no program of this build runs in the test: no gdb stacks")
        return
    results = {}

    def one(pid):
        results[pid] = gdb_stacks(pid, bound)
    threads = [threading.Thread(target=one, args=(pid,)) for pid in targets]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for pid in targets:
        print("==== hang_guard: threads of process %d (%s) ====" % (pid, " ".join(cmdline_of(pid)) or exe_of(pid)),
              flush=True)
        print(results[pid], flush=True)


def margin_of(limit):
    """How long before the limit the guard acts: time for the stacks (gdb reads the programs'
    symbols, slowly on a busy machine) and the end before CTest's limit: a tenth of it, at
    least 30 s, at most 2 min."""
    return min(max(limit * 0.1, 30.0), 120.0, limit / 2)


def main():
    args = sys.argv[1:]
    ours, py_stacks = [], False
    while args and args[0] != "--":
        if args[0] == "--ours" and len(args) > 1:
            ours.append(os.path.abspath(args[1]).rstrip("/") + "/")
            args = args[2:]
        elif args[0] == "--py-stacks":
            py_stacks = True
            args = args[1:]
        else:
            say("unknown argument", args[0])
            return 2
    args = args[1:]
    if not args:
        say("no command")
        return 2
    limit = float(os.environ.get("VISTREL_TEST_LIMIT", "0") or 0)
    started = time.monotonic()
    # A process group of its own: the test and whatever it starts end together.
    child = subprocess.Popen(args, start_new_session=True)

    def forward(sig, _frame):
        try:
            os.killpg(child.pid, sig)
        except OSError:
            pass
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(sig, forward)

    if limit <= 0:
        rc = child.wait()
    else:
        margin = margin_of(limit)
        deadline = started + limit - margin
        rc = None
        while rc is None:
            left = deadline - time.monotonic()
            if left <= 0:
                break
            try:
                rc = child.wait(timeout=min(left, 1.0))
            except subprocess.TimeoutExpired:
                pass
        if rc is None:
            say("the test still runs after %.0f s (its limit is %.0f s): taken as hung; "
                "the stacks of its threads follow, then it is ended" % (time.monotonic() - started, limit))
            print_stacks(child.pid, ours, py_stacks, max(10.0, margin - 15.0))
            for pid in reversed(descendants(child.pid)):
                try:
                    os.kill(pid, signal.SIGKILL)
                except OSError:
                    pass
            try:
                os.killpg(child.pid, signal.SIGKILL)
            except OSError:
                pass
            child.wait()
            say("the test was ended %.0f s after its start, hung (limit %.0f s)" % (time.monotonic() - started, limit))
            return 124
    if rc < 0:
        # Died of a signal: die of the same one, so that CTest reports it as such.
        signal.signal(-rc, signal.SIG_DFL)
        os.kill(os.getpid(), -rc)
    return rc


if __name__ == "__main__":
    sys.exit(main())
