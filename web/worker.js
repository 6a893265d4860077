// The page's worker: runs the program off the page's main thread, one job at a time, each on a
// fresh instance of the module, in a folder of its in-memory file system that holds the job's
// files and nothing else. The module is compiled once, when the worker starts.
//
// The page starts it from a blob, which puts it under the page's own content security policy;
// the blob sets `cartixSite`, the folder of the site, which names of the blob's own would not
// reach.
'use strict';

importScripts(new URL('cartix.js', self.cartixSite).href);

const compiled = fetch(new URL('cartix.wasm', self.cartixSite).href)
    .then((response) => {
        if (!response.ok) throw new Error(`cartix.wasm: HTTP ${response.status}`);
        return response.arrayBuffer();
    })
    .then((bytes) => WebAssembly.compile(bytes));
compiled.then(() => postMessage({ type: 'ready' }),
              (error) => postMessage({ type: 'failed', message: String(error) }));

// The program leaves by exit(), which the module reports by throwing; after a question that
// throw comes out of the resumed program, where nothing else would catch it. Anything else that
// comes out of it there (a trap, an exception) ends the job that runs.
let crashed = null;  // ends the running job with what went wrong
self.addEventListener('unhandledrejection', (event) => {
    event.preventDefault();
    if (event.reason && event.reason.name === 'ExitStatus') return;
    crashed?.(event.reason);
});
self.addEventListener('error', (event) => {
    if (!crashed) return;
    event.preventDefault();
    crashed(event.error ?? new Error(event.message));
});

let answer = null;  // resolves the program's key read with the page's answer
const kProgressInterval = 50;  // ms between two progress reports

onmessage = (event) => {
    const message = event.data;
    if (message.type === 'key' && answer) {
        const resolve = answer;
        answer = null;
        resolve(message.key);
    } else if (message.type === 'run') {
        run(message).catch(failed);
    } else if (message.type === 'facts') {
        facts(message).catch(failed);
    }
};

// What went wrong, for the page to say in words of its own: a trap of the program, memory the
// browser would not give, or anything else.
function failed(error) {
    crashed = null;
    answer = null;
    const memory = error instanceof RangeError || /memory/i.test(String(error?.message));
    postMessage({ type: 'failed', kind: memory ? 'memory' : 'crash', message: String(error) });
}

// A fresh instance of the module, its runtime started, main not yet called.
async function newInstance(hooks) {
    const module = await compiled;
    return createCartix({
        instantiateWasm(imports, receive) {
            WebAssembly.instantiate(module, imports).then((made) => receive(made));
            return {};
        },
        print() {},
        printErr() {},
        onAbort: (reason) => crashed?.(new Error(String(reason))),
        ...hooks,
    });
}

// The file's four sums and header checksums, and V's lines on the ROM from the hashes to the
// verdict, computed by the core on the file's bytes, on an instance of their own.
async function facts({ bytes }) {
    const instance = await newInstance({});
    const at = instance._malloc(Math.max(bytes.length, 1));
    instance.HEAPU8.set(bytes, at);
    const fields = instance.UTF8ToString(instance._cartix_file_facts(at, bytes.length)).split(' ');
    const verification = instance.UTF8ToString(instance._cartix_dump_facts(at, bytes.length));
    instance._free(at);
    const result = { crc32: fields[0], md5: fields[1], sha1: fields[2], sha256: fields[3], verification };
    if (fields.length === 8) {
        result.complement = { stored: fields[4], computed: fields[5] };
        result.global = { stored: fields[6], computed: fields[7] };
    }
    postMessage({ type: 'facts', facts: result });
}

