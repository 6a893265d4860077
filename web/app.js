// The page: a workbench around the program. One file is the current file: its report and sums
// are shown, every job works on it, and a job that changes or makes an image makes its result
// the current file, one step further in the history, where every version stays to download
// until the page is closed or the history cleared. The program runs in the worker and its text
// shows as a terminal would show it (screen.js). Nothing leaves the page.
'use strict';

const $ = (id) => document.getElementById(id);
const kLargeImage = 1 << 20;  // images from this size on show a progress bar for F and D
// The largest image or patch the page takes. A job holds a file several times over in the
// browser's processes (the versions kept, the worker's file, the program's buffer, and for D the
// text it writes, near three times the image): D on a 256 MB image took 4.3 GB, and a tab gets
// a few gigabytes at most. The largest cartridge is 8 MB.
const kFileLimit = 128 * 1024 * 1024;
const kMaxNameBytes = 255;  // what a file name can hold on the systems the downloads go to
// The first bytes of the patch formats: a file that starts with one is a patch, any other an
// image, whatever its name.
const kPatchMagics = [
    { kind: 'IPS', magic: 'PATCH' }, { kind: 'BPS', magic: 'BPS1' }, { kind: 'UPS', magic: 'UPS1' },
];

// The jobs as the buttons name them. `makes`: what becomes of the file the program writes: the
// next version of the image, or a file to download. `tag`: the word a changed image's download
// name gets. `output`: for a job whose program names its output itself, the program's default
// extension and the one the page proposes where that default would be the input's own name.
// `watch`: the job reads its image from the start to the end, which a progress bar can follow.
// `room`: how large the job's output grows, in images.
const kJobs = {
    C: { makes: 'image', tag: 'fixed' },
    F: { makes: 'image', tag: 'fixed', watch: true },
    S: { makes: 'image', output: ['.bin', '.gb'] },
    H: { makes: 'image', output: ['.gb', '.smc'] },
    A: { makes: 'image', tag: 'patched', patches: true },
    D: { makes: 'file', output: ['.hex', '.ihx'], watch: true, room: 3 },
    P: { makes: 'file', original: true },
};

let history = [];  // the versions of the current file, the first as it was opened
let patches = [];  // { name, kind, blob } in the order they are applied
let worker = null;
let busy = false;
let current = null;  // the running call of the worker: what to do with its messages
let jobButton = null;  // the button of the running job, which gets the focus back
let madeUrls = [];  // the object URLs of the files in the "made" list
let pickedOriginal = null;  // the file picked as the original of a patch, when one is
// The bytes of one version, the current one, beside its blob: a blob is read back from the
// browser's own process, about 2 ms a megabyte, while a copy of bytes at hand takes a tenth of
// that. Every job and the report with its sums start from them.
let kept = null;  // { step, bytes }

const version = () => history[history.length - 1];

// ---- Names ----

// The stem and the extension of a name: "game.gb" is "game" and ".gb".
function splitName(name) {
    const dot = name.lastIndexOf('.');
    return dot > 0 ? [name.slice(0, dot), name.slice(dot)] : [name, ''];
}

// The program's own default output name: the first "." of the name and up to three characters
// after it are taken out, and the extension appended.
function defaultOutputName(name, extension) {
    const dot = name.indexOf('.');
    return (dot < 0 ? name : name.slice(0, dot) + name.slice(dot + 4)) + extension;
}

// A name the worker's file system and the systems downloads go to can hold: no "/" or NUL,
// not "." or "..", not empty, at most 255 bytes of UTF-8 (cut in the stem, so that the
// extension stays).
function safeName(name, fallback) {
    let safe = String(name).replace(/[/\\\u0000-\u001F\u007F]/g, '_');
    if (safe === '' || safe === '.' || safe === '..') safe = fallback;
    const encoder = new TextEncoder();
    if (encoder.encode(safe).length > kMaxNameBytes) {
        const [stem, extension] = splitName(safe);
        const keep = extension.length <= 16 ? extension : '';
        let cut = '';
        for (const character of stem) {
            if (encoder.encode(cut + character + keep).length > kMaxNameBytes) break;
            cut += character;
        }
        safe = cut + keep;
    }
    return safe;
}

// The download name of a changed image: "game (patched).gb", "game (patched, fixed).gb".
function taggedName(name, tags) {
    if (tags.length === 0) return name;
    const [stem, extension] = splitName(name);
    return safeName(`${stem} (${tags.join(', ')})${extension}`, name);
}

