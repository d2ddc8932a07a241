"""A private X server for tests that drive a program as a user does: pointer and keys sent through
the server (XTEST, by xdotool), windows found and read back from the server (xdotool, xwd), and
a small decoder of xwd's dumps. On request a window manager (openbox) and a compositor (xcompmgr)
run on the server as on a desktop."""
import os
import re
import shutil
import struct
import subprocess
import tempfile
import time


class Image:
    """Pixels of a dump as (r, g, b) tuples, row by row."""

    def __init__(self, width, height, pixels):
        self.width = width
        self.height = height
        self.pixels = pixels

    def at(self, x, y):
        return self.pixels[y * self.width + x]

    def crop(self, x, y, width, height):
        x0, y0 = max(x, 0), max(y, 0)
        x1, y1 = min(x + width, self.width), min(y + height, self.height)
        rows = [self.pixels[r * self.width + x0:r * self.width + x1] for r in range(y0, y1)]
        return Image(max(x1 - x0, 0), max(y1 - y0, 0), [p for row in rows for p in row])

    def colours(self):
        return set(self.pixels)

    def write_ppm(self, path):
        with open(path, "wb") as out:
            out.write(b"P6 %d %d 255\n" % (self.width, self.height))
            out.write(bytes(c for p in self.pixels for c in p))


