#!/usr/bin/env python3
"""The reader compiled for the browser, in a real headless Chromium through chromedriver: the
canvas must equal the native reader's headless screenshot for every reference run and every page
of the demo book, the single-file book must run from file:// with nothing fetched, the on-screen
keys (those of the page's links) and the keyboard must drive it, and bad books must end as the
native reader ends. The exported reader page is the web app's page, its book read at once.

Exits with 77 (skipped) when the web build has not been made; ./test always makes it first."""

import argparse
import base64
import json
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from chromium import (WAIT_SECONDS, Failure, browser_session, check, decode_png,  # noqa
                      run_in_scratch_folder, wait_until)

SKIPPED = 77
TITLE_LINE = "ctecka 1.0 - ctecka obrazkovych knih\n"

CANVAS_PIXELS = """
var canvas = document.getElementById('screen');
var data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
var rgb = [];
for (var i = 0; i < data.length; i += 4) rgb.push(data[i], data[i + 1], data[i + 2]);
var view = document.getElementById('view').getBoundingClientRect();
return {width: canvas.width, height: canvas.height, rgb: rgb,
        hidden: document.getElementById('view').hidden, ratio: view.width / view.height};
"""

# The reader's state, and how many times it has changed since the test first asked: a wait
# after a key waits past the states seen before it.
READER_STATE = """
if (window.cteckaStatesSeen === undefined) {
  window.cteckaStatesSeen = 0;
  document.addEventListener('ctecka-state', function () { window.cteckaStatesSeen++; });
}
var text = document.getElementById('text-screen'), exit = document.getElementById('exit-code');
var end = document.getElementById('end');
return {state: document.documentElement.dataset.reader || '', seen: window.cteckaStatesSeen,
        text: text ? text.textContent : '', exit: exit ? exit.textContent : '',
        endShown: !!end && !end.hidden, url: location.href};
"""
RESTING = ("waiting", "ended")


class Reader:
    """The headless native reader, for the screenshots the browser must equal."""

    def __init__(self, binary, folder):
        self.binary, self.folder, self.count = binary, folder, 0

    def run(self, book, keys):
        self.count += 1
        path = os.path.join(self.folder, "reader-%d.png" % self.count)
        run = subprocess.run([self.binary, "--headless", "--keys", keys, "--screenshot", path, book],
                             stdin=subprocess.DEVNULL, capture_output=True, timeout=WAIT_SECONDS)
        shot = None
        if os.path.exists(path):
            with open(path, "rb") as f:
                shot = decode_png(f.read())
        return run, shot


def reader_status(driver):
    try:
        return driver.script(READER_STATE)
    except Failure as failure:  # a script that ran into a page being left or loaded
        return {"state": "", "seen": None, "error": str(failure)}


def wait_for_reader(driver, seen=None, expected=lambda status: True):
    """Until the reader rests, waiting for a key or ended, after the `seen`-th change of its
    state (any, on a page just opened), in a state that `expected` takes. At the deadline it
    returns the state it last rested in, for the caller's checks to say what differs; it fails
    when the reader never came to rest."""
    last = {"status": None, "rested": None}

    def rests_as_expected():
        status = reader_status(driver)
        last["status"] = status
        if status["state"] not in RESTING or (seen is not None and not status["seen"] > seen):
            return None
        last["rested"] = status
        return status if expected(status) else None
    try:
        return wait_until(rests_as_expected, lambda: "")
    except Failure:
        if last["rested"] is None:
            raise Failure("the reader did not come to rest (state %r)" % last["status"])
        return last["rested"]


def act(driver, action):
    """Does `action` on the reader page; returns how many states the page has had before it."""
    seen = reader_status(driver)["seen"]
    check(seen is not None, "no reader page to act on")
    action()
    return seen


def differing_pixels(shown, wanted):
    width, height, pixels = wanted
    if (shown["width"], shown["height"]) != (width, height):
        return None
    rgb = shown["rgb"]
    return [i for i, p in enumerate(pixels) if tuple(rgb[i * 3:i * 3 + 3]) != p]


