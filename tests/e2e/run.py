#!/usr/bin/env python3
"""Runs the end-to-end case table (tests/e2e/cases/*/cases.json) against the native converter
and against the Windows converter under Wine. See tests/e2e/README.md for the case format.

The last line printed is "N passed, N failed"; the exit status is 1 when any run failed."""

import argparse
import concurrent.futures
import errno
import fcntl
import json
import os
import re
import resource
import select
import shlex
import signal
import stat
import shutil
import subprocess
import sys
import tempfile
import threading
from pathlib import Path

HERE = Path(__file__).resolve().parent
CASES = HERE / "cases"
COMMON = HERE / "common"
LARGE = 16 << 20
RUN_LIMIT_SECONDS = 300  # a guard against a hung run, not a measure of speed

CASE_KEYS = {"name", "about", "args", "cmdline", "console", "stdout", "stdout_to", "exit", "files",
             "dirs", "readonly", "expected", "only", "plain_only", "work_folder", "memory_limit",
             "file_size_limit", "stdout_log", "close_fails", "shuffled_writes", "together", "expected_one_of",
             "stdin", "fifos", "ttys", "dosdevices", "timeout"}
STDOUT_TO = ("closed", "gone")  # no standard output; a pipe whose reader has gone
BUILDS = ("native", "windows")


class CaseError(Exception):
    """The case itself is malformed; it counts as a failure so it cannot go unnoticed."""


class Skip(Exception):
    """This machine cannot set the case up (said why, and counted neither way)."""


# ---------------------------------------------------------------- the table

def repeated_bytes(pieces):
    """{"repeat": [piece, ...]}: a piece is a text, written once, or [text, N] or [text, N, mark]:
    the text N times, the first mark in it replaced by the repetition's number counting from 1."""
    out = bytearray()
    if not isinstance(pieces, list):
        raise CaseError("repeat takes a list of pieces")
    for piece in pieces:
        if isinstance(piece, str):
            piece = [piece, 1]
        if (not isinstance(piece, list) or len(piece) not in (2, 3) or not isinstance(piece[0], str)
                or not isinstance(piece[1], int) or (len(piece) == 3 and not piece[2])):
            raise CaseError(f"a repeat piece is a text, [text, N] or [text, N, mark]: {piece!r}")
        text = piece[0].encode("utf-8", "surrogatepass")
        if len(piece) == 2:
            out += text * piece[1]
        else:
            head, mark, tail = text.partition(piece[2].encode("utf-8"))
            out += b"".join(head + str(i).encode() + tail for i in range(1, piece[1] + 1))
    return bytes(out)


def value_bytes(value, group_dir):
    """A file or stdout value: inline text, {"file": fixture}, {"hex": bytes}, {"repeat": pieces}
    or {"zeros": size}."""
    if isinstance(value, str):
        return value.encode("utf-8", "surrogatepass")
    if isinstance(value, dict) and set(value) == {"repeat"}:
        return repeated_bytes(value["repeat"])
    if isinstance(value, dict) and set(value) == {"file"}:
        # The group's own fixtures first, then those that many groups share.
        for base in (group_dir, COMMON):
            path = base / value["file"]
            if path.is_file():
                return path.read_bytes()
        raise CaseError(f"fixture not found: {value['file']}")
    if isinstance(value, dict) and set(value) == {"hex"}:
        return bytes.fromhex(value["hex"])
    raise CaseError(f"a value must be a text, {{\"file\": ...}}, {{\"hex\": ...}} or {{\"repeat\": ...}}: {value!r}")


def relative_path(name):
    p = Path(name)
    if p.is_absolute() or ".." in p.parts or not p.parts:
        raise CaseError(f"paths in the table stay inside the working folder: {name!r}")
    return p


def load_cases(only_pattern):
    cases = []
    for table in sorted(CASES.glob("*/cases.json")):
        group_dir = table.parent
        try:
            entries = json.loads(table.read_text(encoding="utf-8"))
        except (OSError, ValueError) as e:
            cases.append({"id": f"{group_dir.name}/cases.json", "error": f"cannot read: {e}"})
            continue
        if not isinstance(entries, list):
            entries = [entries]
        seen = set()
        for i, entry in enumerate(entries):
            name = entry.get("name", str(i + 1)) if isinstance(entry, dict) else str(i + 1)
            case = {"id": f"{group_dir.name}/{name}", "dir": group_dir, "entry": entry}
            if not isinstance(entry, dict):
                case["error"] = "a case must be an object"
            elif name in seen:
                case["error"] = "duplicate name in its table"
            elif set(entry) - CASE_KEYS:
                case["error"] = f"unknown keys: {sorted(set(entry) - CASE_KEYS)}"
            seen.add(name)
            if only_pattern and not re.search(only_pattern, case["id"]):
                continue
            cases.append(case)
    return cases


