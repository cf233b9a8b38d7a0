// The page in build/web/ in a real browser (Debian's chromium, headless,
// driven by playwright-core, at 1280 x 900), for one PC of its choice:
//   node browser_test.js PC WEB_DIR HELPERS_DIR EXPECTED_SCREENS
// The page runs ADAPTIX.COM in DOSBox-X with two of the suite's DOS helpers
// added: WATCH.COM copies the text screen to KEYn.SCR at each key read,
// SNAP.COM copies it to END.SCR once the program has ended. Each copy must
// be, cell for cell, what the program's core draws for that PC's adapter
// (expected_screens), the page's text of the screen for assistive
// technology must read the same, the keys go in through the page's own
// keyboard path, and the page must log no error. PRINT: the bytes that
// reached LPT1, and the 60 rows the page shows, are the order form
// exactly, scrolled into view, and the download is those bytes.
"use strict";
const assert = require("node:assert/strict");
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { safetyLimitMs } = require("../safety_limit.js");
const { helpers, serve, launch, desktop, address, dosFile, press, screenText, formRows } =
    require("./page.js");

// What each PC must be detected as: driver, mode, the text mode it runs in,
// and the keys pressed (e Enter, x Escape).
const cases = {
    vga: { driver: 9, mode: 2, textMode: 3, keys: "ee" },
    ega: { driver: 3, mode: 1, textMode: 3, keys: "ee" },
    ega64: { driver: 4, mode: 0, textMode: 3, keys: "ee" },
    egamono: { driver: 5, mode: 0, textMode: 7, keys: "ee" },
    mcga: { driver: 2, mode: 5, textMode: 3, keys: "ee" },
    cga: { driver: 1, mode: 4, textMode: 3, keys: "ee" },
    xt: { driver: 1, mode: 4, textMode: 3, keys: "ee" },
    hercules: { driver: 7, mode: 0, textMode: 7, keys: "ee" },
    mda: { driver: -2, mode: 0, textMode: 7, keys: "ee" },
    print: { driver: 9, mode: 2, textMode: 3, keys: "e", argument: "PRINT" },
};
// For any one screen: a run takes a few seconds, and the limit is only there
// so that a page that hangs fails.
const waitMs = safetyLimitMs(30000);

const [pcName, webDir, helpersDir, expectedScreens] = process.argv.slice(2);
const pc = cases[pcName];
if (!pc || !webDir || !helpersDir || !expectedScreens) {
    console.error("usage: browser_test.js PC WEB_DIR HELPERS_DIR EXPECTED_SCREENS");
    process.exit(2);
}
if (!fs.existsSync(path.join(webDir, "index.html"))) {
    console.error(`${webDir} has no page: run npm ci, then cmake --build with --target adaptix-web`);
    process.exit(1);
}

function describeDifferences(expected, shown) {
    if (shown.length !== expected.length) return `size ${shown.length}, expected ${expected.length}`;
    const lines = [];
    if (!shown.subarray(0, 4).equals(expected.subarray(0, 4)))
        lines.push(`header (mode, columns, cursor) ${[...shown.subarray(0, 4)]}, expected ` +
                   `${[...expected.subarray(0, 4)]}`);
    let count = 0;
    for (let i = 4; i < expected.length; i += 2) {
        if (shown[i] === expected[i] && shown[i + 1] === expected[i + 1]) continue;
        const cell = (i - 4) / 2;
        if (count++ < 8)
            lines.push(`(${cell % 80 + 1},${Math.floor(cell / 80) + 1}) shows ` +
                       `${shown[i].toString(16)}/${shown[i + 1].toString(16)}, expected ` +
                       `${expected[i].toString(16)}/${expected[i + 1].toString(16)}`);
    }
    if (count) lines.push(`${count} cells differ`);
    return lines.join("\n");
}

