"""What the scripts that drive a headless Chromium share: a folder served on 127.0.0.1, a session
of chromedriver spoken to over HTTP, waits for a state to come, and PNG files decoded to compare
the browser's screen with the reader's screenshots.

Only the standard library: WebDriver is spoken over HTTP with urllib, PNG files are decoded with
zlib. Every wait is for the state it expects, bounded by a generous deadline."""

import contextlib
import functools
import http.server
import json
import os
import shutil
import socket
import struct
import subprocess
import tempfile
import threading
import time
import urllib.error
import urllib.request
import zlib

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
# How long a wait for a state may take, however busy the machine.
WAIT_SECONDS = 90


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def run_in_scratch_folder(prefix, checks, passed):
    """Runs `checks` with a new folder of its own, removed afterwards: the script's exit code, 0
    with `passed` said, or 1 with the failure said."""
    work = tempfile.mkdtemp(prefix=prefix)
    try:
        checks(work)
    except Failure as failure:
        print("FAILED: %s" % failure)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(passed)
    return 0


def wait_until(condition, what, seconds=WAIT_SECONDS, interval=0.02):
    """Polls `condition` until it returns something true, and returns that; fails with `what()`,
    which may say what was seen instead, once the deadline has passed."""
    deadline = time.monotonic() + seconds
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise Failure(what())
        time.sleep(interval)


# --- PNG -----------------------------------------------------------------------------------

def decode_png(data):
    """8-bit RGB or RGBA, not interlaced: returns (width, height, list of (r, g, b))."""
    check(data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG file")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    check(depth == 8 and colour in (2, 6) and interlace == 0, "unexpected PNG format")
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append(line)
        previous = line
    pixels = [tuple(row[x * channels:x * channels + 3]) for row in rows for x in range(width)]
    return width, height, pixels


# --- Local servers -------------------------------------------------------------------------

def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def serve(folder):
    handler = functools.partial(QuietHandler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class WebDriver:
    # A call may wait for a page to load in a browser that shares two busy cores.
    CALL_SECONDS = 300

    def __init__(self, port):
        self.base = "http://127.0.0.1:%d" % port
        self.session = None

    def call(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=self.CALL_SECONDS) as response:
                return json.loads(response.read() or b"{}").get("value")
        except urllib.error.HTTPError as error:
            raise Failure("WebDriver %s %s: %s" % (method, path, error.read()[:500]))

    def ready(self):
        try:
            return bool(self.call("GET", "/status").get("ready"))
        except (OSError, Failure):
            return False

    def wait_ready(self):
        wait_until(self.ready, lambda: "chromedriver did not get ready", interval=0.1)

    def start(self, profile):
        args = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile,
                "--window-size=1024,1400"]
        if os.geteuid() == 0:
            args.append("--no-sandbox")  # the sandbox refuses to run as root
        value = self.call("POST", "/session", {"capabilities": {"alwaysMatch": {
            "browserName": "chrome", "goog:chromeOptions": {"binary": CHROMIUM, "args": args}}}})
        self.session = value["sessionId"]

    def do(self, method, path, body=None):
        return self.call(method, "/session/%s%s" % (self.session, path), body)

    def script(self, source, *args):
        return self.do("POST", "/execute/sync", {"script": source, "args": list(args)})

    def async_script(self, source, *args):
        return self.do("POST", "/execute/async", {"script": source, "args": list(args)})

    def open(self, url):
        # From a blank page: a new address that differs only after "#" would not load the page anew.
        self.do("POST", "/url", {"url": "about:blank"})
        self.do("POST", "/url", {"url": url})

    def keys(self, *actions):
        self.do("POST", "/actions", {"actions": [{"type": "key", "id": "keyboard",
                                                  "actions": list(actions)}]})

    def press(self, key):
        self.keys({"type": "keyDown", "value": key}, {"type": "keyUp", "value": key})


@contextlib.contextmanager
def browser_session(folder, profile):
    """Serves `folder` on loopback and gives a chromedriver session with a new profile; both
    end, the session first, however the checks inside end."""
    server = serve(folder)
    driver_process = None
    driver = None
    try:
        port = free_port()
        driver_process = subprocess.Popen([CHROMEDRIVER, "--port=%d" % port],
                                          stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL)
        driver = WebDriver(port)
        driver.wait_ready()
        driver.start(profile)
        yield driver, server
    finally:
        if driver is not None and driver.session:
            try:
                driver.do("DELETE", "")
            except (OSError, Failure):
                pass
        if driver_process is not None:
            driver_process.terminate()
            try:
                driver_process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                driver_process.kill()
        server.shutdown()