def builds_of(entry):
    only = entry.get("only")
    if only is not None and only not in BUILDS:
        raise CaseError(f"only must be one of {BUILDS}")
    check_write_side_keys(entry)
    if "cmdline" in entry:
        if only == "native":
            raise CaseError("a raw command line is for the Windows build only")
        return ["windows"]
    return [only] if only else list(BUILDS)


# ---------------------------------------------------------------- limits, faults, runs at once

FAULTS_LIBRARY = "liboutput_faults.so"  # tests/e2e/output_faults.c, built beside the native converter
NATIVE_ONLY_KEYS = ("file_size_limit", "stdout_log", "close_fails")  # Wine dies of the limit; closes in its server
PLAIN_KEYS = ("file_size_limit", "close_fails", "shuffled_writes")  # a limit or a preloaded library


def check_write_side_keys(entry):
    for key in NATIVE_ONLY_KEYS:
        if key in entry and entry.get("only") != "native":
            raise CaseError(f"{key} is for the native build only: add \"only\": \"native\"")
    for key in PLAIN_KEYS:
        if key in entry and not entry.get("plain_only"):
            raise CaseError(f"{key} sets a limit or preloads a library: add \"plain_only\": true")
    for key in ("file_size_limit", "stdout_log"):
        if key in entry and (not isinstance(entry[key], int) or entry[key] < 0):
            raise CaseError(f"{key} is a number of bytes")
    if "stdout_log" in entry and (entry.get("stdout_to") or entry.get("console")):
        raise CaseError("stdout_log is a standard output of its own, not with stdout_to or console")
    if "shuffled_writes" in entry and ("together" not in entry or not isinstance(entry["shuffled_writes"], str)):
        raise CaseError("shuffled_writes names the output of a together case")
    together = entry.get("together")
    if together is not None:
        runs = together.get("runs") if isinstance(together, dict) else None
        if (set(together) != {"runs", "times", "rounds"} or not isinstance(runs, list) or not runs
                or not all(isinstance(a, list) and all(isinstance(x, str) for x in a) for a in runs)
                or not isinstance(together["times"], int) or together["times"] < 1
                or not isinstance(together["rounds"], int) or together["rounds"] < 1):
            raise CaseError("together is {\"runs\": [[arg, ...], ...], \"times\": N, \"rounds\": N}")
        if {"args", "cmdline", "console", "stdout_to", "stdout_log"} & set(entry):
            raise CaseError("a together case takes its arguments from runs, and captures standard output")
    one_of = entry.get("expected_one_of", {})
    if not isinstance(one_of, dict) or not all(isinstance(v, list) and v for v in one_of.values()):
        raise CaseError("expected_one_of is {name: [value, ...]}")
    if set(one_of) & set(entry.get("expected", {})):
        raise CaseError("a file is either in expected or in expected_one_of")


def one_of_problems(entry, work, group_dir, label=""):
    """expected_one_of: each file named holds exactly one of its values."""
    problems = []
    for name, values in entry.get("expected_one_of", {}).items():
        path = work / relative_path(name)
        if not path.is_file():
            problems.append(f"{label}file {name} missing")
            continue
        got = path.read_bytes()
        wanted = [value_bytes(v, group_dir) for v in values]
        if got not in wanted:
            closest = min(wanted, key=lambda w: abs(len(w) - len(got)))
            problems += compare_bytes(f"{label}file {name} (none of the {len(wanted)} expected values; "
                                      f"against the closest in length)", closest, got)
    return problems


def size_limit(entry):
    """file_size_limit: the preexec_fn that sets it in the child (RLIMIT_FSIZE, as ulimit -f)."""
    limit = entry.get("file_size_limit")
    if limit is None:
        return None
    hard = resource.getrlimit(resource.RLIMIT_FSIZE)[1]
    return lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (limit, hard))


# ---------------------------------------------------------------- one run

def snapshot(root):
    files, dirs = {}, set()
    for dirpath, dirnames, filenames in os.walk(root):
        rel = Path(dirpath).relative_to(root)
        for d in dirnames:
            dirs.add((rel / d).as_posix())
        for f in filenames:
            path = Path(dirpath) / f
            special = special_file(path)
            if special is not None:
                files[(rel / f).as_posix()] = special
                continue
            size = path.stat().st_size
            # A huge (sparse) fixture is compared by size and time, not read into memory.
            files[(rel / f).as_posix()] = (path.read_bytes() if size <= LARGE
                                           else f"{size} bytes, modified {path.stat().st_mtime_ns}".encode())
    return files, dirs


def show(data, at):
    start = max(0, at - 20)
    return repr(data[start:at + 60]) + (f" (from byte {start})" if start else "")