// A name unlike `taken`: the patch that has the image's name goes in as "patch-1.ips".
function distinctName(name, taken, index) {
    return taken.includes(name) ? `patch-${index + 1}${splitName(name)[1]}` : name;
}

// ---- The worker ----

function startWorker() {
    // The worker from a blob: the page's policy then governs it, as it does the page.
    const site = new URL('./', location.href).href;
    const source = `self.cartixSite = ${JSON.stringify(site)};\n` +
                   `importScripts(${JSON.stringify(new URL('worker.js', site).href)});\n`;
    const url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
    try {
        worker = new Worker(url);
    } catch {
        worker = null;
        explain('This page runs the program in a Web Worker, which this browser did not start. ' +
                'Open the page from a web server.');
        return;
    }
    worker.onmessage = (event) => {
        if (current) {
            current.receive(event.data);
        } else if (event.data.type === 'failed') {
            explain('The program could not be loaded (cartix.js, cartix.wasm). Reload the page.');
        }
    };
    // The worker itself ended (out of memory, or its script failed): a new one for the next job.
    worker.onerror = (event) => {
        event.preventDefault();
        if (current) {
            current.receive({ type: 'failed', kind: 'crash' });
        } else {
            explain('The program could not be loaded (cartix.js, cartix.wasm). Reload the page.');
        }
    };
}

// The page cannot run jobs: the reason stays in view, and the jobs are off.
function explain(text) {
    $('notice').textContent = text;
    $('notice').hidden = false;
    $('notice').classList.add('bad');
    for (const control of document.querySelectorAll('[data-job], #files, #original-file')) control.disabled = true;
}

function say(text) {
    $('status').textContent = text;
}

// Why a job ended without the program's end: in words, never as the script's error.
function failureText(message) {
    if (message.kind === 'memory') {
        return 'The job stopped: the browser did not give the program the memory it needs. ' +
               'The current file is as it was; the page is ready for the next job.';
    }
    return 'The job stopped: the program ended unexpectedly. The current file is as it was; ' +
           'the page is ready for the next job.';
}

class JobFailed extends Error {}

// The program's text in `target`, appended as it comes: the lines a line feed has ended are
// written once, and only the line the cursor is on is written again.
class ScreenView {
    constructor(target) {
        this.screen = new CartixScreen.Screen();
        this.done = 0;
        this.open = document.createTextNode('');
        target.append(this.open);
        this.pending = false;
    }

    write(bytes) {
        this.screen.write(bytes);
        if (!this.pending) {
            this.pending = true;
            requestAnimationFrame(() => this.show());
        }
    }

    show() {
        this.pending = false;
        const screen = this.screen;
        while (this.done < screen.finished) {
            this.open.data = screen.lineText(this.done++) + '\n';
            const next = document.createTextNode('');
            this.open.after(next);
            this.open = next;
        }
        const text = screen.lineText(this.done);
        if (this.open.data !== text) this.open.data = text;
    }

    end() {
        this.screen.end();
        this.show();
    }
}

// Hands the worker one call and resolves with its end: `receive` sees every message before.
function callWorker(message, transfer, receive) {
    return new Promise((resolve, reject) => {
        current = {
            receive(reply) {
                if (reply.type === 'failed') {
                    // A fresh worker for the next job: nothing of the failed one stays.
                    current = null;
                    worker.terminate();
                    startWorker();
                    reject(new JobFailed(failureText(reply)));
                } else if (receive(reply)) {
                    current = null;
                    resolve(reply);
                }
            },
        };
        worker.postMessage(message, transfer);
    });
}

// Runs the program once, its text appended to `target`. `files`: { name, bytes } handed over to
// the worker, which owns them from then on. Resolves with the exit status and the files the
// program wrote or changed.
function runProgram(args, files, target, options = {}) {
    const screen = new ScreenView(target);
    const job = { type: 'run', args, files, watch: options.watch, room: options.room };
    return callWorker(job, files.map((file) => file.bytes.buffer), (message) => {
        switch (message.type) {
        case 'text':
            screen.write(message.bytes);
            return false;
        case 'ask':
            screen.show();
            ask();
            return false;
        case 'progress':
            if (options.progress) {
                $('progress').hidden = false;
                $('progress').value = message.done / message.total;
            }
            return false;
        case 'done':
            screen.end();
            return true;
        default:
            return false;
        }
    });
}

