#!/usr/bin/env python3
"""Velmora against vim and nano, side by side, in one run.

Every editor runs in a pseudo-terminal of 24x80 with TERM=xterm and a clean
temporary HOME, driven by keys as a user drives it. What the editor writes is
fed to a terminal emulator (libvterm through ctypes) and the waits poll the
emulated screen. Each workload runs once to warm up and then several times,
the editors interleaved; the table gives medians with min and max, and the
ratio of velmora to each peer. Raw results go to bench/results/ as JSON.
"""
import argparse
import ctypes
import ctypes.util
import fcntl
import json
import os
import pty
import random
import select
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

ROWS, COLS = 24, 80
HERE = os.path.dirname(os.path.abspath(__file__))


# ---- the terminal emulator ----

class VTermRect(ctypes.Structure):
    _fields_ = [("start_row", ctypes.c_int), ("end_row", ctypes.c_int),
                ("start_col", ctypes.c_int), ("end_col", ctypes.c_int)]


def load_vterm():
    for name in ("libvterm.so.0", "libvterm.so", ctypes.util.find_library("vterm")):
        if not name:
            continue
        try:
            lib = ctypes.CDLL(name)
            break
        except OSError:
            continue
    else:
        sys.exit("bench: libvterm is not installed (apt-get install libvterm-dev)")
    lib.vterm_new.restype = ctypes.c_void_p
    lib.vterm_new.argtypes = [ctypes.c_int, ctypes.c_int]
    lib.vterm_free.argtypes = [ctypes.c_void_p]
    lib.vterm_set_utf8.argtypes = [ctypes.c_void_p, ctypes.c_int]
    lib.vterm_input_write.restype = ctypes.c_size_t
    lib.vterm_input_write.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t]
    lib.vterm_output_read.restype = ctypes.c_size_t
    lib.vterm_output_read.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t]
    lib.vterm_obtain_screen.restype = ctypes.c_void_p
    lib.vterm_obtain_screen.argtypes = [ctypes.c_void_p]
    lib.vterm_screen_reset.argtypes = [ctypes.c_void_p, ctypes.c_int]
    lib.vterm_screen_enable_altscreen.argtypes = [ctypes.c_void_p, ctypes.c_int]
    lib.vterm_screen_get_text.restype = ctypes.c_size_t
    lib.vterm_screen_get_text.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t, VTermRect]
    return lib


VT = load_vterm()


class Screen:
    def __init__(self):
        self.vt = VT.vterm_new(ROWS, COLS)
        VT.vterm_set_utf8(self.vt, 1)
        self.screen = VT.vterm_obtain_screen(self.vt)
        VT.vterm_screen_enable_altscreen(self.screen, 1)
        VT.vterm_screen_reset(self.screen, 1)
        self.buf = ctypes.create_string_buffer(COLS * 4 + 8)

    def close(self):
        VT.vterm_free(self.vt)

    def feed(self, data):
        VT.vterm_input_write(self.vt, data, len(data))

    def replies(self):
        out = ctypes.create_string_buffer(4096)
        n = VT.vterm_output_read(self.vt, out, 4096)
        return out.raw[:n]

    def row(self, r):
        n = VT.vterm_screen_get_text(self.screen, self.buf, len(self.buf), VTermRect(r, r + 1, 0, COLS))
        return self.buf.raw[:n].decode("utf-8", "replace")

    def rows(self):
        return [self.row(r) for r in range(ROWS)]

    def text(self):
        return "\n".join(self.rows())


# ---- one editor in a pseudo-terminal ----

class Timeout(Exception):
    pass


class Session:
    """A child in a pty whose output is counted and fed to the emulator."""

    def __init__(self, argv, home, cwd):
        self.screen = Screen()
        self.bytes = 0
        self.start = time.monotonic()
        pid, fd = pty.fork()
        if pid == 0:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
            env = {"TERM": "xterm", "HOME": home, "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                   "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}
            os.chdir(cwd)
            try:
                os.execvpe(argv[0], argv, env)
            finally:
                os._exit(127)
        self.pid, self.fd = pid, fd
        os.set_blocking(fd, False)
        self.eof = False
        self.rusage = None
        self.status = None
        self.last_output = time.monotonic()

    def pump(self, timeout):
        """Reads what is there (waiting at most timeout); False at EOF."""
        if self.eof:
            return False
        r, _, _ = select.select([self.fd], [], [], timeout)
        if not r:
            return True
        try:
            data = os.read(self.fd, 65536)
        except OSError:
            data = b""
        if not data:
            self.eof = True
            return False
        self.bytes += len(data)
        self.last_output = time.monotonic()
        self.screen.feed(data)
        reply = self.screen.replies()
        if reply:
            self.write(reply)
        return True

    def write(self, data):
        """Writes all of data, reading output meanwhile so neither side blocks."""
        view = memoryview(data)
        while view:
            r, w, _ = select.select([self.fd], [self.fd], [], 1.0)
            if r:
                self.pump(0)
                if self.eof:
                    return
            if w:
                try:
                    n = os.write(self.fd, view[:4096])
                    view = view[n:]
                except BlockingIOError:
                    pass
                except OSError:
                    return

    def high_water_kb(self):
        """The peak resident size of the editor's own address space (VmHWM):
        unlike the rusage of a child forked from this driver, it does not
        count the driver's pages from before the exec."""
        try:
            with open(f"/proc/{self.pid}/status") as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        self.hwm = max(getattr(self, "hwm", 0), int(line.split()[1]))
        except OSError:
            pass
        return getattr(self, "hwm", 0)

    def quit(self, keys):
        """Notes the peak memory, then sends the keys that leave the editor."""
        self.high_water_kb()
        self.write(keys)

    def blocked_reading(self):
        """True when the child sleeps in a read of its terminal."""
        try:
            with open(f"/proc/{self.pid}/stat") as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
            with open(f"/proc/{self.pid}/wchan") as f:
                wchan = f.read()
        except OSError:
            return False
        return state == "S" and ("tty" in wchan or "wait" in wchan or "poll" in wchan or
                                 "select" in wchan or wchan in ("0", ""))

    def reads(self):
        """The read calls the child has made so far."""
        try:
            with open(f"/proc/{self.pid}/io") as f:
                for line in f:
                    if line.startswith("syscr:"):
                        return int(line.split()[1])
        except (OSError, ValueError):
            pass
        return 0

    def handled(self, reads, timeout=10.0):
        """Waits until the child has read again since it had made `reads`
        read calls, and sleeps reading its terminal: what was written before
        has been read and acted on, its output read here."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            self.pump(0.0002)
            if self.eof:
                return
            if self.reads() > reads and self.blocked_reading():
                self.pump(0.0005)
                if self.blocked_reading():
                    return
        raise Timeout("waiting for the editor to read a key")

    def wait_for(self, pred, timeout=60.0, what="screen"):
        """Polls the screen every 2 ms until pred(screen) holds; returns the time."""
        end = time.monotonic() + timeout
        while True:
            if pred(self.screen):
                return time.monotonic()
            if time.monotonic() > end:
                raise Timeout(f"waiting for {what}; screen:\n{self.screen.text()}")
            if not self.pump(0.002) and not pred(self.screen):
                raise Timeout(f"editor ended while waiting for {what}; screen:\n{self.screen.text()}")

    def wait_quiet(self, quiet=0.15, timeout=60.0):
        """Waits until no output came for `quiet` seconds and the child is reading."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            self.pump(0.005)
            if self.eof:
                return
            if time.monotonic() - self.last_output >= quiet and self.blocked_reading():
                return
        raise Timeout("waiting for the editor to settle")

    def wait_exit(self, timeout=60.0):
        end = time.monotonic() + timeout
        while not self.eof and time.monotonic() < end:
            self.pump(0.01)
        if not self.eof:
            os.kill(self.pid, 9)
        _, status, ru = os.wait4(self.pid, 0)
        self.end = time.monotonic()
        self.status, self.rusage = status, ru
        os.close(self.fd)
        self.screen.close()
        if time.monotonic() > end:
            raise Timeout("waiting for the editor to exit")

    def kill(self):
        try:
            os.kill(self.pid, 9)
            os.wait4(self.pid, 0)
        except OSError:
            pass
        try:
            os.close(self.fd)
        except OSError:
            pass


