// The service worker: keeps the site's own files, so that the page opens and runs with no
// network once it has been loaded. Each file comes from the network while there is one, so that
// a new version of the site is taken as soon as it is served, and from the cache when there is
// none. Requests for anything else pass by untouched.
'use strict';

const kCache = 'cartix-site';
const kFiles = ['./', 'index.html', 'app.js', 'screen.js', 'style.css', 'worker.js', 'cartix.js',
                'cartix.wasm', 'manifest.webmanifest', 'icon.svg', 'icon-192.png', 'icon-512.png'];

self.addEventListener('install', (event) => {
    event.waitUntil(caches.open(kCache).then((cache) => cache.addAll(kFiles)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
    event.waitUntil(self.clients.claim());
});

self.addEventListener('fetch', (event) => {
    const url = new URL(event.request.url);
    if (event.request.method !== 'GET' || url.origin !== location.origin) return;
    event.respondWith((async () => {
        const cache = await caches.open(kCache);
        try {
            const response = await fetch(event.request);
            if (response.ok) await cache.put(event.request, response.clone());
            return response;
        } catch (error) {
            const kept = await cache.match(event.request, { ignoreSearch: true });
            if (kept) return kept;
            throw error;
        }
    })());
});