def compare_bytes(label, expected, got):
    if expected == got:
        return []
    at = next((i for i, (a, b) in enumerate(zip(expected, got)) if a != b), min(len(expected), len(got)))
    return [f"{label} differs at byte {at} ({len(expected)} bytes expected, {len(got)} got)\n"
            f"      expected {show(expected, at)}\n      got      {show(got, at)}"]


SCREEN_CODES = re.compile(rb"\x1b\[[0-9;?]*[ -/]*[@-~]|\x1b\][^\x07\x1b]*(\x07|\x1b\\)|\r")


def screen_text(data):
    """What a terminal shows: control sequences, carriage returns and blanks at line ends left out
    (a console adds the first two of its own and need not draw the last)."""
    forward = re.sub(rb"\x1b\[(\d*)C", lambda m: b" " * int(m.group(1) or b"1"), data)  # cursor right
    return b"\n".join(line.rstrip(b" ") for line in SCREEN_CODES.sub(b"", forward).split(b"\n"))


def windows_command_line(args):
    pieces = ["dxf2morvex.exe"]
    for a in args:
        if '"' in a:
            raise CaseError("an argument with a double quote needs an explicit cmdline")
        pieces.append(f'"{a}"' if a == "" or " " in a or "\t" in a else a)
    return " ".join(pieces)


def address_space_limit(entry, build, console, stdout_to):
    """"memory_limit": the native converter's address space in bytes (RLIMIT_AS), set in the child
    before it starts; None when the case sets none."""
    limit = entry.get("memory_limit")
    if limit is None:
        return None
    if not isinstance(limit, int) or isinstance(limit, bool) or limit <= 0:
        raise CaseError("memory_limit is a positive byte count")
    if build != "native" or console or stdout_to:
        raise CaseError("memory_limit is for a native run with its standard output captured")
    return lambda: resource.setrlimit(resource.RLIMIT_AS, (limit, limit))


def posix_status(returncode):
    if returncode < 0:
        return f"none: killed by {signal.Signals(-returncode).name}"
    return returncode - 256 if returncode > 127 else returncode  # a POSIX exit status keeps 8 bits


FS_IOC_GETFLAGS, FS_IOC_SETFLAGS, FS_IMMUTABLE_FL = 0x80086601, 0x40086602, 0x10


def set_immutable(path, on):
    """Linux's immutable flag: the one read-only mark that holds against root as well."""
    fd = os.open(path, os.O_RDONLY)
    try:
        flags = bytearray(4)
        fcntl.ioctl(fd, FS_IOC_GETFLAGS, flags, True)
        value = int.from_bytes(flags, sys.byteorder)
        value = value | FS_IMMUTABLE_FL if on else value & ~FS_IMMUTABLE_FL
        fcntl.ioctl(fd, FS_IOC_SETFLAGS, bytearray(value.to_bytes(4, sys.byteorder)), True)
    finally:
        os.close(fd)


def make_read_only(path):
    os.chmod(path, 0o444)
    if os.geteuid() == 0:  # root writes through the mode bits
        try:
            set_immutable(path, True)
        except OSError:
            pass
    try:
        os.close(os.open(path, os.O_WRONLY))
    except OSError:
        return
    raise Skip(f"{path.name} cannot be made read-only here (root without the immutable flag)")


def release_read_only(root, names):
    for name in names:
        path = root / name
        if os.geteuid() == 0 and path.is_file():
            try:
                set_immutable(path, False)
            except OSError:
                pass


def with_work_folder(entry, value, work):
    """"work_folder": MARK puts the working folder's absolute path, without its leading "/", for
    MARK in the arguments and the standard output."""
    mark = entry.get("work_folder")
    if mark is None or not isinstance(value, str):
        return value
    if not isinstance(mark, str) or not mark:
        raise CaseError("work_folder is the text that stands for the working folder")
    return value.replace(mark, str(Path(work).resolve()).lstrip("/"))


# ---------------------------------------------------------------- inputs fed during the run

def special_file(path):
    """What a link, FIFO or device in the working folder is, for the snapshot: opening one to
    read it could wait for ever. None for a regular file."""
    st = os.lstat(path)
    if stat.S_ISLNK(st.st_mode):
        return b"link to " + os.fsencode(os.readlink(path))
    if stat.S_ISFIFO(st.st_mode):
        return b"FIFO"
    if not stat.S_ISREG(st.st_mode):
        return f"special file, mode {st.st_mode:o}".encode()
    return None


