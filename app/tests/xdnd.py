"""The XDND protocol (version 5) spoken through libX11, both sides of a file manager: drop_file
drops one file onto a window as "text/uri-list"; receive_drop is a window that takes one such
drop and writes what it got (run as a program: xdnd.py receive DISPLAY X Y W H OUT)."""
import ctypes
import ctypes.util
import time
from pathlib import Path
from urllib.parse import quote

_x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")

CLIENT_MESSAGE = 33
SELECTION_REQUEST = 30
SELECTION_NOTIFY = 31
PROP_MODE_REPLACE = 0


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]


class _SelectionRequest(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("owner", ctypes.c_ulong), ("requestor", ctypes.c_ulong),
                ("selection", ctypes.c_ulong), ("target", ctypes.c_ulong),
                ("property", ctypes.c_ulong), ("time", ctypes.c_ulong)]


class _Selection(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("requestor", ctypes.c_ulong), ("selection", ctypes.c_ulong),
                ("target", ctypes.c_ulong), ("property", ctypes.c_ulong),
                ("time", ctypes.c_ulong)]


class _Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("client", _ClientMessage),
                ("request", _SelectionRequest), ("selection", _Selection),
                ("pad", ctypes.c_long * 24)]


_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XInternAtom.restype = ctypes.c_ulong
_x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_x11.XDefaultRootWindow.restype = ctypes.c_ulong
_x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x11.XCreateSimpleWindow.restype = ctypes.c_ulong
_x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                     ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong,
                                     ctypes.c_ulong]
_x11.XSetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                    ctypes.c_ulong]
_x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                            ctypes.c_void_p]
_x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong,
                                 ctypes.c_int, ctypes.c_int, ctypes.c_char_p, ctypes.c_int]
_x11.XPending.argtypes = [ctypes.c_void_p]
_x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
_x11.XFlush.argtypes = [ctypes.c_void_p]
_x11.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
_x11.XMapRaised.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
_x11.XConvertSelection.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                   ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
_x11.XGetWindowProperty.argtypes = [
    ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long, ctypes.c_int,
    ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
    ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
    ctypes.POINTER(ctypes.c_void_p)]
_x11.XFree.argtypes = [ctypes.c_void_p]
_x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]


def drop_file(display_name, target, x, y, path, seconds=20):
    """Drops the file onto the window target at the root position (x, y). Returns what went
    wrong, or None once the target has finished the drop."""
    display = _x11.XOpenDisplay(display_name.encode())
    if not display:
        return "no display %s" % display_name

    def atom(name):
        return _x11.XInternAtom(display, name.encode(), 0)
    names = ["XdndAware", "XdndEnter", "XdndPosition", "XdndStatus", "XdndDrop", "XdndFinished",
             "XdndLeave", "XdndSelection", "XdndActionCopy", "text/uri-list"]
    atoms = {name: atom(name) for name in names}
    root = _x11.XDefaultRootWindow(display)
    source = _x11.XCreateSimpleWindow(display, root, -10, -10, 1, 1, 0, 0, 0)
    uri = ("file://" + quote(str(Path(path).resolve())) + "\r\n").encode()

    def send(kind, *values):
        event = _Event()
        event.client.type = CLIENT_MESSAGE
        event.client.window = target
        event.client.message_type = atoms[kind]
        event.client.format = 32
        event.client.l[0] = source
        for n, value in enumerate(values):
            event.client.l[n + 1] = value
        _x11.XSendEvent(display, target, 0, 0, ctypes.byref(event))
        _x11.XFlush(display)

    def answer(request):
        reply = _Event()
        reply.selection.type = SELECTION_NOTIFY
        reply.selection.requestor = request.requestor
        reply.selection.selection = request.selection
        reply.selection.target = request.target
        reply.selection.time = request.time
        reply.selection.property = 0
        if request.target == atoms["text/uri-list"]:
            _x11.XChangeProperty(display, request.requestor, request.property, request.target,
                                 8, PROP_MODE_REPLACE, uri, len(uri))
            reply.selection.property = request.property
        _x11.XSendEvent(display, request.requestor, 0, 0, ctypes.byref(reply))
        _x11.XFlush(display)

    def wait(kind, deadline):
        """Serves the selection until a client message of the kind arrives."""
        event = _Event()
        while time.monotonic() < deadline:
            while _x11.XPending(display):
                _x11.XNextEvent(display, ctypes.byref(event))
                if event.type == SELECTION_REQUEST:
                    answer(event.request)
                elif event.type == CLIENT_MESSAGE and \
                        event.client.message_type == atoms[kind]:
                    return [event.client.l[n] for n in range(5)]
            time.sleep(0.02)
        return None

    try:
        _x11.XSetSelectionOwner(display, atoms["XdndSelection"], source, 0)
        deadline = time.monotonic() + seconds
        send("XdndEnter", 5 << 24, atoms["text/uri-list"], 0, 0)
        status = None
        while time.monotonic() < deadline:
            send("XdndPosition", 0, (x << 16) | y, 0, atoms["XdndActionCopy"])
            status = wait("XdndStatus", min(deadline, time.monotonic() + 1))
            if status and status[1] & 1:
                break
        if not status or not status[1] & 1:
            send("XdndLeave", 0)
            return "the window did not accept the file (status %s)" % status
        send("XdndDrop", 0, 0)
        if wait("XdndFinished", deadline) is None:
            return "the drop did not finish within %d s" % seconds
        return None
    finally:
        _x11.XDestroyWindow(display, source)
        _x11.XCloseDisplay(display)