// The file's sums and header checksums, from the core in the worker.
async function computeFacts(bytes) {
    const reply = await callWorker({ type: 'facts', bytes }, [bytes.buffer], (message) => message.type === 'facts');
    return reply.facts;
}

async function bytesOf(blob) {
    return new Uint8Array(await blob.arrayBuffer());
}

// A copy of a version's bytes, which the worker can own: from the bytes kept of the current
// version, read from its blob once.
async function bytesOfVersion(step) {
    if (kept?.step !== step) kept = { step, bytes: await bytesOf(step.blob) };
    return kept.bytes.slice();
}

// ---- Questions and the busy state ----

// The question of C and F: the program has shown it; the page waits for Y or N.
function ask() {
    $('question').hidden = false;
    $('yes').focus();
}

function answer(key) {
    if ($('question').hidden) return;
    $('question').hidden = true;
    worker.postMessage({ type: 'key', key: key.charCodeAt(0) });
    jobButton?.focus();
}

// While a job runs, nothing else can start: the worker runs one at a time. The buttons stay
// where the focus can be (aria-disabled), so that it can go back to the job's button.
function setBusy(value) {
    busy = value;
    document.body.toggleAttribute('data-busy', value);
    for (const button of document.querySelectorAll('[data-job], #undo, #clear, #patches button')) {
        button.setAttribute('aria-disabled', String(value));
    }
    $('files').disabled = $('original-file').disabled = value || worker === null;
    updateButtons();
}

function updateButtons() {
    const off = worker === null;
    for (const button of document.querySelectorAll('[data-job]')) {
        button.disabled = off || history.length === 0 || (button.dataset.job === 'A' && patches.length === 0);
    }
    $('undo').disabled = history.length < 2;
}

// ---- The current file ----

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

// Shows the report and the facts of the current version; its CRC32 goes into the history.
async function showCurrent() {
    const step = version();
    $('image-section').hidden = false;
    $('jobs').hidden = false;
    $('create').hidden = false;
    $('current-name').textContent = step.name;
    $('modified-name').textContent = step.name;
    $('opened-name').textContent = history[0].name;
    $('size').textContent = `${step.size} bytes`;
    for (const id of ['crc32', 'md5', 'sha1', 'sha256', 'complement', 'global']) {
        $(id).textContent = '…';
        $(id).classList.remove('good', 'bad');
    }
    $('report').replaceChildren();
    $('verify').hidden = true;
    const startedAt = performance.now();
    // The report first, as soon as the program has written it; the sums over the whole file
    // follow.
    await runProgram(['I', step.name], [{ name: step.name, bytes: await bytesOfVersion(step) }], $('report'));
    const reportMs = performance.now() - startedAt;
    document.body.dataset.reportMs = reportMs.toFixed(1);
    const facts = await computeFacts(await bytesOfVersion(step));
    step.crc32 = facts.crc32;
    $('crc32').textContent = facts.crc32;
    $('md5').textContent = facts.md5;
    $('sha1').textContent = facts.sha1;
    $('sha256').textContent = facts.sha256;
    // V's lines on the ROM, as the program prints them; none for a file that is no image.
    $('verification').textContent = facts.verification;
    $('verify').hidden = facts.verification === '';
    showChecksum($('complement'), facts.complement, 8);
    showChecksum($('global'), facts.global, 16);
    document.body.dataset.factsMs = (performance.now() - startedAt).toFixed(1);
    document.body.dataset.shown = String(Number(document.body.dataset.shown ?? 0) + 1);
    showHistory();
}

// `bytes`, when given, are the version's bytes, which the page keeps as the current one's.
function addVersion(step, bytes) {
    history.push({ ...step, url: URL.createObjectURL(step.blob), size: step.blob.size });
    if (bytes) kept = { step: version(), bytes };
}

function downloadLink(name, url, size) {
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    link.textContent = name;
    const item = document.createElement('li');
    const note = document.createElement('span');
    note.textContent = ` (${size} bytes)`;
    item.append(link, note);
    return item;
}

function showHistory() {
    $('history-section').hidden = history.length === 0;
    const items = history.map((step, index) => {
        const item = document.createElement('li');
        const link = document.createElement('a');
        link.href = step.url;
        link.download = step.download;
        link.textContent = step.download;
        const crc = step.crc32 ? `, CRC32 ${step.crc32}` : '';
        item.append(`${index === 0 ? 'Opened' : step.job}: `, link, ` (${step.size} bytes${crc})`);
        if (index === history.length - 1) item.setAttribute('aria-current', 'step');
        return item;
    });
    $('history').replaceChildren(...items);
    updateButtons();
}

