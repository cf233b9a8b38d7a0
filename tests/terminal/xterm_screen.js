// Feeds each file of terminal output given on the command line through
// xterm.js's headless terminal (its character sets start as xterm's do)
// and prints what it then shows, for each file:
//   == FILE
//   the rows of text; then for each row a line of the cells' foregrounds:
//   a hex digit (palette 0-15), '-' the default, '+' anything else, upper
//   case when bold (and G-P for a bold 0-9); then a line of backgrounds,
//   alike but never upper case.
// Usage: node xterm_screen.js ROWS COLS FILE...
const { npmTool } = require('../npm_tool.js');
const { Terminal } = npmTool('@xterm/headless');
const fs = require('fs');

const [rows, cols, ...files] = process.argv.slice(2);

function colour(palette, n, isDefault) {
    if (palette) return n < 16 ? n.toString(16) : '+';
    return isDefault ? '-' : '+';
}

function fg(cell) {
    const c = colour(cell.isFgPalette(), cell.getFgColor(), cell.isFgDefault());
    if (!cell.isBold()) return c;
    return /[0-9]/.test(c) ? String.fromCharCode(71 + Number(c)) : c.toUpperCase();
}

function bg(cell) {
    return colour(cell.isBgPalette(), cell.getBgColor(), cell.isBgDefault());
}

async function show(file) {
    const term = new Terminal({ rows: Number(rows), cols: Number(cols), allowProposedApi: true });
    await new Promise((done) => term.write(fs.readFileSync(file), done));
    const buffer = term.buffer.active;
    const text = [], fgs = [], bgs = [];
    for (let y = 0; y < term.rows; y++) {
        const line = buffer.getLine(buffer.viewportY + y);
        let t = '', f = '', b = '';
        for (let x = 0; x < term.cols; x++) {
            const cell = line.getCell(x);
            t += cell.getChars() || ' ';
            f += fg(cell);
            b += bg(cell);
        }
        text.push(t);
        fgs.push(f);
        bgs.push(b);
    }
    process.stdout.write(`== ${file}\n${[...text, ...fgs, ...bgs].join('\n')}\n`);
    term.dispose();
}

(async () => {
    for (const file of files) await show(file);
})();
