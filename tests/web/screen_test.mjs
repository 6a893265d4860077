// The terminal model of the page (web/screen.js), on its own: a table of byte strings and what a
// terminal shows for each, whole and written in pieces.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const { Screen, screenText } = require('../../web/screen.js');

const bytes = (...parts) => Buffer.concat(parts.map((part) =>
    typeof part === 'string' ? Buffer.from(part, 'utf8') : Buffer.from(part)));

const cases = [
    ['plain lines', bytes('one\ntwo\n'), 'one\ntwo\n'],
    ['no line end at the end', bytes('one\ntwo'), 'one\ntwo'],
    ['empty', bytes(), ''],
    ['a carriage return writes over the line', bytes('Sum 0001\rSum 0002\n'), 'Sum 0002\n'],
    ['a shorter text leaves the rest', bytes('123456\rab\n'), 'ab3456\n'],
    ['CR LF ends a line', bytes('a\r\nb\r\n'), 'a\nb\n'],
    ['NUL shows as nothing and takes no column', bytes('TE', [0, 0], 'ST\n'), 'TEST\n'],
    ['NUL over a line keeps what stands there', bytes('abc\r', [0], 'X\n'), 'Xbc\n'],
    ['caret form of C0 codes', bytes([0x07, 0x1B, 0x09, 0x01], '\n'), '^G^[^I^A\n'],
    ['caret form of DEL', bytes([0x7F], '\n'), '^?\n'],
    ['caret form of C1 codes', bytes('\u009B\u0080\n'), 'M-^[M-^@\n'],
    ['a caret form takes two columns', bytes([0x07], 'x\rab\n'), 'abx\n'],
    ['a frame character is one column', bytes('\u2554\u2550\u2557\r\u2551\n'), '\u2551\u2550\u2557\n'],
    ['a broken sequence shows as the replacement character', bytes([0x41, 0xFF, 0x42]), 'A\uFFFDB'],
    ['a sequence cut off at the end', bytes([0x41, 0xE2, 0x95]), 'A\uFFFD'],
];

test('what a terminal shows for the bytes', () => {
    for (const [name, input, shown] of cases) {
        assert.equal(screenText(input), shown, name);
    }
});

test('the same, written one byte at a time', () => {
    for (const [name, input, shown] of cases) {
        const screen = new Screen();
        for (const byte of input) screen.write(Uint8Array.of(byte));
        screen.end();
        assert.equal(screen.text(), shown, name);
    }
});

test('the lines a line feed has ended, and the one still open', () => {
    const screen = new Screen();
    screen.write(bytes('one\ntwo\nthr'));
    assert.equal(screen.finished, 2);
    assert.deepEqual([0, 1, 2].map((index) => screen.lineText(index)), ['one', 'two', 'thr']);
    screen.write(bytes('\rTHREE'));
    assert.equal(screen.finished, 2);
    assert.equal(screen.lineText(2), 'THREE');
});
