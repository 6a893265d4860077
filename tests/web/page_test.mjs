// The web edition in headless Chromium: every job on every input of a table, compared with what
// the native program prints and writes for the same input; the workbench around it (a chain of
// jobs, undo, several patches, drops, questions, failures, names, large files); the page from
// the file system, offline, on a phone's width, and under an accessibility check; the files the
// page asks for, and a screenshot of a report. The site and the native program come from the
// build (CARTIX_SITE, CARTIX_NATIVE); the browser from CARTIX_CHROMIUM or the PATH.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { createRequire } from 'node:module';

import { launchChromium, pinnedPackage, screenText, serveSite, siteFiles } from './browser.mjs';

const require = createRequire(import.meta.url);

const site = process.env.CARTIX_SITE;
const native = process.env.CARTIX_NATIVE;
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'cartix-web-'));

function crc32Value(bytes) {
    let crc = 0xFFFFFFFF;
    for (const byte of bytes) {
        crc ^= byte;
        for (let bit = 0; bit < 8; ++bit) crc = crc & 1 ? (crc >>> 1) ^ 0xEDB88320 : crc >>> 1;
    }
    return (crc ^ 0xFFFFFFFF) >>> 0;
}

function crc32(bytes) {
    return crc32Value(bytes).toString(16).toUpperCase().padStart(8, '0');
}

// A BPS patch that writes the whole target as one literal.
function bpsPatch(source, target) {
    const number = (value) => {
        const bytes = [];
        for (;;) {
            const low = value % 128;
            value = Math.floor(value / 128);
            if (value === 0) return [...bytes, low | 0x80];
            bytes.push(low);
            value -= 1;
        }
    };
    const word = (value) => [0, 8, 16, 24].map((shift) => (value >>> shift) & 0xFF);
    const body = Buffer.from([
        ...Buffer.from('BPS1'), ...number(source.length), ...number(target.length), ...number(0),
        ...number((target.length - 1) * 4 + 1), ...target, ...word(crc32Value(source)),
        ...word(crc32Value(target)),
    ]);
    return Buffer.concat([body, Buffer.from(word(crc32Value(body)))]);
}

// What the page says of the two header checksums: each as stored, and whether it is right.
function checksumStates(file) {
    const rom = file.length % 8192 === 0 ? file : file.subarray(512);
    if (!rom.subarray(0x104, 0x134).equals(sample.subarray(0x104, 0x134))) return ['–', '–'];
    let complement = 0;
    for (let i = 0x134; i < 0x14D; ++i) complement = (complement - rom[i] - 1) & 0xFF;
    let global = 0;
    for (let i = 0; i < rom.length; ++i) {
        if (i !== 0x14E && i !== 0x14F) global = (global + rom[i]) & 0xFFFF;
    }
    const state = (stored, right, digits) => {
        const hex = (value) => value.toString(16).toUpperCase().padStart(digits, '0');
        return stored === right ? `${hex(stored)}, correct`
                                : `${hex(stored)}, corrupt: the right value is ${hex(right)}`;
    };
    return [state(rom[0x14D], complement, 2), state(rom.readUInt16BE(0x14E), global, 4)];
}

// Runs the native program in a folder of its own on copies of the inputs: its text, its exit
// status, and every file it made or changed there.
function runNative(args, inputs, key) {
    return nativeFolder(inputs)(args, key);
}

// A folder of the native program's own, with the inputs in it: each call runs the program there,
// on what the calls before have left, and says what this run made or changed.
function nativeFolder(inputs) {
    const folder = fs.mkdtempSync(path.join(scratch, 'native-'));
    for (const [name, bytes] of Object.entries(inputs)) fs.writeFileSync(path.join(folder, name), bytes);
    const contents = () => Object.fromEntries(fs.readdirSync(folder).map((name) => [name, fs.readFileSync(path.join(folder, name))]));
    return (args, key) => {
        const was = contents();
        const run = spawnSync(path.join(native, 'cartix'), args,
                              { cwd: folder, input: key ?? '', maxBuffer: 1 << 30, env: { ...process.env, LC_ALL: 'C.UTF-8' } });
        const files = {};
        for (const [name, bytes] of Object.entries(contents())) {
            if (!was[name] || !bytes.equals(was[name])) files[name] = bytes;
        }
        return { text: screenText(run.stdout), status: run.status, files };
    };
}

