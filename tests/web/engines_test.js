// The page in the other browser engines a visitor may have:
//   node engines_test.js firefox|webkit desktop|phone WEB_DIR HELPERS_DIR EXPECTED_SCREENS
// firefox: Debian's firefox-esr, headless, over WebDriver BiDi (puppeteer-core);
// webkit: WebKitGTK's MiniBrowser under a private Xvfb, over WebDriver
// (WebKitWebDriver and selenium-webdriver).
// In each: the introduction, a click on the screen to the report, Enter on
// the keyboard to the notice, then PRINT with the on-screen Enter, each
// screen cell for cell and as text, the printout the order form; and the
// page fetched the one emulator build the engine can run (JSPI or not).
// The screen and its keys in view, unscrolled. At phone size (390 x 844)
// the page must not scroll sideways either, and the printout stays legible.
"use strict";
const assert = require("node:assert/strict");
const { execFileSync, spawn } = require("node:child_process");
const fs = require("node:fs");
const net = require("node:net");
const os = require("node:os");
const path = require("node:path");
const { npmTool } = require("../npm_tool.js");
const { safetyLimitMs } = require("../safety_limit.js");
const { helpers, serve, address, dosFileWith, screenText, formRows, inView, viewports, assertInView } =
    require("./page.js");

const waitMs = safetyLimitMs(60000); // WebKit's Asyncify build runs the PC more slowly
const [engine, size, webDir, helpersDir, expectedScreens] = process.argv.slice(2);
const sizes = { desktop: { width: 1280, height: 900 }, phone: { width: 390, height: 844 } };
const viewport = sizes[size];
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function firefox() {
    const puppeteer = npmTool("puppeteer-core");
    const browser = await puppeteer.launch({
        browser: "firefox", protocol: "webDriverBiDi", headless: true,
        executablePath: process.env.FIREFOX || "/usr/bin/firefox-esr",
        extraPrefsFirefox: { "network.proxy.type": 0, "app.update.enabled": false },
    });
    const page = await browser.newPage();
    await page.setViewport(viewport);
    return {
        open: (url) => page.goto(url),
        evaluate: (fn, arg) => page.evaluate(fn, arg),
        resize: (width, height) => page.setViewport({ width, height }),
        click: (selector) => page.click(selector),
        enterOnScreen: async () => {
            await page.focus("#screen");
            await page.keyboard.press("Enter", { delay: 60 });
        },
        close: () => browser.close(),
    };
}

// Xvfb on a display it finds free itself, told back on file descriptor 3.
function startXvfb() {
    return new Promise((resolve, reject) => {
        const x = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "2048x1200x24", "-nolisten", "tcp"],
                        { stdio: ["ignore", "ignore", "inherit", "pipe"] });
        let out = "";
        x.stdio[3].on("data", (d) => {
            out += d;
            if (out.includes("\n")) resolve({ process: x, display: ":" + out.trim() });
        });
        x.on("error", reject);
        x.on("exit", (code) => reject(new Error(`Xvfb ended with ${code}`)));
    });
}

const freePort = () => new Promise((resolve) => {
    const s = net.createServer();
    s.listen(0, "127.0.0.1", () => {
        const port = s.address().port;
        s.close(() => resolve(port));
    });
});

function miniBrowser() {
    for (const version of ["4.1", "4.0", "6.0"]) {
        const file = `/usr/lib/x86_64-linux-gnu/webkit2gtk-${version}/MiniBrowser`;
        if (fs.existsSync(file)) return file;
    }
    throw new Error("no MiniBrowser: install webkit2gtk-driver");
}

