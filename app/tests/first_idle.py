#!/usr/bin/env python3
"""The client program itself, started on fresh folders under the display: it comes up to its first
idle event and ends cleanly from there (the start-up benchmark's run), twice: the second start
finds the base folder and settings the first one made. Neither leaves its waiting-window process
behind."""
import os
import subprocess
import sys
import tempfile
from pathlib import Path

# The start-up benchmark's run of the client.
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "bench"))
from startup import first_idle_env  # noqa: E402


def waiting_windows_left(folder):
    """The waiting-window processes still running for this base folder."""
    left = []
    for cmdline in Path("/proc").glob("[0-9]*/cmdline"):
        try:
            args = cmdline.read_bytes().split(b"\0")
        except OSError:
            continue
        if b"--waiting-windows" in args and any(folder.encode() in a for a in args):
            left.append(cmdline.parent.name)
    return left


def main():
    client = sys.argv[1]
    # A component host's start switches: a note, no window, exit code 0.
    for switch in ("-Embedding", "/Automation"):
        done = subprocess.run([client, switch], capture_output=True, text=True, timeout=60,
                              env=dict(os.environ, DISPLAY=""))
        if done.returncode != 0 or "no automation server" not in done.stdout:
            print("%s: exit code %d, output %r" % (switch, done.returncode, done.stdout))
            return 1
    with tempfile.TemporaryDirectory() as folder:
        env = first_idle_env(folder)
        for run in ("first", "second"):
            done = subprocess.run([client], env=env, capture_output=True, text=True,
                                  timeout=300)
            if done.stdout.splitlines()[:1] != ["first idle"] or done.returncode != 0:
                print("%s start: exit code %d, output %r" % (run, done.returncode, done.stdout))
                print(done.stderr[-4000:])
                return 1
            left = waiting_windows_left(folder)
            if left:
                print("%s start left waiting-window processes %s" % (run, left))
                return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
