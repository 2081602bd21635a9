// The web app written by `ctecka-kit web-app`: a person opens a book's folder, a ZIP archive or
// a FAT disk image holding it, and the reader (ctecka-web.js, loaded after this script) reads it in the page.
// The reader page of `ctecka-kit export` is this page with the book already in it (its body of
// the class book-inside): no picker, no shelf, the book read at once.
// Nothing leaves the browser: the files go into the reader's memory, under /book, where the
// reader finds the book by its own matching of names. Every book opened is kept on the shelf,
// in the browser's IndexedDB, with a picture of its title page and the page read last, until it
// is removed; a reload, or a book opened from the shelf, reads it from there.

// Every text the app shows, in English and Czech: the language of the browser's, or the one
// chosen on the page.
var cteckaText = {
  en: {
    title: 'Read a picture book',
    intro: 'Open the folder of a book, or a ZIP archive that holds one. The book is read here, ' +
           'in this browser: nothing is sent anywhere.',
    openFolder: 'Open a folder',
    openZip: 'Open a ZIP file or a floppy image',
    drop: 'Or drop the folder or the file on this page.',
    opening: 'Opening the book\u2026',
    ended: 'The reader has ended. Exit code:',
    again: 'Read again',
    another: 'Another book',
    screen: 'The reader\'s screen',
    keys: 'On-screen keys',
    fileTooLarge: '{name} unpacks to more than {most} MiB',
    bookTooLarge: 'the book unpacks to more than {most} MiB',
    tooManyEntries: 'more than {most} entries, at {name}',
    noBook: '{what} holds no book: no folder in it has a start page ({start}).',
    severalBooks: '{what} holds several books: open the folder of one of them.',
    damaged: '{what} is no ZIP archive, or a damaged one: {why}.',
    unsupported: '{what}: {name} is packed in a way the reader cannot unpack ({why}).',
    unreadable: '{what} could not be read: {why}.',
    notKept: 'The browser keeps no book for this page: reload it, then open the other book.',
    noReader: 'The reader could not be started in this browser.',
    zipEnd: 'its directory of files is missing',
    zipEntry: 'an entry of its directory is cut off',
    zipData: 'the data of {name} is cut off or changed',
    zip64: 'ZIP64',
    encrypted: 'encrypted',
    method: 'method {method}',
    damagedImage: '{what} is no FAT disk image, or a damaged one: {why}.',
    fatBoot: 'its boot sector describes no FAT12 or FAT16 disk',
    fatChain: 'the clusters of {name} lead outside the disk',
    shelf: 'Books read here before',
    remove: 'Remove',
    removeBook: 'Remove {name}',
    pageText: 'The page\'s text',
    stillPages: 'The book as still pages',
    allPages: 'All pages',
    language: 'Česky',
  },
  cs: {
    title: 'Číst obrázkovou knihu',
    intro: 'Otevři složku knihy, nebo archiv ZIP, který ji obsahuje. Kniha se čte tady, ' +
           'v tomto prohlížeči: nic se nikam neposílá.',
    openFolder: 'Otevřít složku',
    openZip: 'Otevřít soubor ZIP nebo obraz diskety',
    drop: 'Nebo složku či soubor přetáhni na tuto stránku.',
    opening: 'Otevírám knihu\u2026',
    ended: 'Čtečka skončila. Návratový kód:',
    again: 'Číst znovu',
    another: 'Jiná kniha',
    screen: 'Obrazovka čtečky',
    keys: 'Klávesy na obrazovce',
    fileTooLarge: '{name} má po rozbalení víc než {most} MiB',
    bookTooLarge: 'kniha má po rozbalení víc než {most} MiB',
    tooManyEntries: 'víc než {most} položek, u {name}',
    noBook: '{what} neobsahuje knihu: v žádné jeho složce není úvodní stránka ({start}).',
    severalBooks: '{what} obsahuje několik knih: otevři složku jedné z nich.',
    damaged: '{what} není archiv ZIP, nebo je poškozený: {why}.',
    unsupported: '{what}: {name} je zabalený způsobem, který čtečka neumí rozbalit ({why}).',
    unreadable: '{what} nelze přečíst: {why}.',
    notKept: 'Prohlížeč pro tuto stránku žádnou knihu neuchovává: načti ji znovu a pak otevři jinou knihu.',
    noReader: 'Čtečku nelze v tomto prohlížeči spustit.',
    zipEnd: 'chybí v něm seznam souborů',
    zipEntry: 'položka jeho seznamu je useknutá',
    zipData: 'data souboru {name} jsou useknutá nebo změněná',
    zip64: 'ZIP64',
    encrypted: 'zašifrovaný',
    method: 'metoda {method}',
    damagedImage: '{what} není obraz disku FAT, nebo je poškozený: {why}.',
    fatBoot: 'jeho zaváděcí sektor nepopisuje disk FAT12 ani FAT16',
    fatChain: 'clustery souboru {name} vedou mimo disk',
    shelf: 'Knihy čtené tady dřív',
    remove: 'Odebrat',
    removeBook: 'Odebrat {name}',
    pageText: 'Text stránky',
    stillPages: 'Kniha jako statické stránky',
    allPages: 'Všechny stránky',
    language: 'English',
  },
};