// ---- Opening files ----

async function kindOf(file) {
    const head = new TextDecoder('latin1').decode(await file.slice(0, 5).arrayBuffer());
    return kPatchMagics.find((entry) => head.startsWith(entry.magic))?.kind ?? null;
}

const megabytes = (size) => `${(size / (1024 * 1024)).toFixed(1)} MB`;

// Files from the picker or dropped on the window: patches go into the list, in the order
// given; the first image becomes the current file.
async function openFiles(fileList) {
    const files = Array.from(fileList);
    if (files.length === 0) return;
    if (busy) {
        say(!$('question').hidden ? 'Answer the question first: the files were not opened.'
                                  : 'A job is running: the files were not opened. Drop them again when it has ended.');
        return;
    }
    if (worker === null) return;
    const notes = [];
    const images = [];
    for (const file of files) {
        if (file.size > kFileLimit) {
            notes.push(`${file.name} was not opened: it has ${megabytes(file.size)}, and this page takes ` +
                       `files up to ${megabytes(kFileLimit)} (${kFileLimit} bytes). The command-line ` +
                       'program has no such limit.');
            continue;
        }
        const kind = await kindOf(file);
        if (kind) {
            patches.push({ name: safeName(file.name, `patch.${kind.toLowerCase()}`), kind, blob: file });
        } else {
            images.push(file);
        }
    }
    if (images.length > 1) {
        notes.push(`Only one image is worked on at a time: ${images.slice(1).map((file) => file.name).join(', ')} ` +
                   'not opened.');
    }
    showPatches();
    setBusy(true);
    try {
        if (images.length > 0) {
            const file = images[0];
            const name = safeName(file.name, 'image.gb');
            if (name !== file.name) notes.push(`${file.name} is worked on as ${name}.`);
            const blob = new Blob([file], { type: 'application/octet-stream' });
            forgetHistory();
            addVersion({ job: 'Opened', name, base: name, download: name, blob, tags: [] });
            clearRun();
            await showCurrent();
            notes.unshift(`Opened ${name}: ${blob.size} bytes.`);
        }
        if (images.length === 0 && patches.length > 0) {
            notes.unshift(history.length ? `${patches.length} patch(es) ready.` : 'Patches ready: now open an image.');
        }
    } catch (error) {
        notes.push(error instanceof JobFailed ? error.message : 'The file could not be read.');
        console.error(error);
    }
    setBusy(false);
    say(notes.join(' '));
    document.body.dataset.opened = String(Number(document.body.dataset.opened ?? 0) + 1);
}

function showPatches() {
    $('patch-section').hidden = patches.length === 0;
    const items = patches.map((patch, index) => {
        const item = document.createElement('li');
        item.append(`${patch.name} (${patch.kind}, ${patch.blob.size} bytes) `);
        const button = (text, label, action) => {
            const control = document.createElement('button');
            control.type = 'button';
            control.textContent = text;
            control.setAttribute('aria-label', `${label} ${patch.name}`);
            control.setAttribute('aria-disabled', String(busy));
            control.addEventListener('click', () => {
                if (!busy) action();
            });
            return control;
        };
        const move = (by) => () => {
            const [moved] = patches.splice(index, 1);
            patches.splice(index + by, 0, moved);
            showPatches();
            $('patches').children[index + by]?.querySelector(by < 0 ? '.up' : '.down')?.focus();
        };
        const up = button('Up', 'Move up', move(-1));
        up.className = 'up';
        up.disabled = index === 0;
        const down = button('Down', 'Move down', move(1));
        down.className = 'down';
        down.disabled = index === patches.length - 1;
        const remove = button('Remove', 'Remove', () => {
            patches.splice(index, 1);
            showPatches();
        });
        item.append(up, down, remove);
        return item;
    });
    $('patches').replaceChildren(...items);
    updateButtons();
}

// ---- Jobs ----

function clearRun() {
    $('run').hidden = true;
    $('output').replaceChildren();
    $('question').hidden = true;
    $('progress').hidden = true;
    $('downloads').replaceChildren();
}

// The program's arguments for a job on the current file: the output name where the program's
// default would be the input's own.
function argumentsFor(letter, name) {
    const job = kJobs[letter];
    if (!job.output) return [letter, name];
    const [extension, proposed] = job.output;
    if (defaultOutputName(name, extension) !== name) return [letter, name];
    return [letter, name, defaultOutputName(name, proposed)];
}