async function webkit() {
    const { Builder, By, Key } = npmTool("selenium-webdriver");
    const x = await startXvfb();
    const port = await freePort();
    const driverProcess = spawn("WebKitWebDriver", [`--port=${port}`],
                                { env: { ...process.env, DISPLAY: x.display }, stdio: ["ignore", "ignore", "inherit"] });
    const stop = () => {
        driverProcess.kill();
        x.process.removeAllListeners("exit");
        x.process.kill();
    };
    let driver = null;
    // The driver listens once it has started: try until it answers.
    for (const deadline = Date.now() + waitMs; !driver;) {
        try {
            driver = await new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities({
                browserName: "MiniBrowser",
                "webkitgtk:browserOptions": { binary: miniBrowser(), args: ["--automation"] },
            }).build();
        } catch (e) {
            if (Date.now() > deadline) {
                stop();
                throw e;
            }
            await sleep(200);
        }
    }
    await driver.manage().window().setRect(viewport);
    return {
        open: (url) => driver.get(url),
        evaluate: async (fn, arg) => {
            const result = await driver.executeAsyncScript(
                `const done = arguments[arguments.length - 1];
                 Promise.resolve((${fn})(arguments[0])).then((v) => done({ v }), (e) => done({ e: String(e) }));`, arg);
            if (result.e) throw new Error(result.e);
            return result.v;
        },
        // The window's size, less what MiniBrowser itself takes of it.
        resize: async (width, height) => {
            const [outerW, outerH] = await driver.executeScript("return [outerWidth - innerWidth, outerHeight - innerHeight]");
            await driver.manage().window().setRect({ width: width + outerW, height: height + outerH });
        },
        click: async (selector) => (await driver.findElement(By.css(selector))).click(),
        enterOnScreen: async () => {
            await driver.executeScript("document.getElementById('screen').focus()");
            await driver.actions().sendKeys(Key.ENTER).perform();
        },
        close: async () => {
            try {
                await driver.quit();
            } finally {
                stop();
            }
        },
    };
}

function expectedFor(print) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "adaptix-engines-"));
    try {
        execFileSync(expectedScreens, [dir, "9", "2", "3", print ? "e" : "ee", ...(print ? ["PRINT"] : [])]);
        const names = ["KEY1.SCR", "KEY2.SCR", "END.SCR", "PRINTED.BIN"];
        return Object.fromEntries(names.filter((n) => fs.existsSync(path.join(dir, n)))
            .map((n) => [n, fs.readFileSync(path.join(dir, n))]));
    } finally {
        fs.rmSync(dir, { recursive: true, force: true });
    }
}

async function main() {
    const start = { firefox, webkit }[engine];
    if (!start || !viewport || !webDir || !helpersDir || !expectedScreens) {
        console.error("usage: engines_test.js firefox|webkit desktop|phone WEB_DIR HELPERS_DIR EXPECTED_SCREENS");
        process.exit(2);
    }
    const report = expectedFor(false), print = expectedFor(true);
    const server = await serve(webDir, helpers(helpersDir));
    try {
        await run(start, server, report, print);
    } finally {
        server.close();
    }
}