class Writer(threading.Thread):
    """Writes bytes into a pipe (an open descriptor) or a FIFO (a path, opened once a reader has
    it open) and closes it; stop() cuts it short wherever it is."""

    def __init__(self, data, fd=None, path=None):
        super().__init__(daemon=True)
        self.data, self.fd, self.path = data, fd, path
        self.stopped = threading.Event()

    def run(self):
        fd = self.fd
        while fd is None:
            try:
                fd = os.open(self.path, os.O_WRONLY | os.O_NONBLOCK)
            except OSError as e:
                if e.errno != errno.ENXIO or self.stopped.wait(0.01):  # ENXIO: no reader yet
                    return
        os.set_blocking(fd, False)
        rest = memoryview(self.data)
        try:
            while rest and not self.stopped.is_set():
                try:
                    rest = rest[os.write(fd, rest):]
                except BlockingIOError:
                    select.select([], [fd], [], 0.05)
        except BrokenPipeError:
            pass  # the reader went away first
        finally:
            os.close(fd)

    def stop(self):
        self.stopped.set()
        self.join()


class Feeds:
    """The case's inputs that must be fed while the converter runs:
    "stdin": a value written into a pipe that is the native converter's standard input;
    "fifos": {name: value}: FIFOs in the working folder, each fed its value by a writer;
    "ttys": [name, ...]: links in the working folder to a new terminal (a pty's slave side),
        which nobody types on, so a read of it waits;
    "dosdevices": {device: name}: for the Windows build, a device (such as "com7") in the Wine
        prefix, linked for the run to what a name of the working folder links to.
    cut() ends them all, so that a converter waiting on one goes on."""

    def __init__(self, entry, build, work, group_dir, wineprefix):
        self.stdin = subprocess.DEVNULL
        self.writers, self.terminals, self.devices = [], [], []
        self.lock = threading.Lock()  # cut() comes from the watchdog's thread
        try:
            self._make(entry, build, work, group_dir, wineprefix)
        except BaseException:
            self.close()
            raise

    def _make(self, entry, build, work, group_dir, wineprefix):
        if "stdin" in entry:
            if build != "native" or entry.get("stdout_to") or entry.get("console"):
                raise CaseError("stdin is for the native build, with its standard output captured")
            reader, writer = os.pipe()
            self.stdin = reader
            self.writers.append(Writer(value_bytes(entry["stdin"], group_dir), fd=writer))
        for name, value in entry.get("fifos", {}).items():
            path = work / relative_path(name)
            os.mkfifo(path)
            self.writers.append(Writer(value_bytes(value, group_dir), path=path))
        for name in entry.get("ttys", []):
            master, slave = os.openpty()
            self.terminals.append(master)
            try:
                os.symlink(os.ttyname(slave), work / relative_path(name))
            finally:
                os.close(slave)  # the name opens it anew; the master keeps it there
        for device, name in entry.get("dosdevices", {}).items():
            if build != "windows" or not re.fullmatch(r"[a-z]+[0-9]*", device):
                raise CaseError("dosdevices are for the Windows build, named in lower case (\"com7\")")
            link = Path(wineprefix) / "dosdevices" / device
            try:
                os.symlink(os.path.realpath(work / relative_path(name)), link)
            except FileExistsError:
                raise CaseError(f"the Wine device {device} is already there: {os.readlink(link)}") from None
            self.devices.append(link)

    def start(self):
        for w in self.writers:
            w.start()

    def cut(self):
        with self.lock:
            for w in self.writers:
                w.stopped.set()
            while self.terminals:
                os.close(self.terminals.pop())

    def close(self):
        self.cut()
        with self.lock:
            writers, self.writers = self.writers, []
        while writers:
            w = writers.pop()
            if w.ident:
                w.stop()
            elif w.fd is not None:
                os.close(w.fd)  # never started
        if self.stdin != subprocess.DEVNULL:
            os.close(self.stdin)
            self.stdin = subprocess.DEVNULL
        while self.devices:
            self.devices.pop().unlink()


def processes_in(folder):
    """The processes whose current folder is this one: a run's own, the converter under Wine too."""
    found = []
    for pid in os.listdir("/proc"):
        try:
            if pid.isdigit() and os.readlink(f"/proc/{pid}/cwd") == folder:
                found.append(int(pid))
        except OSError:
            pass  # gone, or not ours to look at
    return found


class Watchdog:
    """Ends a run that goes on past the case's "timeout": cuts its feeds, so that a converter
    waiting on one can go on, and kills what still runs in its working folder a moment later.
    (Wine starts the converter apart from its launcher: a kill of the launcher would leave it.)"""

    def __init__(self, entry, feeds, work):
        seconds = entry.get("timeout", RUN_LIMIT_SECONDS)
        if not isinstance(seconds, (int, float)) or seconds <= 0:
            raise CaseError("timeout is a number of seconds")
        self.seconds, self.feeds, self.folder = seconds, feeds, str(Path(work).resolve())
        self.fired = False
        self.timer = threading.Timer(seconds, self.fire)

    def fire(self):
        self.fired = True
        self.feeds.cut()
        for _ in range(20):
            if not processes_in(self.folder):
                return
            threading.Event().wait(0.1)
        for pid in processes_in(self.folder):
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass

    def __enter__(self):
        self.timer.start()
        return self

    def __exit__(self, *exc):
        self.timer.cancel()
        self.timer.join()