# ---- the editors ----

ESC = b"\x1b"


def ctl(c):
    return bytes([ord(c.upper()) - 64])


EDITORS = {
    "velmora": {
        "argv": lambda binary, f: [binary, f],
        "end": ESC + b">",
        "page": ctl("v"),
        "quit": ctl("x") + ctl("c"),
        "quit_nosave": ctl("x") + ctl("c"),
        "change_first": ctl("d") + b"Z",
        "save": ctl("x") + ctl("s"),
        "saved": "[Wrote",
        "type_prefix": b"",
        "type_suffix": b"",
    },
    "vim": {
        "argv": lambda binary, f: ["vim", "-u", "NONE", "-i", "NONE", "-N", "-n", f],
        "end": b"G",
        "page": ctl("f"),
        "quit": b":q!\r",
        "quit_nosave": b":q!\r",
        "change_first": b"rZ",
        "save": b":w\r",
        "saved": "written",
        "type_prefix": b"i",
        "type_suffix": ESC,
    },
    "nano": {
        "argv": lambda binary, f: ["nano", "--ignorercfiles", f],
        "end": ESC + b"/",
        "page": ctl("v"),
        "quit": ctl("x"),
        "quit_nosave": ctl("x"),
        "change_first": ctl("d") + b"Z",
        "save": ctl("s"),
        "saved": "Wrote",
        "type_prefix": b"",
        "type_suffix": b"",
    },
    "kakoune": {
        "cmd": "kak",
        "argv": lambda binary, f: ["kak", "-n", f],
        "end": b"ge",
        "page": ctl("f"),
        "quit": b":q!\r",
        "quit_nosave": b":q!\r",
        "change_first": b"rZ",
        "save": b":w\r",
        "saved": None,          # no message: the changed mark goes away
        "modified": "[+]",
        "type_prefix": b"i",
        "type_suffix": ESC,
        # An escape arriving with the next key reads as a meta key.
        "leave_insert": lambda s: "insert" not in s.row(ROWS - 1),
    },
    "joe": {
        "argv": lambda binary, f: ["joe", f],
        "end": ctl("k") + b"v",
        "page": ctl("v"),
        "quit": ctl("c"),
        "quit_nosave": ctl("c"),
        "change_first": ctl("d") + b"Z",
        "save": ctl("k") + b"d\r",
        "saved": "saved",
        "type_prefix": b"",
        "type_suffix": b"\r",   # it adds no newline at the end of a file
    },
}

# Velmora in the C locale, to hold UTF-8 mode (what "velmora" runs in, under
# LANG=C.UTF-8) against byte mode on the same files.
EDITORS["velmora-c"] = dict(EDITORS["velmora"],
                            argv=lambda binary, f: ["env", "LC_ALL=C", "LANG=C", binary, f])
# Velmora with a short wait for the rest of a key sequence: a lone ESC acts
# after 10 ms instead of the default half second.
EDITORS["velmora-esc10"] = dict(EDITORS["velmora"],
                                argv=lambda binary, f: [binary, "-i$esctime", "10", f])
# The workloads an editor variant runs in (all, when it is not named here).
ONLY = {"velmora-esc10": {"search", "regex-search", "replace", "lone-esc"}}


# ---- test files, generated deterministically ----

WORDS = ("alpha bravo charlie delta echo foxtrot golf hotel india juliet kilo lima mike "
         "november oscar papa quebec romeo sierra tango uniform victor whiskey xray yankee zulu "
         "line text edit buffer window screen").split()


def words_line(rng, n):
    out = []
    size = 0
    while size < n:
        w = rng.choice(WORDS)
        out.append(w)
        size += len(w) + 1
    return " ".join(out)[:n].rstrip() or "x"


def make_files(dirname):
    rng = random.Random(1)
    big = os.path.join(dirname, "big.txt")
    if not os.path.exists(big):
        with open(big, "w") as f:
            for i in range(1_000_000):
                f.write(words_line(rng, rng.randint(20, 100)) + "\n")
    with open(big, "rb") as f:
        first = f.readline().decode().strip()
        f.seek(-200, 2)
        last = f.read().decode().rstrip("\n").rsplit("\n", 1)[-1]
    scroll = os.path.join(dirname, "scroll.txt")
    if not os.path.exists(scroll):
        with open(scroll, "w") as f:
            for i in range(1, 20001):
                f.write(f"L{i:05d} " + words_line(rng, 57) + "\n")
    lines = []
    size = 0
    while size < 200 * 1024:
        ln = words_line(rng, rng.randint(20, 70))
        lines.append(ln)
        size += len(ln) + 1
    typed = "\n".join(lines)
    return {"big": big, "big_first": first[:60], "big_last": last[:60], "scroll": scroll,
            "typed": typed}


# ---- workloads: each returns a result record for one run ----

def visible(text):
    return lambda s: any(text in r for r in s.rows())


def fresh_dirs(root):
    home = tempfile.mkdtemp(dir=root, prefix="home")
    work = tempfile.mkdtemp(dir=root, prefix="work")
    return home, work


def finish(sess, t0, waits, latency, extra=None):
    sess.wait_exit()
    ru = sess.rusage
    rec = {"wall": max(0.0, sess.end - t0 - waits * latency),
           "cpu": ru.ru_utime + ru.ru_stime,
           "rss_kb": sess.high_water_kb(),
           "bytes": sess.bytes}
    if extra:
        rec.update(extra)
    return rec


