#!/usr/bin/env python3
"""The reader for the browser must come out of the web build as the same bytes in any folder on
any machine: its script and its wasm name no folder of the build (the source folder, the web
build's folder, emscripten's own or its scratch folder), and the wasm carries no custom section
(function names, a source map's address, the compiler's producers), which hold such names and
the versions of the tools.

Exits with 77 (skipped) when the web build has not been made; ./test always makes it first."""

import argparse
import os
import sys

SKIPPED = 77
OUTPUTS = ("ctecka-web.js", "ctecka-web.wasm")


def leb128(data, at):
    value = shift = 0
    while True:
        byte = data[at]
        at += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if byte < 0x80:
            return value, at


def custom_sections(wasm):
    """The names of the wasm's custom sections, in their order."""
    if wasm[:4] != b"\0asm":
        raise ValueError("not a wasm module")
    names, at = [], 8
    while at < len(wasm):
        section = wasm[at]
        size, body = leb128(wasm, at + 1)
        if section == 0:
            length, start = leb128(wasm, body)
            names.append(wasm[start:start + length].decode("utf-8", "replace"))
        at = body + size
    return names


def folders_named(contents, folders):
    return [folder for folder in folders if folder.encode() in contents]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--web", required=True, help="the web build's web/ folder")
    parser.add_argument("--source", required=True)
    args = parser.parse_args()
    if not all(os.path.isfile(os.path.join(args.web, name)) for name in OUTPUTS):
        print("no web build in %s: skipped" % args.web)
        return SKIPPED

    web_build = os.path.dirname(os.path.realpath(args.web))
    folders = sorted({os.path.realpath(args.source), os.path.abspath(args.source), web_build,
                      "/usr/share/emscripten", "emscripten_temp", "emsdk"})
    failures, failed = [], set()
    for name in OUTPUTS:
        with open(os.path.join(args.web, name), "rb") as f:
            contents = f.read()
        for folder in folders_named(contents, folders):
            failures.append("%s names %s" % (name, folder))
        if b"sourceMappingURL" in contents:
            failures.append("%s points to a source map" % name)
        if name.endswith(".wasm"):
            for section in custom_sections(contents):
                failures.append("%s carries the custom section %r" % (name, section))
    for failure in failures:
        print("FAIL: " + failure)
        failed.add(failure.split()[0])
    print("%d passed, %d failed" % (len(OUTPUTS) - len(failed), len(failed)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
