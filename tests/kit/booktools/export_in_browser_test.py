#!/usr/bin/env python3
"""Exports a small book with ctecka-kit, opens the website in a real headless Chromium through
chromedriver, follows links with digit keys and Esc, and checks each screen the browser shows
against the reader's own headless screenshot of the same state.

Only the standard library: WebDriver is spoken over HTTP with urllib, PNG files are decoded
with zlib. Everything runs on 127.0.0.1, and every wait is bounded."""

import argparse
import contextlib
import functools
import http.server
import json
import os
import re
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request
import zlib

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
WAIT_SECONDS = 30


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


# --- The book ------------------------------------------------------------------------------

def make_book(samples, folder):
    """Start-up files from a reference book; pages with Czech text, a picture and links."""
    source = os.path.join(samples, "picture-2x2-example", "book")
    for name in ("fONTY.obr", "fOnT.pAl", "gRaFiKa.PaL"):
        shutil.copy(os.path.join(source, name), os.path.join(folder, name))
    os.makedirs(os.path.join(folder, "OBRAZKY"))
    shutil.copy(os.path.join(source, "oBrAzKy", "sWaTcH"), os.path.join(folder, "OBRAZKY", "swatch"))
    os.makedirs(os.path.join(folder, "TEXTY"))
    pages = {
        "MENU.BRT": "Vítej v knize#e#oswatch#200#20#Stiskni 3 nebo 5.#t3DVE##t5Tri#\r\n",
        "TEXTY/DVE": "Strana dvě: žluťoučký kůň#e#t1Tri#Zpět: Esc\r\n",
        "TEXTY/tri": "Strana tři#e#oSWATCH#10#150#",
    }
    for name, text in pages.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(text.encode("cp852"))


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
    def __init__(self, port):
        self.base = "http://127.0.0.1:%d" % port
        self.session = None

    def call(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=WAIT_SECONDS) as response:
                return json.loads(response.read() or b"{}").get("value")
        except urllib.error.HTTPError as error:
            raise Failure("WebDriver %s %s: %s" % (method, path, error.read()[:500]))

    def wait_ready(self):
        deadline = time.time() + WAIT_SECONDS
        while time.time() < deadline:
            try:
                if self.call("GET", "/status").get("ready"):
                    return
            except (OSError, Failure):
                pass
            time.sleep(0.1)
        raise Failure("chromedriver did not get ready")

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

    def press(self, key):
        self.do("POST", "/actions", {"actions": [{"type": "key", "id": "keyboard", "actions": [
            {"type": "keyDown", "value": key}, {"type": "keyUp", "value": key}]}]})

    def wait_for_url(self, wanted):
        deadline = time.time() + WAIT_SECONDS
        while time.time() < deadline:
            url = self.do("GET", "/url")
            if url == wanted and self.script(
                    "var i = document.querySelector('img.screen');"
                    "return document.readyState === 'complete' && !!i && i.complete && i.naturalWidth > 0;"):
                return
            time.sleep(0.05)
        raise Failure("the browser did not arrive at %s (it shows %s)" % (wanted, self.do("GET", "/url")))


# --- The checks ----------------------------------------------------------------------------

SHOWN_PIXELS = """
var img = document.querySelector('img.screen');
var canvas = document.createElement('canvas');
canvas.width = img.naturalWidth; canvas.height = img.naturalHeight;
var context = canvas.getContext('2d');
context.drawImage(img, 0, 0);
var data = context.getImageData(0, 0, canvas.width, canvas.height).data;
var rgb = [];
for (var i = 0; i < data.length; i += 4) rgb.push(data[i], data[i + 1], data[i + 2]);
return {width: canvas.width, height: canvas.height, rgb: rgb};
"""

LAYOUT = """
var img = document.querySelector('img.screen');
var box = img.getBoundingClientRect();
return {width: box.width, height: box.height, rendering: getComputedStyle(img).imageRendering,
        text: document.body.innerText,
        resources: performance.getEntriesByType('resource').map(function (e) { return e.name; })};
"""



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

def reader_screenshot(reader, book, keys, folder):
    path = os.path.join(folder, "reader-%d.png" % len(os.listdir(folder)))
    run = subprocess.run([reader, "--headless", "--keys", keys, "--screenshot", path, book],
                         stdin=subprocess.DEVNULL, capture_output=True, timeout=WAIT_SECONDS)
    check(run.returncode == 0, "the reader failed: %r" % run.stderr)
    with open(path, "rb") as f:
        return decode_png(f.read())