def w_start(ed, binary, files, root, latency):
    home, work = fresh_dirs(root)
    name = "new.txt"
    t0 = time.monotonic()
    s = Session(EDITORS[ed]["argv"](binary, name), home, work)
    try:
        s.wait_for(visible(name), what="the first screen")
        s.quit(EDITORS[ed]["quit_nosave"])
        return finish(s, t0, 1, latency)
    except Timeout:
        s.kill()
        raise


def w_open(ed, binary, files, root, latency):
    home, work = fresh_dirs(root)
    e = EDITORS[ed]
    t0 = time.monotonic()
    s = Session(e["argv"](binary, files["big"]), home, work)
    try:
        s.wait_for(visible(files["big_first"]), what="the first line")
        s.write(e["end"])
        s.wait_for(visible(files["big_last"]), what="the last line")
        s.quit(e["quit_nosave"])
        return finish(s, t0, 2, latency)
    except Timeout:
        s.kill()
        raise


def wait_modified(s, e):
    """For an editor that shows no message on saving, waits until its
    changed-buffer mark shows, so that its going away means the save."""
    if "modified" in e:
        s.wait_for(visible(e["modified"]), timeout=300, what="the changed mark")


def saved(e):
    if e["saved"] is None:
        return lambda s: not visible(e["modified"])(s)
    return visible(e["saved"])


def w_save(ed, binary, files, root, latency):
    home, work = fresh_dirs(root)
    e = EDITORS[ed]
    target = os.path.join(work, "big.txt")
    shutil.copyfile(files["big"], target)
    t0 = time.monotonic()
    s = Session(e["argv"](binary, "big.txt"), home, work)
    try:
        s.wait_for(visible(files["big_first"]), what="the first line")
        s.write(e["change_first"])
        wait_modified(s, e)
        s.write(e["save"])
        s.wait_for(saved(e), what="the save message")
        s.quit(e["quit"])
        rec = finish(s, t0, 2, latency)
    except Timeout:
        s.kill()
        raise
    with open(files["big"], "rb") as f:
        want = b"Z" + f.read()[1:]
    with open(target, "rb") as f:
        got = f.read()
    rec["correct"] = got == want
    os.unlink(target)
    return rec


def w_type(ed, binary, files, root, latency):
    home, work = fresh_dirs(root)
    e = EDITORS[ed]
    t0 = time.monotonic()
    s = Session(e["argv"](binary, "typed.txt"), home, work)
    try:
        s.wait_for(visible("typed.txt"), what="the first screen")
        data = e["type_prefix"] + files["typed"].replace("\n", "\r").encode()
        for i in range(0, len(data), 4096):
            s.write(data[i:i + 4096])
        wait_modified(s, e)
        s.write(e["type_suffix"])
        if "leave_insert" in e:
            s.wait_for(e["leave_insert"], timeout=300, what="the end of inserting")
        s.write(e["save"])
        s.wait_for(saved(e), timeout=300, what="the save message")
        s.quit(e["quit"])
        rec = finish(s, t0, 2, latency)
    except Timeout:
        s.kill()
        raise
    with open(os.path.join(work, "typed.txt"), "rb") as f:
        rec["correct"] = f.read() == (files["typed"] + "\n").encode()
    return rec


def top_line(screen):
    nums = []
    for r in screen.rows():
        if len(r) >= 6 and r[0] == "L" and r[1:6].isdigit():
            nums.append(int(r[1:6]))
    return min(nums) if nums else None


def page_done(screen, before):
    """A page that is drawn completely: its top line has changed and every
    text row shows the line after the one above it."""
    nums = [int(r[1:6]) for r in screen.rows() if len(r) >= 6 and r[0] == "L" and r[1:6].isdigit()]
    if len(nums) < 10 or nums[0] == before:
        return False
    return all(b == a + 1 for a, b in zip(nums, nums[1:]))


def last_line(screen):
    nums = [int(r[1:6]) for r in screen.rows() if len(r) >= 6 and r[0] == "L" and r[1:6].isdigit()]
    return max(nums) if nums else None


def scroll_run(ed, binary, files, root, latency, pages):
    """The 20,000-line file on its first screen, then pages(session, keys)
    for the page-downs; the bytes and the lines of progress they cost."""
    home, work = fresh_dirs(root)
    e = EDITORS[ed]
    s = Session(e["argv"](binary, files["scroll"]), home, work)
    try:
        s.wait_for(lambda sc: top_line(sc) == 1, what="the first line")
        s.wait_quiet()
        b0 = s.bytes
        first = last_line(s.screen)
        wall = pages(s, e["page"])
        progress = max(1, last_line(s.screen) - first)
        used = s.bytes - b0
        s.quit(e["quit_nosave"])
        rec = finish(s, time.monotonic(), 0, latency)
    except Timeout:
        s.kill()
        raise
    rec.update({"wall": wall, "progress": progress, "bytes": used,
                "bytes_per_line": used / progress, "wall_per_line": wall / progress})
    return rec


def w_scroll_step(ed, binary, files, root, latency):
    def pages(s, key):
        t0 = time.monotonic()
        for _ in range(300):
            before = top_line(s.screen)
            s.write(key)
            s.wait_for(lambda sc: page_done(sc, before), what="a page down")
        wall = time.monotonic() - t0 - 300 * latency
        s.wait_quiet()
        return wall
    return scroll_run(ed, binary, files, root, latency, pages)


def w_scroll_burst(ed, binary, files, root, latency):
    def pages(s, key):
        t0 = time.monotonic()
        s.write(key * 300)
        s.wait_quiet(quiet=0.3)
        return time.monotonic() - t0
    return scroll_run(ed, binary, files, root, latency, pages)


MACRO_LOOP = 1000000

# The same loop in each editor's own language: a user variable counted up
# with an addition and a comparison a million times; a wrong count fails the
# run with a non-zero exit.
LOOP_SCRIPTS = {
    "velmora": ("loop.cmd",
                "set %i 0\n"
                f"!while &les %i {MACRO_LOOP}\n"
                "    set %i &add %i 1\n"
                "!endwhile\n"
                f"!if &not &equ %i {MACRO_LOOP}\n"
                "    wrong-count\n"
                "!endif\n"),
    "vim": ("loop.vim",
            "let i = 0\n"
            f"while i < {MACRO_LOOP}\n"
            "    let i = i + 1\n"
            "endwhile\n"
            f"if i != {MACRO_LOOP}\n"
            "    cquit\n"
            "endif\n"
            "qall!\n"),
}