// One run of the program on the current file (and a patch for A); its result, when the
// program succeeded, becomes the next version or a file made. True when it succeeded.
async function runStep(letter, patch, label) {
    const job = kJobs[letter];
    const step = version();
    const files = [{ name: step.name, bytes: await bytesOfVersion(step) }];
    let args = argumentsFor(letter, step.name);
    if (job.original) {
        const original = await originalFile(step.name);
        files.unshift(original);
        args = patchArguments(original.name, step.name);
    } else if (patch) {
        const name = distinctName(patch.name, [step.name], patches.indexOf(patch));
        files.unshift({ name, bytes: await bytesOf(patch.blob) });
        args = ['A', name, step.name];
    }
    document.body.dataset.args = JSON.stringify(args);
    const large = job.watch && step.size >= kLargeImage;
    $('progress').value = 0;
    const result = await runProgram(args, files, $('output'), {
        watch: job.watch ? files.length - 1 : undefined,
        progress: large,
        room: Math.ceil((job.room ?? 1) * step.size) + 4096,
    });
    $('progress').hidden = true;
    document.body.dataset.exitStatus = String(result.status);
    if (result.status !== 0) return false;
    for (const file of result.files) {
        const blob = new Blob([file.bytes], { type: 'application/octet-stream' });
        if (job.makes === 'image') {
            // Changed in place, the image keeps its name and gets the job's word in the
            // download's; written anew, it has the name the program gave it.
            const inPlace = file.name === step.name;
            const base = inPlace ? step.base : file.name;
            const tags = inPlace && job.tag ? [...step.tags.filter((tag) => tag !== job.tag), job.tag] : [];
            addVersion({ job: label, name: file.name, base, download: taggedName(base, tags), blob, tags }, file.bytes);
            offer($('downloads'), version().download, version().url, blob.size);
        } else {
            const url = URL.createObjectURL(blob);
            madeUrls.push(url);
            offer($('downloads'), file.name, url, blob.size);
            $('made').append(downloadLink(file.name, url, blob.size));
        }
    }
    return true;
}

// The original of a patch, named apart from the current file: the file as opened, or the one
// picked. The program reads both; only the patch's name, from the current file's, shows.
async function originalFile(modified) {
    const picked = $('picked-original').checked && pickedOriginal;
    const name = picked ? pickedOriginal.name : history[0].name;
    const blob = picked ? pickedOriginal.blob : history[0].blob;
    const [stem, extension] = splitName(name);
    const apart = name === modified || name === patchName(modified, '.bps') || name === patchName(modified, '.ips');
    return { name: apart ? safeName(`${stem} (original)${extension}`, 'original') : name, bytes: await bytesOf(blob) };
}

// The patch's name: the program's default from the current file's, with the format's
// extension; one the page proposes where that would be the current file's own.
function patchName(modified, extension) {
    const name = defaultOutputName(modified, extension);
    return name === modified ? defaultOutputName(modified, ` (patch)${extension}`) : name;
}

// P's arguments: the program names a BPS patch itself, an IPS patch by the name given.
function patchArguments(original, modified) {
    const extension = document.querySelector('input[name="format"]:checked').value;
    const name = patchName(modified, extension);
    return extension === '.bps' && name === defaultOutputName(modified, extension)
        ? ['P', original, modified]
        : ['P', original, modified, name];
}

// Another file picked as the original: the choice goes over to it.
function pickOriginal(file) {
    if (!file) return;
    if (file.size > kFileLimit) {
        say(`${file.name} was not taken: it has ${megabytes(file.size)}, and this page takes files up to ` +
            `${megabytes(kFileLimit)} (${kFileLimit} bytes).`);
        return;
    }
    pickedOriginal = { name: safeName(file.name, 'original.gb'), blob: file };
    $('picked-name').textContent = pickedOriginal.name;
    $('picked-original').disabled = false;
    $('picked-original').checked = true;
    say(`${pickedOriginal.name} is the original of the next patch: ${file.size} bytes.`);
}

function offer(list, name, url, size) {
    const item = downloadLink(name, url, size);
    item.firstChild.textContent = `Download ${name}`;
    list.append(item);
}

