// The page: opens an image (and a patch), shows its report, and runs the program's jobs on it in
// the worker, showing the program's own text as a terminal would and offering what it writes as
// downloads. Nothing leaves the page.
'use strict';

const $ = (id) => document.getElementById(id);
const kLargeImage = 1 << 20;  // images from this size on show a progress bar for F and D
const kPatchName = /\.(ips|bps)$/i;
const kJobs = {
    C: { watch: false },
    F: { watch: true },
    S: { watch: false },
    H: { watch: false },
    A: { watch: false },
    D: { watch: true },
};

let image = null;  // { name, bytes } of the open image
let patch = null;  // and of the open patch
let worker = null;
let busy = false;
let current = null;  // the running job: its screen and what to do with the worker's messages
let urls = [];  // the download links' object URLs, released when the list is cleared

// The program's text as a terminal shows it: a carriage return goes back to the start of the
// line, and what follows is written over what stands there.
class Screen {
    constructor(target) {
        this.target = target;
        this.lines = [[]];
        this.column = 0;
        this.pending = false;
        this.decoder = new TextDecoder();
    }

    write(bytes) {
        let line = this.lines[this.lines.length - 1];
        for (const byte of bytes) {
            if (byte === 0x0A) {
                line = [];
                this.lines.push(line);
                this.column = 0;
            } else if (byte === 0x0D) {
                this.column = 0;
            } else {
                line[this.column++] = byte;
            }
        }
        if (!this.pending) {
            this.pending = true;
            requestAnimationFrame(() => this.show());
        }
    }

    text() {
        return this.lines.map((line) => this.decoder.decode(Uint8Array.from(line))).join('\n');
    }

    show() {
        this.pending = false;
        this.target.textContent = this.text();
    }
}

function startWorker() {
    try {
        worker = new Worker('worker.js');
    } catch (error) {
        fail('This page runs the program in a Web Worker, which the browser does not start for a ' +
             'page opened straight from a file. Serve the folder with any static web server ' +
             '(for instance python3 -m http.server in it) and open the page from there.');
        return;
    }
    worker.onmessage = (event) => {
        if (current) {
            current.receive(event.data);
        } else if (event.data.type === 'failed') {
            fail(`The program could not be loaded: ${event.data.message}`);
        }
    };
    worker.onerror = () => fail('The program could not be loaded (cartix.js, cartix.wasm).');
}

function fail(text) {
    $('loaded').textContent = text;
    $('loaded').classList.add('bad');
}

// Runs the program once on the files, its text into `target`; resolves with what the worker
// reports at the end: the exit status and the files written or changed.
function runProgram(args, files, target, options = {}) {
    return new Promise((resolve, reject) => {
        const screen = new Screen(target);
        target.textContent = '';
        current = {
            receive(message) {
                switch (message.type) {
                case 'text':
                    screen.write(message.bytes);
                    break;
                case 'ask':
                    screen.show();
                    ask();
                    break;
                case 'progress':
                    if (options.progress) {
                        $('progress').hidden = false;
                        $('progress').value = message.done / message.total;
                    }
                    break;
                case 'done':
                    screen.show();
                    current = null;
                    resolve(message);
                    break;
                case 'failed':
                    current = null;
                    reject(new Error(message.message));
                    break;
                }
            },
        };
        // Copies, handed over to the worker: the program may change them, the page's stay.
        const copies = files.map((file) => ({ name: file.name, bytes: file.bytes.slice() }));
        worker.postMessage({ type: 'run', args, files: copies, watch: options.watch },
                           copies.map((file) => file.bytes.buffer));
    });
}

// The file's CRC32, SHA-1 and header checksums, from the core in the worker.
function computeFacts(bytes) {
    return new Promise((resolve, reject) => {
        current = {
            receive(message) {
                if (message.type === 'facts' || message.type === 'failed') {
                    current = null;
                    if (message.type === 'facts') {
                        resolve(message.facts);
                    } else {
                        reject(new Error(message.message));
                    }
                }
            },
        };
        const copy = bytes.slice();
        worker.postMessage({ type: 'facts', bytes: copy }, [copy.buffer]);
    });
}

// The question of C and F: the program has shown it; the page waits for Y or N.
function ask() {
    $('question').hidden = false;
    $('yes').focus();
}

function answer(key) {
    if ($('question').hidden) return;
    $('question').hidden = true;
    worker.postMessage({ type: 'key', key: key.charCodeAt(0) });
}

// While a job runs, nothing else can start: the worker runs one at a time.
function setBusy(value) {
    busy = value;
    for (const button of document.querySelectorAll('[data-job]')) {
        button.disabled = value || (button.dataset.job === 'A' && !patch);
    }
    for (const control of document.querySelectorAll('#image, #patch, #downloads button')) {
        control.disabled = value;
    }
}

function showChecksum(target, state, width) {
    target.classList.remove('good', 'bad');
    if (!state) {
        target.textContent = '–';
        return;
    }
    if (state.stored === state.computed) {
        target.textContent = `${state.stored}, correct`;
        target.classList.add('good');
    } else {
        target.textContent = `${state.stored}, corrupt: the right value is ${state.computed}`;
        target.classList.add('bad');
    }
    target.title = `${width}-bit value as stored in the header`;
}