def stop(process, seconds=20):
    """Ends a process that still runs: asked first, then killed."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def _shift(mask):
    shift = 0
    while mask and not mask & 1:
        mask >>= 1
        shift += 1
    return shift, mask


def decode_xwd(data):
    """Decodes a dump of xwd (version 7, ZPixmap, true colour of 16 to 32 bits a pixel)."""
    if len(data) < 100:
        raise ValueError("xwd: short header")
    fields = struct.unpack(">25I", data[:100])
    (header_size, version, pixmap_format, _depth, width, height, _xoffset, byte_order,
     _unit, _bit_order, _pad, bits_per_pixel, bytes_per_line, visual_class, red_mask,
     green_mask, blue_mask, _bits_per_rgb, _entries, ncolors) = fields[:20]
    if version != 7 or pixmap_format != 2:
        raise ValueError("xwd: version %d, format %d" % (version, pixmap_format))
    if visual_class not in (4, 5) or bits_per_pixel not in (16, 24, 32):
        raise ValueError("xwd: visual class %d, %d bits a pixel" % (visual_class, bits_per_pixel))
    start = header_size + 12 * ncolors
    if len(data) < start + bytes_per_line * height:
        raise ValueError("xwd: %d bytes for %d rows" % (len(data) - start, height))
    step = bits_per_pixel // 8
    order = "little" if byte_order == 0 else "big"
    shifts = [_shift(m) for m in (red_mask, green_mask, blue_mask)]
    pixels = []
    for y in range(height):
        row = data[start + y * bytes_per_line:start + y * bytes_per_line + width * step]
        for x in range(0, width * step, step):
            value = int.from_bytes(row[x:x + step], order)
            pixels.append(tuple(((value >> s) & m) * 255 // m for s, m in shifts))
    return Image(width, height, pixels)


class XScreen:
    """An Xvfb server, without a window manager unless desktop is set, and the tools that act on
    it. With desktop, openbox manages the windows and xcompmgr composites the screen."""

    def __init__(self, width=1280, height=1024, desktop=False):
        self.helpers = []
        self.folder = None
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
             "%dx%dx24" % (width, height), "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    self.close()
                    raise RuntimeError("Xvfb did not start")
                number += chunk
        self.display = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.display)
        if desktop:
            try:
                self._start_desktop()
            except BaseException:
                self.close()
                raise

    def _start_desktop(self):
        # Configuration and cache of the helpers' own: the system's defaults, no session.
        self.folder = tempfile.mkdtemp(prefix="xscreen-")
        env = dict(self.env, HOME=self.folder, XDG_CONFIG_HOME=self.folder,
                   XDG_CACHE_HOME=self.folder)
        self.log = open(os.path.join(self.folder, "desktop.log"), "w+b")

        def start(argv, what, up):
            process = subprocess.Popen(argv, env=env, stdout=self.log, stderr=subprocess.STDOUT)
            self.helpers.append(process)

            def ready():
                if process.poll() is not None:
                    self.log.seek(0)
                    raise RuntimeError("%s ended with %d: %s" % (
                        what, process.returncode, self.log.read().decode(errors="replace")))
                return up()
            self.wait_for(ready, 30, what)
        # A window manager announces itself on the root window once it manages the screen.
        start(["openbox", "--sm-disable"], "window manager",
              lambda: "window id" in self.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK")[1])
        # xcompmgr owns the compositing selection through a window of its name.
        start(["xcompmgr", "-c"], "compositor",
              lambda: self.xdotool("search", "--name", "^xcompmgr$"))

    def desktop_log(self):
        """What the window manager and the compositor wrote."""
        if not self.folder:
            return ""
        self.log.flush()
        self.log.seek(0)
        return self.log.read().decode(errors="replace")

    def close(self):
        # The helpers end before their server.
        for process in reversed(self.helpers):
            stop(process, 10)
        self.helpers = []
        stop(self.server, 10)
        if self.folder:
            self.log.close()
            shutil.rmtree(self.folder, ignore_errors=True)
            self.folder = None

    def run(self, *argv):
        done = subprocess.run(list(argv), env=self.env, capture_output=True, timeout=60)
        return done.returncode, done.stdout.decode(errors="replace")

    def xdotool(self, *args):
        code, out = self.run("xdotool", *[str(a) for a in args])
        return out if code == 0 else None

    def toplevels(self):
        """The programs' mapped top-level windows, bottom first: {id, x, y, width, height} with
        the position on the screen. A window manager's frame stands for the client window in it,
        so that what a program shows is found and read back the same with a window manager or
        without."""
        code, out = self.run("xprop", "-root", "_NET_CLIENT_LIST")
        clients = {int(v, 16) for v in re.findall(r"0x[0-9a-f]+", out)} if code == 0 else set()
        code, out = self.run("xwininfo", "-root", "-tree")
        if code != 0:
            return []
        line_of = re.compile(r"^( *)(0x[0-9a-f]+) .*?(\d+)x(\d+)\+-?\d+\+-?\d+ +"
                             r"\+(-?\d+)\+(-?\d+)\s*$")
        tree = []  # (depth, window), in xwininfo's order: top first, each before its children
        for line in out.splitlines():
            match = line_of.match(line)
            if not match:
                continue
            indent, ident, width, height, x, y = match.groups()
            tree.append((len(indent), {"id": int(ident, 16), "x": int(x), "y": int(y),
                                       "width": int(width), "height": int(height)}))
        if not tree:
            return []
        top_depth = min(depth for depth, _ in tree)
        windows = []
        for depth, window in tree:
            if depth == top_depth:
                windows.append(window)
            elif window["id"] in clients and windows[-1]["id"] not in clients:
                windows[-1] = window  # the client inside the frame last listed
        viewable = []
        for window in windows:
            code, out = self.run("xwininfo", "-id", hex(window["id"]))
            if code == 0 and "IsViewable" in out:
                viewable.append(window)
        windows = viewable
        windows.reverse()  # xwininfo lists the top one first
        return windows

    def wait_for(self, find, seconds, what):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            found = find()
            if found:
                return found
            time.sleep(0.25)
        raise AssertionError("no %s within %d s" % (what, seconds))

    def window_image(self, window):
        code, out = self.run_bytes("xwd", "-silent", "-id", hex(window))
        if code != 0:
            raise AssertionError("xwd of window %#x failed" % window)
        return decode_xwd(out)

    def run_bytes(self, *argv):
        done = subprocess.run(list(argv), env=self.env, capture_output=True, timeout=60)
        return done.returncode, done.stdout

    def click(self, x, y):
        """As a hand does: onto the place, a little move there, then the click."""
        self.xdotool("mousemove", "--sync", x - 2, y)
        time.sleep(0.3)
        self.xdotool("mousemove", "--sync", x, y)
        time.sleep(0.3)
        self.xdotool("click", 1)

    def key(self, name, window=None):
        if window is not None:
            self.xdotool("windowfocus", "--sync", window)
        self.xdotool("key", name)
