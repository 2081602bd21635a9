#!/usr/bin/env python3
"""Exports a small book with ctecka-kit, opens the website in a real headless Chromium through
chromedriver, follows links with digit keys and Esc, and checks each screen the browser shows
against the reader's own headless screenshot of the same state.

Everything runs on 127.0.0.1 (tests/support/chromium.py), and every wait is for the page it
expects."""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from chromium import (WAIT_SECONDS, Failure, browser_session, check, decode_png,  # noqa
                      run_in_scratch_folder, wait_until)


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

SHOWN_AT = """
var i = document.querySelector('img.screen');
return {url: location.href,
        ready: document.readyState === 'complete' && !!i && i.complete && i.naturalWidth > 0};
"""


# The height of each link of the page, and the colours of each element that holds text with the
# background it stands on (the nearest one set, up to the body's).
ACCESSIBLE = """
function background(e) {
  for (; e; e = e.parentElement) {
    var colour = getComputedStyle(e).backgroundColor;
    if (colour !== 'rgba(0, 0, 0, 0)' && colour !== 'transparent') return colour;
  }
  return 'rgb(255, 255, 255)';
}
var texts = [];
document.querySelectorAll('body *').forEach(function (e) {
  var own = Array.prototype.some.call(e.childNodes, function (n) {
    return n.nodeType === 3 && n.textContent.trim() !== '';
  });
  if (own && e.getClientRects().length > 0)
    texts.push({tag: e.tagName, colour: getComputedStyle(e).color, background: background(e)});
});
return {links: Array.prototype.map.call(document.querySelectorAll('.links a, .site a'),
                                        function (a) { return a.getBoundingClientRect().height; }),
        texts: texts};
"""


def luminance(colour):
    channels = [int(c) / 255 for c in re.findall(r"[0-9.]+", colour)[:3]]
    linear = [c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4 for c in channels]
    return 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2]


def check_accessible(driver, state):
    """Links a finger can hit (44 CSS px) and text at WCAG AA contrast (4.5:1)."""
    found = driver.script(ACCESSIBLE)
    check(found["links"] and min(found["links"]) >= 44,
          "%s: links of these heights: %s" % (state, found["links"]))
    for text in found["texts"]:
        lighter, darker = sorted((luminance(text["colour"]), luminance(text["background"])),
                                 reverse=True)
        ratio = (lighter + 0.05) / (darker + 0.05)
        check(ratio >= 4.5, "%s: %s text at contrast %.2f:1" % (state, text["tag"], ratio))


def wait_for_page(driver, wanted):
    """Until the browser shows the page at `wanted` with its screen loaded."""
    seen = {}

    def arrived():
        try:
            seen.update(driver.script(SHOWN_AT))
        except Failure as failure:  # a script that ran into the page's unloading
            seen.update(url=None, error=str(failure))
            return False
        return seen["url"] == wanted and seen["ready"]
    wait_until(arrived, lambda: "the browser did not arrive at %s (it shows %s)" % (wanted, seen))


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


LANGUAGE_SHOWN = """
var toggle = document.getElementById('ui-language');
var start = document.querySelector('[data-ui="startPage"]');
var stored = null;
try { stored = localStorage.getItem('ctecka-language'); } catch (e) {}
return {browser: navigator.language, start: start.textContent, startLang: start.lang,
        nav: document.querySelector('nav.site').getAttribute('aria-label'),
        toggle: toggle.hidden ? null : toggle.textContent, toggleLang: toggle.lang,
        stored: stored};
"""

# The site's words of each language as the page shows them.
SITE_WORDS = {"en": {"start": "start page", "nav": "The site", "toggle": "Česky"},
              "cs": {"start": "úvodní stránka", "nav": "Web", "toggle": "English"}}