async function runJob(button) {
    const letter = button.dataset.job;
    if (busy || history.length === 0 || button.disabled) return;
    jobButton = button;
    clearRun();
    $('run').hidden = false;
    setBusy(true);
    const before = history.length;
    const startedAt = performance.now();
    let text;
    try {
        if (kJobs[letter].patches) {
            text = await applyPatches();
        } else {
            const done = await runStep(letter, null, button.textContent);
            text = `${letter} ended with exit status ${document.body.dataset.exitStatus}.`;
            if (!done && history.length === before) text += ' The current file is as it was.';
        }
        if (history.length > before) await showCurrent();
    } catch (error) {
        text = error instanceof JobFailed ? error.message : 'The job stopped: the page could not go on with it. The current file is as it was.';
        if (!(error instanceof JobFailed)) console.error(error);
        $('progress').hidden = true;
        $('question').hidden = true;
        if (document.body.dataset.exitStatus === undefined) document.body.dataset.exitStatus = 'failed';
    }
    document.body.dataset.jobMs = (performance.now() - startedAt).toFixed(1);
    setBusy(false);
    say(text);
    if (document.activeElement === document.body || $('question').contains(document.activeElement)) {
        button.focus();
    }
    document.body.dataset.jobDone = String(Number(document.body.dataset.jobDone ?? 0) + 1);
}

// The patches in their order, each checked by the program as A checks it; the first refusal
// stops the chain, the image as it was before that patch.
async function applyPatches() {
    for (const [index, patch] of patches.entries()) {
        if (!await runStep('A', patch, `A ${patch.name}`)) {
            return `Patch ${index + 1} of ${patches.length}, ${patch.name}, was refused (exit status ` +
                   `${document.body.dataset.exitStatus}): the current file is as it was before it.`;
        }
    }
    return `${patches.length === 1 ? 'The patch was' : `All ${patches.length} patches were`} applied ` +
           `(exit status ${document.body.dataset.exitStatus}).`;
}

function forgetHistory() {
    for (const step of history) URL.revokeObjectURL(step.url);
    history = [];
    kept = null;
    for (const url of madeUrls) URL.revokeObjectURL(url);
    madeUrls = [];
    $('made').replaceChildren();
}

async function undo() {
    if (busy || history.length < 2) return;
    URL.revokeObjectURL(history.pop().url);
    clearRun();
    setBusy(true);
    try {
        await showCurrent();
        say(`Back to ${version().download}.`);
    } catch (error) {
        say(error instanceof JobFailed ? error.message : 'The report could not be shown.');
    }
    setBusy(false);
    $('undo').disabled ? $('history').focus() : $('undo').focus();
}

// The current version stays, as the only one.
function clearHistory() {
    if (busy || history.length === 0) return;
    const keep = history.pop();
    const bytes = kept?.step === keep ? kept.bytes : null;
    forgetHistory();
    history = [{ ...keep, job: 'Opened' }];
    if (bytes) kept = { step: history[0], bytes };
    showHistory();
    say(`History cleared: ${keep.download} is the current file.`);
}

// ---- Start ----

function main() {
    if (location.protocol === 'file:') {
        explain('Opened from the file system, this page cannot run the program: browsers start ' +
                'no Web Worker for such a page. Serve the folder with any static web server (for ' +
                'instance python3 -m http.server in it) and open the page from there.');
        return;
    }
    startWorker();
    if ('serviceWorker' in navigator) {
        navigator.serviceWorker.register('sw.js').catch(() => {});
    }
    $('files').addEventListener('change', (event) => {
        openFiles(event.target.files).finally(() => { event.target.value = ''; });
    });
    $('original-file').addEventListener('change', (event) => {
        if (!busy) pickOriginal(event.target.files[0]);
        event.target.value = '';
    });
    for (const button of document.querySelectorAll('[data-job]')) {
        button.addEventListener('click', () => runJob(button));
    }
    $('yes').addEventListener('click', () => answer('Y'));
    $('no').addEventListener('click', () => answer('N'));
    $('undo').addEventListener('click', undo);
    $('clear').addEventListener('click', clearHistory);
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
        if (event.dataTransfer) openFiles(event.dataTransfer.files);
    });
    updateButtons();
}

// Whatever goes wrong in the page's own script is said in words, never as the error itself.
window.addEventListener('error', (event) => {
    console.error(event.error);
    say('Something in the page went wrong; reload it to go on.');
});
window.addEventListener('unhandledrejection', (event) => {
    console.error(event.reason);
    event.preventDefault();
    say('Something in the page went wrong; reload it to go on.');
});

main();
