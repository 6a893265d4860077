// What the browser tests and the browser benchmark share: the site served from 127.0.0.1, and
// headless Chromium started with nothing of its own that would reach the network.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);

// A package that tests/web/package.json pins, or the one step that installs it when it is
// missing: node's own "Cannot find module" names no way out.
export function pinnedPackage(name) {
    try {
        return require.resolve(name);
    } catch (error) {
        if (error.code !== 'MODULE_NOT_FOUND') throw error;
        console.error(`${name} is not installed: run npm ci in tests/web ` +
                      '(PUPPETEER_SKIP_DOWNLOAD=1 npm ci, which fetches no browser of its own)');
        process.exit(1);
    }
}

const puppeteer = require(pinnedPackage('puppeteer-core'));

export const siteFiles = ['index.html', 'app.js', 'screen.js', 'style.css', 'worker.js', 'sw.js',
                          'manifest.webmanifest', 'icon.svg', 'icon-192.png', 'icon-512.png',
                          'cartix.js', 'cartix.wasm'];
const types = {
    '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
    '.wasm': 'application/wasm', '.webmanifest': 'application/manifest+json',
    '.svg': 'image/svg+xml', '.png': 'image/png',
};

// Serves the site's files and nothing else; `served` lists every name asked for.
export async function serveSite(site) {
    const served = [];
    const server = http.createServer((request, response) => {
        const name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname).slice(1) ||
                     'index.html';
        served.push(name);
        if (!siteFiles.includes(name)) {
            response.writeHead(404).end();
            return;
        }
        response.writeHead(200, { 'Content-Type': types[path.extname(name)] });
        response.end(fs.readFileSync(path.join(site, name)));
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    const close = () => {
        server.close();
        server.closeAllConnections();
    };
    return { origin: `http://127.0.0.1:${server.address().port}`, served, close };
}

// The full path of the first of `names` in a folder of the PATH: puppeteer takes a bare name as
// a path relative to the current folder, not as a command to look up. The first name itself
// when none is there.
function onPath(names) {
    for (const name of names) {
        for (const folder of (process.env.PATH || '').split(path.delimiter)) {
            const candidate = path.join(folder, name);
            try {
                fs.accessSync(candidate, fs.constants.X_OK);
                return candidate;
            } catch {
                // not in this folder
            }
        }
    }
    return names[0];
}

// Chromium from CARTIX_CHROMIUM, or chromium on the PATH, with a profile of its own in
// `profile`.
export function launchChromium(profile) {
    const args = ['--disable-gpu', '--disable-quic', '--no-first-run',
                  '--disable-background-networking', '--disable-component-update', '--disable-sync'];
    if (process.getuid?.() === 0) args.push('--no-sandbox');  // Chromium refuses root otherwise
    return puppeteer.launch({
        executablePath: process.env.CARTIX_CHROMIUM || onPath(['chromium', 'chromium-browser', 'google-chrome']),
        headless: true,
        args,
        userDataDir: profile,
    });
}

// The program's text as a terminal shows it: the page's own model of the screen.
export const { screenText } = require('../../web/screen.js');

// Opens a file in one of the page's pickers, written under its name into `folder`.
export async function upload(page, selector, folder, name, bytes) {
    const file = path.join(fs.mkdtempSync(path.join(folder, 'upload-')), name);
    fs.writeFileSync(file, bytes);
    await (await page.$(selector)).uploadFile(file);
}