const sample = fs.readFileSync(path.join(native, 'sample.gb'));
const samplePatch = fs.readFileSync(path.join(native, 'sample.ips'));
const corrupt = Buffer.from(sample);
corrupt[0x14D] ^= 0xFF;  // both checksums wrong
corrupt[0x14E] ^= 0x5A;
const copier = runNative(['H', 'sample.gb', 'copier.gb'], { 'sample.gb': sample }).files['copier.gb'];

const images = {
    'sample.gb': sample,
    'copier.gb': copier,
    'corrupt.gb': corrupt,
    'notes.txt': Buffer.from('Not an image: a few words of text.\n'),
};
const patched = runNative(['A', 'sample.ips', 'sample.gb'], { 'sample.gb': sample, 'sample.ips': samplePatch })
    .files['sample.gb'];
const patches = {
    'sample.ips': samplePatch,
    'cut.ips': samplePatch.subarray(0, 23),
    'sample.bps': bpsPatch(sample, patched),
};
// The jobs besides the report, as the page's buttons name them; C and F are answered. P makes
// a patch from the file as opened to the current file, here the same.
const jobs = [
    { letter: 'C', key: 'Y' }, { letter: 'F', key: 'Y' }, { letter: 'S' }, { letter: 'H' },
    { letter: 'D' }, { letter: 'P' }, { letter: 'P', format: '.ips' },
    ...Object.keys(patches).map((name) => ({ letter: 'A', patch: name })),
];

let server;
let origin;
let browser;

before(async () => {
    assert.ok(site && native, 'CARTIX_SITE and CARTIX_NATIVE name the site and the native build');
    server = await serveSite(site);
    origin = server.origin;
    browser = await launchChromium(fs.mkdtempSync(path.join(scratch, 'profile-')));
});

after(async () => {
    await browser?.close();
    server?.close();
    fs.rmSync(scratch, { recursive: true, force: true });
});

// A fresh page on the site whose downloads go into `downloads`, with every request it makes.
async function openPage(downloads = fs.mkdtempSync(path.join(scratch, 'downloads-')), viewport = { width: 960, height: 680 },
                        at = origin) {
    const page = await browser.newPage();
    await page.setViewport(viewport);
    const requests = [];
    page.on('request', (request) => requests.push(request.url()));
    const session = await page.createCDPSession();
    await session.send('Browser.setDownloadBehavior',
                       { behavior: 'allowAndName', downloadPath: downloads, eventsEnabled: true });
    const names = new Map();
    const finished = new Map();
    session.on('Browser.downloadWillBegin', (event) => names.set(event.guid, event.suggestedFilename));
    session.on('Browser.downloadProgress', (event) => {
        if (event.state === 'completed') finished.get(event.guid)?.();
    });
    page.download = async (link) => {
        const guid = new Promise((resolve) => {
            session.once('Browser.downloadWillBegin', (event) => resolve(event.guid));
        });
        await link.click();
        const id = await guid;
        await new Promise((resolve) => {
            finished.set(id, resolve);
            if (fs.existsSync(path.join(downloads, id))) resolve();
        });
        return { name: names.get(id), bytes: fs.readFileSync(path.join(downloads, id)) };
    };
    await page.goto(`${at}/index.html`);
    page.requests = requests;
    return page;
}

// Opens files in the page's picker, and waits until the page has taken them in.
async function upload(page, files) {
    const before = await page.evaluate(() => Number(document.body.dataset.opened ?? 0));
    const paths = [];
    for (const [name, bytes] of Object.entries(files)) {
        const folder = fs.mkdtempSync(path.join(scratch, 'upload-'));
        fs.writeFileSync(path.join(folder, name), bytes);
        paths.push(path.join(folder, name));
    }
    await (await page.$('#files')).uploadFile(...paths);
    await page.waitForFunction((count) => Number(document.body.dataset.opened ?? 0) > count, {}, before);
}

