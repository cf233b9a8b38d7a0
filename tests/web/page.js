// The page in build/web/ in real browsers, for the browser tests and the
// README's pictures: the site served as any static host would, with the
// suite's DOS helpers handed to the page, and Debian's chromium.
"use strict";
const assert = require("node:assert/strict");
const fs = require("node:fs");
const http = require("node:http");
const path = require("node:path");
const { npmTool } = require("../npm_tool.js");

const types = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm" };

// What the page runs besides ADAPTIX.COM: WATCH.COM (KEYn.SCR at each key
// read) before it, SNAP.COM (END.SCR) after it, from `helpersDir`.
function helpers(helpersDir) {
    const helper = (name) => ({ path: name, contents: [...fs.readFileSync(path.join(helpersDir, name))] });
    return { files: [helper("WATCH.COM"), helper("SNAP.COM")], before: ["WATCH"], after: ["SNAP END.SCR"] };
}

// Serves `root`; with `test`, index.html hands it to the page as
// window.adaptixTest before the page's script runs, the same way in every
// browser. `requests` collects every path asked for. With `encode`, a
// file asked for by its own name goes out as its gzip copy with
// Content-Encoding, as a server that compresses does; `hook(request,
// response, file)` may answer a request itself.
function serve(root, test, { encode = false, hook = null } = {}) {
    root = path.resolve(root);
    const requests = [];
    const server = http.createServer((request, response) => {
        const name = decodeURIComponent(new URL(request.url, "http://x").pathname);
        requests.push(name);
        const file = path.join(root, name === "/" ? "index.html" : name);
        if (!file.startsWith(root + path.sep) || !fs.existsSync(file)) {
            response.writeHead(404).end();
            return;
        }
        if (hook && hook(request, response, file)) return;
        if (encode && fs.existsSync(file + ".gz")) {
            response.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream",
                                      "Content-Encoding": "gzip", "Cache-Control": "no-store" });
            response.end(fs.readFileSync(file + ".gz"));
            return;
        }
        let body = fs.readFileSync(file);
        if (test && path.basename(file) === "index.html")
            body = body.toString().replace('<script src="adaptix-web.js">',
                `<script>window.adaptixTest = ${JSON.stringify(test)};</script>\n` +
                '<script src="adaptix-web.js">');
        response.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream",
                                  "Cache-Control": "no-store" });
        response.end(body);
    });
    server.requests = requests;
    return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

function address(server, pc) {
    return `http://127.0.0.1:${server.address().port}/?pc=${pc}`;
}

// Debian's chromium unless CHROMIUM names another; no connections of its own.
function launch() {
    const { chromium } = npmTool("playwright-core");
    return chromium.launch({
        executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
        args: ["--disable-background-networking", "--disable-component-update", "--disable-sync",
               "--disable-quic", "--no-first-run"],
    });
}

const desktop = { viewport: { width: 1280, height: 900 } };
const phone = { viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true, deviceScaleFactor: 3 };

// Runs in the page: a file the DOS side wrote, or null while it is not
// there. It is read only then: the emulator's reads take a file once, and
// a failed read blocks later ones.
// Asked only once the page itself asks the emulator (questions while DOS
// starts can stall it). The emulator can drop a question of the tree,
// leaving it pending for good: after 3 s it is forgotten, to be asked again.
const readDosFile = async (file) => {
    const ci = window.adaptixPage && window.adaptixPage.asking !== false && window.adaptixPage.ci;
    if (!ci) return null;
    const lost = new Promise((resolve) => setTimeout(resolve, 3000, null));
    const tree = await Promise.race([ci.fsTree(), lost]);
    if (!tree) ci.fsTreePromise = null;
    if (!tree || !tree.nodes.some((node) => node.name === file)) return null;
    return Array.from(await ci.fsReadFile(file));
};

// `evaluate(fn, arg)` in any browser's driver: waits for the DOS file.
async function dosFileWith(evaluate, name, waitMs) {
    for (const deadline = Date.now() + waitMs; Date.now() < deadline;) {
        const bytes = await evaluate(readDosFile, name);
        if (bytes) return Buffer.from(bytes);
        await new Promise((resolve) => setTimeout(resolve, 100));
    }
    throw new Error(`no ${name} after ${waitMs} ms`);
}

function dosFile(page, name, waitMs) {
    return dosFileWith((fn, arg) => page.evaluate(fn, arg), name, waitMs);
}

async function press(page, key) {
    await page.focus("#screen");
    await page.keyboard.press(key, { delay: 60 });
}

// A .SCR file (mode, columns, cursor, 25 rows of cells) as a screen reader
// should get it: the words, each row's runs of blanks as one, no blank
// rows, and the frames as blanks. The program's screens hold printable
// ASCII and the 18 frame characters, nothing else.
const frames = new Set([0xB3, 0xB4, 0xBF, 0xC0, 0xC3, 0xC4, 0xD9, 0xDA, 0xBB, 0xBC, 0xC8, 0xC9, 0xCD, 0xBA,
                        0xB8, 0xBE, 0xD4, 0xD5]);
function screenText(scr) {
    const rows = [];
    for (let y = 0; y < 25; ++y) {
        let row = "";
        for (let x = 0; x < 80; ++x) {
            const byte = scr[4 + 2 * (y * 80 + x)];
            if (byte >= 32 && byte < 127) row += String.fromCharCode(byte);
            else if (byte === 0 || frames.has(byte)) row += " ";
            else assert.fail(`a character ${byte.toString(16)} the program never shows, at row ${y + 1}`);
        }
        row = row.split(" ").filter(Boolean).join(" ");
        if (row) rows.push(row);
    }
    return rows.join("\n");
}

// The order form as the page shows it: the bytes that reached LPT1, rows
// ended by CR LF, the form feed gone.
function formRows(printed) {
    const rows = printed.toString("latin1").replace(/\f/g, "").split("\r\n");
    rows.pop();
    return rows;
}

// Runs in the page: what is out of view at the top of the page (unscrolled),
// the screen and its Enter and Escape keys, and the screen's shape.
const inView = () => {
    const out = [];
    for (const selector of ["#screen", "#keys button[data-key=Enter]", "#keys button[data-key=Escape]"]) {
        const r = document.querySelector(selector).getBoundingClientRect();
        if (r.top < 0 || r.left < 0 || r.bottom > window.innerHeight + 0.5 ||
            r.right > document.documentElement.clientWidth + 0.5 || r.width < 1)
            out.push(`${selector} at ${Math.round(r.left)},${Math.round(r.top)}-` +
                     `${Math.round(r.right)},${Math.round(r.bottom)}`);
    }
    const screen = document.getElementById("screen").getBoundingClientRect();
    return { out, scrolled: window.scrollY, width: screen.width, height: screen.height,
             viewport: [window.innerWidth, window.innerHeight] };
};

// The viewports the whole PC must fit in, unscrolled.
const viewports = [[1280, 720], [1366, 768], [1280, 900], [1920, 1080], [390, 844], [844, 390]];

function assertInView(view, what) {
    assert.deepEqual(view.out, [], `${what}: out of view in ${view.viewport.join(" x ")}`);
    assert.equal(view.scrolled, 0, `${what}: the page scrolled`);
    assert.ok(Math.abs(view.width * 3 - view.height * 4) < 4 * 3,
              `${what}: the screen is ${view.width} x ${view.height}, not 4:3`);
}

module.exports = { helpers, serve, address, launch, desktop, phone, dosFileWith, dosFile, press,
                   screenText, formRows, inView, viewports, assertInView };
