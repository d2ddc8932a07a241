#!/usr/bin/env python3
"""Fails when a subsystem includes a header of a higher subsystem, when code outside
platform/ includes a header of a service that platform/ wraps or an operating-system header
(POSIX and Linux), or when wxWidgets is included outside the user-interface targets.

    check-layering.py ROOT           check the tree under ROOT
    check-layering.py --selftest DIR check that DIR/good passes and DIR/bad/* each fail
"""
import os
import re
import sys

# Lowest first; a folder may include only its own headers and those of earlier rows. The script
# machine is one library in three folders (runtime, compiler, sysfuncs) that include one another.
LAYERS = [
    "platform", "base", "script",
    "ui/toolkit", "geometry", "net/wire", "rooms", "scene", "actors/model", "actors/world",
    "spaces", "net", "media", "app", "ui/windows",
]
RANK = {folder: i for i, folder in enumerate(LAYERS)}
# Low libraries that sit in the order for those above them but build on a few layers only.
ONLY = {"net/wire": {"platform", "base", "net/wire"}}

# Headers of the services that only platform/ may use.
WRAPPED = [
    (r"sys/socket\.h|netinet/|arpa/inet\.h|netdb\.h|sys/epoll\.h|sys/un\.h", "sockets"),
    (r"sqlite3\.h", "SQLite"),
    (r"curl/", "libcurl"),
    (r"openssl/", "OpenSSL"),
    (r"AL/|al\.h|alc\.h", "OpenAL"),
    (r"opus", "Opus"),
    (r"speex/", "speexdsp"),
    (r"linux/videodev2\.h|libv4l", "V4L2"),
    (r"fluidsynth", "FluidSynth"),
    (r"jpeglib\.h|jerror\.h|turbojpeg\.h", "libjpeg"),
    (r"ft2build\.h|freetype/|fontconfig/", "FreeType"),
    (r"X11/", "X11"),
    (r"gtk/|gdk/|glib\.h|glib/|gio/", "GTK"),
]
WRAPPED_RE = [(re.compile(r"^(?:%s)" % pat), name) for pat, name in WRAPPED]

# Operating-system headers: every service of the host is reached through platform/. The ISO C
# and C++ headers (<cstdlib>, <csignal> for raise, <time.h>, ...) stay allowed.
OS_HEADERS = (
    r"unistd\.h|fcntl\.h|signal\.h|sys/|dirent\.h|link\.h|elf\.h|pthread\.h|dlfcn\.h|"
    r"spawn\.h|termios\.h|ucontext\.h|execinfo\.h|poll\.h|sched\.h|semaphore\.h|mqueue\.h|"
    r"pwd\.h|grp\.h|syslog\.h|utime\.h|utmpx?\.h|aio\.h|ftw\.h|fts\.h|glob\.h|wordexp\.h|"
    r"libgen\.h|mntent\.h|ifaddrs\.h|net/|malloc\.h|linux/|asm/|bits/|gnu/"
)
OS_RE = re.compile(r"^(?:%s)" % OS_HEADERS)

# Test-harness files that may call the host themselves, each with its reason; program code never
# appears here. Other host services of tests live in platform/testing.
# (file, header): reason.
_SUBPROCESS_REASON = (
    "the harness's own fork, exec, wait and signal of child processes: the lowest test library, "
    "below platform, and never linked into the program")
OS_ALLOWED = {
    ("testsupport/Subprocess.cpp", header): _SUBPROCESS_REASON
    for header in ("signal.h", "sys/syscall.h", "sys/wait.h", "unistd.h")
}
INCLUDE_RE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCE_EXT = (".h", ".hpp", ".cpp", ".cc", ".c", ".inc")
SKIP_DIRS = {"build", ".git", "scripts", "docs", "data"}


def layer_of(rel):
    """The subsystem folder a path belongs to, longest match first, or None."""
    best = None
    for folder in LAYERS:
        if rel == folder or rel.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def is_ui_code(rel):
    """User-interface code: a *_ui file or a ui/ folder inside a subsystem. The ui/ tree itself
    (subsystems 5 and 15) has display-free libraries too, so only their *_ui files count."""
    parts = rel.split("/")
    return "ui" in parts[1:-1] or parts[-1].endswith(("_ui.cpp", "_ui.h", "_ui_test.cpp"))


def check_file(root, rel):
    problems = []
    own = layer_of(rel)
    with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
        for lineno, line in enumerate(f, 1):
            m = INCLUDE_RE.match(line)
            if not m:
                continue
            header = m.group(2)
            where = "%s:%d" % (rel, lineno)
            target = layer_of(header) if m.group(1) == '"' else None
            if own is not None and target is not None and RANK[target] > RANK[own]:
                problems.append("%s: %s includes %s of the higher subsystem %s" % (where, own, header, target))
            elif own in ONLY and target is not None and target not in ONLY[own]:
                problems.append("%s: %s builds on %s only, not on %s" % (where, own, ", ".join(sorted(ONLY[own])), target))
            if own != "platform" and not rel.startswith("platform/"):
                wrapped = [service for rx, service in WRAPPED_RE if rx.match(header)]
                for service in wrapped:
                    problems.append("%s: %s is wrapped by platform/ (%s)" % (where, header, service))
                # Quoted includes are the project's own ("net/VisSock.h" is a subsystem).
                if (not wrapped and m.group(1) == "<" and OS_RE.match(header)
                        and (rel, header) not in OS_ALLOWED):
                    problems.append("%s: %s is an operating-system header; use platform/" % (where, header))
            if header.startswith("wx/") and not is_ui_code(rel):
                problems.append("%s: wxWidgets outside a user-interface target" % where)
    return problems


def check_tree(root):
    problems = []
    for dirpath, dirnames, filenames in os.walk(root):
        rel_dir = os.path.relpath(dirpath, root)
        if rel_dir == ".":
            dirnames[:] = [d for d in dirnames if d not in SKIP_DIRS and not d.startswith("build")]
        dirnames.sort()
        for name in sorted(filenames):
            if name.endswith(SOURCE_EXT):
                rel = os.path.normpath(os.path.join(rel_dir, name)).replace(os.sep, "/")
                problems += check_file(root, rel)
    return problems


def selftest(folder):
    ok = True
    good = check_tree(os.path.join(folder, "good"))
    if good:
        print("good tree reported:\n  " + "\n  ".join(good))
        ok = False
    bad_root = os.path.join(folder, "bad")
    for case in sorted(os.listdir(bad_root)):
        found = check_tree(os.path.join(bad_root, case))
        if len(found) != 1:
            print("bad case %s: expected one problem, got %d: %s" % (case, len(found), found))
            ok = False
    print("layering self-test %s" % ("passed" if ok else "FAILED"))
    return 0 if ok else 1


def main(argv):
    if len(argv) == 3 and argv[1] == "--selftest":
        return selftest(argv[2])
    if len(argv) != 2:
        print(__doc__)
        return 2
    problems = check_tree(argv[1])
    for p in problems:
        print(p)
    print("layering: %d problem(s)" % len(problems))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
