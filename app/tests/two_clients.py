#!/usr/bin/env python3
"""Two real clients on one machine visit each other, driven as their users drive them: each
started on folders of its own with settings of its own (no community server, an own address and
ports of its own), on an X server of the test's own without a window manager; keys go through the
server (xdotool) into each client's window, found by its process id, and the windows are read
back from the server (xwd) and decoded here.

Both start as new local users through the offline start. B enters A's house by a script line of
its chat entry; the two talk both ways, A whispers to B, B sends A a file into A's space, and both
end through the exit dialog.

Usage: two_clients.py TESSARAND TESS_SETTINGS [--out FOLDER] [--keep-going]
  --out         where a failing step leaves its screenshots (default: ./two_clients_output)
  --keep-going  report a failing check and go on with the next steps (for finding what fails)"""
import argparse
import datetime
import os
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import xdnd  # noqa: E402
from xscreen import decode_xwd, stop  # noqa: E402

ADDRESS = {"A": "127.0.0.2", "B": "127.0.0.3"}
FRAME_LEFT = {"A": 0, "B": 805}
# The entry space every user has.
ENTRY_GUID = "{BE008BF1-4257-4E40-96A4-ED66F138A2FC}"
# The write right of a space's visitors; the flags of an open space for at most 7 visitors.
WRITE_RIGHT = 256
OPEN_FOR_SEVEN = 0x1 | (7 << 16)
# Where the shipped style puts the frame's "File" title, from the frame's top-left corner; the
# drop-down's rows start 4 below its top.
FILE_TITLE = (108, 35)
MENU_TOP = 4
WINDOW_SECONDS = 60
STEP_SECONDS = 20
FILE_SIZE = 100000


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(find, seconds, what):
    deadline = time.monotonic() + seconds
    while True:
        found = find()
        if found:
            return found
        if time.monotonic() > deadline:
            raise Failure("no %s within %d s" % (what, seconds))
        time.sleep(0.25)


def free_port(address):
    with socket.socket() as sock:
        sock.bind((address, 0))
        return sock.getsockname()[1]


def address_number(dotted):
    """The address as the scripts take it: its four bytes in memory order, as a number."""
    return int.from_bytes(socket.inet_aton(dotted), "little")


def placement(left, top, width, height):
    """A frame's stored placement ("WndPlacement" "MainWindow"): shown normally at the rectangle."""
    values = (44, 0, 1, -1, -1, -1, -1, left, top, left + width, top + height)
    return "hex:" + struct.pack("<11i", *values).hex()


def entry_space_open(home):
    """The settings that give the new local guest an entry space open to visitors with the write
    right, in the user's spaces list, which no copy of the product's settings carries: its folder
    is the one the client numbers for it."""
    section = "SPID\\" + ENTRY_GUID
    values = {"PATH": str(home) + "/User\\_Guest\\0\\", "NAME": "Entrance", "COMMENT": "",
              "PASSWORD": "", "FROM": "AmbEntry", "BROM": "AmbEntry",
              "FLAGS": "dword:%d" % (OPEN_FOR_SEVEN | WRITE_RIGHT)}
    return ["--user", "_Guest"] + [
        item for name, value in values.items() for item in (section, name, value)]