// Watches the file layer's calls on the module's files. Reads of `progressOf` report how far
// the program has read it: F and D read their image from the start to the end. A write keeps
// the bytes it writes over, and a change of length the length from before, so that at the end
// only the files the program changed count as changed, without a copy of each whole file: C
// and F write a few bytes into an image. A file that outgrows its buffer gets one of `room`
// bytes (or twice its length, when that is more): the in-memory file system would add an eighth
// each time and copy the whole file into fresh memory each time, which for the 23 MB of text
// that D writes for an 8 MB image took most of its time.
function watchFiles(instance, progressOf, room) {
    const FS = instance.FS;
    const before = new Map();  // node -> { length, pieces: [{ at, bytes }] }
    const record = (node) => {
        if (!before.has(node)) before.set(node, { length: node.usedBytes, pieces: [] });
        return before.get(node);
    };
    const { read, write, truncate } = FS;
    let last = 0;
    FS.read = function (stream, buffer, offset, length, position) {
        const got = read.apply(FS, arguments);
        if (stream.path === progressOf) {
            const now = performance.now();
            if (now - last >= kProgressInterval) {
                last = now;
                const end = typeof position === 'number' ? position + got : stream.position;
                postMessage({ type: 'progress', done: end, total: stream.node.usedBytes });
            }
        }
        return got;
    };
    FS.write = function (stream, buffer, offset, length, position) {
        const node = stream.node;
        const kept = record(node);
        const at = typeof position === 'number' ? position : stream.position;
        const end = at + length;
        if (node.contents && at < kept.length) {
            kept.pieces.push({ at, bytes: node.contents.slice(at, Math.min(end, kept.length, node.usedBytes)) });
        }
        if (node.contents && end > node.contents.length) {
            const grown = new Uint8Array(Math.max(end, 2 * node.contents.length, room));
            grown.set(node.contents.subarray(0, node.usedBytes));
            node.contents = grown;
        }
        return write.apply(FS, arguments);
    };
    // ftruncate goes through here too, with the file's node in place of its name.
    FS.truncate = function (file, length) {
        const node = typeof file === 'string' ? FS.lookupPath(file, { follow: true }).node : file;
        const kept = record(node);
        if (node.contents && length < kept.length) {
            kept.pieces.push({ at: length, bytes: node.contents.slice(length, Math.min(kept.length, node.usedBytes)) });
        }
        return truncate.apply(FS, arguments);
    };
    // True when the file holds what it held before the program ran: its first length, and the
    // bytes from before under every write.
    before.unchanged = (node) => {
        const kept = before.get(node);
        if (!kept) return true;
        const now = contentsOf(node);
        if (now.length !== kept.length) return false;
        return kept.pieces.every(({ at, bytes }) => equalBytes(bytes, now.subarray(at, at + bytes.length)));
    };
    return before;
}

async function run({ args, files, watch, room }) {
    let exited;
    const ended = new Promise((resolve, reject) => {
        exited = resolve;
        crashed = reject;
    });
    const instance = await newInstance({
        cartixText(bytes, error) {
            postMessage({ type: 'text', bytes, error }, [bytes.buffer]);
        },
        cartixKey() {
            postMessage({ type: 'ask' });
            return new Promise((resolve) => { answer = resolve; });
        },
        onExit: (status) => exited(status),
    });
    const result = {};
    const FS = instance.FS;
    FS.mkdir('/job');
    FS.chdir('/job');
    // The files' own buffers become the files: the page has handed them over, and keeps its own.
    for (const file of files) FS.writeFile(file.name, file.bytes, { canOwn: true });
    const before = watchFiles(instance, watch === undefined ? null : `/job/${files[watch].name}`, room);
    try {
        instance.callMain(args);
    } catch (error) {
        if (error?.name !== 'ExitStatus') throw error;
    }
    result.status = await ended;
    crashed = null;
    // What the program has left in the folder: every file it made, and every file it changed.
    result.files = [];
    const inputs = new Set(files.map((file) => file.name));
    for (const name of FS.readdir('/job')) {
        if (name === '.' || name === '..') continue;
        const node = FS.lookupPath(name).node;
        if (inputs.has(name) && before.unchanged(node)) continue;
        result.files.push({ name, bytes: contentsOf(node) });
    }
    postMessage({ type: 'done', ...result }, result.files.map((file) => file.bytes.buffer));
}

// A file's bytes: a view of the buffer that holds them, which only this file uses, so that it
// can be handed to the page as it is.
function contentsOf(node) {
    return node.contents ? node.contents.subarray(0, node.usedBytes) : new Uint8Array(0);
}
function equalBytes(a, b) {
    if (a === null || a.length !== b.length) return a === null && b.length === 0;
    // Four bytes at a time where both start on a word, the rest one at a time.
    let i = 0;
    if (a.byteOffset % 4 === 0 && b.byteOffset % 4 === 0) {
        const words = a.length >> 2;
        const wa = new Int32Array(a.buffer, a.byteOffset, words);
        const wb = new Int32Array(b.buffer, b.byteOffset, words);
        for (; i < words; ++i) {
            if (wa[i] !== wb[i]) return false;
        }
        i = words * 4;
    }
    for (; i < a.length; ++i) {
        if (a[i] !== b[i]) return false;
    }
    return true;
}
