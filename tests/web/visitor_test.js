// The page as its visitors use it, in Debian's chromium driven by
// playwright-core, one scenario per run:
//   node visitor_test.js SCENARIO WEB_DIR HELPERS_DIR EXPECTED_SCREENS
// phone: taps and on-screen keys on a 390 x 844 touch screen, typing at the
//   DOS prompt, the printout readable and no sideways scroll at 360 px;
// keyboard: focus stays where the visitor put it, Tab leaves the screen,
//   the browser's shortcuts stay the browser's;
// history: Back and Forward start the PC the address names, an arrow key on
//   the menu starts nothing;
// escape: PRINT cancelled leaves no printout and no download;
// axe: no serious or critical findings at desktop and phone size;
// nowasm, download: where the PC cannot start, plain words and no dead
//   controls; asyncify: without JSPI the other build runs the same PC;
// escapes: that build survives screen escapes written through DOS;
// fit: the whole screen and its keys in view, unscrolled, at each size;
// prompt: keys typed at once at the resting prompt all reach DOS, in
//   order and case, the output reaches the screen's text, and focus moves
//   to the screen from the prompt's controls;
// stall: a download that stops ends in a message and Retry, which asks
//   only for the rest; encoded: a server's own compression is used.
"use strict";
const assert = require("node:assert/strict");
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { npmToolPath } = require("../npm_tool.js");
const { safetyLimitMs } = require("../safety_limit.js");
const { helpers, serve, launch, desktop, phone, address, dosFile, press, screenText, formRows, inView,
        viewports, assertInView } = require("./page.js");

const waitMs = safetyLimitMs(30000);
const [scenario, webDir, helpersDir, expectedScreens] = process.argv.slice(2);

// What the core draws for a VGA PC (driver 9, mode 2), or its PRINT run.
function expectedFor(print) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "adaptix-visitor-"));
    try {
        execFileSync(expectedScreens, [dir, "9", "2", "3", print ? "e" : "ee", ...(print ? ["PRINT"] : [])]);
        const read = (name) => fs.readFileSync(path.join(dir, name));
        return print ? { prompt: read("KEY1.SCR"), printed: read("PRINTED.BIN") } :
                       { intro: read("KEY1.SCR"), report: read("KEY2.SCR"), notice: read("END.SCR") };
    } finally {
        fs.rmSync(dir, { recursive: true, force: true });
    }
}

// Waits for fn(arg) in the page; a timeout says what the page showed.
const waitFor = (page, fn, arg) => page.waitForFunction(fn, arg, { timeout: waitMs }).catch(async (e) => {
    const [status, text] = await page.evaluate(() => [document.getElementById("status").textContent,
                                                       document.getElementById("screen-text").textContent]);
    throw new Error(`${e.message.split("\n")[0]}\nwaiting for ${fn} (${arg})\nstatus: ${status}\nscreen:\n${text}`);
});
const statusIs = (page, pattern) =>
    waitFor(page, (p) => new RegExp(p).test(document.getElementById("status").textContent), pattern.source);
const textShown = (page, scr) =>
    waitFor(page, (t) => document.getElementById("screen-text").textContent === t, screenText(scr));
const noSidewaysScroll = async (page, what) => {
    const [scroll, width] = await page.evaluate(() =>
        [document.documentElement.scrollWidth, document.documentElement.clientWidth]);
    assert.ok(scroll <= width, `${what}: the page is ${scroll} px wide in ${width} px`);
};

// Every key that reaches the emulator, in order.
async function recordKeys(page) {
    await page.evaluate(() => {
        const ci = window.adaptixPage.ci;
        window.keysSent = [];
        const send = ci.sendKeyEvent.bind(ci), tap = ci.simulateKeyPress.bind(ci);
        ci.sendKeyEvent = (code, pressed) => { window.keysSent.push(code); send(code, pressed); };
        ci.simulateKeyPress = (...codes) => { window.keysSent.push(...codes); tap(...codes); };
    });
}