def check_language(driver, language, state):
    shown = driver.script(LANGUAGE_SHOWN)
    other = "en" if language == "cs" else "cs"
    wanted = dict(SITE_WORDS[language], startLang=language, toggleLang=other)
    got = {key: shown[key] for key in wanted}
    check(got == wanted, "%s: the page shows %r, not %r" % (state, got, wanted))
    return shown


def check_language_switch(driver, start):
    """The page shows its words in the browser's language; its switch shows the other's, and
    the next page opens in the language chosen."""
    driver.open(start)
    wait_for_page(driver, start)
    browser = driver.script("return navigator.language;")
    first = "cs" if re.match(r"cs\b", browser, re.I) else "en"
    other = "en" if first == "cs" else "cs"
    check_language(driver, first, "in the browser's language (%s)" % browser)
    driver.script("document.getElementById('ui-language').click();")
    shown = check_language(driver, other, "after the switch")
    check(shown["stored"] == other, "the choice is not kept: %r" % shown["stored"])
    target = link_of(driver, "3")
    driver.press("3")
    wait_for_page(driver, target)
    check_language(driver, other, "the next page, in the language chosen")
    driver.script("document.getElementById('ui-language').click();")
    shown = check_language(driver, first, "switched back")
    check(shown["stored"] == first, "the choice back is not kept: %r" % shown["stored"])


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
        wait_for_page(driver, start)
        check_layout(driver, origin, "start page", "Vítej v knize")
        check_accessible(driver, "start page")
        check_screen(driver, reader_screenshot(args.reader, book, "", shots), "start page")

        # Digit 3 follows link 3, then digit 1 on that page follows its link 1.
        for keys, key, words in (("3", "3", "žluťoučký kůň"), ("3 1", "1", "Strana tři")):
            target = link_of(driver, key)
            check(target is not None, "no link for key %s" % key)
            driver.press(key)
            wait_for_page(driver, target)
            check_layout(driver, origin, "after keys " + keys, words)
            check_accessible(driver, "after keys " + keys)
            check_screen(driver, reader_screenshot(args.reader, book, keys, shots), "after keys " + keys)

        driver.press("\ue00c")  # Esc
        wait_for_page(driver, start)
        check_screen(driver, reader_screenshot(args.reader, book, "", shots), "after Esc")
        check_language_switch(driver, start)


# --- A collection -------------------------------------------------------------------------

CATALOGUE = """
return {books: Array.prototype.map.call(document.querySelectorAll('.books li'), function (li) {
          var a = li.querySelector('a');
          return {text: li.textContent, href: a ? a.getAttribute('href') : null};
        }),
        results: Array.prototype.map.call(document.querySelectorAll('#results a'),
                                          function (a) { return a.href; }),
        found: document.getElementById('found').textContent};
"""

READER_AT = """
var canvas = document.getElementById('screen');
return {url: location.href, state: document.documentElement.dataset.reader || '',
        width: canvas ? canvas.width : 0};
"""

CANVAS_PIXELS = """
var canvas = document.getElementById('screen');
var data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
var rgb = [];
for (var i = 0; i < data.length; i += 4) rgb.push(data[i], data[i + 1], data[i + 2]);
return {width: canvas.width, height: canvas.height, rgb: rgb};
"""


def make_collection(samples, shelf):
    """Two books and one that the reader cannot start (no start-up files)."""
    for name in ("one", "two"):
        os.makedirs(os.path.join(shelf, name))
        make_book(samples, os.path.join(shelf, name))
    with open(os.path.join(shelf, "two", "MENU.BRT"), "wb") as out:
        out.write("Druhá kniha#e#t1DVE#1 Dál\r\n".encode("cp852"))
    os.makedirs(os.path.join(shelf, "broken"))
    with open(os.path.join(shelf, "broken", "MENU.BRT"), "wb") as out:
        out.write(b"Nic")


def type_text(driver, text):
    actions = []
    for c in text:
        actions += [{"type": "keyDown", "value": c}, {"type": "keyUp", "value": c}]
    driver.keys(*actions)


