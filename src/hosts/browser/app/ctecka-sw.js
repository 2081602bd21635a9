// The web app's service worker: keeps the app's own files and the reader, so that the app and
// the books on its shelf open with no server. Asks the server first, so that a new app is
// taken as soon as it is there, and answers from what it keeps when the server cannot be had.
'use strict';
var keep = 'ctecka-app-1';
var files = ['./', 'index.html', 'ctecka-app.js', 'ctecka-app.css', 'ctecka-app.webmanifest',
             'ctecka-icon.svg', 'ctecka-web.js', 'ctecka-web.wasm'];

self.addEventListener('install', function (event) {
  event.waitUntil(caches.open(keep).then(function (cache) { return cache.addAll(files); })
                      .then(function () { return self.skipWaiting(); }));
});

self.addEventListener('activate', function (event) {
  event.waitUntil(caches.keys().then(function (names) {
    return Promise.all(names.filter(function (name) { return name !== keep; })
                           .map(function (name) { return caches.delete(name); }));
  }).then(function () { return self.clients.claim(); }));
});

self.addEventListener('fetch', function (event) {
  var request = event.request;
  var address = request.url.replace(/[?#].*$/, '');
  var own = files.some(function (file) { return new URL(file, self.registration.scope).href === address; });
  if (request.method !== 'GET' || !own) return;
  event.respondWith(fetch(request).then(function (response) {
    if (response.ok) {
      var copy = response.clone();
      caches.open(keep).then(function (cache) { cache.put(request, copy); });
    }
    return response;
  }, function () {
    return caches.match(request, {ignoreSearch: true}).then(function (kept) {
      return kept || Response.error();
    });
  }));
});