async function main() {
    const expectedDir = fs.mkdtempSync(path.join(os.tmpdir(), "adaptix-web-"));
    execFileSync(expectedScreens, [expectedDir, String(pc.driver), String(pc.mode),
                                   String(pc.textMode), pc.keys, ...(pc.argument ? [pc.argument] : [])]);
    const expected = (name) => fs.readFileSync(path.join(expectedDir, name));

    const server = await serve(webDir, helpers(helpersDir));
    const browser = await launch();
    const errors = [];
    try {
        const page = await browser.newPage(desktop);
        page.on("console", (m) => { if (m.type() === "error") errors.push(m.text()); });
        page.on("pageerror", (e) => errors.push(e.message));
        const origin = `http://127.0.0.1:${server.address().port}/`;
        const elsewhere = []; // nothing may come from another origin
        page.on("request", (r) => {
            if (!r.url().startsWith(origin) && !/^(data|blob):/.test(r.url())) elsewhere.push(r.url());
        });
        const started = Date.now();
        await page.goto(address(server, pcName));
        const expectScreen = async (name, what) => {
            const shown = await dosFile(page, name, waitMs);
            assert.equal(describeDifferences(expected(name), shown), "", `${pcName}: ${what}`);
        };
        // The text a screen reader gets is the screen the PC shows.
        const expectText = async (name, what) => {
            const text = screenText(expected(name));
            await page.waitForFunction((t) => document.getElementById("screen-text").textContent === t,
                                       text, { timeout: waitMs })
                .catch(async () => assert.equal(await page.textContent("#screen-text"), text,
                                                `${pcName}: ${what} as text`));
        };

        await expectScreen("KEY1.SCR", pc.argument ? "the print prompt" : "the introduction");
        await expectText("KEY1.SCR", pc.argument ? "the print prompt" : "the introduction");
        assert.equal(await page.textContent("#status"),
                     pc.argument ? "ADAPTIX PRINT is running." : "ADAPTIX is running.");
        console.log(`${pcName}: the first key wait after ${Date.now() - started} ms`);
        if (!pc.argument) {
            await press(page, "Enter");
            await expectScreen("KEY2.SCR", "the report");
            await expectText("KEY2.SCR", "the report");
        }
        await press(page, "Enter");
        await page.waitForFunction(() => window.adaptixPage && window.adaptixPage.ended,
                                   null, { timeout: waitMs });
        await expectScreen("END.SCR", pc.argument ? "printing" : "the notice");

        if (pc.argument) {
            await page.waitForFunction(() => /order form has printed/.test(
                document.getElementById("status").textContent), null, { timeout: waitMs });
            const printed = Buffer.from(await page.evaluate(() => window.adaptixPage.printed));
            assert.ok(printed.equals(expected("PRINTED.BIN")), "what reached LPT1 is the order form");
            const rows = formRows(expected("PRINTED.BIN"));
            assert.equal(rows.length, 60);
            assert.equal(await page.textContent("#paper"), rows.join("\n"), "the page's printout");
            assert.ok(await page.isVisible("#printout"));
            const top = await page.evaluate(() => document.getElementById("printout").getBoundingClientRect().top);
            assert.ok(top >= 0 && top < 900, `the printout is in view (its top at ${top})`);
            const downloaded = await page.evaluate(async () => {
                const response = await fetch(document.getElementById("download").href);
                return Array.from(new Uint8Array(await response.arrayBuffer()));
            });
            assert.ok(Buffer.from(downloaded).equals(printed), "the download is what was printed");
        } else {
            assert.equal(await page.isVisible("#printout"), false, "a printout without printing");
        }
        assert.deepEqual(errors, [], "the page logged errors");
        assert.deepEqual(elsewhere, [], "requests to another origin");
        console.log(`${pcName}: passed in ${Date.now() - started} ms`);
    } finally {
        await browser.close();
        server.close();
        fs.rmSync(expectedDir, { recursive: true, force: true });
    }
}

main().catch((e) => {
    console.error(e.message || e);
    process.exit(1);
});