async function run(start, server, report, print) {
    const browser = await start();
    try {
        const until = async (fn, arg, what) => {
            for (const deadline = Date.now() + waitMs; Date.now() < deadline; await sleep(100))
                if (await browser.evaluate(fn, arg)) return;
            const status = await browser.evaluate(() => document.getElementById("status").textContent);
            throw new Error(`${engine}: no ${what} after ${waitMs} ms; the status says: ${status}`);
        };
        const screen = async (name, expected, what) => {
            const shown = await dosFileWith(browser.evaluate, name, waitMs).catch(async (e) => {
                const status = await browser.evaluate(() => document.getElementById("status").textContent);
                throw new Error(`${engine}: ${e.message}; the status says: ${status}`);
            });
            assert.ok(shown.equals(expected[name]), `${engine}: ${what} is not the core's`);
            await until((t) => document.getElementById("screen-text").textContent === t,
                        screenText(expected[name]), `${what} as text`);
        };
        const started = Date.now();
        await browser.open(address(server, "vga"));
        await screen("KEY1.SCR", report, "the introduction");
        // At every size (desktop: the four desktop ones, phone: the phone
        // upright and sideways) the screen fits once the page has fitted it.
        for (const [width, height] of viewports.filter(([w, h]) => (size === "phone") === (w < 1000))) {
            await browser.resize(width, height);
            // The window takes its new size in its own time (WebKit's under
            // load well after the call), and only then is the page fitted.
            const fits = ([w, h, webkit]) => {
                const r = document.getElementById("keys").getBoundingClientRect();
                const sized = (Math.abs(window.innerWidth - w) <= 20 || (webkit && w < 450 && window.innerWidth <= 460)) &&
                    Math.abs(window.innerHeight - h) <= 20;
                return sized && r.bottom <= window.innerHeight + 0.5;
            };
            await until(fits, [width, height, engine === "webkit"], `the screen fitted to ${width} x ${height}`)
                .catch(() => {});
            const view = await browser.evaluate(inView);
            // MiniBrowser's window is never narrower than some 450 px.
            const narrowest = engine === "webkit" && width < 450 && view.viewport[0] <= 460;
            assert.ok((Math.abs(view.viewport[0] - width) <= 20 || narrowest) &&
                      Math.abs(view.viewport[1] - height) <= 20,
                      `${engine}: asked for ${width} x ${height}, got ${view.viewport.join(" x ")}`);
            if (narrowest) console.log(`${engine}: ${view.viewport.join(" x ")} for ${width} x ${height}`);
            assertInView(view, `${engine}: the introduction at ${width} x ${height}`);
        }
        await browser.resize(viewport.width, viewport.height);
        await browser.click("#screen");
        await screen("KEY2.SCR", report, "the report");
        await browser.enterOnScreen();
        await until(() => /ADAPTIX has ended/.test(document.getElementById("status").textContent), null, "end");
        assert.ok((await dosFileWith(browser.evaluate, "END.SCR", waitMs)).equals(report["END.SCR"]),
                  `${engine}: the notice`);

        await browser.open(address(server, "print"));
        await screen("KEY1.SCR", print, "the print prompt");
        await browser.click("#keys button[data-key=Enter]");
        await until(() => /order form has printed/.test(document.getElementById("status").textContent),
                    null, "printout");
        // The page can say so while the last rows it read of the PC's printer
        // file are still on their way: wait until it holds the whole form.
        await until((n) => (window.adaptixPage.printed || []).length >= n, print["PRINTED.BIN"].length,
                    "whole printout");
        const printed = Buffer.from(await browser.evaluate(() => window.adaptixPage.printed));
        assert.ok(printed.equals(print["PRINTED.BIN"]), `${engine}: what reached LPT1`);
        assert.equal(await browser.evaluate(() => document.getElementById("paper").textContent),
                     formRows(print["PRINTED.BIN"]).join("\n"), `${engine}: the printout`);
        if (size === "phone") {
            // Nothing reaches past the screen's width (WebKitGTK's own
            // scroll bar is no part of the page) but the paper inside its box.
            const [wide, page, paper, paperWidth] = await browser.evaluate(() => {
                const width = document.documentElement.clientWidth;
                const p = document.getElementById("paper");
                return [[...document.querySelectorAll("body *")]
                    .filter((e) => e.getBoundingClientRect().right > width + 0.5 && !e.closest("#paper"))
                    .map((e) => `${e.tagName}#${e.id}`), [document.documentElement.scrollWidth, window.innerWidth],
                        p.scrollWidth, p.clientWidth];
            });
            assert.deepEqual(wide, [], `${engine}: wider than the screen`);
            const why = await browser.evaluate(() => [...document.querySelectorAll("*")]
                .filter((e) => e.scrollWidth > e.clientWidth + 1 && getComputedStyle(e).overflowX !== "hidden")
                .map((e) => `${e.tagName}#${e.id} ${e.scrollWidth}/${e.clientWidth}`).join(", "));
            assert.ok(page[0] <= page[1], `${engine}: the page is ${page[0]} px wide in ${page[1]} px (${why})`);
            // Legible: the paper keeps its size and scrolls sideways in its box.
            const [fontSize, overflow] = await browser.evaluate(() => {
                const style = getComputedStyle(document.getElementById("paper"));
                return [parseFloat(style.fontSize), style.overflowX];
            });
            assert.ok(fontSize >= 12 && overflow === "auto" && paper > paperWidth,
                      `${engine}: the printout's text is ${fontSize} px, ${paper} px in ${paperWidth} px (${overflow})`);
        }

        const jspi = await browser.evaluate(() => typeof WebAssembly.Suspending === "function");
        // The build's own name is asked first, then its gzip copy.
        const builds = [...new Set(server.requests.filter((r) => r.includes(".wasm")))];
        const build = jspi ? "/wdosbox-x-jspi.wasm" : "/wdosbox-x.wasm";
        assert.deepEqual(builds, [build, build + ".gz"], `${engine}: the builds fetched`);
        console.log(`${engine} (${size}): passed in ${Date.now() - started} ms with the ${jspi ? "JSPI" : "Asyncify"} build`);
    } finally {
        await browser.close();
    }
}

main().catch((e) => {
    console.error(e.message || e);
    process.exit(1);
});