var cteckaApp = (function () {
  'use strict';
  var MiB = 1024 * 1024;
  var most = {file: 64 * MiB, book: 512 * MiB, entries: 65536};
  var startFile = 'MENU.BRT';

  var bookInside = document.body.classList.contains('book-inside');

  // The language chosen is kept where the browser lets the page keep it.
  function keptLanguage() {
    try {
      return localStorage.getItem('ctecka-language');
    } catch (refused) {
      return null;
    }
  }
  var language = keptLanguage() || (/^cs\b/i.test(navigator.language || '') ? 'cs' : 'en');

  function say(key, values) {
    return (cteckaText[language][key] || cteckaText.en[key]).replace(/\{(\w+)\}/g, function (whole, name) {
      return values && values[name] !== undefined ? String(values[name]) : whole;
    });
  }

  function $(id) { return document.getElementById(id); }

  function showTexts() {
    document.documentElement.lang = language;
    var texts = document.querySelectorAll('[data-text]');
    for (var t = 0; t < texts.length; t++) texts[t].textContent = say(texts[t].dataset.text);
    $('language').lang = $('reader-language').lang = language === 'cs' ? 'en' : 'cs';
    $('view').setAttribute('aria-label', say('screen'));
    $('keys').setAttribute('aria-label', say('keys'));
    $('page-text').setAttribute('aria-label', say('pageText'));
  }
  showTexts();
  function switchLanguage() {
    language = language === 'cs' ? 'en' : 'cs';
    try {
      localStorage.setItem('ctecka-language', language);
    } catch (refused) {
      // Kept for this page alone.
    }
    showTexts();
    if (!bookInside) showShelf();
  }
  $('language').addEventListener('click', switchLanguage);
  $('reader-language').addEventListener('click', switchLanguage);

  function showMessage(text) {
    $('message').textContent = text;
  }

  // --- Limits, as the native reader unpacks ---------------------------------------------------

  function Refusal(text) { this.message = text; }

  function Counter() {
    this.bytes = 0;
    this.entries = 0;
  }
  Counter.prototype.entry = function (name) {
    if (++this.entries > most.entries) {
      throw new Refusal(say('tooManyEntries', {most: most.entries, name: name}));
    }
  };
  Counter.prototype.add = function (name, fileBytes, added) {
    if (fileBytes > most.file) throw new Refusal(say('fileTooLarge', {name: name, most: most.file / MiB}));
    this.bytes += added;
    if (this.bytes > most.book) throw new Refusal(say('bookTooLarge', {most: most.book / MiB}));
  };

  // The parts of a name inside the book: "\" and "/" both part folders, "." and empty parts
  // drop out; null for a name that would lead out of it.
  function pathParts(name) {
    var parts = name.split(/[\\/]/).filter(function (part) { return part !== '' && part !== '.'; });
    if (/^[\\/]/.test(name) || /^[A-Za-z]:/.test(name)) return null;
    for (var i = 0; i < parts.length; i++) if (parts[i] === '..') return null;
    return parts;
  }

  // --- ZIP archives -----------------------------------------------------------------------------

  // Code page 437 from 0x80 on: the names of a ZIP entry without its UTF-8 flag.
  var cp437 = '\u00c7\u00fc\u00e9\u00e2\u00e4\u00e0\u00e5\u00e7\u00ea\u00eb\u00e8\u00ef\u00ee' +
      '\u00ec\u00c4\u00c5\u00c9\u00e6\u00c6\u00f4\u00f6\u00f2\u00fb\u00f9\u00ff\u00d6\u00dc\u00a2' +
      '\u00a3\u00a5\u20a7\u0192\u00e1\u00ed\u00f3\u00fa\u00f1\u00d1\u00aa\u00ba\u00bf\u2310\u00ac' +
      '\u00bd\u00bc\u00a1\u00ab\u00bb\u2591\u2592\u2593\u2502\u2524\u2561\u2562\u2556\u2555\u2563' +
      '\u2551\u2557\u255d\u255c\u255b\u2510\u2514\u2534\u252c\u251c\u2500\u253c\u255e\u255f\u255a' +
      '\u2554\u2569\u2566\u2560\u2550\u256c\u2567\u2568\u2564\u2565\u2559\u2558\u2552\u2553\u256b' +
      '\u256a\u2518\u250c\u2588\u2584\u258c\u2590\u2580\u03b1\u00df\u0393\u03c0\u03a3\u03c3\u00b5' +
      '\u03c4\u03a6\u0398\u03a9\u03b4\u221e\u03c6\u03b5\u2229\u2261\u00b1\u2265\u2264\u2320\u2321' +
      '\u00f7\u2248\u00b0\u2219\u00b7\u221a\u207f\u00b2\u25a0\u00a0';
  var utf8 = new TextDecoder('utf-8', {fatal: true});

  // A name as the reader will see it: UTF-8 when flagged so or when it is UTF-8 at all (what
  // archivers of today write), else the characters of code page 437, which the reader's
  // matching of names reads back as the code page 852 bytes DOS wrote.
  function entryName(bytes, flaggedUtf8) {
    try {
      return utf8.decode(bytes);
    } catch (notUtf8) {
      if (flaggedUtf8) throw notUtf8;
    }
    return dosName(bytes);
  }

  function dosName(bytes) {
    var name = '';
    for (var i = 0; i < bytes.length; i++) {
      name += bytes[i] < 128 ? String.fromCharCode(bytes[i]) : cp437[bytes[i] - 128];
    }
    return name;
  }

  var crcTable = null;
  function crc32(bytes) {
    if (crcTable === null) {
      crcTable = new Int32Array(256);
      for (var n = 0; n < 256; n++) {
        var c = n;
        for (var k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
        crcTable[n] = c;
      }
    }
    var crc = -1;
    for (var i = 0; i < bytes.length; i++) crc = crcTable[(crc ^ bytes[i]) & 255] ^ (crc >>> 8);
    return (crc ^ -1) >>> 0;
  }

  // The entries of the archive's central directory.
  function zipDirectory(bytes, what) {
    var data = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    var damaged = function (key, values) {
      return new Refusal(say('damaged', {what: what, why: say(key, values)}));
    };
    var end = -1;
    for (var at = bytes.length - 22; at >= 0 && at >= bytes.length - 65557; at--) {
      if (data.getUint32(at, true) === 0x06054b50) {
        end = at;
        break;
      }
    }
    if (end < 0) throw damaged('zipEnd');
    var count = data.getUint16(end + 10, true), offset = data.getUint32(end + 16, true);
    if (count === 0xffff || offset === 0xffffffff) {
      throw new Refusal(say('unsupported', {what: what, name: what, why: say('zip64')}));
    }
    var entries = [];
    for (var i = 0; i < count; i++) {
      if (offset + 46 > end || data.getUint32(offset, true) !== 0x02014b50) throw damaged('zipEntry');
      var nameLength = data.getUint16(offset + 28, true);
      var skip = nameLength + data.getUint16(offset + 30, true) + data.getUint16(offset + 32, true);
      if (offset + 46 + skip > end) throw damaged('zipEntry');
      var flags = data.getUint16(offset + 8, true);
      var name;
      try {
        name = entryName(bytes.subarray(offset + 46, offset + 46 + nameLength), (flags & 0x800) !== 0);
      } catch (badName) {
        throw damaged('zipEntry');
      }
      entries.push({name: name, flags: flags, method: data.getUint16(offset + 10, true),
                    crc: data.getUint32(offset + 16, true), packed: data.getUint32(offset + 20, true),
                    size: data.getUint32(offset + 24, true), local: data.getUint32(offset + 42, true)});
      offset += 46 + skip;
    }
    return {entries: entries, damaged: damaged};
  }

  // Inflates a deflated entry, stopping at `limit` bytes: what headers claim is never trusted.
  function inflate(packed, limit, tooLarge) {
    var stream = new Blob([packed]).stream().pipeThrough(new DecompressionStream('deflate-raw'));
    var reader = stream.getReader();
    var chunks = [], total = 0;
    function next() {
      return reader.read().then(function (part) {
        if (part.done) {
          var whole = new Uint8Array(total), at = 0;
          chunks.forEach(function (chunk) { whole.set(chunk, at); at += chunk.length; });
          return whole;
        }
        total += part.value.length;
        if (total > limit) {
          reader.cancel();
          throw tooLarge();
        }
        chunks.push(part.value);
        return next();
      });
    }
    return next();
  }

  function zipFiles(bytes, what) {
    var directory = zipDirectory(bytes, what);
    var data = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    var counter = new Counter(), files = [];
    var chain = Promise.resolve();
    directory.entries.forEach(function (entry) {
      chain = chain.then(function () {
        counter.entry(entry.name);
        var parts = pathParts(entry.name);
        if (parts === null || parts.length === 0 || /\/$/.test(entry.name)) return;
        if (entry.flags & 1) throw new Refusal(say('unsupported', {what: what, name: entry.name, why: say('encrypted')}));
        if (entry.method !== 0 && entry.method !== 8) {
          throw new Refusal(say('unsupported', {what: what, name: entry.name, why: say('method', {method: entry.method})}));
        }
        var at = entry.local;
        if (at + 30 > bytes.length || data.getUint32(at, true) !== 0x04034b50) {
          throw directory.damaged('zipData', {name: entry.name});
        }
        var start = at + 30 + data.getUint16(at + 26, true) + data.getUint16(at + 28, true);
        if (start + entry.packed > bytes.length) throw directory.damaged('zipData', {name: entry.name});
        var packed = bytes.subarray(start, start + entry.packed);
        var room = Math.min(most.file, most.book - counter.bytes);
        var tooLarge = function () {
          return new Refusal(room < most.file ? say('bookTooLarge', {most: most.book / MiB})
                                              : say('fileTooLarge', {name: entry.name, most: most.file / MiB}));
        };
        var unpacked = entry.method === 0 ? Promise.resolve(packed) : inflate(packed, room, tooLarge);
        return unpacked.then(function (content) {
          if (content.length > room) throw tooLarge();
          if (content.length !== entry.size || crc32(content) !== entry.crc) {
            throw directory.damaged('zipData', {name: entry.name});
          }
          counter.add(entry.name, content.length, content.length);
          files.push({parts: parts, data: content});
        }, function (failure) {
          if (failure instanceof Refusal) throw failure;
          throw directory.damaged('zipData', {name: entry.name});
        });
      });
    });
    return chain.then(function () { return files; });
  }

  // --- FAT disk images -------------------------------------------------------------------------

  // The files of a FAT12 or FAT16 disk image (a floppy's .img or .ima): the root folder and the
  // folders in it, by their 8.3 names.
  function fatFiles(bytes, what) {
    var data = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    var damaged = function (key, values) {
      return new Refusal(say('damagedImage', {what: what, why: say(key, values)}));
    };
    var disk = fatLayout(data, bytes.length, damaged);
    var counter = new Counter(), files = [], seen = {};

    // The bytes of the chain that starts at `cluster`, `size` of them (all for a folder: -1).
    function chain(cluster, size, name) {
      var parts = [], total = 0;
      for (var count = 0; size < 0 || total < size; count++) {
        if (cluster < 2 || cluster >= disk.clusters + 2 || count >= disk.clusters) {
          if (size < 0 && cluster >= disk.end && count > 0) break;
          throw damaged('fatChain', {name: name});
        }
        var at = disk.data + (cluster - 2) * disk.clusterBytes;
        parts.push(bytes.subarray(at, at + disk.clusterBytes));
        total += disk.clusterBytes;
        cluster = disk.next(cluster);
      }
      var whole = new Uint8Array(total), offset = 0;
      parts.forEach(function (part) { whole.set(part, offset); offset += part.length; });
      return size < 0 ? whole : whole.subarray(0, size);
    }

    function folder(entries, path) {
      for (var at = 0; at + 32 <= entries.length && entries[at] !== 0; at += 32) {
        var attributes = entries[at + 11];
        if (entries[at] === 0xe5 || attributes === 0x0f || attributes & 0x08) continue;
        var name = fatName(entries.subarray(at, at + 11));
        if (name === '.' || name === '..') continue;
        var inside = path.concat([name]), shown = inside.join('/');
        counter.entry(shown);
        var cluster = entries[at + 26] | entries[at + 27] << 8;
        var size = (entries[at + 28] | entries[at + 29] << 8 | entries[at + 30] << 16 | entries[at + 31] << 24) >>> 0;
        if (attributes & 0x10) {
          if (seen[cluster]) throw damaged('fatChain', {name: shown});
          seen[cluster] = true;
          folder(chain(cluster, -1, shown), inside);
        } else {
          counter.add(shown, size, size);
          files.push({parts: inside, data: size === 0 ? new Uint8Array(0) : chain(cluster, size, shown).slice()});
        }
      }
    }

    folder(bytes.subarray(disk.root, disk.root + disk.rootBytes), []);
    return files;
  }

  function fatName(entry) {
    var base = Array.prototype.slice.call(entry, 0, 8), extension = Array.prototype.slice.call(entry, 8, 11);
    if (base[0] === 0x05) base[0] = 0xe5;
    var trim = function (part) { return dosName(new Uint8Array(part)).replace(/ +$/, ''); };
    var name = trim(base), more = trim(extension);
    return more ? name + '.' + more : name;
  }

  // Where the parts of the disk lie, from its boot sector, and its table of clusters.
  function fatLayout(data, length, damaged) {
    if (length < 512) throw damaged('fatBoot');
    var sector = data.getUint16(11, true), perCluster = data.getUint8(13);
    var reserved = data.getUint16(14, true), tables = data.getUint8(16);
    var rootEntries = data.getUint16(17, true), perTable = data.getUint16(22, true);
    var sectors = data.getUint16(19, true) || data.getUint32(32, true);
    if ([512, 1024, 2048, 4096].indexOf(sector) < 0 || perCluster === 0 || (perCluster & (perCluster - 1)) ||
        reserved === 0 || tables === 0 || perTable === 0 || rootEntries === 0) {
      throw damaged('fatBoot');
    }
    var root = (reserved + tables * perTable) * sector, rootBytes = rootEntries * 32;
    var first = root + rootBytes, clusterBytes = sector * perCluster;
    var clusters = Math.floor((Math.min(sectors * sector, length) - first) / clusterBytes);
    if (first > length || clusters < 1 || clusters >= 65525) throw damaged('fatBoot');
    var table = reserved * sector, twelve = clusters < 4085;
    if (table + perTable * sector > length) throw damaged('fatBoot');
    return {root: root, rootBytes: rootBytes, data: first, clusterBytes: clusterBytes, clusters: clusters,
            end: twelve ? 0xff8 : 0xfff8, next: function (cluster) {
              if (!twelve) return data.getUint16(table + cluster * 2, true);
              var pair = data.getUint16(table + cluster + (cluster >> 1), true);
              return cluster & 1 ? pair >> 4 : pair & 0xfff;
            }};
  }

  // --- Folders --------------------------------------------------------------------------------

  // Files of a folder chosen or dropped: [{file, path}], path inside the folder chosen.
  function folderFiles(list) {
    var counter = new Counter(), files = [];
    var chain = Promise.resolve();
    list.forEach(function (item) {
      chain = chain.then(function () {
        counter.entry(item.path);
        var parts = pathParts(item.path);
        if (parts === null || parts.length === 0) return;
        counter.add(item.path, item.file.size, item.file.size);
        return item.file.arrayBuffer().then(function (buffer) {
          files.push({parts: parts, data: new Uint8Array(buffer)});
        });
      });
    });
    return chain.then(function () { return files; });
  }

  function droppedEntries(entry, path, found) {
    if (entry.isFile) {
      return new Promise(function (resolve, reject) { entry.file(resolve, reject); })
          .then(function (file) { found.push({file: file, path: path}); });
    }
    var reader = entry.createReader();
    function more() {
      return new Promise(function (resolve, reject) { reader.readEntries(resolve, reject); })
          .then(function (children) {
            if (children.length === 0) return;
            return children.reduce(function (chain, child) {
              return chain.then(function () { return droppedEntries(child, path + '/' + child.name, found); });
            }, Promise.resolve()).then(more);
          });
    }
    return more();
  }

  // --- The reader -----------------------------------------------------------------------------

  var bookAsked = null;  // resolves the reader's wait for a book
  var reading = false;

  function removeTree(path) {
    var names = FS.readdir(path);
    for (var i = 0; i < names.length; i++) {
      if (names[i] === '.' || names[i] === '..') continue;
      var inside = path + '/' + names[i];
      if (FS.isDir(FS.stat(inside).mode)) removeTree(inside);
      else FS.unlink(inside);
    }
    FS.rmdir(path);
  }

  function putIntoReader(files) {
    if (FS.analyzePath('/book').exists) removeTree('/book');
    FS.mkdir('/book');
    files.forEach(function (file) {
      var folder = '/book';
      for (var i = 0; i + 1 < file.parts.length; i++) {
        folder += '/' + file.parts[i];
        if (!FS.analyzePath(folder).exists) FS.mkdir(folder);
      }
      FS.writeFile(folder + '/' + file.parts[file.parts.length - 1], file.data);
    });
    return Module._ctecka_locate_book();
  }

  function startReading() {
    reading = true;
    document.body.classList.remove('picking');
    document.body.classList.add('reading');
    $('picker').hidden = true;
    $('reader').hidden = false;
    layout();
    var resolve = bookAsked;
    bookAsked = null;
    resolve(true);
  }

  // Resolves once the reader has started and waits for a book.
  var readerStarted = null;
  var readerWaits = new Promise(function (resolve) { readerStarted = resolve; });

  // Gives the reader `files` (the book of `what`); the picker says why not.
  var shelved = null;  // the shelf's entry of the book read
  function read(files, what, kept) {
    return readerWaits.then(function () {
      var found = putIntoReader(files);
      if (found !== 1) {
        removeTree('/book');
        throw new Refusal(say(found === 0 ? 'noBook' : 'severalBooks', {what: what, start: startFile}));
      }
      shelved = {name: what, page: '', picture: null};
      return kept || keepBook(what, files);
    }).then(function () {
      sessionStorage.setItem('ctecka-reading', what);
      startReading();
    });
  }

  function open(gather, what) {
    showMessage(say('opening'));
    return gather().then(function (files) {
      if (!reading) return read(files, what, false).then(function () { showMessage(''); });
      // A second book: the reader is not started twice in one page.
      return keepBook(what, files).then(function (kept) {
        if (!kept) throw new Refusal(say('notKept'));
        readKept(what, '');
      });
    }).catch(function (failure) {
      showMessage(failure instanceof Refusal ? failure.message
                                             : say('unreadable', {what: what, why: failure.message || failure}));
      if (reading) showPicker();
    });
  }

  function openZip(file) {
    var image = /\.im[ga]$/i.test(file.name);
    return open(function () {
      return file.arrayBuffer().then(function (buffer) {
        return (image ? fatFiles : zipFiles)(new Uint8Array(buffer), file.name);
      });
    }, file.name);
  }

  function openFolder(list, what) {
    return open(function () { return folderFiles(list); }, what);
  }

  // --- The shelf ------------------------------------------------------------------------------

  // Two stores keyed by the book's name: "books" its files, "shelf" its picture and its page.
  function stores(mode) {
    return new Promise(function (resolve, reject) {
      var request = indexedDB.open('ctecka', 2);
      request.onupgradeneeded = function () {
        var base = request.result;
        if (base.objectStoreNames.contains('book')) base.deleteObjectStore('book');
        base.createObjectStore('books');
        base.createObjectStore('shelf', {keyPath: 'name'});
      };
      request.onsuccess = function () {
        var done = request.result.transaction(['books', 'shelf'], mode);
        resolve({books: done.objectStore('books'), shelf: done.objectStore('shelf')});
      };
      request.onerror = function () { reject(request.error); };
    });
  }

  function asked(request) {
    return new Promise(function (resolve, reject) {
      request.onsuccess = function () { resolve(request.result); };
      request.onerror = function () { reject(request.error); };
    });
  }

  function keepBook(name, files) {
    return stores('readwrite').then(function (store) {
      store.shelf.put({name: name, page: '', picture: null, opened: Date.now()});
      return asked(store.books.put(files, name));
    }).then(function () {
      showShelf();
      return true;
    }, function () { return false; });
  }

  function keptBook(name) {
    return stores('readonly').then(function (store) { return asked(store.books.get(name)); })
        .catch(function () { return null; });
  }

  function shelfEntries() {
    return stores('readonly').then(function (store) { return asked(store.shelf.getAll()); })
        .catch(function () { return []; });
  }

  function updateShelf(entry) {
    stores('readwrite').then(function (store) { store.shelf.put(entry); }).catch(function () {});
  }

  function removeBook(name) {
    return stores('readwrite').then(function (store) {
      store.books.delete(name);
      return asked(store.shelf.delete(name));
    }).catch(function () {}).then(showShelf);
  }

  // Reads a kept book in the page loaded anew, at `page` as the address's page parameter.
  function readKept(name, page) {
    sessionStorage.setItem('ctecka-reading', name);
    history.replaceState(null, '', location.pathname + location.search +
                         (page ? '#page=' + encodeURIComponent(page) : ''));
    location.reload();
  }

  function shelfItem(entry) {
    var item = document.createElement('li');
    var open = document.createElement('button');
    open.type = 'button';
    open.className = 'book';
    if (entry.picture) {
      var picture = document.createElement('img');
      picture.src = entry.picture;
      picture.alt = '';
      open.appendChild(picture);
    }
    open.appendChild(document.createTextNode(entry.name));
    open.addEventListener('click', function () { readKept(entry.name, entry.page); });
    var remove = document.createElement('button');
    remove.type = 'button';
    remove.className = 'remove';
    remove.textContent = say('remove');
    remove.setAttribute('aria-label', say('removeBook', {name: entry.name}));
    remove.addEventListener('click', function () { removeBook(entry.name); });
    item.appendChild(open);
    item.appendChild(remove);
    return item;
  }

  function showShelf() {
    return shelfEntries().then(function (entries) {
      entries.sort(function (a, b) { return b.opened - a.opened; });
      var list = $('shelf-list');
      list.textContent = '';
      entries.forEach(function (entry) { list.appendChild(shelfItem(entry)); });
      $('shelf').hidden = entries.length === 0;
    });
  }

  // After each page: the page read last, and the title page's picture once the start page is
  // drawn.
  function notePage() {
    if (!shelved || !Module.cteckaPage) return;
    var page = Module.cteckaPage.shownPage();
    var picture = shelved.picture;
    if (page === '' && !picture) {
      var small = document.createElement('canvas');
      small.width = 160;
      small.height = 100;
      small.getContext('2d').drawImage($('screen'), 0, 0, 160, 100);
      picture = small.toDataURL('image/png');
    }
    if (page === shelved.page && picture === shelved.picture && shelved.noted) return;
    stores('readonly').then(function (store) { return asked(store.shelf.get(shelved.name)); }).then(function (entry) {
      if (!entry) return;
      if (!shelved.noted) entry.opened = Date.now();
      shelved.noted = true;
      shelved.page = entry.page = page;
      shelved.picture = picture;
      entry.picture = entry.picture || picture;
      updateShelf(entry);
    }).catch(function () {});
  }

  // --- The page -------------------------------------------------------------------------------

  // While a book is read, "Another book" shows the picker above the reader and hides it again.
  function showPicker(shown) {
    shown = shown !== false;
    $('picker').hidden = !shown;
    document.body.classList.toggle('reading', !shown);
    if (shown) $('picker').scrollIntoView();
  }

  // The whole 4:3 screen inside the viewport, the keys beside it in landscape and below it in
  // portrait: enlarged by a whole factor of device pixels where that loses little, else fitted.
  function layout() {
    if (!reading) return;
    var width = document.documentElement.clientWidth, height = document.documentElement.clientHeight;
    var portrait = height > width;
    var box = $('reader'), side = $('side'), display = $('display');
    box.classList.toggle('portrait', portrait);
    var room = portrait ? {width: width, height: height - side.offsetHeight}
                        : {width: width - side.offsetWidth, height: height};
    var fit = Math.max(32, Math.min(room.width, room.height * 4 / 3));
    var ratio = window.devicePixelRatio || 1;
    var factor = Math.floor(fit * ratio / 320);
    var shown = factor >= 1 && factor * 320 / ratio >= fit * 0.85 ? factor * 320 / ratio : fit;
    display.style.width = Math.floor(shown) + 'px';
    display.style.height = Math.floor(shown * 3 / 4) + 'px';
    box.dataset.laidOutFor = width + 'x' + height;
  }

  // A resize event can come while the viewport is still changing, with none after it: the
  // observer of the page's own box sees the size it settles at.
  if (window.ResizeObserver) new ResizeObserver(layout).observe(document.documentElement);
  else window.addEventListener('resize', layout);
  document.addEventListener('ctecka-state', function (event) {
    layout();
    if (event.detail === 'waiting') notePage();
  });

  // The reader's script: on a page opened from disk, where nothing can be fetched, its wasm too
  // as a script.
  function loadScript(name, then) {
    var script = document.createElement('script');
    script.src = name;
    script.onload = then;
    script.onerror = function () { showMessage(say('noReader')); };
    document.body.appendChild(script);
  }

  // An exported book: the reader takes the page's book itself (cteckaBook), and resuming is the
  // address's page parameter and the browser's history. A single file holds the reader's wasm
  // (Module.wasmBinary) and its script after this one.
  if (bookInside) {
    reading = true;
    document.body.classList.add('reading');
    layout();
    if (typeof Module == 'undefined' || !Module.wasmBinary) loadScript('ctecka-web.js');
    return undefined;
  }

  $('zip-input').addEventListener('change', function () {
    if (this.files.length > 0) openZip(this.files[0]);
    this.value = '';
  });
  $('folder-input').addEventListener('change', function () {
    var list = Array.prototype.map.call(this.files, function (file) {
      return {file: file, path: file.webkitRelativePath || file.name};
    });
    var what = list.length > 0 ? list[0].path.split('/')[0] : '';
    if (list.length > 0) openFolder(list, what);
    this.value = '';
  });
  $('another').addEventListener('click', function () { showPicker($('picker').hidden); });

  document.addEventListener('dragover', function (event) {
    event.preventDefault();
    document.body.classList.add('dropping');
  });
  document.addEventListener('dragleave', function () { document.body.classList.remove('dropping'); });
  document.addEventListener('drop', function (event) {
    event.preventDefault();
    document.body.classList.remove('dropping');
    var items = Array.prototype.slice.call(event.dataTransfer.items || []);
    var entries = items.map(function (item) { return item.webkitGetAsEntry && item.webkitGetAsEntry(); })
        .filter(function (entry) { return entry; });
    if (entries.length === 1 && entries[0].isFile) {
      openZip(event.dataTransfer.files[0]);
      return;
    }
    var found = [];
    var what = entries.length > 0 ? entries[0].name : '';
    open(function () {
      return entries.reduce(function (chain, entry) {
        return chain.then(function () { return droppedEntries(entry, entry.name, found); });
      }, Promise.resolve()).then(function () { return folderFiles(found); });
    }, what);
  });

  if (location.protocol === 'file:') {
    loadScript('ctecka-web-wasm.js', function () { loadScript('ctecka-web.js'); });
  } else {
    loadScript('ctecka-web.js');
  }

  // After a reload, the book read before.
  var kept = sessionStorage.getItem('ctecka-reading');
  if (kept) {
    keptBook(kept).then(function (files) {
      if (files && !reading) {
        read(files, kept, true).catch(function (failure) { showMessage(failure.message || String(failure)); });
      }
    });
  }
  showShelf();

  // Offline once loaded: the app's files kept by its service worker (not for a page from disk).
  if ('serviceWorker' in navigator && location.protocol !== 'file:') {
    navigator.serviceWorker.register('ctecka-sw.js').catch(function () {});
  }

  return {
    // Called by the reader (reader_page.js): resolves with true once a book is in /book.
    awaitBook: function () {
      return new Promise(function (resolve) {
        bookAsked = resolve;
        readerStarted();
      });
    },
  };
})();
var Module = typeof Module != 'undefined' ? Module : {};
