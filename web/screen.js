// The program's text as a terminal shows it, for the page and for the tests that compare the
// page with the native program: the bytes are read as UTF-8; a line feed starts a new line; a
// carriage return goes back to the start of the line, and what follows is written over what
// stands there; NUL shows as nothing and takes no column; every other control code (0x01 to
// 0x1F, 0x7F, and U+0080 to U+009F) shows in caret form, as the program writes it on a terminal
// itself: ^G for 0x07, ^? for 0x7F, M-^[ for U+009B. A column holds one character, so that a
// frame character is written over as one.
(function (exports) {
    'use strict';

    // One character, or the caret form of a control code, or '' for NUL.
    function shownAs(code) {
        if (code === 0) return '';
        if (code < 0x20 || code === 0x7F) return '^' + String.fromCharCode(code ^ 0x40);
        if (code >= 0x80 && code < 0xA0) return 'M-^' + String.fromCharCode((code - 0x80) ^ 0x40);
        return String.fromCodePoint(code);
    }

    class Screen {
        constructor() {
            this.lines = [[]];  // each line a list of columns, each column one shown character
            this.column = 0;
            this.decoder = new TextDecoder('utf-8');
        }

        // Bytes as they come: a UTF-8 sequence cut between two writes is kept for the next.
        write(bytes) {
            this.put(this.decoder.decode(bytes, { stream: true }));
        }

        // The end of the text: a sequence left cut off shows as the replacement character.
        end() {
            this.put(this.decoder.decode());
        }

        put(text) {
            let line = this.lines[this.lines.length - 1];
            for (const character of text) {
                const code = character.codePointAt(0);
                if (code === 0x0A) {
                    line = [];
                    this.lines.push(line);
                    this.column = 0;
                } else if (code === 0x0D) {
                    this.column = 0;
                } else {
                    const shown = shownAs(code);
                    // The caret form takes a column for each of its characters, as on a terminal.
                    for (const part of shown.length > 1 ? shown : [shown]) {
                        if (part !== '') line[this.column++] = part;
                    }
                }
            }
        }

        // The lines done with: a line feed has ended them, nothing writes over them any more.
        get finished() {
            return this.lines.length - 1;
        }

        lineText(index) {
            return this.lines[index].join('');
        }

        text() {
            return this.lines.map((line) => line.join('')).join('\n');
        }
    }

    // The whole text of a run at once, as the screen shows it at the end.
    function screenText(bytes) {
        const screen = new Screen();
        screen.write(bytes);
        screen.end();
        return screen.text();
    }

    exports.Screen = Screen;
    exports.screenText = screenText;
})(typeof module === 'object' ? module.exports : (self.CartixScreen = {}));