const scenarios = {
    async phone(browser, server) {
        const expected = expectedFor(false), print = expectedFor(true);
        const page = await browser.newPage(phone);
        await page.goto(address(server, "vga"));
        await textShown(page, expected.intro);
        await noSidewaysScroll(page, "the introduction at 390 px");
        await page.tap("#screen");
        assert.ok((await dosFile(page, "KEY2.SCR", waitMs)).equals(expected.report), "a tap goes on to the report");
        await page.tap("#keys button[data-key=Enter]");
        await statusIs(page, /ADAPTIX has ended/);
        assert.ok((await dosFile(page, "END.SCR", waitMs)).equals(expected.notice));

        // At the prompt the phone's own keyboard types into the PC.
        await page.setViewportSize({ width: 360, height: 740 });
        await noSidewaysScroll(page, "the notice at 360 px");
        assert.ok(await page.isVisible("#typed"), "no way to type at the prompt");
        await page.fill("#typed", "adaptix print");
        await page.press("#typed", "Enter");
        await textShown(page, print.prompt);
        await page.tap("#keys button[data-key=Enter]");
        await statusIs(page, /order form has printed/);
        assert.equal(await page.textContent("#paper"), formRows(print.printed).join("\n"));
        await noSidewaysScroll(page, "the printout at 360 px");
        // Legible: the paper keeps its size and scrolls sideways in its box.
        const paper = await page.$eval("#paper", (p) => ({ size: parseFloat(getComputedStyle(p).fontSize),
                                                           overflow: getComputedStyle(p).overflowX }));
        assert.ok(paper.size >= 12, `the printout's text is ${paper.size} px`);
        assert.equal(paper.overflow, "auto");
        // The menu's longest choice and every button fit 360 px, on one line.
        const cut = await page.evaluate(() => {
            const menu = document.getElementById("pc"), probe = document.createElement("span");
            probe.style.font = getComputedStyle(menu).font;
            probe.style.whiteSpace = "pre";
            document.body.append(probe);
            const room = menu.clientWidth - 28; // its arrow and padding
            const out = [...menu.options].filter((o) => {
                probe.textContent = o.text;
                return probe.getBoundingClientRect().width > room;
            }).map((o) => o.text);
            probe.remove();
            for (const b of document.querySelectorAll("button"))
                if (b.offsetParent && b.getClientRects().length && b.scrollHeight > b.clientHeight + 1 ||
                    b.offsetParent && b.getBoundingClientRect().height > 2.2 * parseFloat(getComputedStyle(b).fontSize) + 4)
                    out.push(b.textContent);
            return out;
        });
        assert.deepEqual(cut, [], "cut or wrapped at 360 px");
        // A tap shows no keyboard advice and no focus frame.
        await page.tap("#screen");
        const [advice, frame] = await page.evaluate(() => [
            [...document.querySelectorAll("#hint .keyboard-only, #focus-hint")].some((e) =>
                e.checkVisibility({ visibilityProperty: true })),
            getComputedStyle(document.getElementById("screen")).outlineStyle]);
        assert.equal(advice, false, "keyboard advice after a tap");
        assert.equal(frame, "none", "a focus frame after a tap");
    },

    async keyboard(browser, server) {
        const expected = expectedFor(false);
        const page = await browser.newPage(desktop);
        await page.goto(address(server, "vga"));
        await page.focus("#pc"); // the visitor is on the menu while the PC starts
        await textShown(page, expected.intro);
        assert.equal(await page.textContent("#status"), "ADAPTIX is running.");
        assert.equal(await page.evaluate(() => document.activeElement.id), "pc", "the PC took the focus");
        await recordKeys(page);

        // Tab into the screen and out again, both ways; the PC gets no Tab.
        for (let i = 0; i < 5 && (await page.evaluate(() => document.activeElement.id)) !== "screen"; ++i)
            await page.keyboard.press("Tab");
        assert.equal(await page.evaluate(() => document.activeElement.id), "screen", "Tab never reached the screen");
        assert.ok(await page.isVisible("#focus-hint"), "no hint on how to leave the screen");
        await page.keyboard.press("Tab");
        assert.notEqual(await page.evaluate(() => document.activeElement.id), "screen", "Tab did not leave the screen");
        await page.keyboard.press("Shift+Tab");
        assert.equal(await page.evaluate(() => document.activeElement.id), "screen");
        await page.keyboard.press("Shift+Tab");
        assert.notEqual(await page.evaluate(() => document.activeElement.id), "screen", "Shift+Tab did not leave it");

        // The browser's shortcuts, as the screen gets them: not taken, not sent.
        const shortcuts = [["F5"], ["KeyR", "ctrl"], ["KeyL", "ctrl"], ["F6"], ["KeyD", "alt"], ["KeyF", "ctrl"],
                           ["KeyP", "ctrl"], ["Equal", "ctrl"], ["Minus", "ctrl"], ["F11"], ["F12"], ["KeyR", "meta"]];
        const taken = await page.evaluate((list) => list.filter(([code, modifier]) => {
            const init = { code, key: code, bubbles: true, cancelable: true };
            if (modifier) init[modifier + "Key"] = true;
            const event = new KeyboardEvent("keydown", init);
            document.getElementById("screen").dispatchEvent(event);
            return event.defaultPrevented;
        }).map((s) => s.join("+")), shortcuts);
        assert.deepEqual(taken, [], "shortcuts the page took from the browser");
        assert.deepEqual(await page.evaluate(() => window.keysSent), [], "keys sent to the PC");

        // A key of the PC's still goes to it.
        await press(page, "Enter");
        assert.ok((await dosFile(page, "KEY2.SCR", waitMs)).equals(expected.report));
        assert.deepEqual(await page.evaluate(() => window.keysSent), [257, 257]);
    },

    async history(browser, server) {
        const page = await browser.newPage(desktop);
        const started = (pc) => waitFor(page, (p) => window.adaptixPage && window.adaptixPage.pc === p &&
            window.adaptixPage.screenText.includes("This program checks"), pc);
        await page.goto(address(server, "vga"));
        await started("vga");
        for (const pc of ["cga", "hercules"]) {
            await page.selectOption("#pc", pc); // a pick from the opened menu
            await started(pc);
        }
        const shows = async (pc) => {
            await started(pc);
            assert.equal(new URL(page.url()).search, "?pc=" + pc);
            assert.equal(await page.inputValue("#pc"), pc, "the menu");
            const screen = await dosFile(page, "KEY1.SCR", waitMs);
            assert.equal(screen[0], pc === "hercules" ? 7 : 3, "the running PC's text mode");
        };
        await page.goBack();
        await shows("cga");
        await page.goForward();
        await shows("hercules");
        await page.goBack();
        await shows("cga");

        // Arrow keys on the closed menu move the choice; Enter starts it.
        await page.evaluate(() => { window.adaptixPage.same = true; });
        await page.focus("#pc");
        await page.keyboard.press("ArrowDown");
        await page.keyboard.press("ArrowDown");
        const moved = await page.$eval("#pc", (menu) => menu.options[2 + [...menu.options]
            .findIndex((o) => o.value === "cga")].value);
        assert.equal(await page.inputValue("#pc"), moved);
        assert.equal(new URL(page.url()).search, "?pc=cga", "an arrow key chose a PC");
        assert.equal(await page.evaluate(() => window.adaptixPage.same), true, "an arrow key restarted the PC");
        await page.keyboard.press("Enter");
        await started(moved);
        assert.equal(new URL(page.url()).search, "?pc=" + moved);
        await page.selectOption("#pc", "vga");
        await started("vga");
        await page.click("#start"); // Start again on the same PC: a fresh run, the same address
        await waitFor(page, () => !window.adaptixPage.same && window.adaptixPage.pc === "vga");
        assert.equal(new URL(page.url()).search, "?pc=vga");
    },

    async escape(browser, server) {
        const print = expectedFor(true);
        const page = await browser.newPage(desktop);
        await page.goto(address(server, "print"));
        await textShown(page, print.prompt);
        assert.ok(!/stops the rest|a key while it prints/i.test(await page.textContent("#hint")));
        await page.click("#keys button[data-key=Escape]");
        await statusIs(page, /ended without printing/);
        assert.match(await page.textContent("#screen-text"), /Print canceled/);
        assert.equal(await page.isVisible("#printout"), false, "a printout of nothing");
        assert.equal(await page.isVisible("#download"), false, "a download of nothing");
    },

    async axe(browser, server) {
        const axe = npmToolPath("axe-core/axe.min.js");
        for (const [size, options] of [["desktop", desktop], ["phone", phone]]) {
            const page = await browser.newPage(options);
            await page.goto(address(server, "print"));
            await statusIs(page, /ADAPTIX PRINT is running/);
            const check = async (what) => {
                await page.addScriptTag({ path: axe });
                const found = await page.evaluate(async () => (await window.axe.run()).violations
                    .filter((v) => v.impact === "serious" || v.impact === "critical")
                    .map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`));
                assert.deepEqual(found, [], `${size}, ${what}`);
            };
            await check("the print prompt");
            await page.click("#keys button[data-key=Enter]");
            await statusIs(page, /order form has printed/);
            await check("the printout and the prompt");
            await page.close();
        }
    },

    async nowasm(browser, server) {
        const page = await browser.newPage(desktop);
        await page.addInitScript(() => { delete window.WebAssembly; });
        await page.goto(address(server, "vga"));
        await statusIs(page, /no WebAssembly/);
        assert.match(await page.textContent("#status"), /Chrome, Edge, Firefox or Safari/);
        for (const dead of ["#screen", "#keys", "#restart", "#pc", "#start"])
            assert.equal(await page.isVisible(dead), false, `${dead} is shown but cannot work`);
        assert.ok(!server.requests.some((r) => r.includes(".wasm")), "the emulator was downloaded");
    },

    async download(browser, server) {
        const page = await browser.newPage(desktop);
        await page.route(/\.wasm/, (route) => route.fulfill({ status: 503, body: "" }));
        await page.goto(address(server, "vga"));
        await statusIs(page, /files could not be downloaded\. Check the connection/);
        assert.doesNotMatch(await page.textContent("#status"), /http|wasm|503/, "raw detail in the message");
        assert.match(await page.textContent("#failure-detail"), /503/, "no detail under Details");
        for (const dead of ["#screen", "#keys", "#restart", "#hint"])
            assert.equal(await page.isVisible(dead), false, `${dead} is shown but cannot work`);
        // Retry works once the files come, and the focus goes on with it.
        await page.unroute(/\.wasm/);
        await page.focus("#retry");
        await page.keyboard.press("Enter");
        await statusIs(page, /ADAPTIX is running/);
        assert.equal(await page.evaluate(() => document.activeElement.id), "screen", "focus after Retry");
        await page.click("#start");
        await statusIs(page, /ADAPTIX is running/);
        assert.ok(await page.isVisible("#screen"));
    },

    async asyncify(browser, server) {
        const expected = expectedFor(false);
        const page = await browser.newPage(desktop);
        await page.addInitScript(() => { delete WebAssembly.Suspending; });
        await page.goto(address(server, "vga"));
        const intro = await dosFile(page, "KEY1.SCR", waitMs);
        assert.ok(intro.equals(expected.intro), "the introduction");
        await textShown(page, expected.intro);
        await press(page, "Enter");
        assert.ok((await dosFile(page, "KEY2.SCR", waitMs)).equals(expected.report), "the report");
        const wasm = [...new Set(server.requests.filter((r) => r.includes(".wasm")))];
        assert.deepEqual(wasm, ["/wdosbox-x.wasm", "/wdosbox-x.wasm.gz"], "the emulator builds fetched");
    },

    // Clear-screen escapes written through DOS before the program, many
    // times over, on three PCs at once without JSPI: a pause of the
    // Asyncify emulator that falls inside escape handling must not leave a
    // PC dead, so each one gets to the introduction.
    async escapes(browser) {
        const expected = expectedFor(false);
        const test = helpers(helpersDir);
        test.before = [...Array(200)].map(() => "echo \u001b[2J").concat(test.before);
        const server = await serve(webDir, test);
        try {
            await Promise.all([0, 1, 2].map(async () => {
                const page = await browser.newPage(desktop);
                await page.addInitScript(() => { delete WebAssembly.Suspending; });
                await page.goto(address(server, "vga"));
                assert.ok((await dosFile(page, "KEY1.SCR", waitMs)).equals(expected.intro), "the introduction");
                await page.close();
            }));
        } finally {
            server.close();
        }
    },
    async fit(browser, server) {
        for (const [width, height] of viewports) {
            const page = await browser.newPage(width < height || height < 500 ?
                { ...phone, viewport: { width, height } } : { viewport: { width, height } });
            await page.goto(address(server, "vga"));
            await statusIs(page, /ADAPTIX is running/);
            assertInView(await page.evaluate(inView), "running");
            await page.click("#screen", { position: { x: 5, y: 5 } }); // on to the report
            await statusIs(page, /ADAPTIX is running/);
            assertInView(await page.evaluate(inView), "after a click on the screen");
            await page.click("#keys button[data-key=Enter]");
            await statusIs(page, /ADAPTIX has ended/);
            assertInView(await page.evaluate(inView), "at the prompt");
            await page.close();
        }
    },

    async prompt(browser, server) {
        const page = await browser.newPage(desktop);
        await page.goto(address(server, "vga"));
        await waitFor(page, () => /This program checks/.test(window.adaptixPage.screenText));
        await page.evaluate(() => {
            window.liveTexts = [];
            new MutationObserver(() => window.liveTexts.push(document.getElementById("screen-text").textContent))
                .observe(document.getElementById("screen-text"), { childList: true, characterData: true, subtree: true });
        });
        await press(page, "Enter");
        await press(page, "Enter");
        await statusIs(page, /ADAPTIX has ended/);
        await waitFor(page, () => window.adaptixPage.paused);
        // At the resting prompt: a click (Enter, a blank line) and at once a
        // command in mixed case, with no pause between the keys.
        await page.click("#screen");
        await page.keyboard.type("Echo Ab");
        await page.keyboard.press("Enter");
        await page.keyboard.type("vER");
        await page.keyboard.press("Enter");
        await waitFor(page, () => /C:\\>\nC:\\>Echo Ab\nAb\nC:\\>vER\n[^\n]*\S[^\n]*\n(.*\n)*C:\\>$/.test(
            document.getElementById("screen-text").textContent));
        const texts = await page.evaluate(() => window.liveTexts);
        assert.ok(texts.every((t, i) => i === 0 || t !== texts[i - 1]), "the live text repeated a screen");
        assert.ok(!texts.some((t) => /[\u2500-\u259f]|  /.test(t)), "frames or blank runs in the live text");

        // The prompt's button, pressed with Enter, hands the focus to the screen.
        await waitFor(page, () => !document.getElementById("key-print").hidden);
        await page.focus("#key-print");
        await page.keyboard.press("Enter");
        await statusIs(page, /A program is running/);
        assert.equal(await page.evaluate(() => document.activeElement.id), "screen", "focus after the button");
        await page.keyboard.press("Escape");
        await statusIs(page, /ADAPTIX has ended|ended/);
        await waitFor(page, () => !document.getElementById("typing").hidden);
        await page.fill("#typed", "echo Cd");
        await page.press("#typed", "Enter");
        assert.equal(await page.evaluate(() => document.activeElement.id), "screen", "focus after the line");
        await waitFor(page, () => /C:\\>echo Cd\nCd\nC:\\>$/.test(document.getElementById("screen-text").textContent));

        // A tap on the screen and, 2 ms on, keys: within the 16 ms after the
        // tap's press that the emulator would have its release come in. The
        // tap and every key after it reach the PC.
        await page.evaluate(async () => {
            const screen = document.getElementById("screen");
            const key = (type, code, name) =>
                screen.dispatchEvent(new KeyboardEvent(type, { code, key: name, bubbles: true }));
            screen.click();
            await new Promise((resolve) => setTimeout(resolve, 2));
            for (const [code, name] of [["KeyV", "v"], ["KeyE", "e"], ["KeyR", "r"], ["Enter", "Enter"]]) {
                key("keydown", code, name);
                key("keyup", code, name);
            }
        });
        await waitFor(page, () => /C:\\>echo Cd\nCd\nC:\\>\nC:\\>ver\n[^\n]*\S[^\n]*\n(.*\n)*C:\\>$/.test(
            document.getElementById("screen-text").textContent));
        await waitFor(page, () => !document.getElementById("key-print").hidden);

        // A PC switch (here Back) hides the prompt's button: its focus goes to the screen.
        await page.focus("#key-print");
        await page.evaluate(() => {
            history.pushState({ pc: "cga" }, "", "?pc=cga");
            history.pushState({ pc: "vga" }, "", "?pc=vga");
            history.back();
        });
        await waitFor(page, () => window.adaptixPage.pc === "cga");
        assert.equal(await page.evaluate(() => document.activeElement.id), "screen", "focus after a switch");
    },

    // The JSPI build's WebAssembly copy stops halfway; the next request for
    // it must ask for the rest only, and get it.
    async stall(browser) {
        let asked = 0, resumedFrom = null, half = 0;
        const held = [];
        const hook = (request, response, file) => {
            if (!file.endsWith("wdosbox-x-jspi.wasm.gz")) return false;
            const body = fs.readFileSync(file);
            half = Math.floor(body.length / 2);
            if (asked++ === 0) {
                response.writeHead(200, { "Content-Length": body.length, "Last-Modified": "Sat, 02 Jan 2027 00:00:00 GMT",
                                          "Accept-Ranges": "bytes" });
                response.write(body.subarray(0, half));
                held.push(response); // and nothing more
                return true;
            }
            const range = /^bytes=(\d+)-$/.exec(request.headers.range || "");
            if (!range) return false;
            resumedFrom = Number(range[1]);
            response.writeHead(206, { "Content-Length": body.length - resumedFrom,
                                      "Content-Range": `bytes ${resumedFrom}-${body.length - 1}/${body.length}` });
            response.end(body.subarray(resumedFrom));
            return true;
        };
        const server = await serve(webDir, helpers(helpersDir), { hook });
        try {
            const page = await browser.newPage(desktop);
            await page.goto(address(server, "vga"));
            await waitFor(page, () => /\d+\.\d of \d+\.\d MB \(\d+ %\)/.test(document.getElementById("progress-text").textContent));
            await waitFor(page, () => /has stopped/.test(document.getElementById("status").textContent));
            assert.match(await page.textContent("#status"), /nothing has arrived for 15 seconds.*Retry/);
            assert.ok(await page.isVisible("#retry"));
            assert.equal(await page.isVisible("#screen"), false);
            const percent = Number(/\((\d+) %\)/.exec(await page.textContent("#progress-text"))[1]);
            assert.ok(percent > 10 && percent < 90, `the bar stopped at ${percent} %`);
            await page.click("#retry");
            await statusIs(page, /ADAPTIX is running/);
            assert.equal(resumedFrom, half, "Retry asked for the rest from there");
        } finally {
            for (const r of held) r.destroy();
            server.close();
        }
    },

    async encoded(browser) {
        const server = await serve(webDir, helpers(helpersDir), { encode: true });
        try {
            const page = await browser.newPage(desktop);
            await page.goto(address(server, "vga"));
            await statusIs(page, /ADAPTIX is running/);
            assert.deepEqual(server.requests.filter((r) => r.endsWith(".gz")), [], "copies fetched besides");
        } finally {
            server.close();
        }
    },
};

async function main() {
    const run = scenarios[scenario];
    if (!run || !webDir || !helpersDir || !expectedScreens) {
        console.error(`usage: visitor_test.js ${Object.keys(scenarios).join("|")} WEB_DIR HELPERS_DIR EXPECTED_SCREENS`);
        process.exit(2);
    }
    const server = await serve(webDir, helpers(helpersDir));
    const browser = await launch();
    try {
        await run(browser, server);
        console.log(`${scenario}: passed`);
    } finally {
        await browser.close();
        server.close();
    }
}

main().catch((e) => {
    console.error(e.message || e);
    process.exit(1);
});
