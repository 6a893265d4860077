// The browser rows of the benchmarks: the web edition in headless Chromium on an 8 MB image,
// next to the native program on the same image. Needs the web build (cmake --workflow --preset
// web) and puppeteer-core (npm ci in tests/web).
//
//   node bench/browser.mjs [RUNS]     RUNS timed runs of each job (default 7); the median
//
// report: from the file being read to the report shown; sums: to the CRC32, the SHA-1 and the
// checksum states shown beside it, which the page computes after the report.
// D: from the button to the download offered; F: the same, with the progress bar shown, the
// question answered N at once. Beside them the native D into a file, and the native F with its
// console into a file, answered N. CARTIX_WEB_BUILD names another web build folder.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { launchChromium, serveSite, upload } from '../tests/web/browser.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const build = path.resolve(process.env.CARTIX_WEB_BUILD || path.join(root, 'build', 'web'));
const native = path.join(build, 'native', 'cartix');
const runs = Number(process.argv[2] ?? 7);
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'cartix-bench-web-'));

// The sample's header on 8 MB of bytes that change from one to the next.
const sample = fs.readFileSync(path.join(build, 'native', 'sample.gb'));
const image = Buffer.alloc(8 << 20);
let seed = 1;
for (let i = 0; i < image.length; ++i) {
    seed = (seed * 1103515245 + 12345) >>> 0;
    image[i] = seed >>> 24;
}
sample.copy(image, 0, 0, 0x150);
image[0x148] = 0x08;  // 8 MB
fs.writeFileSync(path.join(scratch, 'image.gb'), image);

const median = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    const middle = sorted.length >> 1;
    return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

function timeNative(args, input) {
    const started = process.hrtime.bigint();
    const run = spawnSync('sh', ['-c', `"$0" "$@" >console.txt`, native, ...args],
                          { cwd: scratch, input });
    const ms = Number(process.hrtime.bigint() - started) / 1e6;
    if (run.status === null || run.status > 10) throw new Error(`native ${args[0]} failed: ${run.stderr}`);
    return ms;
}

const server = await serveSite(path.join(build, 'site'));
const browser = await launchChromium(fs.mkdtempSync(path.join(scratch, 'profile-')));
const page = await browser.newPage();
await page.goto(`${server.origin}/index.html`);

const report = [];
const sums = [];
for (let run = 0; run < runs; ++run) {
    await page.evaluate(() => delete document.body.dataset.factsMs);
    await upload(page, '#files', scratch, 'image.gb', image);
    await page.waitForFunction(() => document.body.dataset.factsMs !== undefined);
    const times = await page.evaluate(() => [document.body.dataset.reportMs, document.body.dataset.factsMs]);
    report.push(Number(times[0]));
    sums.push(Number(times[1]));
}

async function timePage(letter) {
    const times = [];
    let progressShown = false;
    for (let run = 0; run < runs; ++run) {
        await page.evaluate(() => delete document.body.dataset.exitStatus);
        await page.click(`[data-job="${letter}"]`);
        if (letter === 'F') {
            await page.waitForSelector('#question:not([hidden])');
            progressShown ||= await page.evaluate(() => document.getElementById('progress').value > 0);
            await page.keyboard.press('N');
        }
        await page.waitForFunction(() => document.body.dataset.exitStatus !== undefined);
        times.push(Number(await page.evaluate(() => document.body.dataset.jobMs)));
    }
    return { ms: median(times), progressShown };
}

const d = await timePage('D');
const f = await timePage('F');
const nativeD = median(Array.from({ length: runs }, () => timeNative(['D', 'image.gb', 'out.HEX'])));
const nativeF = median(Array.from({ length: runs }, () => timeNative(['F', 'image.gb'], 'N')));
await browser.close();
server.close();
fs.rmSync(scratch, { recursive: true, force: true });

const row = (job, ms, peer, peerMs, note) =>
    console.log(`${job.padEnd(10)} ${ms.toFixed(1).padStart(9)}  ${peer.padEnd(28)} ` +
                `${peerMs === null ? '-'.padStart(8) : peerMs.toFixed(1).padStart(8)} ` +
                `${peerMs === null ? '-'.padStart(6) : (ms / peerMs).toFixed(2).padStart(6)}  ${note}`.trimEnd());
console.log(`CARTIX in the browser: median of ${runs} runs, wall time in ms, an image of ${image.length} bytes`);
console.log(`${'job'.padEnd(10)} ${'page ms'.padStart(9)}  ${'peer'.padEnd(28)} ${'peer ms'.padStart(8)} ${'ratio'.padStart(6)}  goal`);
row('report', median(report), '(file read to report shown)', null, 'at most 50 ms');
row('sums', median(sums), '(file read to CRC32, SHA-1)', null, '');
row('D', d.ms, 'native D into a file', nativeD, 'ratio at most 3');
row('F', f.ms, 'native F, console to a file', nativeF,
    `ratio at most 3; progress ${f.progressShown ? 'shown' : 'NOT shown'}`);
