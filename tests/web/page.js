// The page in build/web/ in headless chromium, for the browser tests and the
// README's pictures: the site served as any static host would, a browser,
// and the page started on a PC with the suite's DOS helpers added.
"use strict";
const fs = require("node:fs");
const http = require("node:http");
const path = require("node:path");
const { npmTool } = require("../npm_tool.js");
const { chromium } = npmTool("playwright-core");
const { safetyLimitMs } = require("../safety_limit.js");

const types = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm" };

function serve(root) {
    root = path.resolve(root);
    const server = http.createServer((request, response) => {
        const name = decodeURIComponent(new URL(request.url, "http://x").pathname);
        const file = path.join(root, name === "/" ? "index.html" : name);
        if (!file.startsWith(root + path.sep) || !fs.existsSync(file)) {
            response.writeHead(404).end();
            return;
        }
        response.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream" });
        response.end(fs.readFileSync(file));
    });
    return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// Debian's chromium unless CHROMIUM names another; no connections of its own.
function launch() {
    return chromium.launch({
        executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
        args: ["--disable-background-networking", "--disable-component-update", "--disable-sync",
               "--disable-quic", "--no-first-run"],
    });
}

// Opens the page on `pc` with WATCH.COM (KEYn.SCR at each key read) and
// SNAP.COM (END.SCR after the program) from `helpersDir`.
async function openPage(browser, helpersDir, viewport) {
    const page = await browser.newPage(viewport ? { viewport } : {});
    page.setDefaultTimeout(safetyLimitMs(30000)); // loading, focusing, typing
    const helper = (name) => ({ path: name, contents: [...fs.readFileSync(path.join(helpersDir, name))] });
    await page.addInitScript((test) => { window.adaptixTest = test; }, {
        files: [helper("WATCH.COM"), helper("SNAP.COM")],
        before: ["WATCH"],
        after: ["SNAP END.SCR"],
    });
    return page;
}

function address(server, pc) {
    return `http://127.0.0.1:${server.address().port}/?pc=${pc}`;
}

// A file the DOS side wrote, once it is there. It is read only then: the
// emulator's reads take a file once, and a failed read blocks later ones.
async function dosFile(page, name, waitMs) {
    for (const deadline = Date.now() + waitMs; Date.now() < deadline;) {
        const bytes = await page.evaluate(async (file) => {
            const ci = window.adaptixPage && window.adaptixPage.ci;
            if (!ci || !(await ci.fsTree()).nodes.some((node) => node.name === file)) return null;
            return Array.from(await ci.fsReadFile(file));
        }, name);
        if (bytes) return Buffer.from(bytes);
        await new Promise((resolve) => setTimeout(resolve, 100));
    }
    throw new Error(`no ${name} after ${waitMs} ms`);
}

async function press(page, key) {
    await page.focus("#screen");
    await page.keyboard.press(key, { delay: 60 });
}

module.exports = { serve, launch, openPage, address, dosFile, press };