class Screen:
    """Xvfb on a free display number, the socket waited for."""

    def __init__(self):
        number = next(n for n in range(90, 400)
                      if not Path("/tmp/.X11-unix/X%d" % n).exists() and
                      not Path("/tmp/.X%d-lock" % n).exists())
        self.display = ":%d" % number
        self.server = subprocess.Popen(
            ["Xvfb", self.display, "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        sock = Path("/tmp/.X11-unix/X%d" % number)
        deadline = time.monotonic() + 20
        while not sock.exists():
            if self.server.poll() is not None or time.monotonic() > deadline:
                self.close()
                raise RuntimeError("Xvfb %s did not start" % self.display)
            time.sleep(0.1)
        self.env = dict(os.environ, DISPLAY=self.display)

    def close(self):
        stop(self.server)

    def run(self, *argv):
        done = subprocess.run([str(a) for a in argv], env=self.env, capture_output=True,
                              timeout=30)
        return done.returncode, done.stdout

    def xdotool(self, *args):
        code, out = self.run("xdotool", *args)
        return out.decode(errors="replace") if code == 0 else None

    def geometry(self, window):
        code, out = self.run("xwininfo", "-id", hex(window))
        check(code == 0, "window %#x is gone" % window)
        values = {}
        for line in out.decode().splitlines():
            key, _, value = line.strip().partition(":")
            values[key] = value.strip()
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                int(values["Width"]), int(values["Height"]))

    def image(self, window):
        code, out = self.run("xwd", "-silent", "-id", hex(window))
        check(code == 0, "xwd of window %#x failed" % window)
        return decode_xwd(out)

    def type_line(self, window, text):
        self.xdotool("windowfocus", "--sync", window)
        time.sleep(0.2)
        self.xdotool("type", "--delay", "15", text)
        self.xdotool("key", "Return")

    def click(self, x, y):
        self.xdotool("mousemove", "--sync", x - 2, y)
        time.sleep(0.2)
        self.xdotool("mousemove", "--sync", x, y)
        time.sleep(0.2)
        self.xdotool("click", 1)


class Client:
    def __init__(self, name, program, settings, screen, root, porter, xfer, extra):
        self.name = name
        self.screen = screen
        self.folder = root / name
        self.home = self.folder / "home"
        for sub in ("home", "config", "runtime", "tmp"):
            (self.folder / sub).mkdir(mode=0o700, parents=True)
        os.chmod(self.folder / "runtime", 0o700)
        self.env = dict(screen.env)
        self.env.update(TESSARAND_HOME=str(self.home),
                        TESSARAND_CONFIG=str(self.folder / "config"),
                        XDG_RUNTIME_DIR=str(self.folder / "runtime"),
                        TMPDIR=str(self.folder / "tmp"))
        self.env.pop("TESSARAND_FIRST_IDLE_EXIT", None)
        self.porter = porter
        self.xfer = xfer
        values = ["Communication", "ServerURL1", "", "Communication", "ServerURL2", "",
                  "Communication", "ServerURL3", "",
                  "Communication", "OwnAddress", ADDRESS[name],
                  "Communication", "Q7Port", str(porter),
                  "Communication", "Q7XFerPort", str(xfer),
                  "Settings", "ShowInternal", "1", "Settings", "NetLog", "1",
                  # Side by side on the screen.
                  "WndPlacement", "MainWindow", placement(FRAME_LEFT[name], 0, 795, 980)] + extra
        subprocess.run([settings] + values, env=self.env, check=True)
        self.output = open(self.folder / "client.out", "w+b")
        self.process = subprocess.Popen([program], env=self.env, stdout=self.output,
                                        stderr=subprocess.STDOUT)
        self.window = None

    def alive(self):
        return self.process.poll() is None

    def close(self):
        stop(self.process)
        if not self.output.closed:
            self.output.close()

    def text(self, path):
        return path.read_text(errors="replace") if path.exists() else ""

    def trace(self):
        return self.text(self.home / "Q7Error.Log")

    def netlog(self):
        return self.text(self.home / "Q7Net.LOG")

    def chatlog(self):
        """Today's chat log file of the log view (and yesterday's, should midnight pass)."""
        folder = self.home / "User" / "_Guest" / "ChatLogs"
        today = datetime.date.today()
        days = (today - datetime.timedelta(days=1), today)
        return "".join(self.text(folder / (day.strftime("%Y-%m-%d") + ".txt")) for day in days)

    def frame(self):
        def find():
            check(self.alive(), "client %s ended before its frame showed" % self.name)
            out = self.screen.xdotool("search", "--all", "--onlyvisible", "--pid",
                                      self.process.pid, "--name", "^Tessarand - ")
            ids = [int(w) for w in out.split()] if out else []
            return ids[-1] if ids else None
        self.window = wait_for(find, WINDOW_SECONDS, "frame of client %s" % self.name)
        return self.window

    def others(self):
        out = self.screen.xdotool("search", "--onlyvisible", "--pid", self.process.pid)
        return [int(w) for w in out.split() if int(w) != self.window] if out else []


class Run:
    def __init__(self, screen, clients, out, keep_going):
        self.screen = screen
        self.clients = clients
        self.out = Path(out)
        self.keep_going = keep_going
        self.failed = []
        self.images = {}

    def shot(self, client, label):
        image = self.screen.image(client.window)
        self.images["%s-%s" % (client.name, label)] = image
        return image

    def view_rect(self, image):
        # The main pane below the frame bar and above the chat pane (two thirds of the rows).
        return (8, 90, image.width - 16, int(image.height * 0.55) - 90)

    def report(self, step, error):
        print("FAILED at step %s: %s" % (step, error))
        for client in self.clients.values():
            print("---- %s trace log (tail) ----" % client.name)
            print(client.trace()[-3000:])
            print("---- %s network log (tail) ----" % client.name)
            print(client.netlog()[-3000:])
            print("---- %s chat log (tail) ----" % client.name)
            print(client.chatlog()[-1500:])
        self.out.mkdir(parents=True, exist_ok=True)
        for name, image in self.images.items():
            image.write_ppm(self.out / (name + ".ppm"))
        for client in self.clients.values():
            if client.window is not None and client.alive():
                try:
                    self.screen.image(client.window).write_ppm(
                        self.out / ("%s-at-failure.ppm" % client.name))
                except Failure:
                    pass
        print("screenshots in %s" % self.out)

    def step(self, name, action):
        started = time.monotonic()
        try:
            action()
        except Failure as error:
            self.report(name, error)
            self.failed.append(name)
            if not self.keep_going:
                raise
        print("step %s: %s (%.1f s)" % (name, "failed" if name in self.failed else "passed",
                                         time.monotonic() - started))

    # ---- the steps ----

    def windows(self):
        a, b = self.clients["A"], self.clients["B"]
        for client in (a, b):
            client.frame()
        # The quick help a new user gets moved out of the way, as a user would.
        for client in (a, b):
            for other in client.others():
                self.screen.xdotool("windowmove", other, 1700, 0)
        for client in (a, b):
            crashes = [l for l in client.trace().splitlines() if l.startswith("C ")]
            check(not crashes, "client %s's trace log: %s" % (client.name, crashes[:3]))
        # A steps aside from the room's start, where the visitor will stand in the same body,
        # and the view shows it.
        time.sleep(1)
        standing = self.screen.image(a.window)

        def stepped_aside():
            self.screen.xdotool("windowfocus", "--sync", a.window)
            for _ in range(4):
                self.screen.xdotool("key", "Home")
                time.sleep(0.2)
            time.sleep(1)
            return self.screen.image(a.window).pixels != standing.pixels
        wait_for(stepped_aside, STEP_SECONDS, "A's step aside in its view")
        time.sleep(1)
        for client in (a, b):
            self.shot(client, "before")

    def visit(self):
        a, b = self.clients["A"], self.clients["B"]
        self.screen.type_line(b.window, '!SpaceEnterRemoteGUID(%d, "%s", "Guest", %d, %d)' % (
            address_number(ADDRESS["A"]), ENTRY_GUID, a.porter, a.xfer))
        wait_for(lambda: "HMG_ENTER_GUID from %s ends" % ADDRESS["B"] in a.netlog(),
                 STEP_SECONDS, "B's arrival in A's network log")
        wait_for(lambda: "rcv ack & pos" in b.netlog(), STEP_SECONDS,
                 "the admitted entry in B's network log")
        rights = "rcv spc rights %d" % (OPEN_FOR_SEVEN | WRITE_RIGHT)
        wait_for(lambda: rights in b.netlog(), STEP_SECONDS,
                 "'%s' in B's network log (A's entry space with the write right)" % rights)
        wait_for(lambda: "Tessarand - Guest visiting" in (
            self.screen.xdotool("getwindowname", b.window) or ""), STEP_SECONDS,
            "B's caption of the visit")

        def view_problem(client):
            """What is wrong with the 3-D view's picture since the visit began, or None."""
            before = self.images["%s-before" % client.name]
            image = self.shot(client, "visit")
            x, y, w, h = self.view_rect(image)
            now = image.crop(x, y, w, h)
            was = before.crop(x, y, w, h)
            changed = sum(1 for p, q in zip(now.pixels, was.pixels) if p != q)
            counts = {}
            for p in now.pixels:
                counts[p] = counts.get(p, 0) + 1
            share = max(counts.values()) / len(now.pixels)
            if changed < 50 or len(counts) < 8 or share > 0.9:
                return "%s's 3-D view: %d pixels changed, %d colours, the commonest on %d %%" % (
                    client.name, changed, len(counts), round(share * 100))
            return None
        for client in (a, b):
            problem = [None]

            def settled():
                problem[0] = view_problem(client)
                return problem[0] is None
            try:
                wait_for(settled, STEP_SECONDS, "the other's actor in %s's 3-D view" % client.name)
            except Failure:
                raise Failure(problem[0])

    def chat(self):
        a, b = self.clients["A"], self.clients["B"]
        self.screen.type_line(a.window, "hello from A")
        wait_for(lambda: "hello from A" in b.chatlog(), STEP_SECONDS, "A's line in B's chat log")
        self.screen.type_line(b.window, "hello from B")
        wait_for(lambda: "hello from B" in a.chatlog(), STEP_SECONDS, "B's line in A's chat log")

    def whisper(self):
        a, b = self.clients["A"], self.clients["B"]
        self.screen.type_line(a.window, '!OwnerWhisper(ActorGet("Guest"), "a whisper from A")')
        wait_for(lambda: "a whisper from A" in b.chatlog(), STEP_SECONDS,
                 "the whisper in B's chat log")
        # Besides the typed line, A's log shows the whisper as sent.
        wait_for(lambda: any("a whisper from A" in line and "!OwnerWhisper" not in line
                             for line in a.chatlog().splitlines()), STEP_SECONDS,
                 "the sent whisper in A's chat log")

    def send_file(self):
        a, b = self.clients["A"], self.clients["B"]
        gift = b.folder / "gift.bin"
        data = bytes((i * 7 + i // 251) & 255 for i in range(FILE_SIZE))
        gift.write_bytes(data)
        # The file dropped onto B's 3-D view while B visits, as from a file manager; B's
        # question whether to send it to the host answered with Return.
        x, y, w, _ = self.screen.geometry(b.window)
        before = set(b.others())
        outcome = []
        dropping = threading.Thread(target=lambda: outcome.append(xdnd.drop_file(
            self.screen.display, b.window, x + w // 2, y + 400, gift, STEP_SECONDS)))
        dropping.start()
        try:
            question = wait_for(lambda: next(iter(set(b.others()) - before), None),
                                STEP_SECONDS, "B's question before sending the file")
            time.sleep(0.5)
            self.screen.xdotool("windowfocus", "--sync", question)
            self.screen.xdotool("key", "Return")
        finally:
            dropping.join()
        check(outcome and outcome[0] is None, "the drop onto B's view: %s" % (
            outcome[0] if outcome else "no outcome"))

        def arrived():
            for path in (a.home / "User").rglob("gift.bin"):
                if path.read_bytes() == data:
                    return path
            return None
        wait_for(arrived, STEP_SECONDS, "the file in A's space folder")
        check("F OnVWOk" not in a.trace(), "A's trace log has 'F OnVWOk'")

    def exit_client(self, client):
        x, y, _, _ = self.screen.geometry(client.window)
        before = set(client.others())
        self.screen.click(x + FILE_TITLE[0], y + FILE_TITLE[1])
        popup = wait_for(lambda: next(iter(set(client.others()) - before), None),
                         STEP_SECONDS, "%s's File menu" % client.name)
        px, py, pw, ph = self.screen.geometry(popup)
        rows = (ph - 2 * MENU_TOP) // 2
        # "Exit" is the second row.
        before = set(client.others())
        self.screen.click(px + pw // 2, py + MENU_TOP + rows + rows // 2)
        dialog = wait_for(lambda: next(iter(set(client.others()) - before - {popup}), None),
                          STEP_SECONDS, "%s's exit dialog" % client.name)
        # A key that comes while the dialog still settles in can be lost; a user presses again.
        code = None
        deadline = time.monotonic() + STEP_SECONDS
        while code is None and time.monotonic() < deadline:
            time.sleep(0.5)
            if dialog in client.others():
                self.screen.xdotool("windowfocus", "--sync", dialog)
                self.screen.xdotool("key", "Return")
            try:
                code = client.process.wait(timeout=3)
            except subprocess.TimeoutExpired:
                pass
        if code is None:
            raise Failure("client %s still runs after the exit dialog (its windows: %s)" % (
                client.name, [self.screen.xdotool("getwindowname", w) for w in client.others()]))
        check(code == 0, "client %s ended with exit code %d" % (client.name, code))

    def leave(self):
        a, b = self.clients["A"], self.clients["B"]
        self.exit_client(b)
        wait_for(lambda: "has left." in a.chatlog(), STEP_SECONDS, "the leave notice in A's log")
        self.exit_client(a)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tessarand")
    parser.add_argument("settings")
    parser.add_argument("--out", default="two_clients_output")
    parser.add_argument("--keep-going", action="store_true")
    args = parser.parse_args()
    started = time.monotonic()
    screen = Screen()
    clients = {}
    try:
        with tempfile.TemporaryDirectory(prefix="two-clients-") as folder:
            root = Path(folder)
            try:
                for name in ("A", "B"):
                    extra = entry_space_open(root / name / "home") if name == "A" else []
                    clients[name] = Client(name, args.tessarand, args.settings, screen, root,
                                           free_port(ADDRESS[name]), free_port(ADDRESS[name]),
                                           extra)
                run = Run(screen, clients, args.out, args.keep_going)
                for name, action in [("1 windows", run.windows), ("2 visit", run.visit),
                                     ("3 chat", run.chat), ("4 whisper", run.whisper),
                                     ("5 file", run.send_file), ("6 leave", run.leave)]:
                    run.step(name, action)
            except Failure:
                return 1
            finally:
                for client in clients.values():
                    client.close()
            if run.failed:
                print("failed steps: %s" % ", ".join(run.failed))
                return 1
            print("two clients visited each other in %.1f s" % (time.monotonic() - started))
            return 0
    finally:
        screen.close()


if __name__ == "__main__":
    sys.exit(main())
