#!/usr/bin/env node
// The waits of the reader for the browser, without a browser: the web build's check build
// (web-check/, the reader's own link with Asyncify's asserts and the function names kept) runs
// in node on a stand-in page and goes through every wait the reader has: the start-up pauses,
// the key wait, a page request, the end and reading again, a break in a pause and in a key wait.
// An Asyncify assert (a function on the stack at a wait that ASYNCIFY_ONLY left out) fails it,
// and so does a pattern of asyncify_only.txt that names no function of the build.
//
//   asyncify_waits_test.js --check BUILD-WEB/web-check --only asyncify_only.txt --book demo/book
//
// Exits with 77 (skipped) when the web build has not been made.

'use strict';

const fs = require('fs');
const path = require('path');
const vm = require('vm');

const SKIPPED = 77;
const WAIT_MS = 60000;
// Exceptions thrown outside the test's own calls: an Asyncify assert in a timer's callback.
const uncaught = [];

class Failure extends Error {}

function check(condition, message) {
  if (!condition) throw new Failure(message);
}

function parseArguments(argv) {
  const args = {};
  for (let i = 0; i + 1 < argv.length; i += 2) args[argv[i].replace(/^--/, '')] = argv[i + 1];
  for (const name of ['check', 'only', 'book']) check(args[name], 'missing --' + name);
  return args;
}

function describe(error) {
  return String(error.stack || error);
}

// --- The patterns and the names -------------------------------------------------------------

function readLeb(bytes, at) {
  let value = 0, shift = 0, byte;
  do {
    byte = bytes[at.offset++];
    value += (byte & 0x7f) * 2 ** shift;
    shift += 7;
  } while (byte & 0x80);
  return value;
}

// The function names of the wasm's name section.
function functionNames(module) {
  const sections = WebAssembly.Module.customSections(module, 'name');
  check(sections.length === 1, 'the check build keeps no function names');
  const bytes = new Uint8Array(sections[0]);
  const at = {offset: 0};
  const names = [];
  while (at.offset < bytes.length) {
    const kind = bytes[at.offset++];
    const end = readLeb(bytes, at) + at.offset;
    if (kind === 1) {
      for (let count = readLeb(bytes, at); count > 0; count--) {
        readLeb(bytes, at);
        const length = readLeb(bytes, at);
        names.push(Buffer.from(bytes.subarray(at.offset, at.offset + length)).toString('utf8'));
        at.offset += length;
      }
    }
    at.offset = end;
  }
  return names;
}

// Binaryen's patterns: the whole name, "*" standing for any run of characters.
function matches(pattern, name) {
  const parts = pattern.split('*').map((part) => part.replace(/[.+?^${}()|[\]\\]/g, '\\$&'));
  return new RegExp('^' + parts.join('.*') + '$').test(name);
}

function checkPatterns(onlyFile, names) {
  const patterns = fs.readFileSync(onlyFile, 'utf8').split('\n').map((l) => l.trim()).filter(Boolean);
  check(patterns.length > 0, onlyFile + ' names nothing');
  const unmatched = patterns.filter((pattern) => !names.some((name) => matches(pattern, name)));
  check(unmatched.length === 0, 'patterns of ' + path.basename(onlyFile) +
        ' that name no function of the build: ' + unmatched.join(', '));
}

// --- The stand-in page ----------------------------------------------------------------------

// What the page does with an element: its text, its visibility, a canvas' drawing, its clicks.
class Element {
  constructor(page, id) {
    this.page = page;
    this.id = id;
    this.textContent = '';
    this.hidden = false;
    this.width = 0;
    this.height = 0;
    this.dataset = {};
    this.listeners = {};
    this.classList = {toggle: () => true};
  }
  getContext() {
    const element = this;
    return {
      putImageData(image) {
        if (element.id === 'screen') element.page.frames.push(Buffer.from(image.data).toString('base64'));
      },
      drawImage() {},
    };
  }
  getBoundingClientRect() { return {width: 640, height: 480}; }
  addEventListener(type, listener) { (this.listeners[type] = this.listeners[type] || []).push(listener); }
  setAttribute() {}
  requestFullscreen() { this.page.fullScreenRequests.push(this.id); }
  click() {
    for (const listener of this.listeners.click || []) listener.call(this, {target: this});
  }
}

