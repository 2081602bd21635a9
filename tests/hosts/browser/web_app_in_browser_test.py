#!/usr/bin/env python3
"""The web app of `ctecka-kit web-app` in a real headless Chromium: a book's folder, a ZIP
archive and FAT12 and FAT16 disk images with code page 852 names, each chosen through the page's file inputs, read as
`ctecka --headless` reads them; a damaged archive, one that holds no book and one past the
limits say so, and so do damaged images; Back and Forward step through the pages and a reload shows the page again; the
screen and the keys of the page's links fit the viewport at phone and desktop sizes; the books
opened stay on the shelf, with a picture of their title page, until removed, and open from it
on the page left; the page's text and its links' words reach the accessibility tree, and the
keyboard alone moves through them and follows a link; with the server stopped, the app and its
shelf still open over http; the app runs opened from disk too.

The folder goes through the <input webkitdirectory> as chromedriver sends a folder's path to it.
Exits with 77 (skipped) when the web build has not been made."""

import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import zipfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from chromium import Failure, browser_session, check, run_in_scratch_folder, wait_until  # noqa: E402
from reader_in_browser_test import (Reader, act, check_like_native, reader_status,  # noqa: E402
                                    wait_for_reader)

SKIPPED = 77
# The page of the demo book that link 2 of its start page leads to, renamed with a letter that
# code page 852 and code page 437 spell differently (Á is 0xB5 in code page 852).
PAGE = "KLAVESY.BRT"
CZECH_PAGE = "KLÁVESY.BRT"
SIZES = [(390, 844), (844, 390), (1366, 768), (1920, 1080)]

APP_STATE = """
var message = document.getElementById('message');
return {message: message ? message.textContent : '', picking: !document.getElementById('picker').hidden};
"""

LAYOUT = """
var box = function (element) {
  var r = element.getBoundingClientRect();
  return {left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height};
};
var keys = [];
document.querySelectorAll('#keys button').forEach(function (button) {
  if (button.offsetParent !== null) keys.push({key: button.dataset.key, box: box(button)});
});
var root = document.documentElement;
return {width: root.clientWidth, height: root.clientHeight, display: box(document.getElementById('display')),
        laidOutFor: document.getElementById('reader').dataset.laidOutFor,
        keys: keys, scrolls: root.scrollHeight > root.clientHeight || root.scrollWidth > root.clientWidth};
"""


def czech_book(demo, folder, names):
    """The demo book with PAGE renamed to CZECH_PAGE, its link in the start page too; `names`
    says how the file's name is spelt on the disk (bytes)."""
    shutil.copytree(demo, folder)
    os.rename(os.path.join(folder, "TEXTY", PAGE),
              os.path.join(os.fsencode(folder), b"TEXTY", names))
    start = os.path.join(folder, "MENU.BRT")
    with open(start, "rb") as f:
        text = f.read()
    check(PAGE.encode() in text, "the demo's start page no longer links to " + PAGE)
    with open(start, "wb") as f:
        f.write(text.replace(PAGE.encode(), CZECH_PAGE.encode("cp852")))


class DosNamed(zipfile.ZipInfo):
    """An entry whose name is stored as its bytes, without the UTF-8 flag, as a DOS archiver
    stores it."""
    __slots__ = ()

    def _encodeFilenameFlags(self):
        return self.filename.encode("cp437"), self.flag_bits


