"""A file dropped onto a window the way a file manager drops it: the XDND protocol's source side
(version 5), spoken through libX11, offering one file as "text/uri-list"."""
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