async function openImage(name, bytes, readAt) {
    if (busy) return;
    image = { name, bytes };
    clearRun();
    $('image-section').hidden = false;
    $('jobs').hidden = false;
    $('loaded').classList.remove('bad');
    setBusy(true);
    for (const id of ['crc32', 'sha1', 'complement', 'global']) {
        $(id).textContent = '…';
        $(id).classList.remove('good', 'bad');
    }
    try {
        // The report first, as soon as the program has written it; the sums over the whole file
        // follow.
        await runProgram(['I', name], [image], $('report'));
        const reportMs = performance.now() - readAt;
        document.body.dataset.reportMs = reportMs.toFixed(1);
        const facts = await computeFacts(bytes);
        $('crc32').textContent = facts.crc32;
        $('sha1').textContent = facts.sha1;
        showChecksum($('complement'), facts.complement, 8);
        showChecksum($('global'), facts.global, 16);
        const factsMs = performance.now() - readAt;
        document.body.dataset.factsMs = factsMs.toFixed(1);
        $('loaded').textContent = `${name}: ${bytes.length} bytes, reported in ` +
                                  `${Math.round(reportMs)} ms, summed in ${Math.round(factsMs)} ms.` +
                                  (patch ? ` Patch: ${patch.name}.` : '');
    } catch (error) {
        fail(String(error));
    }
    setBusy(false);
}

function openPatch(name, bytes) {
    patch = { name, bytes };
    setBusy(busy);
    if (image) {
        $('loaded').textContent = `${image.name}: ${image.bytes.length} bytes. Patch: ${name}.`;
    } else {
        $('loaded').textContent = `Patch: ${name}. Now open an image.`;
    }
}

// Files from the pickers (`kind` says which) or dropped on the window, where a name ending in
// .ips or .bps makes a patch and any other file an image.
async function openFiles(files, kind) {
    const list = Array.from(files);
    const isPatch = (file) => kind ? kind === 'patch' : kPatchName.test(file.name);
    // A patch first, so that an image dropped with it can be patched at once.
    list.sort((a, b) => isPatch(b) - isPatch(a));
    for (const file of list) {
        const bytes = new Uint8Array(await file.arrayBuffer());
        const readAt = performance.now();
        if (isPatch(file)) {
            openPatch(file.name, bytes);
        } else {
            await openImage(file.name, bytes, readAt);
        }
    }
}

function clearRun() {
    $('run').hidden = true;
    $('output').textContent = '';
    $('status').textContent = '';
    $('question').hidden = true;
    $('progress').hidden = true;
    for (const url of urls) URL.revokeObjectURL(url);
    urls = [];
    $('downloads').replaceChildren();
}

async function runJob(letter) {
    if (busy || !image) return;
    const job = kJobs[letter];
    clearRun();
    $('run').hidden = false;
    setBusy(true);
    const files = letter === 'A' ? [patch, image] : [image];
    const args = letter === 'A' ? ['A', patch.name, image.name] : [letter, image.name];
    const large = job.watch && image.bytes.length >= kLargeImage;
    $('progress').value = 0;
    const startedAt = performance.now();
    try {
        const result = await runProgram(args, files, $('output'),
                                        { watch: job.watch ? files.length - 1 : undefined,
                                          progress: large });
        $('progress').hidden = true;
        const ms = performance.now() - startedAt;
        $('status').textContent = `${letter} ended with exit status ${result.status} ` +
                                  `(${Math.round(ms)} ms).`;
        document.body.dataset.jobMs = ms.toFixed(1);
        document.body.dataset.exitStatus = String(result.status);
        for (const file of result.files) offer(file);
    } catch (error) {
        $('status').textContent = String(error);
    }
    setBusy(false);
}

// A file the program wrote or changed, offered under the name the program gave it.
function offer(file) {
    const url = URL.createObjectURL(new Blob([file.bytes], { type: 'application/octet-stream' }));
    urls.push(url);
    const item = document.createElement('li');
    const link = document.createElement('a');
    link.href = url;
    link.download = file.name;
    link.textContent = `Download ${file.name}`;
    const size = document.createElement('span');
    size.textContent = ` (${file.bytes.length} bytes)`;
    const open = document.createElement('button');
    open.type = 'button';
    open.textContent = 'Work on this file';
    open.addEventListener('click', () => openImage(file.name, file.bytes, performance.now()));
    item.append(link, size, open);
    $('downloads').append(item);
}

function main() {
    startWorker();
    $('image').addEventListener('change', (event) => openFiles(event.target.files, 'image'));
    $('patch').addEventListener('change', (event) => openFiles(event.target.files, 'patch'));
    for (const button of document.querySelectorAll('[data-job]')) {
        button.addEventListener('click', () => runJob(button.dataset.job));
    }
    $('yes').addEventListener('click', () => answer('Y'));
    $('no').addEventListener('click', () => answer('N'));
    document.addEventListener('keydown', (event) => {
        if (!$('question').hidden && /^[YyNn]$/.test(event.key)) {
            event.preventDefault();
            answer(event.key);
        }
    });
    // The whole window is the drop zone.
    let depth = 0;
    window.addEventListener('dragenter', (event) => {
        event.preventDefault();
        depth += 1;
        $('drop').hidden = false;
    });
    window.addEventListener('dragover', (event) => event.preventDefault());
    window.addEventListener('dragleave', () => {
        depth -= 1;
        if (depth <= 0) {
            depth = 0;
            $('drop').hidden = true;
        }
    });
    window.addEventListener('drop', (event) => {
        event.preventDefault();
        depth = 0;
        $('drop').hidden = true;
        if (event.dataTransfer && event.dataTransfer.files.length > 0 && !busy) {
            openFiles(event.dataTransfer.files);
        }
    });
}

main();
