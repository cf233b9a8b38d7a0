// Feeds each file of terminal output given on the command line through
// xterm.js's headless terminal (its character sets start as xterm's do)
// and prints what it then shows, for each file:
//   == FILE
//   25 rows of text, then for each row a line of the cells' looks:
//   foreground as a hex digit (palette 0-15), '-' the default, '+' above
//   15; upper case when bold (A-F, and G-V for 0-9: '0' bold is 'G').
// Usage: node xterm_screen.js ROWS COLS FILE...
const { Terminal } = require('@xterm/headless');
const fs = require('fs');

const [rows, cols, ...files] = process.argv.slice(2);

function look(cell) {
    let c = '-';
    if (cell.isFgPalette()) {
        const n = cell.getFgColor();
        c = n < 16 ? n.toString(16) : '+';
    } else if (!cell.isFgDefault()) {
        c = '+';
    }
    if (cell.isBold()) c = /[0-9]/.test(c) ? String.fromCharCode(71 + Number(c)) : c.toUpperCase();
    return c;
}

async function show(file) {
    const term = new Terminal({ rows: Number(rows), cols: Number(cols), allowProposedApi: true });
    await new Promise((done) => term.write(fs.readFileSync(file), done));
    const buffer = term.buffer.active;
    const text = [], looks = [];
    for (let y = 0; y < term.rows; y++) {
        const line = buffer.getLine(buffer.viewportY + y);
        let t = '', l = '';
        for (let x = 0; x < term.cols; x++) {
            const cell = line.getCell(x);
            t += cell.getChars() || ' ';
            l += look(cell);
        }
        text.push(t);
        looks.push(l);
    }
    process.stdout.write(`== ${file}\n${text.join('\n')}\n${looks.join('\n')}\n`);
    term.dispose();
}

(async () => {
    for (const file of files) await show(file);
})();