// Drops files on the window, as a file manager would; `wait`: until the page has taken them in.
async function drop(page, files, wait = true) {
    const before = await page.evaluate(() => Number(document.body.dataset.opened ?? 0));
    const encoded = Object.entries(files).map(([name, bytes]) => [name, Buffer.from(bytes).toString('base64')]);
    await page.evaluate((list) => {
        const transfer = new DataTransfer();
        for (const [name, data] of list) {
            transfer.items.add(new File([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))], name));
        }
        window.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, encoded);
    if (wait) await page.waitForFunction((count) => Number(document.body.dataset.opened ?? 0) > count, {}, before);
}

const textOf = (page, selector) => page.$eval(selector, (element) => element.textContent);
const jobsDone = (page) => page.evaluate(() => Number(document.body.dataset.jobDone ?? 0));

// Runs one job from its button, answers its question with `key` (the program asks only when
// there is something to repair), and returns the messages, the exit status, and the files the
// job offers, by the names the page gives them.
async function runJob(page, job, options = {}) {
    const before = await jobsDone(page);
    if (job.letter === 'P') await page.click(`input[name="format"][value="${job.format ?? '.bps'}"]`);
    await page.click(`[data-job="${job.letter}"]`);
    await page.waitForFunction((count) => !document.getElementById('question').hidden ||
                                          Number(document.body.dataset.jobDone ?? 0) > count, {}, before);
    if (await page.evaluate(() => !document.getElementById('question').hidden)) {
        if (options.whileAsked) await options.whileAsked();
        await page.keyboard.press(job.key);
    }
    await page.waitForFunction((count) => Number(document.body.dataset.jobDone ?? 0) > count, {}, before);
    const files = {};
    for (const link of await page.$$('#downloads a')) {
        const file = await page.download(link);
        files[file.name] = file.bytes;
    }
    return {
        text: await textOf(page, '#output'),
        status: Number(await page.evaluate(() => document.body.dataset.exitStatus)),
        args: JSON.parse(await page.evaluate(() => document.body.dataset.args)),
        files,
    };
}

async function undo(page) {
    const before = await page.evaluate(() => Number(document.body.dataset.shown));
    await page.click('#undo');
    await page.waitForFunction((count) => !document.body.hasAttribute('data-busy') &&
                                          Number(document.body.dataset.shown) > count, {}, before);
}

const historyLength = (page) => page.$$eval('#history li', (items) => items.length);

// The download name of an image a job changed in place: "game (fixed).gb".
function taggedName(name, tag) {
    const dot = name.lastIndexOf('.');
    return dot > 0 ? `${name.slice(0, dot)} (${tag})${name.slice(dot)}` : `${name} (${tag})`;
}
const kTags = { C: 'fixed', F: 'fixed', A: 'patched' };