def check_screen(driver, wanted, state):
    shown = driver.script(SHOWN_PIXELS)
    width, height, pixels = wanted
    check((shown["width"], shown["height"]) == (width, height),
          "%s: the browser shows a %dx%d screen" % (state, shown["width"], shown["height"]))
    rgb = shown["rgb"]
    differing = [i for i, p in enumerate(pixels) if tuple(rgb[i * 3:i * 3 + 3]) != p]
    check(not differing, "%s: %d pixels differ from the reader's screenshot, the first at (%d, %d)"
          % (state, len(differing), differing[0] % width if differing else 0,
             differing[0] // width if differing else 0))
    check(any(p != (0, 0, 0) for p in pixels), "%s: the reader's screen is all black" % state)


def check_layout(driver, origin, state, words):
    layout = driver.script(LAYOUT)
    check(layout["rendering"] == "pixelated", "%s: image-rendering is %s" % (state, layout["rendering"]))
    ratio = layout["width"] / layout["height"]
    check(abs(ratio - 4 / 3) < 0.01, "%s: the screen is shown at %.3f:1, not 4:3" % (state, ratio))
    check(words in layout["text"], "%s: the page text lacks %r" % (state, words))
    outside = [r for r in layout["resources"] if not r.startswith(origin)]
    check(not outside, "%s: fetched from elsewhere: %s" % (state, outside))


def check_files_are_local(site):
    for name in os.listdir(site):
        if name.endswith(".html"):
            with open(os.path.join(site, name), encoding="utf-8") as f:
                html = f.read()
            check("://" not in html, "%s names a URL with a scheme" % name)
            for target in re.findall(r'(?:src|href)="([^"]*)"', html):
                # A file beside it; the reader page may be given its start page after "#".
                check(re.fullmatch(r"[A-Za-z0-9_.-]+(#page=[A-Za-z0-9_.%-]*)?", target),
                      "%s links to %r" % (name, target))


def link_of(driver, key):
    return driver.script("var a = document.querySelector('a[data-key=\"' + arguments[0] + '\"]');"
                         "return a ? a.href : null;", key)


def run_checks(args, work):
    book, site, shots, profile = (os.path.join(work, d) for d in ("book", "site", "shots", "profile"))
    for folder in (book, shots, profile):
        os.makedirs(folder)
    make_book(args.samples, book)
    export = subprocess.run([args.kit, "export", book, site], stdin=subprocess.DEVNULL,
                            capture_output=True, timeout=WAIT_SECONDS)
    check(export.returncode == 0, "export failed (%d): %r" % (export.returncode, export.stderr))
    # The one line a build without the reader for the browser may write, and nothing else.
    others = [line for line in export.stderr.splitlines()
              if not line.startswith(b"ctecka-kit export: no reader page:")]
    check(others == [], "export wrote to a non-terminal standard error: %r" % export.stderr)
    check_files_are_local(site)

    with browser_session(site, profile) as (driver, server):
        origin = "http://127.0.0.1:%d/" % server.server_address[1]
        start = origin + "index.html"
        driver.do("POST", "/url", {"url": start})
        driver.wait_for_url(start)
        check_layout(driver, origin, "start page", "Vítej v knize")
        check_screen(driver, reader_screenshot(args.reader, book, "", shots), "start page")

        # Digit 3 follows link 3, then digit 1 on that page follows its link 1.
        for keys, key, words in (("3", "3", "žluťoučký kůň"), ("3 1", "1", "Strana tři")):
            target = link_of(driver, key)
            check(target is not None, "no link for key %s" % key)
            driver.press(key)
            driver.wait_for_url(target)
            check_layout(driver, origin, "after keys " + keys, words)
            check_screen(driver, reader_screenshot(args.reader, book, keys, shots), "after keys " + keys)

        driver.press("\ue00c")  # Esc
        driver.wait_for_url(start)
        check_screen(driver, reader_screenshot(args.reader, book, "", shots), "after Esc")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kit", required=True)
    parser.add_argument("--reader", required=True)
    parser.add_argument("--samples", required=True)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="ctecka-export-browser-")
    try:
        run_checks(args, work)
    except Failure as failure:
        print("FAILED: %s" % failure)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("export opens in Chromium: digit keys and Esc follow links, screens match the reader")
    return 0


if __name__ == "__main__":
    sys.exit(main())
