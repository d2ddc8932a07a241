#!/usr/bin/env python3
"""A signed command text handed to the running client by a second start: the client runs on an X
server of its own with a key pair made here (its public blob as the client's resource 489), and
`tessarand --command FILE` reaches it through its endpoint. Without a client the tool exits 2,
for a file it cannot read 1.

Usage: command_file.py TESSARAND"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from xscreen import XScreen, stop  # noqa: E402

SUBSTITUTES = {2: "m", 3: "n", 7: "l", 60: "o"}


def encode_6bit(data):
    """The client's 6-bit printable text: the count in four hex-like digits, then groups."""
    out = "".join(chr(ord("0") + ((len(data) >> (4 * i)) & 15)) for i in range(4))
    for i in range(0, len(data), 3):
        group = (data[i:i + 3] + b"\0\0")[:3]
        values = [group[0] >> 2, (group[0] & 3) << 4 | group[1] >> 4,
                  (group[1] & 15) << 2 | group[2] >> 6, group[2] & 63]
        out += "".join(SUBSTITUTES.get(v, chr(v + 32)) for v in values)
    return out


class Key:
    def __init__(self, folder):
        self.pem = Path(folder) / "key.pem"
        subprocess.run(["openssl", "genrsa", "-out", str(self.pem), "512"], check=True,
                       capture_output=True)
        text = subprocess.run(["openssl", "rsa", "-in", str(self.pem), "-noout", "-modulus"],
                              check=True, capture_output=True, text=True).stdout
        self.modulus = bytes.fromhex(re.search(r"Modulus=([0-9A-F]+)", text).group(1))

    def blob(self):
        """The public-key blob: type 6, version 2, algorithm 0x2400, "RSA1", 512 bits, the
        exponent, the modulus little-endian."""
        return (struct.pack("<BBHI", 6, 2, 0, 0x2400) + b"RSA1" +
                struct.pack("<II", 512, 65537) + self.modulus[::-1].rjust(64, b"\0"))

    def sign(self, text):
        done = subprocess.run(["openssl", "dgst", "-md5", "-sign", str(self.pem)],
                              input=text.encode() + b"\0", check=True, capture_output=True)
        return encode_6bit(done.stdout[::-1])


def command(client, env, file):
    return subprocess.run([client, "--command", str(file)], env=env, capture_output=True,
                          text=True, timeout=60)


def main():
    client = sys.argv[1]
    screen = XScreen()
    process = None
    try:
        with tempfile.TemporaryDirectory() as folder:
            folder = Path(folder)
            env = dict(screen.env)
            for name in ("home", "config", "run", "data", "xdgconfig"):
                (folder / name).mkdir(mode=0o700)
            env.update(TESSARAND_HOME=str(folder / "home"),
                       TESSARAND_CONFIG=str(folder / "config"),
                       XDG_RUNTIME_DIR=str(folder / "run"), XDG_DATA_HOME=str(folder / "data"),
                       XDG_CONFIG_HOME=str(folder / "xdgconfig"))
            env.pop("TESSARAND_FIRST_IDLE_EXIT", None)
            key = Key(folder)
            text = "5|"
            file = folder / "command.txt"
            file.write_text(key.sign(text) + "\n" + text + "\n")

            done = command(client, env, file)
            if done.returncode != 2:
                print("no client: exit code %d, %r" % (done.returncode, done.stderr))
                return 1
            done = command(client, env, folder / "missing.txt")
            if done.returncode != 1:
                print("unreadable file: exit code %d" % done.returncode)
                return 1

            # The shipped resource packs, installed with the test's public key.
            shipped = Path(__file__).resolve().parents[2] / "data" / "res"
            for pack in shipped.iterdir():
                if pack.is_dir():
                    shutil.copytree(pack, folder / "home" / "res" / pack.name)
                    ana = folder / "home" / "res" / pack.name / "bin" / "ANA"
                    ana.mkdir(parents=True, exist_ok=True)
                    (ana / "489").write_bytes(key.blob())
            output = open(folder / "client.out", "w+b")
            process = subprocess.Popen([client], env=env, stdout=output,
                                       stderr=subprocess.STDOUT)
            endpoint = None
            for _ in range(600):
                found = list((folder / "run").glob("**/client/endpoint"))
                if found and found[0].is_socket():
                    endpoint = found[0]
                    break
                time.sleep(0.1)
            if endpoint is None:
                print("the client's endpoint never appeared")
                return 1

            # The frame shows and the main thread has come to rest from the start: an ignored
            # command ("4") answers at once.
            def frame():
                if process.poll() is not None:
                    raise AssertionError("the client ended at its start")
                return [w for w in screen.toplevels() if w["width"] >= 600]
            screen.wait_for(frame, 240, "main frame")
            (folder / "nothing.txt").write_text(key.sign("4|") + "\n4|\n")
            for _ in range(30):
                started = time.monotonic()
                done = command(client, env, folder / "nothing.txt")
                if done.returncode == 0 and time.monotonic() - started < 2:
                    break
                time.sleep(1)
            # A signed log-in: the client logs the user in and answers 1.
            text = "1|127.0.0.1|Nick|Nest|49|127.0.0.1|TK|64|info"
            file.write_text(key.sign(text) + "\n" + text + "\n")
            done = command(client, env, file)
            if done.returncode != 0 or done.stdout.strip() != "1":
                print("log-in: exit code %d, %r %r" % (done.returncode, done.stdout,
                                                        done.stderr))
                output.seek(0)
                print(output.read().decode(errors="replace")[-4000:])
                return 1
            # A signed log-off notice: obeyed, answered 0.
            text = "0|maintenance"
            file.write_text(key.sign(text) + "\n" + text + "\n")
            done = command(client, env, file)
            if done.returncode != 0 or done.stdout.strip() != "0":
                print("signed text: exit code %d, %r %r" % (done.returncode, done.stdout,
                                                              done.stderr))
                return 1
            # The end of the program, asked by a signed text: the client ends on its own.
            text = "3|"
            file.write_text(key.sign(text) + "\n" + text + "\n")
            done = command(client, env, file)
            if done.returncode != 0:
                print("end: exit code %d, %r" % (done.returncode, done.stderr))
                return 1
            try:
                process.wait(timeout=120)
            except subprocess.TimeoutExpired:
                print("the client did not end after the signed end command")
                return 1
            done = command(client, env, file)
            if done.returncode != 2:
                print("after the end: exit code %d" % done.returncode)
                return 1
            # A forged end command does not end a client.
            process = subprocess.Popen([client], env=env, stdout=output,
                                       stderr=subprocess.STDOUT)
            for _ in range(600):
                if endpoint.is_socket():
                    break
                time.sleep(0.1)
            (folder / "forged.txt").write_text(key.sign("4|") + "\n" + text + "\n")
            done = command(client, env, folder / "forged.txt")
            time.sleep(2)
            if done.returncode != 0 or done.stdout.strip() != "0" or process.poll() is not None:
                print("forged end: exit code %d, %r; client %s" % (
                    done.returncode, done.stdout, process.poll()))
                return 1
            return 0
    finally:
        if process is not None:
            stop(process)
        screen.close()


if __name__ == "__main__":
    sys.exit(main())
