#!/usr/bin/env python3
"""The first minutes of a new user, as the user goes: the client started on fresh folders on an X
server without a window manager (or, with --desktop, with one and a compositor), the pointer and keys sent through the server, every window read
back from the server. The View menu's "Options..." opens the options dialog painted over the frame
and its Cancel closes it; the File menu shows its items on the screen, "Work offline" brings the
choice of a local user with its list and buttons, and Return chooses the guest, whose house then
shows in the 3-D view. Without a runtime folder the endpoint for other programs listens in a
private folder of the user's own. A community server is configured (one that is not there), so
the start opens the start page and activates nobody: the offline start without a server is
two_clients.py's.

Usage: first_minutes.py TESSARAND TESS_SETTINGS [--keep FOLDER] [--desktop]  (--keep writes the
screenshots there; TESS_SETTINGS is the test build's settings tool; --desktop runs openbox and
xcompmgr on the server before the client starts)"""
import argparse
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from xscreen import XScreen, stop  # noqa: E402

# Where the shipped style puts the frame's "File" title, from the frame's top-left corner.
FILE_TITLE = (108, 35)
# The local-user choice's template (data/res/en/bin/DIALOG/531): its client size, the list and
# the OK and Cancel buttons in client coordinates.
USER_SEL_CLIENT = (330, 250)
USER_SEL_LIST = (10, 28, 190, 210)
USER_SEL_BUTTONS = [(216, 28, 104, 28), (216, 62, 104, 28)]
# The height of the list's first row, less a margin, in the shipped style.
GUEST_ROW = 12
# The drop-down's rows start 4 below its top; the text starts right of the check mark.
MENU_TOP = 4
# The options dialog's template (data/res/en/bin/DIALOG/496): its client size, the topic tree
# and the OK and Cancel buttons in client coordinates.
OPTIONS_CLIENT = (552, 380)
OPTIONS_PARTS = [("tree", (8, 8, 168, 330)), ("OK", (366, 346, 84, 28)),
                 ("Cancel", (458, 346, 86, 28))]


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


class Client:
    def __init__(self, program, settings, screen, folder):
        self.folder = Path(folder)
        self.home = self.folder / "home"
        self.temp = self.folder / "tmp"
        for sub in ("home", "config", "data", "xdgconfig", "tmp"):
            (self.folder / sub).mkdir(mode=0o700)
        env = dict(screen.env)
        env.update(TESSARAND_HOME=str(self.home), TESSARAND_CONFIG=str(self.folder / "config"),
                   XDG_DATA_HOME=str(self.folder / "data"),
                   XDG_CONFIG_HOME=str(self.folder / "xdgconfig"), TMPDIR=str(self.temp))
        # No runtime folder, as on a machine without a session manager.
        env.pop("XDG_RUNTIME_DIR", None)
        env.pop("TESSARAND_FIRST_IDLE_EXIT", None)
        # A server that is not there: the discard port of the loopback address.
        subprocess.run([settings, "Communication", "ServerURL1", "http://127.0.0.1:9/"],
                       env=env, check=True)
        self.output = open(self.folder / "client.out", "w+b")
        self.process = subprocess.Popen([program], env=env, stdout=self.output,
                                        stderr=subprocess.STDOUT)

    def alive(self):
        return self.process.poll() is None

    def close(self):
        stop(self.process)
        if self.output.closed:
            return ""
        self.output.seek(0)
        text = self.output.read().decode(errors="replace")
        self.output.close()
        return text

    def trace(self):
        path = self.home / "Q7Error.Log"
        return path.read_text(errors="replace") if path.exists() else ""