def check_canvas(driver, wanted, what, shown=None):
    shown = shown or driver.script(CANVAS_PIXELS)
    width, height, _ = wanted
    check((shown["width"], shown["height"]) == (width, height),
          "%s: the canvas holds %dx%d" % (what, shown["width"], shown["height"]))
    check(not shown["hidden"], "%s: the screen is not shown" % what)
    check(abs(shown["ratio"] - 4 / 3) < 0.01, "%s: shown at %.3f:1, not 4:3" % (what, shown["ratio"]))
    differing = differing_pixels(shown, wanted)
    check(not differing, "%s: %d pixels differ from the native screenshot, the first at (%d, %d)"
          % (what, len(differing), differing[0] % width if differing else 0,
             differing[0] // width if differing else 0))


def check_like_native(driver, reader, book, keys, what, seen=None):
    """The page comes to show what `ctecka --headless --keys KEYS` ends with: its screenshot when
    it leaves the graphics mode on, and its console text and exit code when the run ends. It is
    waited for past the page's `seen`-th state (see wait_for_reader)."""
    run, shot = reader.run(book, keys)
    native_ended = run.returncode != 0 or shot is None
    compared = {}

    def shows_native_screen(status):
        # The canvas is read again only once the state has changed since it was last read.
        if compared.get("seen") != status["seen"]:
            compared["seen"] = status["seen"]
            compared["shown"] = driver.script(CANVAS_PIXELS)
        return differing_pixels(compared["shown"], shot) == []

    if native_ended:
        status = wait_for_reader(driver, seen, lambda status: status["state"] == "ended")
    else:
        status = wait_for_reader(driver, seen, lambda status: status["state"] == "waiting" and
                                 shows_native_screen(status))
    if shot is not None:
        check_canvas(driver, shot, what, None if native_ended else compared["shown"])
    if native_ended:
        check(status["state"] == "ended", "%s: the browser run did not end: %r" % (what, status))
        check(status["exit"] == str(run.returncode),
              "%s: ended with %s, natively %d" % (what, status["exit"], run.returncode))
        console = run.stderr.decode("utf-8") + run.stdout.decode("utf-8")
        check(status["text"] == console, "%s: the text screen shows %r, natively %r"
              % (what, status["text"], console))
    else:
        check(status["state"] == "waiting", "%s: the browser run ended: %r" % (what, status))


def book_script(book):
    """reader-book.js for every file of a folder, as export writes it for the files it needs."""
    lines = ["var cteckaBook = {files: []};"]
    for folder, _, names in sorted(os.walk(book)):
        for name in sorted(names):
            path = os.path.join(folder, name)
            inside = os.path.relpath(path, book).encode()
            with open(path, "rb") as f:
                data = f.read()
            lines.append('cteckaBook.files.push(["%s", "%s"]);' % (
                base64.b64encode(inside).decode(), base64.b64encode(data).decode()))
    return "\n".join(lines) + "\n"


def reader_site_for(template, book, site):
    """The reader page of an exported site, running another book."""
    os.makedirs(site)
    for name in ("reader.html", "ctecka-web.js", "ctecka-web.wasm", "ctecka-app.js",
                 "ctecka-app.css", "ctecka-icon.svg"):
        shutil.copy(os.path.join(template, name), os.path.join(site, name))
    with open(os.path.join(site, "reader-book.js"), "w") as f:
        f.write(book_script(book))


def open_reader(driver, url):
    driver.open(url)
    try:
        return wait_for_reader(driver)
    except Failure as failure:
        raise Failure("%s: %s" % (url, failure))


def demo_pages(site):
    """Every page of the exported demo book, found through the static pages' digit links, with
    the keys that lead there from the start page."""
    keys_to = {"index.html": ""}
    waiting = ["index.html"]
    while waiting:
        page = waiting.pop(0)
        with open(os.path.join(site, page), encoding="utf-8") as f:
            html = f.read()
        for target, digit in re.findall(r'<a href="(page-[^"]+\.html)" data-key="([0-9])"', html):
            if target not in keys_to:
                keys_to[target] = (keys_to[page] + " " + digit).strip()
                waiting.append(target)
    return keys_to


def export(kit, web, book, site, *more):
    run = subprocess.run([kit, "export", "--web-reader", web, book] + list(more) +
                         ([site] if site else []),
                         stdin=subprocess.DEVNULL, capture_output=True, timeout=WAIT_SECONDS)
    check(run.returncode in (0, 1), "export failed (%d): %r" % (run.returncode, run.stderr))


def check_reference_runs(driver, args, work, origin, reader, template):
    for sample in sorted(os.listdir(args.samples)):
        folder = os.path.join(args.samples, sample)
        if not os.path.isdir(folder):
            continue
        with open(os.path.join(folder, "expect.json")) as f:
            keys = json.load(f)["keys"]
        site = os.path.join(work, "www", sample)
        reader_site_for(template, os.path.join(folder, "book"), site)
        fragment = "#pauses=0" + ("&keys=" + keys.replace(" ", "%20") if keys else "")
        open_reader(driver, origin + sample + "/reader.html" + fragment)
        check_like_native(driver, reader, os.path.join(folder, "book"), keys, sample)


def check_demo_crawl(driver, args, origin, reader, site):
    pages = demo_pages(site)
    check(len(pages) >= 11, "the demo crawl found only %d pages" % len(pages))
    for page, keys in sorted(pages.items()):
        open_reader(driver, origin + "demo/reader.html#pauses=0&keys=" + keys.replace(" ", "+"))
        check_like_native(driver, reader, args.demo, keys, "demo " + page + " (keys %r)" % keys)
        # The static page's own link into the reader starts on the same page.
        with open(os.path.join(site, page), encoding="utf-8") as f:
            link = re.search(r'<a href="(reader\.html[^"]*)">', f.read())
        check(link is not None, "demo %s has no link to the reader" % page)
        open_reader(driver, origin + "demo/" + link.group(1).replace("&amp;", "&") +
                    ("&" if "#" in link.group(1) else "#") + "pauses=0")
        check_like_native(driver, reader, args.demo, keys, "demo %s through %s" % (page, link.group(1)))


def check_keys(driver, origin, reader, demo):
    """Real key events and the on-screen keys follow links, Esc ends the run, the end box reads
    the book again."""
    open_reader(driver, origin + "demo/reader.html#pauses=0")
    links = demo_pages_keys(reader, demo)
    seen = act(driver, lambda: driver.press(links[0]))
    check_like_native(driver, reader, demo, links[0], "typed " + links[0], seen)
    seen = act(driver, lambda: driver.press("\ue00c"))  # Esc
    check_like_native(driver, reader, demo, links[0] + " esc", "typed Esc", seen)

    # Ctrl+Break typed after a link: "^C" and exit code 255, the page left on the screen.
    open_reader(driver, origin + "demo/reader.html#pauses=0")
    seen = act(driver, lambda: driver.press(links[0]))
    check_like_native(driver, reader, demo, links[0], "typed %s before Ctrl+Break" % links[0], seen)
    seen = act(driver, lambda: driver.keys(
        {"type": "keyDown", "value": "\ue009"}, {"type": "keyDown", "value": "\ue00b"},
        {"type": "keyUp", "value": "\ue00b"}, {"type": "keyUp", "value": "\ue009"}))
    check_like_native(driver, reader, demo, links[0] + " break", "typed Ctrl+Break", seen)

    open_reader(driver, origin + "demo/reader.html#pauses=0")
    check(shown_keys(driver) == sorted(links) + ["Escape"],
          "the start page shows the keys %r, its links are %r" % (shown_keys(driver), links))
    seen = act(driver, lambda: click_key(driver, links[0]))
    check_like_native(driver, reader, demo, links[0], "clicked " + links[0], seen)
    seen = act(driver, lambda: click_key(driver, "Escape"))
    check_like_native(driver, reader, demo, links[0] + " esc", "clicked Esc", seen)
    seen = act(driver, lambda: driver.script("document.getElementById('again').click();"))
    check_like_native(driver, reader, demo, "", "read again", seen)


def shown_keys(driver):
    return driver.script("return Array.prototype.filter.call(document.querySelectorAll("
                         "'#keys button'), function (b) { return b.offsetParent !== null; })"
                         ".map(function (b) { return b.dataset.key; });")


# What shows of the web app on a reader page, and what it loaded.
APP_PAGE = """
var shown = function (id) { var e = document.getElementById(id); return !!e && e.offsetParent !== null; };
var texts = [];
document.querySelectorAll('#reader [data-text]').forEach(function (e) { texts.push(e.textContent); });
return {picker: shown('picker'), reader: shown('reader'), another: !!document.getElementById('another'),
        app: typeof cteckaText == 'object', language: document.documentElement.lang, texts: texts,
        switchShown: shown('reader-language'),
        links: Array.prototype.map.call(document.querySelectorAll('#tools a'),
                                        function (a) { return a.getAttribute('href'); }),
        workers: !!navigator.serviceWorker && !!navigator.serviceWorker.controller,
        manifest: !!document.querySelector('link[rel=manifest]'),
        fetched: performance.getEntriesByType('resource').map(function (e) { return e.name; })};
"""


def check_app_page(driver, url, links, fetched):
    """The reader page at `url` is the web app's, with the book in it: no picker and no other
    book to choose, no manifest or service worker, the site's `links` beside the reader, the
    language switch working on what shows; it loaded the `fetched` files alone."""
    open_reader(driver, url)
    page = driver.script(APP_PAGE)
    check(page["app"] and page["reader"] and not page["picker"] and not page["another"],
          "%s is not the app reading its book: %r" % (url, page))
    check(not page["manifest"] and not page["workers"], "%s installs itself: %r" % (url, page))
    check(page["links"] == links, "%s links to %r" % (url, page["links"]))
    names = sorted(name.rsplit("/", 1)[-1] for name in page["fetched"])
    check(names == sorted(fetched), "%s loaded %r" % (url, names))
    check(page["switchShown"] and all(page["texts"]), "%s shows no language switch: %r" % (url, page))
    driver.script("document.getElementById('reader-language').click();")
    switched = driver.script(APP_PAGE)
    check(switched["language"] != page["language"] and
          all(text != page["texts"][i] for i, text in enumerate(switched["texts"])),
          "%s: the language switch shows %r" % (url, switched))
    driver.script("document.getElementById('reader-language').click();")


def click_key(driver, key):
    element = driver.do("POST", "/element", {"using": "css selector",
                                             "value": '#keys button[data-key="%s"]' % key})
    driver.do("POST", "/element/%s/click" % list(element.values())[0], {})


def demo_pages_keys(reader, demo):
    """The digits that lead somewhere from the demo's start page."""
    found = []
    for digit in "1234567890":
        run, shot = reader.run(demo, digit)
        start_run, start = reader.run(demo, "")
        if shot is not None and shot != start:
            found.append(digit)
    check(found, "no link on the demo's start page")
    return found


def check_single_file(driver, args, work, origin, reader):
    single = os.path.join(work, "book.html")
    export(args.kit, args.web, args.demo, None, "--single-file", single)
    with open(single, encoding="utf-8") as f:
        html = f.read()
    check(re.search(r'<script[^>]+src=', html) is None, "the single file loads a script from elsewhere")
    # The site's reader page opened from disk cannot fetch its wasm, and says what to do.
    status = open_reader(driver, "file://" + os.path.join(work, "www", "demo", "reader.html"))
    check(status["state"] == "ended" and "single file" in status["text"],
          "the site's reader page from file:// says nothing useful: %r" % status)
    # With the start-up pauses, which the other checks skip.
    status = open_reader(driver, "file://" + single)
    check(status["state"] == "waiting", "the single file from file:// does not run: %r" % status)
    check_like_native(driver, reader, args.demo, "", "single file from file://")
    check_app_page(driver, "file://" + single + "#pauses=0", [], [])
    # The site's page fetches the book's script, the app's and the reader's files beside it (the
    # icon is the browser's, outside the page's resources).
    check_app_page(driver, origin + "demo/reader.html#pauses=0", ["index.html", "pages.html"],
                   ["reader-book.js", "ctecka-app.css", "ctecka-app.js", "ctecka-web.js",
                    "ctecka-web.wasm"])
    # The screen and the keys of the page's links fit the viewport as the app's do.
    from web_app_in_browser_test import check_layout  # here: it imports this script itself
    check_layout(driver)


def check_bad_input(driver, args, work, origin, reader, template):
    # A page link and a picture that are missing end the run with the native message.
    book = os.path.join(work, "bad-book")
    source = os.path.join(args.samples, "picture-2x2-example", "book")
    os.makedirs(os.path.join(book, "TEXTY"))
    for name in ("fONTY.obr", "fOnT.pAl", "gRaFiKa.PaL"):
        shutil.copy(os.path.join(source, name), os.path.join(book, name))
    pages = {"MENU.BRT": b"Start#e#t1CHYBI##t2OBR#", "TEXTY/OBR": b"Obrazek#e#oNENI#10#10#"}
    for name, text in pages.items():
        with open(os.path.join(book, name), "wb") as f:
            f.write(text)
    reader_site_for(template, book, os.path.join(work, "www", "bad"))
    for keys in ("1", "2"):
        open_reader(driver, origin + "bad/reader.html#pauses=0&keys=" + keys)
        check_like_native(driver, reader, book, keys, "bad book, keys " + keys)
    # A page named in the address that the book does not have.
    status = open_reader(driver, origin + "bad/reader.html#pauses=0&page=NIKDE")
    check("CHYBA! Textovy soubor TEXTY\\NIKDE nelze otevrit!" in status["text"],
          "page=NIKDE: %r" % status["text"])
    # Names that climb out of the book reach nothing outside it.
    status = open_reader(driver, origin + "bad/reader.html#pauses=0&page=..%5C..%5Cetc%5Cpasswd")
    check("nelze otevrit" in status["text"], "a name out of the book opened")
    # A mistyped parameter says so.
    status = open_reader(driver, origin + "bad/reader.html#pausez=0")
    check(status["state"] == "ended" and "pausez" in status["text"], "unknown parameter: %r" % status)
    # A link holds at most 10,000 keys.
    status = open_reader(driver, origin + "bad/reader.html#pauses=0&keys=" + "+".join(["x"] * 10001))
    check(status["state"] == "ended" and "more than 10000 keys" in status["text"],
          "10,001 keys: %r" % status)
    # A book beyond the page's limit is refused with a message, before anything runs.
    big = os.path.join(work, "www", "big")
    reader_site_for(template, book, big)
    with open(os.path.join(big, "reader.html"), encoding="utf-8") as f:
        html = f.read()
    html = html.replace('<script src="reader-book.js">', '<script>var cteckaBookLimit = 100;</script>'
                        '<script src="reader-book.js">')
    with open(os.path.join(big, "reader.html"), "w", encoding="utf-8") as f:
        f.write(html)
    status = open_reader(driver, origin + "big/reader.html#pauses=0")
    check(status["state"] == "ended" and "too large" in status["text"], "big book: %r" % status)
    # The page's own messages in the language chosen in the app or on a page, whatever the
    # browser's.
    for language, words in (("cs", "příliš velká na čtení v prohlížeči"), ("en", "too large")):
        driver.script("localStorage.setItem('ctecka-language', arguments[0]);", language)
        status = open_reader(driver, origin + "big/reader.html#pauses=0")
        check(status["state"] == "ended" and words in status["text"],
              "big book, %s chosen: %r" % (language, status))
    driver.script("localStorage.removeItem('ctecka-language');")


def run_checks(args, work):
    for folder in ("www", "shots", "profile"):
        os.makedirs(os.path.join(work, folder))
    demo_site = os.path.join(work, "www", "demo")
    export(args.kit, args.web, args.demo, demo_site)
    reader = Reader(args.reader, os.path.join(work, "shots"))

    www, profile = os.path.join(work, "www"), os.path.join(work, "profile")
    with browser_session(www, profile) as (driver, server):
        origin = "http://127.0.0.1:%d/" % server.server_address[1]
        check_reference_runs(driver, args, work, origin, reader, demo_site)
        check_demo_crawl(driver, args, origin, reader, demo_site)
        check_keys(driver, origin, reader, args.demo)
        check_single_file(driver, args, work, origin, reader)
        check_bad_input(driver, args, work, origin, reader, demo_site)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kit", required=True)
    parser.add_argument("--reader", required=True)
    parser.add_argument("--web", required=True, help="the web build's folder of ctecka-web.*")
    parser.add_argument("--samples", required=True)
    parser.add_argument("--demo", required=True)
    args = parser.parse_args()
    if not os.path.isfile(os.path.join(args.web, "ctecka-web.wasm")):
        print("SKIPPED: no web build in %s (emcmake cmake --preset web && cmake --build --preset web)"
              % args.web)
        return SKIPPED
    return run_in_scratch_folder(
        "ctecka-reader-browser-", lambda work: run_checks(args, work),
        "the reader in Chromium: every reference run and demo page equal to the native reader")


if __name__ == "__main__":
    sys.exit(main())