def batch_run(argv, home, work):
    """Runs an editor without a terminal; wall, CPU and peak memory."""
    env = dict(os.environ, HOME=home, TERM="dumb")
    t0 = time.monotonic()
    proc = subprocess.Popen(argv, cwd=work, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # The peak memory is read from the running process (a child's own
    # rusage keeps the parent's high-water mark across exec).
    hwm = 0
    while True:
        done, status, ru = os.wait4(proc.pid, os.WNOHANG)
        if done:
            break
        try:
            with open(f"/proc/{proc.pid}/status") as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        hwm = max(hwm, int(line.split()[1]))
        except OSError:
            pass
        time.sleep(0.002)
    wall = time.monotonic() - t0
    proc.returncode = os.waitstatus_to_exitcode(status)
    return {"wall": wall, "cpu": ru.ru_utime + ru.ru_stime, "rss_kb": hwm,
            "bytes": 0, "correct": proc.returncode == 0}


def batch_argv(ed, binary, script, *files):
    if ed == "velmora":
        return [binary, "-b", script, *files]
    return ["vim", "-u", "NONE", "-i", "NONE", "-N", "-n", "-es", "-S", script, *files]


def w_macro_loop(ed, binary, files, root, latency):
    """The loop run without a terminal: velmora's batch mode, vim's silent
    Ex mode. Editors without a script language are not measured."""
    if ed not in LOOP_SCRIPTS:
        return {"error": f"{ed} has no script language (not measured)"}
    home, work = fresh_dirs(root)
    name, text = LOOP_SCRIPTS[ed]
    script = os.path.join(work, name)
    with open(script, "w") as f:
        f.write(text)
    return batch_run(batch_argv(ed, binary, script), home, work)


# ---- search and replace workloads ----

SEARCH_LAST = "zanzibar is here at the end"

# Keys that start a search, switch it to regular expressions (velmora: M-x
# add-mode MAGIC, then the search), and end the pattern; None where an editor
# cannot be driven so. Velmora's patterns end with ESC alone, as a user ends
# them: the ESC then waits for the rest of a key sequence ("$esctime", half a
# second by default, 10 ms in velmora-esc10) before the search runs.
SEARCH_KEYS = {
    "velmora": {"search": ctl("s"), "regex": ESC + b"xadd-mode\rMAGIC\r" + ctl("s"),
                "end": ESC,
                "replace": ESC + b"R", "with": ESC, "replace_end": ESC,
                "with_prompt": "with", "replaced": "substitutions"},
    "vim": {"search": b"/", "regex": b"/", "end": b"\r",
            "replace": b":%s/", "with": b"/", "replace_end": b"/g\r",
            "with_prompt": None, "replaced": "substitutions"},
    "nano": {"search": ctl("w"), "regex": ctl("w") + ESC + b"r", "end": b"\r",
             "replace": None},
    "kakoune": {"search": b"/", "regex": b"/", "end": b"\r", "replace": None},
    # joe asks for its search options after the text: Return takes none.
    "joe": {"search": ctl("k") + b"f", "regex": None, "end": b"\r\r", "replace": None},
}
SEARCH_KEYS["velmora-esc10"] = SEARCH_KEYS["velmora"]
SEARCH_KEYS["velmora-c"] = SEARCH_KEYS["velmora"]
# velmora: a class and a closure need MAGIC mode; vim and nano take the same
# text as a regular expression.
REGEX = b"[xz]anzi[a-z]*r is"


def search_files(files):
    """The 60 MB file with one more last line holding a word found nowhere
    else, and a file of the same size where about 2,000,000 words hold "the"."""
    data = os.path.dirname(files["big"])
    found = os.path.join(data, "search.txt")
    if not os.path.exists(found):
        with open(files["big"], "rb") as src, open(found + ".part", "wb") as dst:
            shutil.copyfileobj(src, dst)
            dst.write(SEARCH_LAST.encode() + b"\n")
        os.rename(found + ".part", found)
    prose = os.path.join(data, "prose.txt")
    if not os.path.exists(prose):
        rng = random.Random(7)
        words = ["the", "other", "these", "alpha", "bravo", "charlie", "delta", "echo",
                 "foxtrot", "golf", "hotel", "india", "juliet", "kilo", "lima"]
        with open(prose + ".part", "w") as f:
            for i in range(1_000_000):
                n = rng.randint(20, 100)
                out, size = [], 0
                while size < n:
                    w = rng.choice(words)
                    out.append(w)
                    size += len(w) + 1
                f.write(" ".join(out)[:n].rstrip() + "\n")
        os.rename(prose + ".part", prose)
    return found, prose


def search_run(ed, binary, files, root, latency, pattern, regex):
    if ed not in SEARCH_KEYS:
        return {"error": "not run: this editor has no such search"}
    keys = SEARCH_KEYS[ed]
    start = keys["regex"] if regex else keys["search"]
    if start is None:
        return {"error": "not run: this editor has no such search"}
    found, _ = search_files(files)
    home, work = fresh_dirs(root)
    e = EDITORS[ed]
    s = Session(e["argv"](binary, found), home, work)
    try:
        s.wait_for(visible(files["big_first"]), what="the first line")
        t0 = time.monotonic()
        s.write(start + pattern + keys["end"])
        seen = s.wait_for(visible(SEARCH_LAST), what="the last line")
        s.quit(e["quit_nosave"])
        rec = finish(s, t0, 1, latency)
    except Timeout:
        s.kill()
        raise
    rec["wall"] = max(0.0, seen - t0 - latency)
    return rec


def w_search(ed, binary, files, root, latency):
    return search_run(ed, binary, files, root, latency, b"zanzibar", False)


def w_regex_search(ed, binary, files, root, latency):
    return search_run(ed, binary, files, root, latency, REGEX, True)


def w_replace(ed, binary, files, root, latency):
    keys = SEARCH_KEYS.get(ed, {"replace": None})
    if keys["replace"] is None:
        return {"error": "not run: the goal compares with vim"}
    _, prose = search_files(files)
    home, work = fresh_dirs(root)
    e = EDITORS[ed]
    target = os.path.join(work, "prose.txt")
    shutil.copyfile(prose, target)
    s = Session(e["argv"](binary, "prose.txt"), home, work)
    try:
        with open(prose, "rb") as f:
            first = f.readline().decode().strip()[:60]
        s.wait_for(visible(first), what="the first line")
        t0 = time.monotonic()
        # Each prompt is typed and ended, and looked at, as a user does: an
        # ESC that ends a prompt is not followed at once by another key.
        waits = 2
        if keys["with_prompt"] is not None:
            s.write(keys["replace"] + b"the" + keys["with"])
            s.wait_for(lambda sc: sc.row(ROWS - 1).startswith(keys["with_prompt"]),
                       what="the replacement prompt")
            s.write(b"THE" + keys["replace_end"])
            waits += 1
        else:
            s.write(keys["replace"] + b"the" + keys["with"] + b"THE" + keys["replace_end"])
        s.wait_for(lambda sc: keys["replaced"] in sc.row(ROWS - 1), timeout=600,
                   what="the end of the replacing")
        s.write(e["save"])
        seen = s.wait_for(visible(e["saved"]), timeout=600, what="the save message")
        s.quit(e["quit"])
        rec = finish(s, t0, waits, latency)
    except Timeout:
        s.kill()
        raise
    rec["wall"] = max(0.0, seen - t0 - waits * latency)
    with open(prose, "rb") as f:
        want = f.read().replace(b"the", b"THE")
    with open(target, "rb") as f:
        rec["correct"] = f.read() == want
    os.unlink(target)
    return rec


# Keys that make each editor act on a lone ESC, and what shows it acted:
# velmora ends a search prompt (a pattern found nowhere), vim and kakoune
# leave insert mode.
LONE_ESC = {
    "velmora": {"before": ctl("s") + b"qqq", "ready": lambda r: "qqq" in r,
                "acted": lambda r: r.startswith("Not found")},
    "vim": {"before": b"i", "ready": lambda r: "INSERT" in r,
            "acted": lambda r: "INSERT" not in r},
    "kakoune": {"before": b"i", "ready": lambda r: "insert" in r,
                "acted": lambda r: "insert" not in r},
}
LONE_ESC["velmora-esc10"] = LONE_ESC["velmora"]
LONE_ESC["velmora-c"] = LONE_ESC["velmora"]


def w_lone_esc(ed, binary, files, root, latency):
    """ESC pressed alone, 20 times: from the ESC until the editor acts on it;
    the run's value is the median of the 20."""
    keys = LONE_ESC.get(ed)
    if keys is None:
        return {"error": "not run: a lone ESC shows nothing in this editor"}
    home, work = fresh_dirs(root)
    e = EDITORS[ed]
    s = Session(e["argv"](binary, files["scroll"]), home, work)
    times = []
    try:
        s.wait_for(visible("L00001"), what="the first line")
        for _ in range(20):
            s.write(keys["before"])
            s.wait_for(lambda sc: keys["ready"](sc.row(ROWS - 1)), what="the prompt")
            s.wait_quiet(0.05)
            t0 = time.monotonic()
            s.write(ESC)
            seen = s.wait_for(lambda sc: keys["acted"](sc.row(ROWS - 1)), what="the ESC acted on")
            times.append(max(0.0, seen - t0 - latency))
        s.quit(e["quit_nosave"])
        rec = finish(s, t0, 1, latency)
    except Timeout:
        s.kill()
        raise
    rec["wall"] = statistics.median(times)
    rec["presses"] = times
    return rec


# The replace without a terminal, so that no prompt and no escape wait is
# timed: every "the" of the prose file replaced by "THE" and the file saved
# (replace-batch), or replaced, undone in one step and saved
# (replace-undo), in velmora's batch mode and vim's silent Ex mode, with the
# undo log on. The undo row also saves the replaced text to a second file
# first, so that an undo that gave back the file because nothing was
# replaced cannot pass.
REPLACE_SCRIPTS = {
    "velmora": {"replace": 'replace-string "the" "THE"\nsave-file\n',
                "undo": 'replace-string "the" "THE"\nwrite-file "replaced.txt"\n'
                        'undo\nwrite-file "prose.txt"\n'},
    "vim": {"replace": "%s/the/THE/g\nw\nqall!\n",
            "undo": "%s/the/THE/g\nw replaced.txt\nundo\nw!\nqall!\n"},
}


def replace_batch(ed, binary, files, root, undo):
    if ed not in REPLACE_SCRIPTS:
        return {"error": "not run: the goal compares with vim"}
    _, prose = search_files(files)
    home, work = fresh_dirs(root)
    target = os.path.join(work, "prose.txt")
    shutil.copyfile(prose, target)
    script = os.path.join(work, "replace.cmd" if ed == "velmora" else "replace.vim")
    with open(script, "w") as f:
        f.write(REPLACE_SCRIPTS[ed]["undo" if undo else "replace"])
    rec = batch_run(batch_argv(ed, binary, script, "prose.txt"), home, work)
    with open(prose, "rb") as f:
        original = f.read()
    with open(target, "rb") as f:
        saved = f.read()
    want = original.replace(b"the", b"THE")
    if undo:
        replaced = os.path.join(work, "replaced.txt")
        with open(replaced, "rb") as f:
            rec["correct"] = rec["correct"] and f.read() == want and saved == original
        os.unlink(replaced)
    else:
        rec["correct"] = rec["correct"] and saved == want
    os.unlink(target)
    return rec


def w_replace_batch(ed, binary, files, root, latency):
    return replace_batch(ed, binary, files, root, False)


def w_replace_undo(ed, binary, files, root, latency):
    return replace_batch(ed, binary, files, root, True)


MANY = 10_000
MANY_ARGV = {
    "velmora": lambda binary, names: [binary] + names,
    "vim": lambda binary, names: ["vim", "-u", "NONE", "-i", "NONE", "-N", "-n"] + names,
}
MANY_QUIT = {"velmora": ctl("x") + ctl("c"), "vim": b":qa!\r"}


def many_run(ed, binary, root, latency, exist):
    """Starts the editor on MANY files named on the command line (existing or
    missing ones) and leaves once the first is shown."""
    if ed not in MANY_ARGV:
        return {"error": "not run: the goal compares with vim"}
    home, work = fresh_dirs(root)
    names = [f"f{i:05d}.txt" for i in range(1, MANY + 1)]
    if exist:
        for i, n in enumerate(names, 1):
            with open(os.path.join(work, n), "w") as f:
                f.write(f"file {i:05d}\n")
    t0 = time.monotonic()
    s = Session(MANY_ARGV[ed](binary, names), home, work)
    try:
        s.wait_for(visible("file 00001" if exist else names[0]), timeout=600,
                   what="the first file")
        s.quit(MANY_QUIT[ed])
        rec = finish(s, t0, 1, latency)
    except Timeout:
        s.kill()
        raise
    rec["correct"] = sorted(os.listdir(work)) == (names if exist else [])
    shutil.rmtree(work, ignore_errors=True)
    return rec


def w_many_files(ed, binary, files, root, latency):
    return many_run(ed, binary, root, latency, True)


def w_many_missing(ed, binary, files, root, latency):
    return many_run(ed, binary, root, latency, False)


WORKLOADS = {
    "start": w_start,
    "open": w_open,
    "save": w_save,
    "type": w_type,
    "scroll-step": w_scroll_step,
    "scroll-burst": w_scroll_burst,
    "macro-loop": w_macro_loop,
    "search": w_search,
    "regex-search": w_regex_search,
    "replace": w_replace,
    "many-files": w_many_files,
    "many-missing": w_many_missing,
    "lone-esc": w_lone_esc,
    "replace-batch": w_replace_batch,
    "replace-undo": w_replace_undo,
}


# ---- syntax highlighting: velmora with and without it, vim with syntax on ----

def proc_cpu(pid):
    """Seconds the process has run on a processor so far, to the nanosecond
    (the scheduler's count; the clock ticks of /proc/PID/stat are 10 ms)."""
    try:
        with open(f"/proc/{pid}/schedstat") as f:
            return int(f.read().split()[0]) / 1e9
    except (OSError, ValueError, IndexError):
        return 0.0


def hl_files(files, dirname):
    """The 60 MB file under a .c name, and a real C file of 100,000 lines made
    of the repository's own sources one after another (again from the start
    when they run out), tabs expanded and lines cut to 78 columns so that no
    editor wraps or shifts them."""
    with open(HL_NOHL, "w") as f:
        f.write("set $synflag FALSE\n")
    big_c = os.path.join(dirname, "big.c")
    if not os.path.exists(big_c):
        os.symlink(files["big"], big_c)
    srcdir = os.path.join(HERE, "..", "src")
    sources = []
    for root, _, names in sorted(os.walk(srcdir)):
        for n in sorted(names):
            if n.endswith((".cpp", ".h")):
                with open(os.path.join(root, n), errors="replace") as f:
                    sources.extend(l.rstrip("\n").replace("\t", "    ")[:78].rstrip() for l in f)
    lines = []
    while len(lines) < 99_999:
        lines.extend(sources[:99_999 - len(lines)])
    lines.append("/* the end of the concatenated sources */")
    src_c = os.path.join(dirname, "src100k.c")
    with open(src_c, "w") as f:
        f.write("\n".join(lines) + "\n")
    first = next(l for l in lines if l.strip())
    return {"big_c": big_c, "src_c": src_c, "src_lines": lines,
            "src_first": first[:40].strip(), "src_last": lines[-1][:40]}


HL_NOHL = os.path.join(tempfile.gettempdir(), "velmora-bench-nohl.cmd")


def hl_editors():
    """velmora-nohl runs a startup file that turns highlighting off (written
    by hl_files); vim-syn is vim with its no-configuration switches and
    syntax highlighting on."""
    rc = HL_NOHL
    EDITORS["velmora-nohl"] = dict(EDITORS["velmora"], argv=lambda binary, f: [binary, "@" + rc, f])
    EDITORS["vim-syn"] = dict(EDITORS["vim"], cmd="vim", argv=lambda binary, f: [
        "vim", "-u", "NONE", "-i", "NONE", "-N", "-n", "--cmd", "filetype on", "--cmd", "syntax on", f])


def hl_open(ed, binary, files, root, latency, name, first, last):
    home, work = fresh_dirs(root)
    e = EDITORS[ed]
    t0 = time.monotonic()
    s = Session(e["argv"](binary, files[name]), home, work)
    try:
        s.wait_for(visible(first), what="the first line")
        t_first = time.monotonic() - t0
        s.write(e["end"])
        s.wait_for(visible(last), what="the last line")
        s.quit(e["quit_nosave"])
        return finish(s, t0, 2, latency, {"first": max(0.0, t_first - latency)})
    except Timeout:
        s.kill()
        raise


def w_hl_open_big(ed, binary, files, root, latency):
    return hl_open(ed, binary, files, root, latency, "big_c", files["big_first"], files["big_last"])


def w_hl_open_src(ed, binary, files, root, latency):
    return hl_open(ed, binary, files, root, latency, "src_c", files["src_first"], files["src_last"])


def w_hl_type(ed, binary, files, root, latency):
    """100 lines of C typed at the top of the 100,000-line file, each key as a
    typist's keys arrive: written once the editor has read the one before and
    waits again, so that it shows every key (keys written at once would let
    it skip screens, and how many it skipped would decide the bytes). CPU
    and bytes per key while typing."""
    home, work = fresh_dirs(root)
    e = EDITORS[ed]
    target = os.path.join(work, "src.c")
    shutil.copyfile(files["src_c"], target)
    s = Session(e["argv"](binary, target), home, work)
    try:
        s.wait_for(visible(files["src_first"]), what="the first screen")
        s.wait_quiet()
        b0, c0 = s.bytes, proc_cpu(s.pid)
        keys = 0
        s.write(e["type_prefix"])
        for i in range(100):
            text = f"int v{i:03d} = {i}; /* typed */\r".encode()
            for k in range(len(text)):
                before = s.reads()
                s.write(text[k:k + 1])
                s.handled(before)
            keys += len(text)
            s.wait_for(visible(f"int v{i:03d} = {i};"), what="the typed line")
        s.wait_quiet()
        cpu, used = proc_cpu(s.pid) - c0, s.bytes - b0
        s.write(e["type_suffix"])
        s.quit(e["quit_nosave"])
        if ed.startswith("velmora"):
            s.wait_quiet()
            s.write(b"y")
        rec = finish(s, time.monotonic(), 0, latency)
    except Timeout:
        s.kill()
        raise
    rec.update({"keys": keys, "cpu_per_key": cpu / keys, "bytes_per_key": used / keys, "bytes": used})
    return rec


def hl_shown(screen, lines, near):
    """The line (from 0) on the top row when the first 20 rows show lines
    one after another, looked for from near on; None otherwise."""
    rows = [r.rstrip() for r in screen.rows()[:20]]
    for k in range(max(0, near), min(len(lines) - 20, near + 60)):
        if all(rows[i] == lines[k + i] for i in range(20)):
            return k
    return None


def w_hl_scroll(ed, binary, files, root, latency):
    """300 page-downs through the C file, each waited for until the rows show
    the lines that follow: wall, CPU and bytes per line of progress."""
    home, work = fresh_dirs(root)
    e = EDITORS[ed]
    lines = files["src_lines"]
    s = Session(e["argv"](binary, files["src_c"]), home, work)
    try:
        s.wait_for(lambda sc: hl_shown(sc, lines, 0) == 0, what="the first screen")
        s.wait_quiet()
        b0, c0 = s.bytes, proc_cpu(s.pid)
        top = 0
        t0 = time.monotonic()
        for _ in range(300):
            s.write(e["page"])
            before = top
            s.wait_for(lambda sc: (hl_shown(sc, lines, before + 1) or 0) > before, what="a page down")
            top = hl_shown(s.screen, lines, before + 1)
        wall = time.monotonic() - t0 - 300 * latency
        s.wait_quiet()
        progress = max(1, top)
        cpu, used = proc_cpu(s.pid) - c0, s.bytes - b0
        s.quit(e["quit_nosave"])
        rec = finish(s, time.monotonic(), 0, latency)
    except Timeout:
        s.kill()
        raise
    rec.update({"wall": wall, "progress": progress, "bytes": used, "bytes_per_line": used / progress,
                "cpu_per_line": cpu / progress})
    return rec


HL_WORKLOADS = {
    "hl-open-big": w_hl_open_big,
    "hl-open-src": w_hl_open_src,
    "hl-type": w_hl_type,
    "hl-scroll": w_hl_scroll,
}


# The editors the highlighting rows compare; those rows run for no other, and
# these two run no other rows.
HL_EDITORS = {"velmora", "velmora-nohl", "vim-syn"}


def hl_register():
    """Adds the highlighting rows, run for velmora, velmora-nohl and vim-syn
    only (--workloads hl-open-big,... --editors velmora,velmora-nohl,vim-syn
    runs them alone)."""
    WORKLOADS.update(HL_WORKLOADS)
    hl_editors()
    for ed in HL_EDITORS - {"velmora"}:
        ONLY[ed] = set(HL_WORKLOADS)
    for wl in HL_WORKLOADS:
        GOALS[wl] = ("wall", 1.1)


def hl_report(results):
    """The goals of highlighting: against velmora without it and against vim
    with syntax on."""
    lines = []
    def med(wl, ed, key):
        runs = [r[key] for r in results.get(wl, {}).get(ed, []) if "error" not in r and key in r]
        return statistics.median(runs) if runs else None
    def ratio(wl, key, a, b, goal, less=True):
        x, y = med(wl, a, key), med(wl, b, key)
        if x is None or y is None or not y:
            return
        r = x / y
        ok = r <= goal if less else r < goal
        lines.append(f"{wl:13} {key} {a}/{b} = {r:.2f} (goal {'<=' if less else '<'} {goal}): "
                     f"{'met' if ok else 'NOT met'}")
    for wl in ("hl-open-big", "hl-open-src"):
        for key in ("first", "wall"):
            ratio(wl, key, "velmora", "velmora-nohl", 1.1)
            ratio(wl, key, "velmora", "vim-syn", 0.5)
    ratio("hl-type", "cpu_per_key", "velmora", "velmora-nohl", 1.2)
    ratio("hl-type", "bytes_per_key", "velmora", "velmora-nohl", 1.2)
    ratio("hl-scroll", "cpu_per_line", "velmora", "velmora-nohl", 1.2)
    ratio("hl-scroll", "bytes_per_line", "velmora", "velmora-nohl", 1.2)
    ratio("hl-scroll", "bytes_per_line", "velmora", "vim-syn", 1.0, less=False)
    for wl in HL_WORKLOADS:
        for ed in ("velmora", "velmora-nohl", "vim-syn"):
            vals = {k: med(wl, ed, k) for k in ("first", "wall", "cpu", "rss_kb", "cpu_per_key",
                                                "bytes_per_key", "bytes_per_line", "cpu_per_line")}
            shown = ", ".join(f"{k} {v:.4g}" for k, v in vals.items() if v is not None)
            if shown:
                lines.append(f"  {wl:13} {ed:13} {shown}")
    return "\n".join(["", "Highlighting:"] + lines) if lines else ""


def driver_latency(root):
    """How late the driver sees what a child writes: measured with a tiny child
    that stamps the time it writes, so waits can subtract it."""
    child = ("import os,time,tty\n"
             "tty.setraw(0)\n"
             "os.write(1, b'READY\\r\\n')\n"
             "for i in range(20):\n"
             "    os.read(0,1); t=time.monotonic(); os.write(1, b'HIT%d %.9f\\r\\n' % (i, t))\n")
    home, work = fresh_dirs(root)
    s = Session([sys.executable, "-c", child], home, work)
    lat = []
    try:
        s.wait_for(visible("READY"), timeout=10, what="the latency probe")
        for i in range(20):
            s.write(b"k")
            marker = f"HIT{i} "
            seen = s.wait_for(visible(marker), timeout=10, what="the latency probe")
            row = next(r for r in s.screen.rows() if marker in r)
            stamp = float(row.split(marker, 1)[1].split()[0])
            lat.append(seen - stamp)
        s.wait_exit()
    except (Timeout, ValueError, StopIteration):
        s.kill()
        return 0.0
    return max(0.0, statistics.median(lat))


def physical(files):
    out = {}
    for name, argv in (("cat", ["cat", files["big"]]), ("wc -l", ["wc", "-l", files["big"]]),
                       ("grep -c", ["grep", "-c", "alpha", files["big"]])):
        times = []
        for _ in range(3):
            t0 = time.monotonic()
            subprocess.run(argv, stdout=subprocess.DEVNULL, check=False)
            times.append(time.monotonic() - t0)
        out[name] = statistics.median(times)
    return out


# ---- report ----

GOALS = {
    # workload: (metric, factor against the faster peer, extra check)
    "open": ("wall", 0.25),
    "save": ("wall", 0.5),
    "type": ("wall", 0.25),
    "start": ("wall", 1.0),
    "scroll-step": ("bytes_per_line", 1.0),   # editors page by different amounts
    "scroll-burst": ("bytes", 1.0),
    "macro-loop": ("wall", 1.0),
    "search": ("wall", 0.25),
    "regex-search": ("wall", 1.0),
    "replace": ("wall", 0.5),   # against vim: nano is not run
    "many-files": ("wall", 1.0),     # 10,000 files on the command line, against vim
    "many-missing": ("wall", 1.0),   # 10,000 names of files that do not exist
    "lone-esc": ("wall", None),   # against the wait itself, see below
    "replace-batch": ("wall", 0.5),
    "replace-undo": ("rss_kb", 0.5),
}
# The search and replace goals hold for velmora with a short ESC wait (its
# own peer, velmora with the default wait, is no peer).
GOAL_EDITOR = {"search": "velmora-esc10", "regex-search": "velmora-esc10", "replace": "velmora-esc10"}


def summary(runs):
    ok = [r for r in runs if "error" not in r]
    if not ok:
        return None
    out = {}
    for key in ("wall", "cpu", "rss_kb", "bytes", "bytes_per_line"):
        vals = [r[key] for r in ok if key in r]
        if vals:
            out[key] = (statistics.median(vals), min(vals), max(vals))
    out["correct"] = all(r.get("correct", True) for r in ok)
    out["failures"] = len(runs) - len(ok)
    return out


def fmt(v, key):
    if key == "rss_kb":
        return f"{v / 1024:.1f}M"
    if key in ("bytes",):
        return f"{v:.0f}"
    if key == "bytes_per_line":
        return f"{v:.1f}"
    return f"{v:.3f}"


def report(results, editors, files, phys):
    lines = []
    head = f"{'workload':13} {'editor':13} {'wall s (min-max)':24} {'cpu s':7} {'peak RSS':9} {'tty bytes':10} {'B/line':7} ok"
    lines.append(head)
    lines.append("-" * len(head))
    goals = []
    for wl, per in results.items():
        sums = {ed: summary(per[ed]) for ed in editors}
        for ed in editors:
            s = sums[ed]
            if not per[ed]:
                continue   # a variant that does not run this workload
            if s is None:
                err = per[ed][0].get("error", "failed") if per[ed] else "not run"
                lines.append(f"{wl:13} {ed:13} failed: {err.splitlines()[0][:60]}")
                continue
            w = s["wall"]
            wall = f"{fmt(w[0], 'wall')} ({fmt(w[1], 'wall')}-{fmt(w[2], 'wall')})"
            bpl = fmt(s["bytes_per_line"][0], "bytes_per_line") if "bytes_per_line" in s else "-"
            lines.append(f"{wl:13} {ed:13} {wall:24} {fmt(s['cpu'][0], 'cpu'):7} "
                         f"{fmt(s['rss_kb'][0], 'rss_kb'):9} {fmt(s['bytes'][0], 'bytes'):10} {bpl:7} "
                         f"{'yes' if s['correct'] else 'NO'}")
        ged = GOAL_EDITOR.get(wl, "velmora")
        if sums.get(ged) is None:
            ged = "velmora"
        v = sums.get(ged)
        ratios = []
        for peer in editors:
            if peer.startswith("velmora") or v is None or sums[peer] is None:
                continue
            for key in ("wall", "bytes", "bytes_per_line"):
                if key not in v or key not in sums[peer]:
                    continue
                pv = sums[peer][key][0]
                if pv:
                    ratios.append(f"{key} {ged}/{peer} = {v[key][0] / pv:.2f}")
        if ratios:
            lines.append(f"{'':13} ratios: " + ", ".join(ratios))
        metric, factor = GOALS[wl]
        peers = [sums[p][metric][0] for p in editors if not p.startswith("velmora") and sums[p] is not None]
        if wl == "lone-esc":
            # One wait: half a second by default (never a second), and
            # within 10 ms of a wait of 10 ms.
            for name, lo, hi in (("velmora", 0.45, 0.6), ("velmora-esc10", 0.0, 0.02)):
                if sums.get(name) is not None:
                    w = sums[name]["wall"][0]
                    goals.append(f"{wl:13} {name} median {w:.3f} s in [{lo}, {hi}]: "
                                 f"{'met' if lo <= w <= hi else 'NOT met'}")
        elif v is not None and peers:
            best = min(peers)
            met = v[metric][0] <= factor * best and v["correct"]
            extra = ""
            if wl == "open":
                size_kb = os.path.getsize(files["big"]) / 1024
                rss_ok = v["rss_kb"][0] <= 1.4 * size_kb
                slowest = v["wall"][2] / best
                met = met and rss_ok and slowest <= 0.5
                extra = (f" (median {v['wall'][0] / best:.2f} x), slowest run {slowest:.2f} x (goal 0.5)"
                         f", peak RSS {v['rss_kb'][0] / size_kb:.2f} x file (goal 1.4)")
            if wl in ("replace", "replace-batch"):
                rss_best = min(sums[p]["rss_kb"][0] for p in editors
                               if not p.startswith("velmora") and sums[p] is not None)
                met = met and v["rss_kb"][0] <= 0.5 * rss_best
                extra = f", peak RSS {v['rss_kb'][0] / rss_best:.2f} x (goal 0.5)"
            if wl == "scroll-step" and "bytes_per_line" in v:
                bpl_ok = v["bytes_per_line"][0] <= 70
                met = met and bpl_ok
                extra = f", {v['bytes_per_line'][0]:.1f} bytes/line (goal 70)"
            who = "" if ged == "velmora" else f" ({ged})"
            goals.append(f"{wl:13} {metric} <= {factor} x best peer{who}{extra}: {'met' if met else 'NOT met'}")
        else:
            goals.append(f"{wl:13} not measured")
    lines.append("")
    lines.append("Physical references: " + ", ".join(f"{k} {v:.3f}s" for k, v in phys.items()))
    lines.append("")
    lines.append("Goals:")
    lines.extend(goals)
    return "\n".join(lines)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--velmora", default=os.path.join(HERE, "..", "build", "velmora"))
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--workloads", default=",".join(WORKLOADS))
    ap.add_argument("--editors", default="velmora,velmora-esc10,vim,nano,kakoune,joe,velmora-nohl,vim-syn")
    ap.add_argument("--data", default=os.path.join(tempfile.gettempdir(), "velmora-bench-data"))
    args = ap.parse_args()
    binary = os.path.abspath(args.velmora)
    editors = [e for e in args.editors.split(",") if e]
    for ed in editors:
        if not ed.startswith("velmora") and shutil.which(EDITORS[ed].get("cmd", ed)) is None:
            sys.exit(f"bench: {ed} is not installed")
    os.makedirs(args.data, exist_ok=True)
    print("bench: generating files ...", flush=True)
    files = make_files(args.data)
    if any(w in HL_WORKLOADS for w in args.workloads.split(",")):
        files.update(hl_files(files, args.data))
    root = tempfile.mkdtemp(prefix="velmora-bench-")
    latency = driver_latency(root)
    print(f"bench: driver latency {latency * 1000:.2f} ms (subtracted per wait)", flush=True)
    results = {}
    for wl in args.workloads.split(","):
        fn = WORKLOADS[wl]
        per = {ed: [] for ed in editors}
        for i in range(args.runs + 1):
            for ed in editors:
                if wl not in ONLY.get(ed, {wl}) or (wl in HL_WORKLOADS and ed not in HL_EDITORS):
                    continue
                try:
                    rec = fn(ed, binary, files, root, latency)
                except Timeout as exc:
                    rec = {"error": str(exc)}
                except OSError as exc:
                    rec = {"error": f"{type(exc).__name__}: {exc}"}
                if i > 0 or "error" in rec:
                    per[ed].append(rec)
            print(f"bench: {wl} round {i}/{args.runs} done", flush=True)
        results[wl] = per
        shutil.rmtree(root, ignore_errors=True)
        root = tempfile.mkdtemp(prefix="velmora-bench-")
    phys = physical(files)
    table = report(results, editors, files, phys) + hl_report(results)
    print()
    print(table)
    os.makedirs(os.path.join(HERE, "results"), exist_ok=True)
    stamp = time.strftime("%Y%m%d-%H%M%S")
    path = os.path.join(HERE, "results", f"bench-{stamp}.json")
    with open(path, "w") as f:
        json.dump({"latency": latency, "results": results, "physical": phys,
                   "table": table}, f, indent=1)
    print(f"\nbench: raw results in {path}")
    shutil.rmtree(root, ignore_errors=True)


hl_register()

if __name__ == "__main__":
    main()