class Page {
  constructor(book, hash) {
    this.elements = {};
    this.listeners = {};
    this.frames = [];
    this.states = [];
    this.failures = [];
    this.fullScreenRequests = [];
    const page = this;
    const document = {
      documentElement: {dataset: {}},
      body: new Element(this, 'body'),
      fullscreenEnabled: true,
      fullscreenElement: null,
      getElementById: (id) => (page.elements[id] = page.elements[id] || new Element(page, id)),
      createElement: () => new Element(page, ''),
      addEventListener: (type, listener) => (page.listeners[type] = page.listeners[type] || []).push(listener),
      dispatchEvent: (event) => {
        if (event.type === 'ctecka-state') page.states.push(event.detail);
        for (const listener of page.listeners[event.type] || []) listener(event);
      },
    };
    this.document = document;
    const sandbox = {
      document, console, setTimeout, clearTimeout, performance, atob, TextDecoder, TextEncoder,
      CustomEvent, crypto,
      location: {hash, reload() { page.failures.push('the page was reloaded'); }},
      addEventListener() {},
      ImageData: class { constructor(data, width, height) { Object.assign(this, {data, width, height}); } },
      cteckaBook: book,
    };
    sandbox.window = sandbox;
    this.context = vm.createContext(sandbox);
  }

  // Runs the reader's script as the page's <script> would, the wasm given as its bytes.
  load(script, wasm) {
    vm.runInContext('var Module = {wasmBinary: wasmBytes};', Object.assign(this.context, {wasmBytes: wasm}));
    vm.runInContext(script, this.context, {filename: 'ctecka-web-check.js'});
    const module = this.context.Module;
    const pageAbort = module.onAbort;
    module.onAbort = (what) => {
      this.failures.push('aborted: ' + what);
      pageAbort(what);
    };
  }

  text() { return this.elements['text-screen'].textContent; }
  exitCode() { return this.elements['exit-code'] ? this.elements['exit-code'].textContent : ''; }
  lastFrame() { return this.frames[this.frames.length - 1]; }

  // A keydown; whether the page kept the browser from acting on it.
  keyDown(code, key, {ctrl = false} = {}) {
    const event = {code, key, shiftKey: false, ctrlKey: ctrl, altKey: false, getModifierState: () => false,
                   defaultPrevented: false, preventDefault() { this.defaultPrevented = true; }};
    for (const listener of this.listeners.keydown || []) listener(event);
    return event.defaultPrevented;
  }

  // Until the reader has passed through a state after `seen` (a count of states) and now rests
  // in one of `wanted`.
  waitFor(seen, wanted, what) {
    const deadline = Date.now() + WAIT_MS;
    return new Promise((resolve, reject) => {
      const poll = () => {
        const last = this.states[this.states.length - 1];
        if (this.failures.length > 0 || uncaught.length > 0) {
          reject(new Failure(what + ': ' + this.failures.concat(uncaught.map(describe)).join('; ')));
        } else if (this.states.length > seen && wanted.includes(last)) {
          resolve(last);
        } else if (Date.now() > deadline) {
          reject(new Failure(what + ': the reader did not come to ' + wanted.join(' or ') +
                             ' (states: ' + this.states.join(' ') + ')'));
        } else {
          setTimeout(poll, 5);
        }
      };
      poll();
    });
  }

  // Does `action` and waits until the reader rests again in one of `wanted`.
  async step(what, wanted, action) {
    const seen = this.states.length;
    action();
    return this.waitFor(seen, wanted, what);
  }
}

// --- The book -------------------------------------------------------------------------------

// reader-book.js's `cteckaBook` for every file of a folder.
function bookOf(folder) {
  const files = [];
  const walk = (inside) => {
    for (const name of fs.readdirSync(path.join(folder, inside)).sort()) {
      const relative = inside ? inside + '/' + name : name;
      if (fs.statSync(path.join(folder, relative)).isDirectory()) {
        walk(relative);
      } else {
        files.push([Buffer.from(relative).toString('base64'),
                    fs.readFileSync(path.join(folder, relative)).toString('base64')]);
      }
    }
  };
  walk('');
  return {files};
}

// The digit of the start page's first link.
function firstLink(folder) {
  const menu = fs.readdirSync(folder).find((name) => name.toUpperCase() === 'MENU.BRT');
  const link = /#t([0-9])/.exec(fs.readFileSync(path.join(folder, menu), 'latin1'));
  check(link !== null, 'the book has no link on its start page');
  return link[1];
}

// --- The runs -------------------------------------------------------------------------------

