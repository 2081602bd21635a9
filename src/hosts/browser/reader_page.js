// The page's side of the browser host, placed before emscripten's own code in ctecka-web.js.
// The reader page (written by `ctecka-kit export`, or the web app of `ctecka-kit web-app`) holds
// the elements used here: the canvas #screen (the 320x200 frame, never shown itself), the canvas
// #view that shows it, the text screen #text-screen, the end box #end with its button #again,
// the on-screen keys #keys (with their switch #keys-switch on the exported page). Before this
// script comes the book as `cteckaBook` (reader-book.js, or inline in a single-file book), or the
// web app's `cteckaApp`, whose awaitBook() resolves once a book chosen there is in /book.

// The most bytes of book files the page loads; a book beyond it is refused with a message.
var cteckaBookLimit = typeof cteckaBookLimit != 'undefined' ? cteckaBookLimit : 256 * 1024 * 1024;

// The page's own messages in English and Czech: the language chosen in the web app, else the
// browser's. The book's own messages are the book's and stay as they are.
var cteckaPageText = {
  en: {
    notLoaded: 'The book\'s files (reader-book.js) could not be loaded.',
    tooLarge: 'This book is too large to read in a browser: its files hold {size} MB, and the ' +
              'reader loads at most {limit} MB.',
    outside: 'a file of the book is named outside it',
    notPut: 'The book could not be loaded into the page: {why}',
    notStarted: 'The reader could not be started ({why}). A site opened from disk cannot load ' +
                'it: serve the folder, or export the book as a single file.'
  },
  cs: {
    notLoaded: 'Soubory knihy (reader-book.js) se nepodařilo načíst.',
    tooLarge: 'Tato kniha je příliš velká na čtení v prohlížeči: její soubory mají {size} MB ' +
              'a čtečka načte nejvýše {limit} MB.',
    outside: 'soubor knihy má jméno mimo ni',
    notPut: 'Knihu se nepodařilo načíst do stránky: {why}',
    notStarted: 'Čtečku se nepodařilo spustit ({why}). Web otevřený z disku ji načíst nemůže: ' +
                'nabídněte složku přes server, nebo knihu vyexportujte jako jeden soubor.'
  }
};

function cteckaPageMessage(key, values) {
  var language = null;
  try { language = localStorage.getItem('ctecka-language'); } catch (e) {}
  if (!cteckaPageText[language]) language = /^cs\b/i.test(navigator.language || '') ? 'cs' : 'en';
  return cteckaPageText[language][key].replace(/\{(\w+)\}/g, function (whole, name) {
    return String(values[name]);
  });
}