def in_child(*steps):
    """One preexec_fn for the limits that are set: None when none is."""
    steps = [step for step in steps if step]
    if not steps:
        return None

    def run():
        for step in steps:
            step()
    return run


def wine_path(p):
    return "Z:" + str(Path(p).resolve()).replace("/", "\\")


class Runner:
    def __init__(self, opts):
        self.opts = opts
        self.wine_env = None
        if opts.windows:
            prefix = opts.wineprefix or str(Path(opts.windows).resolve().parent / "wineprefix")
            self.wine_env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all",
                                 WINEDLLOVERRIDES="mscoree,mshtml=")
            self.wine_env.pop("DISPLAY", None)

    def plain_native(self):
        """The native converter runs by itself: not under --wrap, and not built with a sanitizer,
        whose runtime cannot live with process limits or a preloaded library."""
        if self.opts.wrap:
            return False
        if not hasattr(self, "_sanitized"):
            self._sanitized = b"__asan_init" in Path(self.opts.native).read_bytes()
        return not self._sanitized

    def native_argv(self, args):
        return self.opts.wrap + [self.opts.native] + [a.encode("utf-8", "surrogateescape") for a in args]

    def faults_library(self):
        if self.opts.faults_library:
            path = Path(self.opts.faults_library)
        elif self.opts.native:
            path = Path(self.opts.native).parent / FAULTS_LIBRARY
        else:
            raise Skip(f"needs {FAULTS_LIBRARY} from the native build: give --native or --faults-library")
        if not path.is_file():
            raise CaseError(f"no such library: {path}")
        return str(path.resolve())

    def fault_env(self, entry, work, base):
        """close_fails and shuffled_writes: the preloaded library and its settings over env base."""
        extra = {}
        if "close_fails" in entry:
            extra["OUTPUT_FAULTS_CLOSE_FAILS"] = str((work / relative_path(entry["close_fails"])).resolve())
        if "shuffled_writes" in entry:
            extra["OUTPUT_FAULTS_SHUFFLE"] = str((work / relative_path(entry["shuffled_writes"])).resolve())
        if not extra:
            return base
        extra["LD_PRELOAD"] = self.faults_library()
        return dict(base if base is not None else os.environ, **extra)

    def warm_up(self):
        # The first start builds the prefix; do it once, alone, before runs go in parallel.
        if self.wine_env:
            subprocess.run(["wine", self.opts.launcher], env=self.wine_env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=RUN_LIMIT_SECONDS)

    def start(self, build, entry, work, io, stdin=subprocess.DEVNULL):
        """Returns (stdout bytes, stderr bytes, exit status as a signed 32-bit value, or a text when a signal ended it)."""
        args = entry.get("args", ["input.dxf", "out.txt"])
        if not isinstance(args, list) or not all(isinstance(a, str) for a in args):
            raise CaseError("args must be a list of texts")
        args = [with_work_folder(entry, a, work) for a in args]
        console = bool(entry.get("console", False))
        stdout_to = entry.get("stdout_to")
        if stdout_to is not None and (stdout_to not in STDOUT_TO or console):
            raise CaseError(f"stdout_to is one of {STDOUT_TO}, and not for a console case")
        limit = address_space_limit(entry, build, console, stdout_to)
        preexec = None
        if build == "native":
            argv = self.native_argv(args)
            env = self.fault_env(entry, work, None)
            preexec = in_child(limit, size_limit(entry))
            if "stdout_log" in entry:
                return self.start_with_log(argv, work, io, env, preexec, entry["stdout_log"])
        else:
            if not console:
                return self.launch(entry.get("cmdline") or windows_command_line(args), work, io, stdout_to,
                                   self.fault_env(entry, work, self.wine_env))
            argv = ["wine", self.opts.windows] + args
            env = self.wine_env
        if console:
            if "cmdline" in entry:
                raise CaseError("a console case takes args, not a cmdline")
            # A terminal of its own; no newline translation, so the bytes are the program's.
            shell = "stty -onlcr; exec " + " ".join(shlex.quote(os.fsdecode(a)) for a in argv)
            argv = ["script", "-qec", shell, "/dev/null"]
        if stdout_to:
            return self.start_without_stdout(argv, work, stdout_to, env, preexec)
        p = subprocess.run(argv, cwd=work, env=env, stdin=stdin, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=RUN_LIMIT_SECONDS, preexec_fn=preexec)
        return p.stdout, p.stderr, posix_status(p.returncode)

    def start_with_log(self, argv, work, io, env, preexec, size):
        """stdout_log: standard output appended to a log already holding size bytes; returns what the
        run added."""
        log = io / "stdout.log"
        with open(log, "wb") as f:
            f.truncate(size)  # sparse: costs no disk
        with open(log, "ab") as out:
            p = subprocess.run(argv, cwd=work, env=env, stdin=subprocess.DEVNULL, stdout=out,
                               stderr=subprocess.PIPE, timeout=RUN_LIMIT_SECONDS, preexec_fn=preexec)
        with open(log, "rb") as f:
            f.seek(size)
            return f.read(), p.stderr, posix_status(p.returncode)

    def start_without_stdout(self, argv, work, stdout_to, env=None, preexec=None):
        if stdout_to == "closed":
            argv = ["sh", "-c", 'exec "$@" >&-', "sh"] + argv
            p = subprocess.run(argv, cwd=work, env=env, stdin=subprocess.DEVNULL, stderr=subprocess.PIPE,
                               timeout=RUN_LIMIT_SECONDS, preexec_fn=preexec)
        else:
            reader, writer = os.pipe()
            os.close(reader)
            try:
                # The child gets the default SIGPIPE action back (restore_signals), as from a shell.
                p = subprocess.run(argv, cwd=work, env=env, stdin=subprocess.DEVNULL, stdout=writer,
                                   stderr=subprocess.PIPE, timeout=RUN_LIMIT_SECONDS, preexec_fn=preexec)
            finally:
                os.close(writer)
        return b"", p.stderr, posix_status(p.returncode)

    def launcher_argv(self, cmdline, io, stdout_to=None, tag=""):
        if not isinstance(cmdline, str):
            raise CaseError("cmdline must be a text")
        (io / f"cmdline{tag}").write_bytes(cmdline.encode("utf-16-le", "surrogatepass"))
        stdout = {"closed": "-", "gone": "|"}.get(stdout_to) or wine_path(io / f"stdout{tag}")
        return ["wine", self.opts.launcher, wine_path(self.opts.windows), wine_path(io / f"cmdline{tag}"), stdout,
                wine_path(io / f"stderr{tag}")]

    @staticmethod
    def launcher_outcome(io, launcher_stdout, launcher_stderr, returncode, stdout_to=None, tag=""):
        reported = launcher_stdout.decode("ascii", "replace").strip()
        if not re.fullmatch(r"-?\d+", reported):
            raise CaseError(f"the launcher failed (status {returncode}): {launcher_stderr.decode(errors='replace').strip()}")
        captured = (io / f"stdout{tag}").read_bytes() if not stdout_to else b""
        return captured, (io / f"stderr{tag}").read_bytes(), int(reported)

    def launch(self, cmdline, work, io, stdout_to=None, env=None):
        p = subprocess.run(self.launcher_argv(cmdline, io, stdout_to), cwd=work, env=env or self.wine_env,
                           stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           timeout=RUN_LIMIT_SECONDS)
        return self.launcher_outcome(io, p.stdout, p.stderr, p.returncode, stdout_to)

    def start_together(self, build, entry, work, io, runs, round_number):
        """Starts one process for each argument list at once, then waits for them all; returns their
        (stdout, stderr, status) in order."""
        env = self.fault_env(entry, work, None if build == "native" else self.wine_env)
        if "shuffled_writes" in entry:
            # A barrier of its own for each round: the file counts the runs that got to their write.
            env = dict(env, OUTPUT_FAULTS_BARRIER=str(io / f"barrier{round_number}"),
                       OUTPUT_FAULTS_PARTIES=str(len(runs)))
        started = []
        try:
            for k, args in enumerate(runs):
                if build == "native":
                    argv = self.native_argv(args)
                    with open(io / f"stdout{k}", "wb") as out, open(io / f"stderr{k}", "wb") as err:
                        started.append(subprocess.Popen(argv, cwd=work, env=env, stdin=subprocess.DEVNULL,
                                                        stdout=out, stderr=err, preexec_fn=size_limit(entry)))
                else:
                    started.append(subprocess.Popen(self.launcher_argv(windows_command_line(args), io, tag=str(k)),
                                                    cwd=work, env=env, stdin=subprocess.DEVNULL,
                                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE))
            outcomes = []
            for k, p in enumerate(started):
                if build == "native":
                    p.wait(timeout=RUN_LIMIT_SECONDS)
                    outcomes.append(((io / f"stdout{k}").read_bytes(), (io / f"stderr{k}").read_bytes(),
                                     posix_status(p.returncode)))
                else:
                    out, err = p.communicate(timeout=RUN_LIMIT_SECONDS)
                    outcomes.append(self.launcher_outcome(io, out, err, p.returncode, tag=str(k)))
            return outcomes
        finally:
            for p in started:
                if p.poll() is None:
                    p.kill()
                    p.wait()

    def run_together(self, build, entry, work, io, group_dir, want_stdout, want_exit):
        """together: rounds of runs at once; every run ends as one run would, and after each round the
        files of expected_one_of hold one of their values."""
        spec = entry["together"]
        runs = [spec["runs"][k % len(spec["runs"])] for k in range(spec["times"])]
        first, failed_rounds = [], 0
        for r in range(1, spec["rounds"] + 1):
            problems = []
            for k, (stdout, stderr, status) in enumerate(self.start_together(build, entry, work, io, runs, r)):
                label = f"round {r}, run {k + 1} {runs[k]}: "
                if status != want_exit:
                    problems.append(f"{label}exit status {status}, expected {want_exit}")
                problems += compare_bytes(f"{label}stdout", want_stdout, stdout)
                if stderr:
                    problems.append(f"{label}standard error not empty: {stderr[:200]!r}")
            problems += one_of_problems(entry, work, group_dir, f"after round {r}: ")
            if problems:
                failed_rounds += 1
                first = first or problems
        if failed_rounds:
            return [f"{failed_rounds} of {spec['rounds']} rounds failed; the first:"] + first
        return []

    def run(self, case, build):
        entry, group_dir = case["entry"], case["dir"]
        if entry.get("plain_only") and build == "native" and not self.plain_native():
            raise Skip("needs the native converter running by itself, not wrapped or sanitized")
        tmp = Path(tempfile.mkdtemp(prefix="dxf2morvex-e2e-"))
        feeds = None
        try:
            work, io = tmp / "work", tmp / "io"
            work.mkdir()
            io.mkdir()
            for d in entry.get("dirs", []):
                (work / relative_path(d)).mkdir(parents=True, exist_ok=True)
            for name, value in entry.get("files", {}).items():
                path = work / relative_path(name)
                path.parent.mkdir(parents=True, exist_ok=True)
                if isinstance(value, dict) and set(value) == {"zeros"}:
                    with open(path, "wb") as f:
                        f.truncate(int(value["zeros"]))  # sparse: costs no disk
                else:
                    path.write_bytes(value_bytes(value, group_dir))
            readonly = [relative_path(n) for n in entry.get("readonly", [])]
            for name in readonly:
                if not (work / name).is_file():
                    raise CaseError(f"readonly names a file of the case: {name}")
                make_read_only(work / name)
            feeds = Feeds(entry, build, work, group_dir, (self.wine_env or {}).get("WINEPREFIX"))
            before_files, before_dirs = snapshot(work)
            want_files = dict(before_files)
            for name, value in entry.get("expected", {}).items():
                want_files[relative_path(name).as_posix()] = value_bytes(value, group_dir)
            want_stdout = value_bytes(with_work_folder(entry, entry.get("stdout", ""), work), group_dir)
            want_exit = entry.get("exit", 0)

            if "together" in entry:
                problems = self.run_together(build, entry, work, io, group_dir, want_stdout, want_exit)
            else:
                watchdog = Watchdog(entry, feeds, work)
                feeds.start()
                try:
                    with watchdog:
                        stdout, stderr, status = self.start(build, entry, work, io, stdin=feeds.stdin)
                except CaseError:
                    if not watchdog.fired:
                        raise
                    return [f"still running after {watchdog.seconds} s; ended"]  # the launcher too
                finally:
                    feeds.close()

                problems = []
                if watchdog.fired:
                    problems.append(f"still running after {watchdog.seconds} s; its inputs were cut off")
                if status != want_exit:
                    problems.append(f"exit status {status}, expected {want_exit}")
                if entry.get("console"):
                    problems += compare_bytes("screen text", screen_text(want_stdout), screen_text(stdout))
                else:
                    problems += compare_bytes("stdout", want_stdout, stdout)
                if stderr:
                    problems.append(f"standard error not empty: {stderr[:200]!r}")
                problems += one_of_problems(entry, work, group_dir)
            one_of = {relative_path(n).as_posix() for n in entry.get("expected_one_of", {})}
            after_files, after_dirs = snapshot(work)
            for name in sorted(set(want_files) | set(after_files)):
                if name in one_of:
                    continue  # checked above
                if name not in after_files:
                    problems.append(f"file {name} missing after the run")
                elif name not in want_files:
                    problems.append(f"file {name} appeared: {after_files[name][:80]!r}")
                else:
                    what = "unchanged" if name in before_files and name not in entry.get("expected", {}) else ""
                    problems += compare_bytes(f"file {name}" + (f" (should be {what})" if what else ""),
                                              want_files[name], after_files[name])
            for d in sorted(after_dirs ^ before_dirs):
                problems.append(f"folder {d} {'appeared' if d in after_dirs else 'vanished'}")
            return problems
        finally:
            if feeds:
                feeds.close()
            release_read_only(work, entry.get("readonly", []))
            if self.opts.keep:
                print(f"kept {tmp}", file=sys.stderr)
            else:
                shutil.rmtree(tmp, ignore_errors=True)