def check_collection(args, work):
    shelf, site, shots, profile = (os.path.join(work, d)
                                   for d in ("shelf", "shelf-site", "shelf-shots", "shelf-profile"))
    for folder in (shots, profile):
        os.makedirs(folder)
    make_collection(args.samples, shelf)
    export = subprocess.run([args.kit, "export", shelf, site], stdin=subprocess.DEVNULL,
                            capture_output=True, timeout=WAIT_SECONDS)
    check(export.returncode == 1, "a collection with a broken book exported with %d: %r"
          % (export.returncode, export.stderr))
    with browser_session(site, profile) as (driver, server):
        origin = "http://127.0.0.1:%d/" % server.server_address[1]
        driver.open(origin + "index.html")
        wait_until(lambda: driver.script("return document.readyState === 'complete';"),
                   lambda: "the catalogue did not load")
        shown = driver.script(CATALOGUE)
        books = shown["books"]
        check([b["href"] for b in books] == [None, "one/index.html", "two/index.html"],
              "the catalogue lists %r" % books)
        check("Nenalezen soubor FONT.PAL" in books[0]["text"], "the broken book: %r" % books[0])
        check("Druhá kniha" in books[2]["text"] and "3 pages" in books[1]["text"],
              "the books' titles and pages: %r" % books)

        # Typed without its diacritics, as the reader's search takes it.
        driver.script("document.getElementById('query').focus();")
        type_text(driver, "ZLUTOUCKY kun")
        driver.press("\ue007")  # Enter
        wait_until(lambda: driver.script(CATALOGUE)["results"],
                   lambda: "no result for the query: %r" % driver.script(CATALOGUE))
        results = driver.script(CATALOGUE)["results"]
        with_reader = os.path.exists(os.path.join(site, "one", "reader.html"))
        wanted = [origin + book + ("/reader.html#page=DVE" if with_reader else
                                   "/page-TEXTY_DVE.html") for book in ("one", "two")]
        check(results == wanted, "the results are %r, not %r" % (results, wanted))

        driver.script("document.querySelector('#results a').click();")
        if not with_reader:
            wait_for_page(driver, wanted[0])
            check_layout(driver, origin, "a result", "žluťoučký kůň")
            return
        seen = {}

        def reader_rests():
            seen.update(driver.script(READER_AT))
            return seen["url"] == wanted[0] and seen["state"] == "waiting"
        wait_until(reader_rests, lambda: "the reader did not rest on the result: %r" % seen)
        width, height, pixels = reader_screenshot(args.reader, os.path.join(shelf, "one"), "3",
                                                  shots)
        shown = driver.script(CANVAS_PIXELS)
        check((shown["width"], shown["height"]) == (width, height), "the reader's screen size")
        rgb = shown["rgb"]
        check(all(tuple(rgb[i * 3:i * 3 + 3]) == p for i, p in enumerate(pixels)),
              "the reader opened from a result does not show page DVE")


SHOWN_COUNT = """
window.scrollTo(0, document.body.scrollHeight);
return document.querySelectorAll('#results a').length;
"""

# The search's files fetched since the resource timing was emptied, by name.
FETCHED = """
return performance.getEntriesByType('resource').map(function (entry) {
  return new URL(entry.name).pathname.slice(1);
}).filter(function (name) { return /^search-.*[.]json$/.test(name); }).sort();
"""