async function readThroughEveryWait(script, wasm, book, digit) {
  const page = new Page(book, '');
  await page.step('start-up with the pauses', ['waiting'], () => page.load(script, wasm));
  check(page.states[0] === 'loading', 'the page did not start loading: ' + page.states.join(' '));
  const start = page.lastFrame();
  check(start !== undefined, 'the start page was not drawn');

  // At the key wait, where the reader is suspended, the page still learns what each key does:
  // F11 asks for the full screen, and a key the reader has no use for is left to the browser.
  const seen = page.states.length;
  check(page.keyDown('F11', 'F11'), 'F11 at the key wait was left to the browser');
  check(page.fullScreenRequests.join() === 'display',
        'F11 at the key wait asked for the full screen of: ' + page.fullScreenRequests.join());
  check(!page.keyDown('ShiftLeft', 'Shift'), 'Shift alone at the key wait was kept from the browser');
  check(page.states.length === seen, 'F11 or Shift woke the reader: ' + page.states.slice(seen).join(' '));

  await page.step('link ' + digit, ['waiting'], () => page.keyDown('Digit' + digit, digit));
  check(page.lastFrame() !== start, 'link ' + digit + ' did not draw another page');
  await page.step('Backspace', ['waiting'], () => page.keyDown('Backspace', 'Backspace'));
  check(page.lastFrame() === start, 'Backspace did not draw the start page again');

  check(await page.step('Esc', ['waiting', 'ended'], () => page.keyDown('Escape', 'Escape')) === 'ended',
        'Esc did not end the run');
  check(page.exitCode() === '0', 'Esc ended with ' + page.exitCode());

  await page.step('read again', ['waiting'], () => page.elements.again.click());
  check(page.lastFrame() === start, 'reading again did not start at the start page');
  check(await page.step('Ctrl+Break', ['waiting', 'ended'],
                        () => page.keyDown('Pause', 'Pause', {ctrl: true})) === 'ended',
        'Ctrl+Break in the key wait did not end the run');
  check(page.exitCode() === '255' && page.text().endsWith('^C\n'),
        'Ctrl+Break in the key wait: exit ' + page.exitCode() + ', text ' + JSON.stringify(page.text()));
}

async function breakInPause(script, wasm, book) {
  const page = new Page(book, '');
  page.load(script, wasm);
  // The title line is written just before the first pause.
  const deadline = Date.now() + WAIT_MS;
  while (!(page.elements['text-screen'] && page.text() !== '')) {
    check(page.failures.length === 0 && uncaught.length === 0, 'the reader stopped before its first pause');
    check(Date.now() < deadline, 'the reader wrote nothing before its first pause');
    await new Promise((resolve) => setTimeout(resolve, 1));
  }
  check(page.states[page.states.length - 1] === 'loading', 'the run left its pauses before the break');
  const ended = await page.step('Ctrl+Break in a pause', ['waiting', 'ended'],
                                () => page.keyDown('Pause', 'Pause', {ctrl: true}));
  check(ended === 'ended' && page.exitCode() === '255' && page.text().endsWith('^C\n'),
        'Ctrl+Break in a pause: ' + ended + ', exit ' + page.exitCode() + ', text ' +
        JSON.stringify(page.text()));
}

async function main() {
  const args = parseArguments(process.argv.slice(2));
  const wasmFile = path.join(args.check, 'ctecka-web-check.wasm');
  if (!fs.existsSync(wasmFile)) {
    console.log('SKIPPED: no check build in ' + args.check +
                ' (emcmake cmake --preset web && cmake --build --preset web)');
    return SKIPPED;
  }
  const wasm = fs.readFileSync(wasmFile);
  const script = fs.readFileSync(path.join(args.check, 'ctecka-web-check.js'), 'utf8');
  process.on('uncaughtException', (error) => uncaught.push(error));
  try {
    checkPatterns(args.only, functionNames(new WebAssembly.Module(wasm)));
    const book = bookOf(args.book);
    await readThroughEveryWait(script, wasm, book, firstLink(args.book));
    await breakInPause(script, wasm, book);
    check(uncaught.length === 0, 'uncaught: ' + uncaught.map(describe).join('; '));
  } catch (error) {
    if (!(error instanceof Failure)) throw error;
    console.log('FAILED: ' + error.message);
    return 1;
  }
  console.log('the reader in node: every wait resumed, every pattern names a function');
  return 0;
}

main().then((code) => process.exit(code), (error) => {
  console.log('FAILED: ' + (error.stack || error));
  process.exit(1);
});