def is_heavy(case):
    return any(isinstance(v, dict) and "zeros" in v and int(v["zeros"]) > LARGE
               for v in case["entry"].get("files", {}).values())


def fixture_bytes(case):
    """The bytes the case's files and expected outputs take (sparse zeros count nothing)."""
    total = 0
    one_of = [v for values in case["entry"].get("expected_one_of", {}).values() for v in values]
    for key in ("files", "expected"):
        for v in list(case["entry"].get(key, {}).values()) + (one_of if key == "expected" else []):
            if isinstance(v, dict) and "repeat" in v:
                total += len(repeated_bytes(v["repeat"]))
            elif isinstance(v, dict) and "file" in v:
                total += len(value_bytes(v, case["dir"]))
    return total


def run_one(runner, case, build):
    try:
        if build == "native" and runner.opts.wrap and runner.opts.wrap_limit is not None \
                and fixture_bytes(case) > runner.opts.wrap_limit:
            raise Skip(f"fixtures above {runner.opts.wrap_limit} bytes are not run under {runner.opts.wrap[0]}")
        return runner.run(case, build)
    except Skip:
        raise
    except CaseError as e:
        return [f"bad case: {e}"]
    except subprocess.TimeoutExpired:
        return [f"still running after {RUN_LIMIT_SECONDS} s; stopped"]


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--native", help="the native converter")
    ap.add_argument("--windows", help="dxf2morvex.exe, run under Wine")
    ap.add_argument("--launcher", help="windows_launch.exe (default: beside dxf2morvex.exe)")
    ap.add_argument("--wineprefix", help="default: wineprefix beside dxf2morvex.exe")
    ap.add_argument("--faults-library", metavar="PATH",
                    help=f"{FAULTS_LIBRARY} from the native build, for the Windows runs that preload it "
                         "(default: beside --native)")
    ap.add_argument("--only", metavar="REGEX", help="run the cases whose group/name matches")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    ap.add_argument("--keep", action="store_true", help="keep the working folders")
    ap.add_argument("--wrap", metavar="COMMAND", default="",
                    help="run the native converter under this command, e.g. \"valgrind --error-exitcode=99 -q\"")
    ap.add_argument("--wrap-limit", metavar="BYTES", type=int,
                    help="with --wrap: skip the cases whose fixtures and outputs take more bytes")
    ap.add_argument("-v", "--verbose", action="store_true", help="list passing runs too")
    opts = ap.parse_args()
    if not opts.native and not opts.windows:
        ap.error("give --native, --windows or both")
    opts.wrap = shlex.split(opts.wrap)
    if opts.native:
        opts.native = str(Path(opts.native).resolve())
    if opts.windows:
        opts.windows = str(Path(opts.windows).resolve())
        opts.launcher = str(Path(opts.launcher or Path(opts.windows).parent / "windows_launch.exe").resolve())

    runner = Runner(opts)
    runner.warm_up()
    jobs, results, bad = [], [], []
    for case in load_cases(opts.only):
        if "error" in case:
            bad.append((case["id"], "table", [f"bad case: {case['error']}"]))
            continue
        try:
            builds = builds_of(case["entry"])
        except CaseError as e:
            bad.append((case["id"], "table", [f"bad case: {e}"]))
            continue
        for build in builds:
            if getattr(opts, build):
                jobs.append((case, build))
    # A case with a huge fixture may make a faulty build take that much memory: run those alone.
    light = [j for j in jobs if not is_heavy(j[0])]
    skipped = []

    def collect(case, build, outcome):
        try:
            results.append((case["id"], build, outcome()))
        except Skip as e:
            skipped.append((case["id"], build, str(e)))

    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, opts.jobs)) as pool:
        futures = [pool.submit(run_one, runner, case, build) for case, build in light]
        for (case, build), f in zip(light, futures):
            collect(case, build, f.result)
    for case, build in jobs:
        if is_heavy(case):
            collect(case, build, lambda: run_one(runner, case, build))
    results += bad

    for case_id, build, why in skipped:
        print(f"skip [{build}] {case_id}: {why}")

    failed = 0
    for case_id, build, problems in results:
        if problems:
            failed += 1
            print(f"FAIL [{build}] {case_id}")
            for p in problems:
                print(f"    {p}")
        elif opts.verbose:
            print(f"pass [{build}] {case_id}")
    print(f"{len(results) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