for (const [imageName, imageBytes] of Object.entries(images)) {
    describe(`the page on ${imageName}`, () => {
        let page;
        before(async () => {
            page = await openPage();
        });
        after(async () => page.close());

        test('shows the report as the program prints it, and the file\'s sums', async () => {
            await upload(page, { [imageName]: imageBytes });
            const expected = runNative(['I', imageName], { [imageName]: imageBytes });
            assert.equal(await textOf(page, '#report'), expected.text);
            assert.equal(await textOf(page, '#crc32'), crc32(imageBytes));
            assert.equal(await textOf(page, '#sha1'), createHash('sha1').update(imageBytes).digest('hex').toUpperCase());
            const states = await page.$$eval('#complement, #global',
                                              (elements) => elements.map((element) => element.textContent));
            assert.deepEqual(states, checksumStates(imageBytes));
            for (const [id, hash] of [['md5', 'md5'], ['sha256', 'sha256']]) {
                assert.equal(await textOf(page, `#${id}`), createHash(hash).update(imageBytes).digest('hex').toUpperCase());
            }
            // V's lines from the hashes of the ROM to the verdict; none where V refuses the file.
            const verified = runNative(['V', imageName], { [imageName]: imageBytes });
            const lines = verified.text.split('\n');
            const from = lines.findIndex((line) => line.startsWith('CRC32 '));
            assert.equal(await textOf(page, '#verification'), from < 0 ? '' : lines.slice(from).join('\n'));
            assert.equal(await page.$eval('#verify', (element) => element.hidden), from < 0);
        });

        for (const job of jobs) {
            const title = job.patch ? `A with ${job.patch}` : job.letter + (job.format ? ` (${job.format})` : '');
            test(`${title}: the native program's messages, exit status and files`, async () => {
                const inputs = { [imageName]: imageBytes };
                if (job.patch) {
                    inputs[job.patch] = patches[job.patch];
                    await upload(page, { [job.patch]: patches[job.patch] });
                    await page.waitForSelector('[data-job="A"]:not([disabled])');
                }
                const got = await runJob(page, job);
                // The original, the file as opened, is named apart from the current file.
                const [stem, extension] = [imageName.replace(/\.[^.]*$/, ''), imageName.match(/\.[^.]*$/)[0]];
                if (job.letter === 'P') {
                    inputs[`${stem} (original)${extension}`] = imageBytes;
                    const named = job.format ? [`${stem}${job.format}`] : [];
                    assert.deepEqual(got.args, ['P', `${stem} (original)${extension}`, imageName, ...named]);
                }
                const expected = runNative(got.args, inputs, job.key);
                // The page names an output only where the program's default would be the input.
                if (job.letter === 'H' && imageName.endsWith('.gb')) {
                    assert.deepEqual(got.args, ['H', imageName, imageName.replace(/\.gb$/, '.smc')]);
                } else if (!job.patch && job.letter !== 'P') {
                    assert.deepEqual(got.args, [job.letter, imageName]);
                }
                assert.equal(got.text, expected.text);
                assert.equal(got.status, expected.status);
                const named = Object.fromEntries(Object.entries(expected.files).map(([name, bytes]) =>
                    [name === imageName ? taggedName(name, kTags[job.letter]) : name, bytes]));
                assert.deepEqual(Object.keys(got.files).sort(), Object.keys(named).sort());
                for (const [name, bytes] of Object.entries(named)) {
                    assert.ok(got.files[name].equals(bytes), `${name} differs from the native file`);
                }
                // Back to the image as it was opened, for the next job.
                if (job.patch) await page.click('#patches button[aria-label^="Remove"]');
                if (await historyLength(page) > 1) await undo(page);
                assert.equal(await historyLength(page), 1);
            });
        }

        test('asks for nothing beyond the site\'s own files', () => {
            for (const url of page.requests) {
                const parsed = new URL(url);
                if (parsed.protocol === 'blob:' || parsed.protocol === 'data:') continue;
                assert.equal(parsed.origin, origin, url);
                assert.ok(siteFiles.includes(parsed.pathname.slice(1)) || parsed.pathname === '/', url);
            }
            for (const name of server.served) assert.ok(siteFiles.includes(name), name);
        });
    });
}

// The version the history offers at `index`, downloaded.
async function historyFile(page, index) {
    const links = await page.$$('#history a');
    return page.download(links[index]);
}