def write_zip(path, entries):
    """A ZIP of (name bytes, data) entries, deflated."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in entries:
            info = DosNamed(name.decode("cp437"))
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, data)


def fat_image(path, folder, sectors):
    """A FAT disk image of 512-byte sectors, one to a cluster, holding `folder` (its files and
    folders, with their names' bytes as they are, which must be 8.3 names): FAT12 on a floppy's
    2880 sectors, FAT16 from 4085 clusters on. Each chain takes its clusters from the top of the
    disk down, so that none lies in order; the root folder holds a volume label, a long name's
    entry and a deleted entry too, which hold no file."""
    per_table = 9 if sectors <= 2880 else 32
    root_entries, first = 224, 1 + 2 * per_table + 14
    clusters = sectors - first
    twelve = clusters < 4085
    table, data = {}, bytearray(sectors * 512)
    free = list(range(clusters + 1, 1, -1))

    def allocate(size):
        return [free.pop(0) for _ in range(max(1, -(-size // 512)))]

    def write(chain, content):
        for i, cluster in enumerate(chain):
            table[cluster] = chain[i + 1] if i + 1 < len(chain) else (0xFFF if twelve else 0xFFFF)
            at = (first + cluster - 2) * 512
            data[at:at + 512] = content[i * 512:(i + 1) * 512].ljust(512, b"\0")
        return chain[0]

    def entry(name, attributes, cluster, size):
        base, _, extension = name.partition(b".") if name not in (b".", b"..") else (name, b"", b"")
        return base.ljust(8) + extension.ljust(3) + bytes([attributes]) + bytes(14) + \
            struct.pack("<HI", cluster, size)

    def listing(directory, own, parent):
        """The entries of `directory`, whose chain is `own` (None for the root)."""
        names = sorted(os.listdir(directory))
        entries = [entry(b"KNIHA", 0x08, 0, 0), b"\x41" + b"k\0n\0i\0h\0a\0" + b"\x0f" + bytes(20),
                   b"\xe5" + entry(b"SMAZANY.BRT", 0, 2, 10)[1:]] if own is None else [
            entry(b".", 0x10, own[0], 0), entry(b"..", 0x10, parent, 0)]
        for name in names:
            path = os.path.join(directory, name)
            if os.path.isdir(path):
                chain = allocate(32 * (2 + len(os.listdir(path))))
                listing(path, chain, own[0] if own else 0)
                entries.append(entry(name, 0x10, chain[0], 0))
            else:
                with open(path, "rb") as f:
                    content = f.read()
                entries.append(entry(name, 0x20, write(allocate(len(content)), content), len(content)))
        return b"".join(entries) if own is None else write(own, b"".join(entries))

    data[512 * (1 + 2 * per_table):512 * first] = listing(os.fsencode(folder), None, 0).ljust(14 * 512, b"\0")
    data[0:62] = b"\xeb\x3c\x90MSDOS5.0" + struct.pack("<HBHBHHBHHHII", 512, 1, 1, 2, root_entries,
                                                         sectors, 0xF0, per_table, 18, 2, 0, 0) + bytes(26)
    fat = bytearray(per_table * 512)
    entries = dict(table)
    entries.update({0: 0xFF0 if twelve else 0xFFF0, 1: 0xFFF if twelve else 0xFFFF})
    for cluster, value in entries.items():
        if twelve:
            at = cluster + cluster // 2
            pair = struct.unpack_from("<H", fat, at)[0]
            pair = (pair & 0x000F) | value << 4 if cluster & 1 else (pair & 0xF000) | value
            struct.pack_into("<H", fat, at, pair)
        else:
            struct.pack_into("<H", fat, cluster * 2, value)
    for copy in range(2):
        data[512 * (1 + copy * per_table):512 * (1 + (copy + 1) * per_table)] = fat
    with open(path, "wb") as f:
        f.write(data)


def folder_entries(folder):
    entries = []
    for root, _, names in sorted(os.walk(os.fsencode(folder))):
        for name in sorted(names):
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                entries.append((os.path.relpath(path, os.fsencode(folder)).replace(b"\\", b"/"), f.read()))
    return entries


def page_links(page_file):
    """The digits of the links a page defines, read from its markup, and Esc."""
    with open(page_file, "rb") as f:
        text = f.read()
    return sorted(set(re.findall(r"#t([0-9])", text.decode("cp852")))) + ["Escape"]


def drawn_words(page_file):
    """The words a page draws, read from its markup: its text without directives."""
    with open(page_file, "rb") as f:
        text = f.read().decode("cp852").replace("\r", "").replace("\n", "")
    text = re.sub(r"#o[^#]*#[^#]*#[^#]*#", "", text)
    return re.sub(r"#t[0-9][^#]*#", "", text).replace("#e", " ").split()


def link_names(page_file):
    """What the on-screen key of each link of a page is named: its digit and the words after
    its definition, up to a gap of two spaces or the next directive, without the digit drawn."""
    with open(page_file, "rb") as f:
        text = f.read().decode("cp852").replace("\r", "").replace("\n", "")
    names = {}
    for found in re.finditer(r"#t([0-9])[^#]*#([^#]*)", text):
        words = re.split(r" {2,}", found.group(2).strip())[0]
        words = re.sub(r"^%s[ .:)-]+" % found.group(1), "", words)
        names[found.group(1)] = found.group(1) + ": " + words
    return names


def accessible(driver):
    """The names of the buttons shown and the text under the page's live region, from
    Chromium's accessibility tree."""
    nodes = driver.do("POST", "/goog/cdp/execute", {"cmd": "Accessibility.getFullAXTree", "params": {}})["nodes"]
    by_id = {node["nodeId"]: node for node in nodes}
    value = lambda node, key: (node.get(key) or {}).get("value", "")  # noqa: E731
    buttons = [value(node, "name") for node in nodes if value(node, "role") == "button" and not node.get("ignored")]
    live = [node for node in nodes if any(prop["name"] == "live" and prop["value"]["value"] == "polite"
                                          for prop in node.get("properties", [])) and value(node, "role") == "region"]
    text = []

    def gather(node):
        if value(node, "role") == "StaticText":
            text.append(value(node, "name"))
        for child in node.get("childIds", []):
            if child in by_id:
                gather(by_id[child])
    for node in live:
        gather(node)
    return {"buttons": buttons, "text": " ".join(text).split(), "regions": [value(node, "name") for node in live]}


def check_accessible(driver, page_file, what):
    names = link_names(page_file)
    wanted = drawn_words(page_file)
    tree = wait_until(lambda: (lambda tree: tree if tree["text"] == wanted else None)(accessible(driver)),
                      lambda: "%s: the live region reads %r, not %r" % (what, accessible(driver)["text"], wanted))
    check(tree["regions"] == ["The page's text"], "%s: the live regions are %r" % (what, tree["regions"]))
    for digit, name in names.items():
        check(name in tree["buttons"], "%s: no button named %r among %r" % (what, name, tree["buttons"]))


FOCUSED = """
var at = document.activeElement;
return at.dataset.key || at.id || at.tagName;
"""


def check_keyboard_alone(driver, reader, book, native_book):
    """Tab goes through the page's text, the keys of its links and Esc in that order; Enter on
    the key of link 2 follows it."""
    start = os.path.join(book, "MENU.BRT")
    driver.script("document.activeElement.blur();")
    order = []
    for _ in range(len(page_links(start)) + 1):
        driver.press("\ue004")
        order.append(driver.script(FOCUSED))
    check(order == ["page-text"] + page_links(start), "Tab goes through %r" % order)
    for _ in range(order.index("Escape") - order.index("2")):
        driver.keys({"type": "keyDown", "value": "\ue008"}, {"type": "keyDown", "value": "\ue004"},
                    {"type": "keyUp", "value": "\ue004"}, {"type": "keyUp", "value": "\ue008"})
    check(driver.script(FOCUSED) == "2", "Shift+Tab leads to %r" % driver.script(FOCUSED))
    seen = act(driver, lambda: driver.press("\ue007"))
    check_like_native(driver, reader, native_book, "2", "Enter on the key of link 2", seen)


SHELF = """
var books = [];
document.querySelectorAll('#shelf-list li').forEach(function (item) {
  var picture = item.querySelector('img');
  books.push({name: item.querySelector('.book').textContent, picture: picture ? picture.src.slice(0, 22) : '',
              pictureWidth: picture ? picture.naturalWidth : 0,
              remove: item.querySelector('.remove').getAttribute('aria-label')});
});
return {shown: !document.getElementById('shelf').hidden, books: books};
"""


def shelf(driver):
    try:
        return driver.script(SHELF)
    except Failure:
        return {"shown": False, "books": []}


def wait_for_shelf(driver, names, what):
    return wait_until(lambda: (lambda shown: shown if [book["name"] for book in shown["books"]] == names
                               else None)(shelf(driver)),
                      lambda: "%s: the shelf shows %r, not %r" % (what, shelf(driver), names))


KEPT_PAGE = """
var name = arguments[0], done = arguments[arguments.length - 1];
var request = indexedDB.open('ctecka', 2);
request.onsuccess = function () {
  var get = request.result.transaction('shelf').objectStore('shelf').get(name);
  get.onsuccess = function () { done(get.result ? get.result.page : null); };
  get.onerror = function () { done(null); };
};
request.onerror = function () { done(null); };
"""


def wait_for_kept_page(driver, name, page):
    """Until the shelf keeps `page` as the page of `name` read last."""
    wait_until(lambda: driver.async_script(KEPT_PAGE, name) == page,
               lambda: "the shelf keeps %r for %s, not %r" % (driver.async_script(KEPT_PAGE, name), name, page))


def remove_from_shelf(driver, name):
    driver.script("document.querySelector('#shelf-list .remove[aria-label=\"Remove ' + arguments[0] + '\"]').click();",
                  name)


def open_from_shelf(driver, name):
    """Opens a book of the shelf, which loads the page anew: the states are counted afresh."""
    driver.script(
        "var name = arguments[0];"
        "document.querySelectorAll('#shelf-list .book').forEach(function (book) {"
        " if (book.textContent === name) book.click(); });", name)


def check_shelf(driver, reader, url, folder_book, zip_book):
    """The folder (left on link 2) and the ZIP (left on the start page), the latest first, each
    opened from the shelf on the page left; one removed stays removed."""
    open_app(driver, url)
    shown = wait_for_shelf(driver, ["folder", "kniha.zip"], "the shelf")
    for book in shown["books"]:
        check(book["picture"] == "data:image/png;base64," and book["pictureWidth"] == 160,
              "%s has no picture of its title page: %r" % (book["name"], book))
        check(book["remove"] == "Remove " + book["name"], "the Remove button of %r" % book)
    open_from_shelf(driver, "folder")
    check_like_native(driver, reader, folder_book, "2", "the folder from the shelf")
    page = os.path.join(os.fsencode(folder_book), b"TEXTY", CZECH_PAGE.encode("utf-8"))
    check_accessible(driver, page, "the folder from the shelf, link 2")
    seen = act(driver, lambda: driver.press("\ue00c"))
    check_like_native(driver, reader, folder_book, "2 esc", "Esc", seen)
    open_app(driver, url)
    wait_for_shelf(driver, ["folder", "kniha.zip"], "the shelf")
    open_from_shelf(driver, "kniha.zip")
    check_like_native(driver, reader, zip_book, "", "the ZIP from the shelf")
    check_accessible(driver, os.path.join(folder_book, "MENU.BRT"), "the ZIP from the shelf")
    check_keyboard_alone(driver, reader, folder_book, zip_book)
    open_app(driver, url)
    wait_for_shelf(driver, ["kniha.zip", "folder"], "the shelf after the ZIP was read")
    remove_from_shelf(driver, "kniha.zip")
    wait_for_shelf(driver, ["folder"], "the shelf after Remove")
    open_app(driver, url)
    wait_for_shelf(driver, ["folder"], "the shelf reloaded after Remove")
    check_language_switch(driver, url)


TEXTS = """
var texts = [];
document.querySelectorAll('[data-text]').forEach(function (element) { texts.push(element.textContent); });
return {language: document.documentElement.lang, texts: texts,
        remove: document.querySelector('#shelf-list .remove').getAttribute('aria-label'),
        pageText: document.getElementById('page-text').getAttribute('aria-label')};
"""


def check_language_switch(driver, url):
    """The switch shows every text of the page in the other language, and the choice is kept."""
    english = driver.script(TEXTS)
    check(english["language"] == "en", "the page is in %r" % english["language"])
    driver.script("document.getElementById('language').click();")
    czech = driver.script(TEXTS)
    check(czech["language"] == "cs" and all(czech["texts"]) and czech["remove"].endswith(" folder") and
          all(czech[key] != english[key] for key in ("remove", "pageText")) and
          all(text != english["texts"][i] for i, text in enumerate(czech["texts"])),
          "switched to Czech, the page shows %r" % czech)
    open_app(driver, url)
    wait_for_shelf(driver, ["folder"], "the shelf in Czech")
    check(driver.script(TEXTS) == czech, "after a reload, the page shows %r" % driver.script(TEXTS))
    driver.script("document.getElementById('language').click();")
    check(driver.script(TEXTS) == english, "switched back, the page shows %r" % driver.script(TEXTS))


KEPT_FILES = """
var done = arguments[arguments.length - 1];
if (!navigator.serviceWorker.controller) { done(0); return; }
caches.keys().then(function (names) {
  return Promise.all(names.map(function (name) {
    return caches.open(name).then(function (cache) { return cache.keys(); });
  }));
}).then(function (lists) { done([].concat.apply([], lists).length); }, function () { done(0); });
"""


def check_offline(driver, reader, url, server, folder_book):
    """Once its service worker keeps the app's files, the app and a book of its shelf open with
    the server stopped."""
    open_app(driver, url)
    wait_until(lambda: driver.async_script(KEPT_FILES) >= 8 or driver.open(url),
               lambda: "the service worker keeps %r files" % driver.async_script(KEPT_FILES))
    check(driver.script("return document.querySelector('link[rel=manifest]').href.endsWith('.webmanifest');"),
          "the page names no manifest")
    server.shutdown()
    server.server_close()
    open_app(driver, url)
    wait_for_shelf(driver, ["folder"], "the shelf with the server stopped")
    open_from_shelf(driver, "folder")
    check_like_native(driver, reader, folder_book, "2", "the folder from the shelf, offline")


def element(driver, selector):
    found = driver.do("POST", "/element", {"using": "css selector", "value": selector})
    return list(found.values())[0]


def choose(driver, selector, path):
    driver.do("POST", "/element/%s/value" % element(driver, selector), {"text": path})


def app_status(driver):
    try:
        return driver.script(APP_STATE)
    except Failure:
        return {"message": "", "picking": True}


def open_app(driver, url):
    """The app with no book kept from before in this tab."""
    driver.open(url)
    driver.script("sessionStorage.clear();")
    driver.open(url)
    wait_until(lambda: driver.script("return typeof Module == 'object' && !!Module.cteckaPage;"),
               lambda: url + ": the reader did not load")


def check_reads(driver, reader, url, selector, path, native_book, what):
    open_app(driver, url)
    seen = act(driver, lambda: choose(driver, selector, path))
    check_like_native(driver, reader, native_book, "", what + ": the start page", seen)


def shown_keys(driver):
    return sorted(key["key"] for key in driver.script(LAYOUT)["keys"])


def check_history(driver, reader, book, native_book):
    """Link 2, Back, Forward and a reload, each showing what the native reader shows."""
    check(shown_keys(driver) == page_links(os.path.join(book, "MENU.BRT")),
          "the start page shows the keys %r" % shown_keys(driver))
    seen = act(driver, lambda: driver.press("2"))
    check_like_native(driver, reader, native_book, "2", "link 2", seen)
    page = os.path.join(os.fsencode(book), b"TEXTY", CZECH_PAGE.encode("utf-8"))
    check(shown_keys(driver) == page_links(page), "%s shows the keys %r" % (CZECH_PAGE, shown_keys(driver)))
    check("#page=" in reader_status(driver)["url"], "the address does not name the page shown")
    seen = act(driver, lambda: driver.do("POST", "/back", {}))
    check_like_native(driver, reader, native_book, "", "Back", seen)
    seen = act(driver, lambda: driver.do("POST", "/forward", {}))
    check_like_native(driver, reader, native_book, "2", "Forward", seen)
    driver.do("POST", "/refresh", {})
    check_like_native(driver, reader, native_book, "2", "reloaded")
    # After the end, the end box and its button alone.
    seen = act(driver, lambda: driver.press("\ue00c"))
    check_like_native(driver, reader, native_book, "2 esc", "Esc", seen)
    check(shown_keys(driver) == [] and driver.script(
        "return document.getElementById('again').offsetParent !== null;"),
        "the end shows the keys %r, or no button to read again" % shown_keys(driver))
    seen = act(driver, lambda: driver.script("document.getElementById('again').click();"))
    check_like_native(driver, reader, native_book, "", "read again", seen)


def check_layout(driver):
    for width, height in SIZES:
        driver.do("POST", "/goog/cdp/execute", {"cmd": "Emulation.setDeviceMetricsOverride", "params": {
            "width": width, "height": height, "deviceScaleFactor": 1, "mobile": False}})
        what = "%dx%d" % (width, height)
        # The app lays its page out for the size the viewport settles at, after it changed.
        layout = wait_until(lambda: (lambda shown: shown if (shown["width"], shown["height"]) == (width, height)
                                     and shown["laidOutFor"] == what else None)(driver.script(LAYOUT)),
                            lambda: what + ": the viewport did not change, or the page was not laid out for it")
        display, keys = layout["display"], layout["keys"]
        check(not layout["scrolls"], what + ": the page scrolls")
        check(abs(display["width"] / display["height"] - 4 / 3) < 0.02, what + ": the screen is not 4:3")
        check(display["width"] >= min(width, height) * 0.6, what + ": the screen is small: %r" % display)
        for name, box in [("the screen", display)] + [("key " + key["key"], key["box"]) for key in keys]:
            check(box["left"] >= 0 and box["top"] >= 0 and box["right"] <= width and box["bottom"] <= height,
                  "%s: %s lies outside the viewport: %r" % (what, name, box))
        for key in keys:
            check(key["box"]["width"] >= 44 and key["box"]["height"] >= 44, "%s: key %s is small" % (what, key["key"]))
            beside = key["box"]["left"] >= display["right"] - 1 if width > height else key["box"]["top"] >= display["bottom"] - 1
            check(beside, "%s: key %s is not %s the screen" % (what, key["key"], "beside" if width > height else "below"))
    driver.do("POST", "/goog/cdp/execute", {"cmd": "Emulation.clearDeviceMetricsOverride", "params": {}})


def refusal(driver, url, path, expected, what):
    open_app(driver, url)
    choose(driver, "#zip-input", path)
    status = wait_until(lambda: (lambda shown: shown if expected in shown["message"] else None)(app_status(driver)),
                        lambda: "%s: the page says %r" % (what, app_status(driver)["message"]))
    check(status["picking"] and reader_status(driver)["state"] == "loading",
          "%s: the reader started anyway" % what)


def check_images(driver, reader, url, work, book):
    """FAT12 and FAT16 images of the book read as its folder; a damaged one says so."""
    for name, sectors in [("kniha.img", 2880), ("kniha16.ima", 4400)]:
        image = os.path.join(work, name)
        fat_image(image, book, sectors)
        check_reads(driver, reader, url, "#zip-input", image, book, name)
        seen = act(driver, lambda: driver.press("2"))
        check_like_native(driver, reader, book, "2", name + ", link 2", seen)
    damaged = os.path.join(work, "damaged.img")
    with open(os.path.join(work, "kniha.img"), "rb") as f:
        content = bytearray(f.read())
    # The first file of the root folder, after the label, the long name and the deleted entry,
    # starts past the disk's last cluster.
    struct.pack_into("<H", content, 512 * 19 + 3 * 32 + 26, 0xFF0)
    with open(damaged, "wb") as f:
        f.write(content)
    refusal(driver, url, damaged, "is no FAT disk image, or a damaged one", "a damaged image")
    with open(damaged, "wb") as f:
        f.write(bytes(4096))
    refusal(driver, url, damaged, "its boot sector describes no FAT12 or FAT16 disk", "an image of zeros")
    wait_for_shelf(driver, ["kniha16.ima", "kniha.img", "folder", "kniha.zip"], "the shelf after the images")
    for name in ["kniha16.ima", "kniha.img"]:
        remove_from_shelf(driver, name)
    wait_for_shelf(driver, ["folder", "kniha.zip"], "the shelf without the images")


def check_refusals(driver, url, work, entries):
    damaged = os.path.join(work, "damaged.zip")
    write_zip(damaged, entries)
    with open(damaged, "r+b") as f:
        f.seek(200)
        f.write(b"\xff" * 64)
    refusal(driver, url, damaged, "damaged", "a damaged ZIP")
    no_book = os.path.join(work, "no-book.zip")
    write_zip(no_book, [(name, data) for name, data in entries if not name.endswith(b"/MENU.BRT")])
    refusal(driver, url, no_book, "holds no book", "a ZIP without a start page")
    # 65 MiB of zeros deflate to a few dozen KiB; the app stops unpacking at the limit.
    big = os.path.join(work, "big.zip")
    write_zip(big, entries + [(b"TEXTY/VELKY", bytes(65 * 1024 * 1024))])
    refusal(driver, url, big, "TEXTY/VELKY unpacks to more than 64 MiB", "a file past the limit")


def run_checks(args, work):
    app = os.path.join(work, "www", "app")
    nowhere = os.path.join(work, "nowhere")
    os.makedirs(nowhere)
    run = subprocess.run([args.kit, "web-app", "--web-reader", nowhere, app], capture_output=True)
    check(run.returncode == 2 and b"holds no ctecka-web.js" in run.stderr and not os.path.exists(app),
          "web-app without a reader: %d %r" % (run.returncode, run.stderr))
    run = subprocess.run([args.kit, "web-app", "--web-reader", args.web, app], capture_output=True)
    check(run.returncode == 0, "web-app failed: %r" % run.stderr)
    folder_book = os.path.join(work, "folder", "book")
    czech_book(args.demo, folder_book, CZECH_PAGE.encode("utf-8"))
    cp852_book = os.path.join(work, "cp852")
    czech_book(args.demo, cp852_book, CZECH_PAGE.encode("cp852"))
    # As a DOS disk holds it: the book's own files, all of 8.3 names, without the kit's files
    # that the reader never reads (its pictures' descriptions, the record of a local rebuild).
    for name in ["ctecka-book.ini", ".ctecka-build"]:
        if os.path.exists(os.path.join(cp852_book, name)):
            os.remove(os.path.join(cp852_book, name))
    entries = [(b"KNIHA/" + name, data) for name, data in folder_entries(cp852_book)]
    zip_book = os.path.join(work, "kniha.zip")
    write_zip(zip_book, entries)
    reader = Reader(args.reader, os.path.join(work, "shots"))
    os.makedirs(os.path.join(work, "shots"))
    profile = os.path.join(work, "profile")
    with browser_session(os.path.join(work, "www"), profile) as (driver, server):
        url = "http://127.0.0.1:%d/app/index.html" % server.server_address[1]
        check_reads(driver, reader, url, "#zip-input", zip_book, zip_book, "ZIP")
        check_history(driver, reader, folder_book, zip_book)
        wait_for_kept_page(driver, "kniha.zip", "")
        check_layout(driver)
        check_reads(driver, reader, url, "#folder-input", os.path.dirname(folder_book), folder_book, "folder")
        seen = act(driver, lambda: driver.press("2"))
        check_like_native(driver, reader, folder_book, "2", "folder, link 2", seen)
        wait_for_kept_page(driver, "folder", CZECH_PAGE)
        check_refusals(driver, url, work, entries)
        check_images(driver, reader, url, work, cp852_book)
        check_shelf(driver, reader, url, folder_book, zip_book)
        check_offline(driver, reader, url, server, folder_book)
        check_reads(driver, reader, "file://" + os.path.join(app, "index.html"), "#zip-input", zip_book,
                    zip_book, "from disk")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kit", required=True)
    parser.add_argument("--reader", required=True)
    parser.add_argument("--web", required=True, help="the web build's folder of ctecka-web.*")
    parser.add_argument("--demo", required=True)
    args = parser.parse_args()
    if not os.path.isfile(os.path.join(args.web, "ctecka-web.wasm")):
        print("SKIPPED: no web build in %s" % args.web)
        return SKIPPED
    return run_in_scratch_folder(
        "ctecka-web-app-", lambda work: run_checks(args, work),
        "the web app in Chromium: a folder, a ZIP and disk images read as the native reader reads them")


if __name__ == "__main__":
    sys.exit(main())