def check_many_results(args, work):
    """A query that finds more pages than the catalogue shows at once: every one of them comes,
    each once, as the list is scrolled to its end, and the count says how many. A query for a
    word of one page fetches the list of books, one part of the words and one chunk of pages."""
    shelf, site, profile = (os.path.join(work, d) for d in ("many", "many-site", "many-profile"))
    book = os.path.join(shelf, "kniha")
    os.makedirs(book)
    os.makedirs(profile)
    make_book(args.samples, book)
    count = 450
    pages = {"MENU.BRT": "Mnoho stran: kůň#e#t1S0#1 Dál"}
    for i in range(count):
        rare = " vzácný" if i == 300 else ""
        pages["TEXTY/S%d" % i] = "Strana %d: kůň%s#e#t1S%d#1 Dál" % (i, rare, (i + 1) % count)
    for name, text in pages.items():
        with open(os.path.join(book, name), "wb") as out:
            out.write(text.encode("cp852"))
    export = subprocess.run([args.kit, "export", shelf, site], stdin=subprocess.DEVNULL,
                            capture_output=True, timeout=WAIT_SECONDS)
    check(export.returncode == 0, "the collection of many pages exported with %d: %r"
          % (export.returncode, export.stderr))
    wanted = count + 1  # the start page holds the word too
    with browser_session(site, profile) as (driver, server):
        driver.open("http://127.0.0.1:%d/index.html" % server.server_address[1])
        wait_until(lambda: driver.script("return document.readyState === 'complete';"),
                   lambda: "the catalogue did not load")
        driver.script("document.getElementById('query').value = 'kun';"
                      "document.getElementById('search').requestSubmit();")
        # The first part, with the end of the list out of view: only its pages' chunks come.
        first = wait_until(lambda: len(driver.script(CATALOGUE)["results"]) >= 200 and
                           driver.script(FETCHED), lambda: "the first results are not shown")
        with open(os.path.join(site, "search-pages.json"), encoding="utf-8") as f:
            chunk = json.load(f)["chunk"]
        chunks = ["search-pages-%d.json" % c for c in range((200 - 1) // chunk + 1)]
        check(len(driver.script(CATALOGUE)["results"]) == 200 and
              [name for name in first if name.startswith("search-pages-")] == chunks,
              "the first part of the results fetched %r, not %r" % (first, chunks))
        wait_until(lambda: driver.script(SHOWN_COUNT) >= wanted,
                   lambda: "%d results shown of %d" % (len(driver.script(CATALOGUE)["results"]),
                                                       wanted))
        shown = driver.script(CATALOGUE)
        check(len(shown["results"]) == wanted and len(set(shown["results"])) == wanted,
              "the results shown are not each page once: %d of %d"
              % (len(set(shown["results"])), wanted))
        check(str(wanted) in shown["found"], "the count says %r" % shown["found"])

        driver.open("http://127.0.0.1:%d/index.html" % server.server_address[1])
        wait_until(lambda: driver.script("return document.readyState === 'complete';"),
                   lambda: "the catalogue did not load")
        driver.script("performance.clearResourceTimings();"
                      "document.getElementById('query').value = 'vzacny';"
                      "document.getElementById('search').requestSubmit();")
        found = wait_until(lambda: driver.script(CATALOGUE)["results"],
                           lambda: "no result for a word of one page: %r"
                           % driver.script(CATALOGUE))
        check(len(found) == 1 and re.search(r"[_=]S300(\.html)?$", found[0]),
              "a word of one page found %r" % found)
        fetched = driver.script(FETCHED)
        chunks = [name for name in fetched if re.match(r"search-pages-[0-9]+\.json$", name)]
        check(len(fetched) == 3 and "search-pages.json" in fetched and
              "search-v.json" in fetched and len(chunks) == 1,
              "a word of one page fetched %r, not the books, its part and one chunk" % fetched)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kit", required=True)
    parser.add_argument("--reader", required=True)
    parser.add_argument("--samples", required=True)
    args = parser.parse_args()

    def checks(work):
        run_checks(args, work)
        check_collection(args, work)
        check_many_results(args, work)

    return run_in_scratch_folder(
        "ctecka-export-browser-", checks,
        "export opens in Chromium: digit keys and Esc follow links, screens match the reader, "
        "the site's words switch language and stay switched; a collection's search finds pages, "
        "shows every one of many, and its results open them")


if __name__ == "__main__":
    sys.exit(main())