describe('the workbench', () => {
    let page;
    before(async () => {
        page = await openPage();
    });
    after(async () => page.close());

    test('A, C and F in a row work each on the one before, as the native program does', async () => {
        const run = nativeFolder({ 'corrupt.gb': corrupt, 'sample.ips': samplePatch });
        await drop(page, { 'corrupt.gb': corrupt, 'sample.ips': samplePatch });
        const steps = [
            { job: { letter: 'A' }, args: ['A', 'sample.ips', 'corrupt.gb'], name: 'corrupt (patched).gb' },
            { job: { letter: 'C', key: 'Y' }, args: ['C', 'corrupt.gb'], name: 'corrupt (patched, fixed).gb' },
            { job: { letter: 'F', key: 'Y' }, args: ['F', 'corrupt.gb'], name: 'corrupt (patched, fixed).gb' },
        ];
        for (const [index, step] of steps.entries()) {
            const got = await runJob(page, step.job);
            const expected = run(step.args, step.job.key);
            assert.deepEqual(got.args, step.args);
            assert.equal(got.text, expected.text, step.args.join(' '));
            assert.equal(got.status, expected.status);
            assert.deepEqual(Object.keys(got.files), [step.name]);
            assert.ok(got.files[step.name].equals(expected.files['corrupt.gb']), step.args.join(' '));
            assert.equal(await historyLength(page), index + 2);
            // The report and the sums are the new version's.
            assert.equal(await textOf(page, '#report'), run(['I', 'corrupt.gb']).text);
            assert.equal(await textOf(page, '#crc32'), crc32(expected.files['corrupt.gb']));
        }
        // Every version stays, the one opened first.
        const first = await historyFile(page, 0);
        assert.equal(first.name, 'corrupt.gb');
        assert.ok(first.bytes.equals(corrupt));
        const history = await page.$$eval('#history li', (items) => items.map((item) => item.textContent));
        assert.match(history[3], /^Repair the global checksum: corrupt \(patched, fixed\)\.gb \(\d+ bytes, CRC32 [0-9A-F]{8}\)$/);
        await page.screenshot({ path: process.env.CARTIX_SCREENSHOT || path.join(scratch, 'page.png'), fullPage: true });
    });

    test('undo goes back one step, to the report and sums of the version before', async () => {
        const afterA = (await historyFile(page, 1)).bytes;
        await undo(page);
        await undo(page);
        assert.equal(await historyLength(page), 2);
        assert.equal(await textOf(page, '#crc32'), crc32(afterA));
        assert.equal(await textOf(page, '#report'), runNative(['I', 'corrupt.gb'], { 'corrupt.gb': afterA }).text);
        assert.equal(await page.evaluate(() => document.activeElement.id), 'undo');
        await undo(page);
        assert.equal(await historyLength(page), 1);
        assert.ok(await page.$eval('#undo', (button) => button.disabled));
        await page.click('#patches button[aria-label^="Remove"]');
    });

    test('answering N leaves the file as it was, and the focus goes back to the job', async () => {
        const got = await runJob(page, { letter: 'C', key: 'N' });
        const expected = runNative(['C', 'corrupt.gb'], { 'corrupt.gb': corrupt }, 'N');
        assert.equal(got.text, expected.text);
        assert.equal(got.status, expected.status);
        assert.deepEqual(got.files, {});
        assert.equal(await historyLength(page), 1);
        assert.equal(await page.evaluate(() => document.activeElement.dataset.job), 'C');
    });

    test('a drop while the question waits is refused in words', async () => {
        await runJob(page, { letter: 'F', key: 'N' }, {
            whileAsked: async () => {
                await drop(page, { 'sample.gb': sample }, false);
                assert.match(await textOf(page, '#status'), /Answer the question first/);
            },
        });
        assert.equal(await textOf(page, '#current-name'), 'corrupt.gb');
    });

    test('several patches go in the order shown, up to the first refusal', async () => {
        // Told apart by their first bytes: the patch without an extension, the image named .ips.
        await drop(page, { 'image.ips': sample, 'first': samplePatch, 'cut.ips': patches['cut.ips'] });
        assert.equal(await textOf(page, '#current-name'), 'image.ips');
        const listed = () => page.$$eval('#patches li', (items) => items.map((item) => item.firstChild.textContent));
        assert.deepEqual(await listed(), ['first (IPS, 120 bytes) '.replace('120', samplePatch.length), `cut.ips (IPS, 23 bytes) `]);
        let got = await runJob(page, { letter: 'A' });
        assert.equal(await historyLength(page), 2);
        assert.match(await textOf(page, '#status'), /^Patch 2 of 2, cut\.ips, was refused/);
        const run = nativeFolder({ 'image.ips': sample, 'first': samplePatch, 'cut.ips': patches['cut.ips'] });
        const expected = [run(['A', 'first', 'image.ips']), run(['A', 'cut.ips', 'image.ips'])];
        assert.equal(got.text, expected[0].text + expected[1].text);
        assert.ok((await historyFile(page, 1)).bytes.equals(patched));
        // Moved first, the cut patch stops the chain before anything changes.
        await undo(page);
        await page.click('#patches li:nth-child(2) .up');
        assert.deepEqual((await listed()).map((text) => text.split(' ')[0]), ['cut.ips', 'first']);
        got = await runJob(page, { letter: 'A' });
        assert.equal(await historyLength(page), 1);
        assert.match(await textOf(page, '#status'), /^Patch 1 of 2, cut\.ips, was refused/);
        for (let count = 2; count > 0; --count) await page.click('#patches button[aria-label^="Remove"]');
    });

    test('a name the file system cannot hold is replaced by a safe one', async () => {
        await drop(page, { '..': sample });
        assert.equal(await textOf(page, '#current-name'), 'image.gb');
        const long = `${'x'.repeat(300)}.gb`;
        await drop(page, { [long]: sample });
        assert.equal(await textOf(page, '#current-name'), `${'x'.repeat(252)}.gb`);
        assert.match(await textOf(page, '#report'), /: X{252}\.GB\n/);
    });

    test('a title with control bytes and NULs shows as on a terminal', async () => {
        const odd = Buffer.from(sample);
        odd.write('AB\u0007C\u0000\u0000\u001B[2J', 0x134, 'latin1');
        const got = await drop(page, { 'odd.gb': odd }).then(() => textOf(page, '#report'));
        const expected = runNative(['I', 'odd.gb'], { 'odd.gb': odd }).text;
        assert.equal(got, expected);
        assert.ok(!got.includes('\u0000'));
        assert.match(got, /AB\^GC\^\[\[2J/);
    });

    test('a trap or an exception in the worker ends the job in words, and the next job runs', async () => {
        const sabotage = [
            // A trap while the program runs.
            () => {
                const made = self.createCartix;
                self.createCartix = async (options) => {
                    const instance = await made(options);
                    instance.callMain = () => { throw new WebAssembly.RuntimeError('unreachable'); };
                    return instance;
                };
            },
            // An error out of the program resumed after a question, where no one catches it.
            () => {
                const made = self.createCartix;
                self.createCartix = async (options) => {
                    const instance = await made(options);
                    instance.callMain = () => {
                        setTimeout(() => { throw new WebAssembly.RuntimeError('unreachable'); });
                    };
                    return instance;
                };
            },
        ];
        await drop(page, { 'sample.gb': sample });
        for (const broken of sabotage) {
            const [worker] = page.workers().filter((candidate) => candidate.url().startsWith('blob:'));
            await worker.evaluate(broken);
            const got = await runJob(page, { letter: 'D' });
            assert.match(await textOf(page, '#status'), /^The job stopped: the program ended unexpectedly\./);
            assert.doesNotMatch(await page.$eval('body', (body) => body.innerText), /Error|undefined/);
            assert.deepEqual(got.files, {});
            const again = await runJob(page, { letter: 'D' });
            assert.deepEqual(Object.keys(again.files), ['sample.HEX']);
        }
    });
});

describe('creating a patch', () => {
    let page;
    before(async () => {
        page = await openPage();
    });
    after(async () => page.close());

    const fixed = runNative(['C', 'corrupt.gb'], { 'corrupt.gb': corrupt }, 'Y').files['corrupt.gb'];
    const made = {};

    test('from the file as opened to the current file, BPS and IPS, as the native program makes it', async () => {
        await drop(page, { 'corrupt.gb': corrupt });
        await runJob(page, { letter: 'C', key: 'Y' });
        assert.equal(await textOf(page, '#opened-name'), 'corrupt.gb');
        assert.equal(await textOf(page, '#modified-name'), 'corrupt.gb');
        for (const [format, args] of [
            ['.bps', ['P', 'corrupt (original).gb', 'corrupt.gb']],
            ['.ips', ['P', 'corrupt (original).gb', 'corrupt.gb', 'corrupt.ips']],
        ]) {
            const got = await runJob(page, { letter: 'P', format });
            const expected = runNative(args, { 'corrupt (original).gb': corrupt, 'corrupt.gb': fixed });
            assert.deepEqual(got.args, args);
            assert.equal(got.text, expected.text);
            assert.equal(got.status, 0);
            const name = `corrupt${format}`;
            assert.deepEqual(Object.keys(got.files), [name]);
            assert.ok(got.files[name].equals(expected.files[name]), name);
            assert.equal(await textOf(page, '#downloads li'), `Download ${name} (${got.files[name].length} bytes)`);
            assert.equal(await historyLength(page), 2);
            made[name] = got.files[name];
        }
    });

    test('each patch made turns the original into the current file in the page', async () => {
        await undo(page);
        for (const [name, bytes] of Object.entries(made)) {
            await drop(page, { [name]: bytes });
            const got = await runJob(page, { letter: 'A' });
            assert.equal(got.status, 0, got.text);
            assert.ok(got.files['corrupt (patched).gb'].equals(fixed), name);
            await undo(page);
            await page.click('#patches button[aria-label^="Remove"]');
        }
    });

    test('from another file picked as the original, the copier header left out as natively', async () => {
        await drop(page, { 'copier.gb': copier });
        const folder = fs.mkdtempSync(path.join(scratch, 'original-'));
        fs.writeFileSync(path.join(folder, 'corrupt.gb'), corrupt);
        await (await page.$('#original-file')).uploadFile(path.join(folder, 'corrupt.gb'));
        await page.waitForSelector('#picked-original:checked');
        assert.equal(await textOf(page, '#picked-name'), 'corrupt.gb');
        const got = await runJob(page, { letter: 'P' });
        const expected = runNative(['P', 'corrupt.gb', 'copier.gb'], { 'corrupt.gb': corrupt, 'copier.gb': copier });
        assert.deepEqual(got.args, ['P', 'corrupt.gb', 'copier.gb']);
        assert.match(got.text, /Smart Card header left out/);
        assert.equal(got.text, expected.text);
        assert.ok(got.files['copier.bps'].equals(expected.files['copier.bps']));
    });

    test('a UPS patch is known by its first bytes', async () => {
        await drop(page, { 'patch.bin': Buffer.from([...Buffer.from('UPS1'), 0x80, 0x80]) });
        const listed = await page.$$eval('#patches li', (items) => items.map((item) => item.firstChild.textContent));
        assert.deepEqual(listed, ['patch.bin (UPS, 6 bytes) ']);
        assert.equal(await textOf(page, '#current-name'), 'copier.gb');
    });
});

describe('the page with large files', () => {
    let page;
    before(async () => {
        page = await openPage();
    });
    after(async () => page.close());

    test('an image over 1 MB shows the progress of F, and comes out as the native file', async () => {
        const large = Buffer.alloc(2 << 20, 0xA5);
        sample.copy(large);
        large[0x148] = 0x06;
        await upload(page, { 'large.gb': large });
        let progress = 0;
        const got = await runJob(page, { letter: 'F', key: 'Y' }, {
            whileAsked: async () => {
                progress = await page.$eval('#progress', (bar) => (bar.hidden ? -1 : bar.value));
            },
        });
        assert.ok(progress > 0, `progress ${progress}`);
        const expected = runNative(['F', 'large.gb'], { 'large.gb': large }, 'Y');
        assert.equal(got.text, expected.text);
        assert.ok(got.files['large (fixed).gb'].equals(expected.files['large.gb']));
    });

    test('a file over the limit is refused up front, the limit named', async () => {
        const folder = fs.mkdtempSync(path.join(scratch, 'huge-'));
        const huge = path.join(folder, 'huge.gb');
        fs.writeFileSync(huge, sample);
        fs.truncateSync(huge, 128 * 1024 * 1024 + 1);  // sparse: nothing of it is written
        const before = await page.evaluate(() => Number(document.body.dataset.opened ?? 0));
        await (await page.$('#files')).uploadFile(huge);
        await page.waitForFunction((count) => Number(document.body.dataset.opened) > count, {}, before);
        assert.equal(await textOf(page, '#status'),
                     'huge.gb was not opened: it has 128.0 MB, and this page takes files up to 128.0 MB ' +
                     '(134217728 bytes). The command-line program has no such limit.');
        assert.equal(await textOf(page, '#current-name'), 'large.gb');
    });
});

describe('the page as a site', () => {
    test('opened from the file system, it explains and offers no job', async () => {
        const page = await browser.newPage();
        const errors = [];
        page.on('pageerror', (error) => errors.push(error));
        await page.goto(`file://${path.resolve(site)}/index.html`);
        assert.match(await textOf(page, '#notice'), /^Opened from the file system, this page cannot run the program/);
        assert.ok(await page.$eval('#files', (input) => input.disabled));
        assert.deepEqual(errors, []);
        await page.close();
    });

    test('on a 375 px wide screen the frames scroll sideways, unwrapped', async () => {
        const page = await openPage(undefined, { width: 375, height: 667 });
        await upload(page, { 'sample.gb': sample });
        const report = await page.$eval('#report', (element) => ({
            wrap: getComputedStyle(element).whiteSpace,
            scrolls: element.scrollWidth > element.clientWidth,
            lineHeight: parseFloat(getComputedStyle(element).lineHeight),
            height: element.getBoundingClientRect().height - parseFloat(getComputedStyle(element).paddingTop) -
                    parseFloat(getComputedStyle(element).paddingBottom) - 2,
            lines: element.textContent.split('\n').length,
            page: document.documentElement.scrollWidth,
        }));
        assert.equal(report.wrap, 'pre');
        assert.ok(report.scrolls);
        assert.ok(report.page <= 375, `the page is ${report.page} px wide`);
        // One screen line for each line of text, within a pixel of rounding per line.
        assert.ok(Math.abs(report.height - report.lines * report.lineHeight) < report.lines, JSON.stringify(report));
        await page.close();
    });

    test('an accessibility check finds no serious issue', async () => {
        const page = await openPage();
        await drop(page, { 'corrupt.gb': corrupt, 'sample.ips': samplePatch });
        await runJob(page, { letter: 'C', key: 'Y' });
        await page.evaluate(fs.readFileSync(pinnedPackage('axe-core/axe.min.js'), 'utf8'));
        const result = await page.evaluate(() => axe.run(document, { resultTypes: ['violations'] }));
        const serious = result.violations.filter((violation) => ['serious', 'critical'].includes(violation.impact));
        assert.deepEqual(serious.map((violation) => `${violation.id}: ${violation.nodes.map((node) => node.target).join(' ')}`), []);
        await page.close();
    });

    test('the worker is under the page\'s policy: it reaches no other origin', async () => {
        const other = await serveSite(site);
        const page = await openPage();
        await upload(page, { 'sample.gb': sample });
        const [worker] = page.workers().filter((candidate) => candidate.url().startsWith('blob:'));
        const reached = await worker.evaluate((url) => fetch(url).then(() => true, () => false), `${other.origin}/index.html`);
        assert.equal(reached, false);
        assert.deepEqual(other.served, []);
        other.close();
        await page.close();
    });

    test('it installs, and runs with no network once loaded', async () => {
        const own = await serveSite(site);
        const page = await openPage(undefined, undefined, own.origin);
        await page.evaluate(() => navigator.serviceWorker.ready.then(() => undefined));
        const session = await page.createCDPSession();
        const { installabilityErrors } = await session.send('Page.getInstallabilityErrors');
        assert.deepEqual(installabilityErrors, []);
        own.close();
        await page.reload();
        await upload(page, { 'sample.gb': sample });
        assert.equal(await textOf(page, '#report'), runNative(['I', 'sample.gb'], { 'sample.gb': sample }).text);
        const got = await runJob(page, { letter: 'D' });
        assert.equal(got.status, 0);
        await page.close();
    });
});