Module.cteckaPage = (function () {
  // When the reader was asked for, on the page's clock: the start of its first pause, in which
  // the page's loading and the reader's download and compile pass. An exported book's reader is
  // asked for as the page opens (the clock's 0), the web app's once a book is chosen.
  var askedAt = 0;
  var screen = document.getElementById('screen');
  var textScreen = document.getElementById('text-screen');
  var endBox = document.getElementById('end');
  var context = screen.getContext('2d', {alpha: false});
  var view = document.getElementById('view');
  var viewContext = view.getContext('2d', {alpha: false});
  // The frame enlarged by whole factors with nearest-neighbour sampling, then fitted into the
  // view with linear filtering, as the window does: every pixel comes out the same size.
  var enlarged = document.createElement('canvas');

  function drawView() {
    var box = view.getBoundingClientRect();
    var ratio = window.devicePixelRatio || 1;
    var width = Math.round(box.width * ratio), height = Math.round(box.height * ratio);
    if (width < 1 || height < 1) return;
    if (view.width !== width || view.height !== height) {
      view.width = width;
      view.height = height;
    }
    var factorX = Math.max(1, Math.floor(width / screen.width));
    var factorY = Math.max(1, Math.floor(height / screen.height));
    if (enlarged.width !== screen.width * factorX || enlarged.height !== screen.height * factorY) {
      enlarged.width = screen.width * factorX;
      enlarged.height = screen.height * factorY;
    }
    var step = enlarged.getContext('2d', {alpha: false});
    step.imageSmoothingEnabled = false;
    step.drawImage(screen, 0, 0, enlarged.width, enlarged.height);
    viewContext.imageSmoothingEnabled = true;
    viewContext.imageSmoothingQuality = 'high';
    viewContext.drawImage(enlarged, 0, 0, width, height);
  }
  var wake = null;
  var again = null;
  var started = false;
  var keysBox = document.getElementById('keys');
  var linkKeys = keysBox.querySelectorAll ? keysBox.querySelectorAll('[data-key]') : [];

  // For tests and benchmarks: "loading", "busy", "waiting" (for a key) or "ended".
  function setState(state) {
    document.documentElement.dataset.reader = state;
    if (state === 'waiting' && Module.cteckaFirstPageMs === undefined) {
      Module.cteckaFirstPageMs = performance.now();
    }
    if (state === 'waiting') pageShown();
    document.dispatchEvent(new CustomEvent('ctecka-state', {detail: state}));
  }

  function wakeReader() {
    if (wake === null) return;
    var resume = wake;
    wake = null;
    setState('busy');
    resume();
  }

  function decodeBase64(text) {
    var binary = atob(text);
    var bytes = new Uint8Array(binary.length);
    for (var i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  function decodedLength(text) {
    var padding = text.endsWith('==') ? 2 : text.endsWith('=') ? 1 : 0;
    return Math.floor(text.length / 4) * 3 - padding;
  }

  // The parts of a path inside the book; null for one that could leave it.
  function bookPathParts(path) {
    var parts = path.split('/');
    for (var i = 0; i < parts.length; i++) {
      if (parts[i] === '' || parts[i] === '.' || parts[i] === '..') return null;
    }
    return parts;
  }

  function showMessage(text) {
    textScreen.textContent = text;
    textScreen.hidden = false;
    view.hidden = true;
    setState('ended');
  }

  // Puts the book's files into /book; a message and false when they cannot be.
  function loadBook() {
    if (typeof cteckaBook == 'undefined') {
      showMessage(cteckaPageMessage('notLoaded', {}));
      return false;
    }
    var files = cteckaBook.files;
    var total = 0;
    for (var i = 0; i < files.length; i++) total += decodedLength(files[i][1]);
    if (total > cteckaBookLimit) {
      showMessage(cteckaPageMessage('tooLarge', {size: Math.ceil(total / 1048576),
                                                 limit: Math.floor(cteckaBookLimit / 1048576)}));
      return false;
    }
    var names = new TextDecoder('utf-8');
    try {
      FS.mkdir('/book');
      for (var j = 0; j < files.length; j++) {
        var parts = bookPathParts(names.decode(decodeBase64(files[j][0])));
        if (parts === null) throw new Error(cteckaPageMessage('outside', {}));
        var folder = '/book';
        for (var k = 0; k + 1 < parts.length; k++) {
          folder += '/' + parts[k];
          if (!FS.analyzePath(folder).exists) FS.mkdir(folder);
        }
        FS.writeFile(folder + '/' + parts[parts.length - 1], decodeBase64(files[j][1]));
      }
    } catch (error) {
      showMessage(cteckaPageMessage('notPut', {why: error.message}));
      return false;
    }
    return true;
  }

  // Only the keys of the links the page defines, and Esc; each named by its link's words.
  function showLinkKeys(links) {
    for (var i = 0; i < linkKeys.length; i++) {
      var key = linkKeys[i].dataset.key;
      linkKeys[i].hidden = key !== 'Escape' && !(links >> Number(key) & 1);
      if (key !== 'Escape' && !linkKeys[i].hidden) {
        var words = UTF8ToString(Module._ctecka_link_words(Number(key)));
        linkKeys[i].setAttribute('aria-label', words ? key + ': ' + words : key);
      }
    }
  }

  // The page's text as the reader drew it, for screen readers (#page-text, where the page has it).
  var pageText = document.getElementById('page-text');
  function describePage() {
    if (pageText) pageText.textContent = UTF8ToString(Module._ctecka_page_text());
  }

  // Each page shown is an entry of the browser's history, its address naming the page, so that
  // the browser's Back and Forward step through the reader's history and a reload shows it again.
  // Entries carry {ctecka: N}, N counting from the first page this page showed.
  var pageHistory = window.history && window.history.pushState ? window.history : null;
  var shownNames = [];   // the reader's history as the entries name its pages
  var shownAt = -1;      // where the reader's history stood at the last page shown; -1 before
  var entryBase = 0;     // the entry number of the reader's first page
  var ownSteps = 0;      // popstates of the steps this page made itself, to let pass
  var stepAsked = false; // a popstate's step is under way
  var keepPauses = /(^|&)pauses=0(&|$)/.test(location.hash.replace(/^#/, ''));

  function entryAddress(name) {
    var parameters = (name ? 'page=' + encodeURIComponent(name) : '') +
                     (keepPauses ? (name ? '&' : '') + 'pauses=0' : '');
    return parameters ? '#' + parameters : location.pathname + location.search;
  }

  var shownPage = '';
  function pageShown() {
    showLinkKeys(Module._ctecka_page_links());
    describePage();
    var name = shownPage = UTF8ToString(Module._ctecka_page_name());
    if (!pageHistory) return;
    var shown = Module._ctecka_history_shown(), size = Module._ctecka_history_size();
    var state = pageHistory.state && pageHistory.state.ctecka !== undefined ? pageHistory.state : null;
    if (shownAt < 0 || stepAsked) {
      // The first page, or where a Back or Forward of the browser led: this entry shows it.
      entryBase = (state ? state.ctecka : 0) - shown;
      if (shownAt < 0) shownNames = [];
      shownNames.length = Math.min(shownNames.length, size);
      shownNames[shown] = name;
      stepAsked = false;
      pageHistory.replaceState({ctecka: entryBase + shown}, '', entryAddress(name));
    } else if (size === shown + 1 && shown === shownAt + 1 &&
               (shownNames.length !== size || shownNames[shown] !== name)) {
      shownNames.length = shown;
      shownNames[shown] = name;
      pageHistory.pushState({ctecka: entryBase + shown}, '', entryAddress(name));
    } else if (shown !== shownAt) {
      // A step of the reader's own keys: the browser steps with it.
      shownNames[shown] = name;
      ownSteps++;
      pageHistory.go(shown - shownAt);
    }
    shownAt = shown;
  }

  function onHistoryStep(event) {
    if (ownSteps > 0) {
      ownSteps--;
      return;
    }
    if (!event.state || event.state.ctecka === undefined || shownAt < 0 ||
        document.documentElement.dataset.reader === 'ended') {
      return;
    }
    var step = event.state.ctecka - entryBase - shownAt;
    var size = Module._ctecka_history_size();
    // Past what this run of the reader has shown (a page reloaded): the entry's page anew.
    if (shownAt + step < 0 || shownAt + step >= size) {
      location.reload();
      return;
    }
    stepAsked = step !== 0;
    for (; step !== 0; step += step < 0 ? 1 : -1) Module._ctecka_history_step(step < 0 ? -1 : 1);
    wakeReader();
  }

  function altGraphOf(event) {
    return event.getModifierState && event.getModifierState('AltGraph') ? 1 : 0;
  }

  // A C string of the reader's heap holding `text`; the caller frees it.
  function heapString(text) {
    var size = lengthBytesUTF8(text) + 1;
    var pointer = Module._malloc(size);
    stringToUTF8(text, pointer, size);
    return pointer;
  }

  // What ctecka_key_down makes of the key: 0, 1 or 2. It is called itself, not through ccall,
  // which gives a Promise instead of the number while the reader is suspended at a wait (the
  // function itself never waits).
  function keyOutcome(event) {
    var code = heapString(event.code || ''), key = heapString(event.key || '');
    try {
      return Module._ctecka_key_down(code, key, event.shiftKey ? 1 : 0, event.ctrlKey ? 1 : 0,
                                     event.altKey ? 1 : 0, altGraphOf(event));
    } finally {
      Module._free(code);
      Module._free(key);
    }
  }

  // Tab moves the focus through the page's controls, Enter and Space work the one focused: the
  // book is not given them then.
  function leftToPage(event) {
    if (event.key === 'Tab' && !event.ctrlKey && !event.altKey) return true;
    var control = event.target && event.target.closest ? event.target.closest('button, input, a') : null;
    return control !== null && (event.key === 'Enter' || event.key === ' ');
  }

  function onKeyDown(event) {
    if (!started || document.documentElement.dataset.reader === 'ended' || leftToPage(event)) return;
    var outcome = keyOutcome(event);
    if (outcome === 0) return;
    event.preventDefault();
    if (outcome !== 2) {
      wakeReader();
    } else if (document.fullscreenEnabled) {
      if (document.fullscreenElement) document.exitFullscreen();
      else document.getElementById('display').requestFullscreen();
    }
  }

  function onScreenKey(event) {
    var key = event.target.closest('[data-key]');
    if (!key || !started || document.documentElement.dataset.reader === 'ended') return;
    Module._ctecka_screen_key(key.dataset.key === 'Escape' ? 27 : key.dataset.key.charCodeAt(0));
    wakeReader();
  }

  document.addEventListener('keydown', onKeyDown);
  if (window.ResizeObserver) new ResizeObserver(drawView).observe(view);
  keysBox.addEventListener('click', onScreenKey);
  var keysSwitch = document.getElementById('keys-switch');
  if (keysSwitch) {
    keysSwitch.addEventListener('click', function () {
      var shown = document.body.classList.toggle('keys-shown');
      this.setAttribute('aria-pressed', shown ? 'true' : 'false');
    });
  }
  document.getElementById('again').addEventListener('click', function () {
    if (again === null) return;
    var resume = again;
    again = null;
    textScreen.textContent = '';
    endBox.hidden = true;
    keysBox.hidden = false;
    shownAt = -1;
    setState('busy');
    resume();
  });

  // The parameters are read once, at the start: another address after "#" reads the book anew,
  // but not the entries of the pages shown, which Back and Forward step through.
  Module.arguments = [location.hash.replace(/^#/, '')];
  window.addEventListener('hashchange', function () {
    if (!(pageHistory && pageHistory.state && pageHistory.state.ctecka !== undefined)) location.reload();
  });
  window.addEventListener('popstate', onHistoryStep);
  var app = typeof cteckaApp != 'undefined' ? cteckaApp : null;
  Module.preRun = [function () { if (!app) started = loadBook(); }];
  // The wasm could not be had: most often a site opened from disk, where browsers fetch nothing.
  function notStarted(what) {
    if (document.documentElement.dataset.reader !== 'loading') return;
    showMessage(cteckaPageMessage('notStarted', {why: what}));
  }
  Module.onAbort = notStarted;
  // The wasm from the single file's own bytes, or fetched from beside the page: streamed where
  // the server sends it as application/wasm, else read whole. A failure says so on the page.
  Module.instantiateWasm = function (imports, receive) {
    var ready;
    if (Module.wasmBinary) {
      ready = WebAssembly.instantiate(Module.wasmBinary, imports);
    } else {
      ready = fetch('ctecka-web.wasm', {credentials: 'same-origin'}).then(function (response) {
        if (!response.ok) throw new Error('ctecka-web.wasm: ' + response.status);
        var whole = function () {
          return response.arrayBuffer().then(function (bytes) {
            return WebAssembly.instantiate(bytes, imports);
          });
        };
        if (!WebAssembly.instantiateStreaming) return whole();
        return WebAssembly.instantiateStreaming(response.clone(), imports).catch(whole);
      });
    }
    ready.then(function (result) { receive(result.instance, result.module); }, notStarted);
    return {};
  };
  setState('loading');

  return {
    showScreen: function (graphics) {
      graphics = graphics !== 0;
      view.hidden = !graphics;
      textScreen.hidden = graphics;
    },
    present: function (rgba, width, height) {
      context.putImageData(new ImageData(new Uint8ClampedArray(rgba), width, height), 0, 0);
      drawView();
    },
    writeConsole: function (text) {
      textScreen.textContent += text;
    },
    showMessage: showMessage,
    // The page shown, as the address's page parameter names it.
    shownPage: function () { return shownPage; },
    awaitBook: function () {
      if (!app) return Promise.resolve(started ? 1 : 0);
      return app.awaitBook().then(function (loaded) {
        started = loaded;
        askedAt = performance.now();
        return loaded ? 1 : 0;
      });
    },
    askedAt: function () { return askedAt; },
    endRun: function (exitCode) {
      textScreen.hidden = false;
      keysBox.hidden = true;
      document.getElementById('exit-code').textContent = String(exitCode);
      endBox.hidden = false;
      setState('ended');
    },
    nextEvent: function () {
      return new Promise(function (resolve) {
        wake = resolve;
        setState('waiting');
      });
    },
    readAgain: function () {
      return new Promise(function (resolve) { again = resolve; });
    },
  };
})();