class Journey:
    def __init__(self, screen, client, keep):
        self.screen = screen
        self.client = client
        self.keep = Path(keep) if keep else None
        if self.keep:
            self.keep.mkdir(parents=True, exist_ok=True)

    def save(self, name, image):
        if self.keep:
            image.write_ppm(self.keep / (name + ".ppm"))

    def new_window(self, before, what, seconds, accept=lambda w: True):
        known = {w["id"] for w in before}

        def find():
            check(self.client.alive(), "the client ended while waiting for %s" % what)
            fresh = [w for w in self.screen.toplevels() if w["id"] not in known and accept(w)]
            return fresh[-1] if fresh else None
        return self.screen.wait_for(find, seconds, what)

    def where(self, window, what):
        """The window as it is now: a window manager may still place or size it after it shows."""
        for now in self.screen.toplevels():
            if now["id"] == window["id"]:
                return now
        raise Failure("%s is no longer shown" % what)

    def on_screen(self, window, what, seconds=5):
        """No other window covers the window once the stack has settled: on a server without
        backing store what covers a window is what the user sees there (and what a dump of the
        window reads back)."""
        def above_it():
            stack = self.screen.toplevels()
            ids = [w["id"] for w in stack]
            check(window["id"] in ids, "%s is no longer shown" % what)
            window.update(stack[ids.index(window["id"])])
            for above in stack[ids.index(window["id"]) + 1:]:
                if (min(window["x"] + window["width"], above["x"] + above["width"]) >
                        max(window["x"], above["x"]) and
                        min(window["y"] + window["height"], above["y"] + above["height"]) >
                        max(window["y"], above["y"])):
                    return above
            return None
        deadline = time.monotonic() + seconds
        while True:
            above = above_it()
            if above is None:
                return
            check(time.monotonic() < deadline, "%s lies under window %#x (%dx%d+%d+%d)" % (
                what, above["id"], above["width"], above["height"], above["x"], above["y"]))
            time.sleep(0.25)

    def settle(self, window, what, test, seconds=20):
        """Reads the window back until test passes on it (painting takes a moment)."""
        deadline = time.monotonic() + seconds
        while True:
            # A window being laid out again may refuse one read-back; the next one counts.
            try:
                image = self.screen.window_image(window["id"])
            except AssertionError as error:
                image, problem = None, str(error)
            else:
                try:
                    self.on_screen(window, what)
                    problem = test(image)
                except Failure as error:
                    problem = str(error)
            if not problem:
                return image
            if time.monotonic() > deadline:
                if image is not None:
                    self.save(what.replace(" ", "-"), image)
                raise Failure(problem if problem.startswith(what) else "%s: %s" % (what, problem))
            time.sleep(0.5)

    def frame(self):
        def find():
            check(self.client.alive(), "the client ended before its frame showed")
            big = [w for w in self.screen.toplevels() if w["width"] >= 600 and w["height"] >= 400]
            return big[-1] if big else None
        frame = self.screen.wait_for(find, 240, "main frame")
        # The start page is up once the frame's picture stops changing.
        previous = None
        for _ in range(60):
            image = self.screen.window_image(frame["id"])
            if previous is not None and image.pixels == previous.pixels and \
                    len(image.colours()) > 8:
                break
            previous = image
            time.sleep(1)
        self.save("1-frame", image)
        return frame

    def file_menu(self, frame):
        before = self.screen.toplevels()
        self.screen.click(frame["x"] + FILE_TITLE[0], frame["y"] + FILE_TITLE[1])
        popup = self.new_window(before, "File menu", 20,
                                lambda w: w["width"] < 400 and w["height"] < 400)

        def painted(image):
            colours = len(image.colours())
            if colours <= 8:
                return "%d colours" % colours
            # Two items ("Work offline", "Exit"): text pixels in the upper and the lower half
            # of the rows, each in a colour other than the row's background.
            rows = (image.height - 2 * MENU_TOP) // 2
            for k in range(2):
                top = MENU_TOP + k * rows
                band = image.crop(image.width // 6, top, image.width * 2 // 3, rows)
                background = max(band.colours(), key=band.pixels.count)
                ink = sum(1 for p in band.pixels if p != background)
                if ink < 20:
                    return "no text in row %d (%d pixels off the background)" % (k, ink)
            return None
        image = self.settle(popup, "File menu", painted)
        self.save("2-menu", image)
        self.on_screen(popup, "File menu")
        return self.where(popup, "File menu")

    def title_x(self, frame, n):
        """The middle of the menu bar's n-th title, found by the ink of its text on the title row."""
        image = self.screen.window_image(frame["id"])
        row = [image.at(x, FILE_TITLE[1]) for x in range(0, min(image.width, 600))]
        background = max(set(row), key=row.count)
        groups = []
        for x, p in enumerate(row):
            if p == background:
                continue
            if groups and x - groups[-1][1] <= 5:
                groups[-1][1] = x
            else:
                groups.append([x, x])
        check(len(groups) > n, "the menu bar shows %d titles" % len(groups))
        return (groups[n][0] + groups[n][1]) // 2

    def options(self, frame):
        before = self.screen.toplevels()
        self.screen.click(frame["x"] + self.title_x(frame, 1), frame["y"] + FILE_TITLE[1])
        popup = self.new_window(before, "View menu", 20,
                                lambda w: w["width"] < 400 and w["height"] < 400)
        self.on_screen(popup, "View menu")
        # "Options..." is the last row.
        before = self.screen.toplevels()
        self.screen.click(popup["x"] + popup["width"] // 2,
                          popup["y"] + popup["height"] - MENU_TOP - 6)
        dialog = self.new_window(
            before, "options dialog", 60,
            lambda w: w["width"] >= OPTIONS_CLIENT[0] and w["width"] < 700)
        def painted(image):
            colours = len(image.colours())
            if colours <= 16:
                return "%d colours" % colours
            # The window is found at its template's size, before the skin is put around it.
            border = (image.width - OPTIONS_CLIENT[0]) // 2
            caption = image.height - OPTIONS_CLIENT[1] - border
            if border <= 0 or caption <= border:
                return "no skin around the template (%dx%d)" % (image.width, image.height)
            for name, (x, y, w, h) in OPTIONS_PARTS:
                part = image.crop(border + x, caption + y, w, h)
                if len(part.colours()) < 3:
                    return "the %s is one colour" % name
            return None
        image = self.settle(dialog, "options dialog", painted)
        self.save("2-options", image)
        dialog = self.where(dialog, "options dialog")
        border = (image.width - OPTIONS_CLIENT[0]) // 2
        caption = image.height - OPTIONS_CLIENT[1] - border
        x, y, w, h = OPTIONS_PARTS[2][1]

        def gone():
            check(self.client.alive(), "the client ended after Cancel")
            return all(w["id"] != dialog["id"] for w in self.screen.toplevels())
        # A click that comes while the dialog is still settling in (its skin, its first page)
        # can be lost on a loaded machine; a user clicks again.
        for attempt in range(4):
            self.screen.click(dialog["x"] + border + x + w // 2,
                              dialog["y"] + caption + y + h // 2)
            try:
                self.screen.wait_for(gone, 8, "the options dialog closed by Cancel")
                return
            except AssertionError:
                if attempt == 3:
                    raise

    def user_choice(self, popup):
        before = self.screen.toplevels()
        rows = (popup["height"] - 2 * MENU_TOP) // 2
        self.screen.click(popup["x"] + popup["width"] // 2, popup["y"] + MENU_TOP + rows // 2)
        dialog = self.new_window(
            before, "local-user choice", 60,
            lambda w: w["width"] >= USER_SEL_CLIENT[0] and w["width"] < 600)

        def painted(image):
            colours = len(image.colours())
            if colours <= 16:
                return "%d colours" % colours
            # Like the options dialog, found at its template's size before the skin came.
            border = (image.width - USER_SEL_CLIENT[0]) // 2
            caption = image.height - USER_SEL_CLIENT[1] - border
            if border <= 0 or caption <= border:
                return "no skin around the template (%dx%d)" % (image.width, image.height)
            for name, (x, y, w, h) in [("list", USER_SEL_LIST)] + \
                    [("button %d" % i, b) for i, b in enumerate(USER_SEL_BUTTONS)]:
                part = image.crop(border + x, caption + y, w, h)
                if len(part.colours()) < 3:
                    return "the %s is one colour" % name
            return None
        image = self.settle(dialog, "local-user choice", painted)
        self.save("3-dialog", image)
        self.on_screen(dialog, "local-user choice")
        return self.where(dialog, "local-user choice")

    def choose_guest(self, dialog, frame):
        # The guest, the only local user of a fresh base folder, is the list's first row.
        dialog = self.where(dialog, "local-user choice")
        border = (dialog["width"] - USER_SEL_CLIENT[0]) // 2
        caption = dialog["height"] - USER_SEL_CLIENT[1] - border
        row = (border + USER_SEL_LIST[0] + 4, caption + USER_SEL_LIST[1] + 4,
               USER_SEL_LIST[2] - 8, GUEST_ROW)
        unselected = self.screen.window_image(dialog["id"]).crop(*row)

        def selected(image):
            # The selection fills the row; the focus alone draws no more than a frame round it.
            now = image.crop(*row)
            changed = sum(1 for a, b in zip(now.pixels, unselected.pixels) if a != b)
            if changed * 2 < len(now.pixels):
                return "the guest's row is not selected (%d of %d pixels changed)" % (
                    changed, len(now.pixels))
            return None
        # As with the options dialog's Cancel, a click while the dialog settles in can be lost
        # on a loaded machine; a user who sees the row unselected clicks again.
        for attempt in range(4):
            self.screen.click(dialog["x"] + row[0] + 16, dialog["y"] + row[1] + GUEST_ROW // 2)
            try:
                self.save("3-selected", self.settle(dialog, "local-user choice", selected, 5))
                break
            except Failure as error:
                if attempt == 3:
                    raise
                print("clicking the guest again: %s" % error)
        self.screen.key("Return", dialog["id"])

        def gone():
            check(self.client.alive(), "the client ended after Return")
            return all(w["id"] != dialog["id"] for w in self.screen.toplevels())
        self.screen.wait_for(gone, 20, "the choice closed by Return")

    def house(self, frame):
        # The middle of the frame is the 3-D view's: the room's surfaces and the own actor, each
        # a colour of its own over many pixels. A page of text has one such colour, and a view
        # that draws nothing but its background one.
        def shown(image):
            middle = image.crop(image.width // 4, image.height // 4,
                                image.width // 2, image.height // 2)
            counts = {}
            for p in middle.pixels:
                counts[p] = counts.get(p, 0) + 1
            total = len(middle.pixels) or 1
            # The entry room is flat-shaded: the crop may hold only a few of its colours.
            if len(counts) < 5:
                return "%d colours in the view" % len(counts)
            if max(counts.values()) > 0.9 * total:
                return "one colour covers over 90 % of the view"
            surfaces = sum(1 for n in counts.values() if n >= total // 100)
            if surfaces < 4:
                return "%d colours cover 1 %% of the view or more" % surfaces
            return None
        image = self.settle(frame, "the guest's house", shown, 60)
        self.save("4-house", image)

    def endpoint(self):
        folder = self.client.temp / ("tessarand-%d" % os.geteuid())
        socket = folder / "client" / "endpoint"
        check(socket.is_socket(), "no endpoint at %s" % socket)
        check(folder.stat().st_mode & 0o777 == 0o700, "%s is open to others" % folder)
        check("F endpoint" not in self.client.trace(), "the trace log has 'F endpoint'")


def main():
    # Without a window manager the local-user choice can still end under the main frame at
    # times (README): the guest's click then misses and the house never shows. Such a run is
    # tried once more from a new client and says so; a second miss fails.
    result = journey_once()
    if result == RETRY:
        print("the guest was not chosen: the whole way once more with a new client")
        result = journey_once()
    return 1 if result == RETRY else result


RETRY = 2


def journey_once():
    parser = argparse.ArgumentParser()
    parser.add_argument("tessarand")
    parser.add_argument("settings")
    parser.add_argument("--keep", help="a folder for the screenshots (PPM)")
    parser.add_argument("--desktop", action="store_true",
                        help="a window manager (openbox) and a compositor (xcompmgr) on the server")
    args = parser.parse_args()
    screen = XScreen(desktop=args.desktop)
    step = "start"
    try:
        with tempfile.TemporaryDirectory() as folder:
            client = Client(args.tessarand, args.settings, screen, folder)
            journey = Journey(screen, client, args.keep)
            try:
                step = "main frame"
                frame = journey.frame()
                step = "endpoint"
                journey.endpoint()
                step = "options dialog"
                journey.options(frame)
                step = "File menu"
                popup = journey.file_menu(frame)
                step = "local-user choice"
                dialog = journey.user_choice(popup)
                step = "guest chosen"
                journey.choose_guest(dialog, frame)
                step = "the guest's house"
                journey.house(frame)
            except (Failure, AssertionError) as error:
                output = client.close()
                print("FAILED at %s: %s" % (step, error))
                print(output[-6000:])
                print(client.trace()[-4000:])
                print(screen.desktop_log()[-2000:])
                return RETRY if step == "the guest's house" else 1
            finally:
                # Whatever happened, the client ends before its folders go.
                client.close()
            print("the user's way passed%s: options, menu, local-user choice, the guest chosen, "
                  "the house shown" % (" with a window manager and a compositor"
                                       if args.desktop else ""))
            return 0
    finally:
        screen.close()


if __name__ == "__main__":
    sys.exit(main())