XA_ATOM = 4
STRUCTURE_NOTIFY_MASK = 1 << 17
MAP_NOTIFY = 19


def receive_drop(display_name, x, y, width, height, out, seconds=30):
    """A window at the root position (x, y) that takes one drop of "text/uri-list" (copy) and
    writes the list to the file out; out + ".ready" is written once the window is shown.
    Returns what went wrong, or None."""
    display = _x11.XOpenDisplay(display_name.encode())
    if not display:
        return "no display %s" % display_name

    def atom(name):
        return _x11.XInternAtom(display, name.encode(), 0)
    atoms = {name: atom(name) for name in
             ["XdndAware", "XdndEnter", "XdndPosition", "XdndStatus", "XdndDrop",
              "XdndFinished", "XdndLeave", "XdndSelection", "XdndActionCopy", "text/uri-list",
              "XDND_DATA"]}
    root = _x11.XDefaultRootWindow(display)
    window = _x11.XCreateSimpleWindow(display, root, x, y, width, height, 0, 0, 0xFFFFFF)
    version = (ctypes.c_long * 1)(5)
    _x11.XChangeProperty(display, window, atoms["XdndAware"], XA_ATOM, 32, PROP_MODE_REPLACE,
                         ctypes.cast(version, ctypes.c_char_p), 1)
    _x11.XSelectInput(display, window, STRUCTURE_NOTIFY_MASK)
    _x11.XMapRaised(display, window)
    _x11.XSync(display, 0)
    source = 0

    def send(kind, *values):
        event = _Event()
        event.client.type = CLIENT_MESSAGE
        event.client.window = source
        event.client.message_type = atoms[kind]
        event.client.format = 32
        event.client.l[0] = window
        for n, value in enumerate(values):
            event.client.l[n + 1] = value
        _x11.XSendEvent(display, source, 0, 0, ctypes.byref(event))
        _x11.XFlush(display)

    def read_property():
        kind, fmt = ctypes.c_ulong(), ctypes.c_int()
        count, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        _x11.XGetWindowProperty(display, window, atoms["XDND_DATA"], 0, 65536, 1, 0,
                                ctypes.byref(kind), ctypes.byref(fmt), ctypes.byref(count),
                                ctypes.byref(after), ctypes.byref(data))
        if not data.value:
            return b""
        text = ctypes.string_at(data.value, count.value)
        _x11.XFree(data)
        return text

    try:
        deadline = time.monotonic() + seconds
        event = _Event()
        shown = False
        while time.monotonic() < deadline:
            while _x11.XPending(display):
                _x11.XNextEvent(display, ctypes.byref(event))
                if event.type == MAP_NOTIFY and not shown:
                    shown = True
                    Path(out + ".ready").write_text("ready")
                elif event.type == CLIENT_MESSAGE:
                    kind = event.client.message_type
                    if kind in (atoms["XdndEnter"], atoms["XdndPosition"], atoms["XdndDrop"]):
                        source = event.client.l[0]
                    if kind == atoms["XdndPosition"]:
                        send("XdndStatus", 1 | 2, 0, 0, atoms["XdndActionCopy"])
                    elif kind == atoms["XdndDrop"]:
                        _x11.XConvertSelection(display, atoms["XdndSelection"],
                                               atoms["text/uri-list"], atoms["XDND_DATA"],
                                               window, event.client.l[2])
                        _x11.XFlush(display)
                elif event.type == SELECTION_NOTIFY:
                    text = read_property() if event.selection.property else b""
                    send("XdndFinished", 1 if text else 0,
                         atoms["XdndActionCopy"] if text else 0)
                    Path(out + ".tmp").write_bytes(text)
                    Path(out + ".tmp").rename(out)
                    return None if text else "the source gave no text/uri-list"
            time.sleep(0.01)
        return "no drop within %d s" % seconds
    finally:
        _x11.XDestroyWindow(display, window)
        _x11.XCloseDisplay(display)


if __name__ == "__main__":
    import sys
    if len(sys.argv) == 8 and sys.argv[1] == "receive":
        problem = receive_drop(sys.argv[2], *[int(a) for a in sys.argv[3:7]], sys.argv[7])
        if problem:
            print(problem, file=sys.stderr)
        sys.exit(1 if problem else 0)
    print("usage: xdnd.py receive DISPLAY X Y W H OUT", file=sys.stderr)
    sys.exit(2)
