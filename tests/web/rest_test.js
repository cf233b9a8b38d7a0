// What the page costs the visitor's machine, measured with chromium's own
// figures (playwright-core's CDP sessions):
//   node rest_test.js WEB_DIR HELPERS_DIR [--reload]
// 20 switches of PC from the menu: the renderer's memory and the JS heap
// after a forced garbage collection, after the first switch and after the
// last, and how often the emulator's WebAssembly was downloaded; then the
// PC left at the DOS prompt after ADAPTIX for 30 s: the renderer's CPU time
// per second and its memory before and after. --reload switches by loading
// the page's address instead, for pages that switch that way; it prints the
// figures and judges nothing.
"use strict";
const assert = require("node:assert/strict");
const fs = require("node:fs");
const { safetyLimitMs } = require("../safety_limit.js");
const { helpers, serve, launch, desktop, address, dosFile, press } = require("./page.js");

const [webDir, helpersDir, mode] = process.argv.slice(2);
const reload = mode === "--reload";
const waitMs = safetyLimitMs(30000);
const switches = 20;
const idleSeconds = 30;
const order = ["cga", "ega", "mcga", "vga", "hercules", "ega64", "mda", "egamono"];

const mb = (bytes) => Math.round(bytes / 1e5) / 10;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function main() {
    if (!webDir || !helpersDir) {
        console.error("usage: rest_test.js WEB_DIR HELPERS_DIR [--reload]");
        process.exit(2);
    }
    const server = await serve(webDir, helpers(helpersDir));
    const browser = await launch();
    try {
        const page = await browser.newPage(desktop);
        const cdp = await page.context().newCDPSession(page);
        const browserCdp = await browser.newBrowserCDPSession();
        await cdp.send("Performance.enable");
        const renderers = async () => (await browserCdp.send("SystemInfo.getProcessInfo"))
            .processInfo.filter((p) => p.type === "renderer");
        const rss = (pid) => {
            const m = /VmRSS:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${pid}/status`, "utf8"));
            return m ? Number(m[1]) * 1024 : 0;
        };
        // After a garbage collection: the JS heap and every renderer's memory.
        const memory = async () => {
            await cdp.send("HeapProfiler.collectGarbage");
            const metrics = (await cdp.send("Performance.getMetrics")).metrics;
            const heap = metrics.find((m) => m.name === "JSHeapUsedSize").value;
            let resident = 0;
            for (const r of await renderers()) resident += rss(r.id);
            return { heap, resident };
        };
        const cpuTime = async () => (await renderers()).reduce((sum, r) => sum + r.cpuTime, 0);

        const firstScreen = async (pc) => {
            if (reload) {
                await dosFile(page, "KEY1.SCR", waitMs);
            } else {
                await page.waitForFunction((p) => window.adaptixPage && window.adaptixPage.pc === p &&
                    window.adaptixPage.screenText.includes("This program checks"), pc, { timeout: waitMs });
            }
        };
        await page.goto(address(server, "vga"));
        await firstScreen("vga");
        let first = null;
        for (let i = 1; i <= switches; ++i) {
            const pc = order[i % order.length];
            if (reload) await page.goto(address(server, pc));
            else await page.selectOption("#pc", pc);
            await firstScreen(pc);
            if (i === 1) first = await memory();
        }
        const last = await memory();
        const downloads = server.requests.filter((r) => r.endsWith(".wasm")).length;
        console.log(`after switch 1: renderer ${mb(first.resident)} MB, JS heap ${mb(first.heap)} MB`);
        console.log(`after switch ${switches}: renderer ${mb(last.resident)} MB, JS heap ${mb(last.heap)} MB`);
        console.log(`the emulator's WebAssembly downloaded ${downloads} times for ${switches + 1} PCs`);

        // ADAPTIX to its end; the PC then idles at the DOS prompt.
        await press(page, "Enter");
        await dosFile(page, "KEY2.SCR", waitMs);
        await press(page, "Enter");
        await page.waitForFunction(reload ? () => window.adaptixPage.ended : () => window.adaptixPage.paused,
                                   null, { timeout: waitMs });
        await page.evaluate(() => document.activeElement.blur()); // the visitor looks elsewhere
        const before = await memory();
        const cpuBefore = await cpuTime();
        const started = Date.now();
        await sleep(idleSeconds * 1000); // the span measured, not a wait for something
        const cpuPerSecond = (await cpuTime() - cpuBefore) / ((Date.now() - started) / 1000);
        const after = await memory();
        console.log(`idle at the prompt for ${idleSeconds} s: ${(cpuPerSecond * 1000).toFixed(1)} ms of ` +
                    `renderer CPU per second; renderer ${mb(before.resident)} -> ${mb(after.resident)} MB, ` +
                    `JS heap ${mb(before.heap)} -> ${mb(after.heap)} MB`);
        if (reload) return;

        // The old emulators gone: what one more PC costs is well under one
        // emulator's memory (over 100 MB each), and the heap stays flat.
        assert.ok(last.resident - first.resident < 60e6,
                  `the renderer grew ${mb(last.resident - first.resident)} MB over ${switches - 1} switches`);
        assert.ok(last.heap - first.heap < 10e6, `the JS heap grew ${mb(last.heap - first.heap)} MB`);
        assert.equal(downloads, 1, "the emulator's WebAssembly is downloaded once");
        assert.ok(cpuPerSecond < 0.05, `idle, the renderer used ${cpuPerSecond.toFixed(3)} s of CPU a second`);
        assert.ok(after.resident - before.resident < 20e6,
                  `idle, the renderer grew ${mb(after.resident - before.resident)} MB`);
        // And a key wakes the PC at the prompt.
        await press(page, "KeyD");
        await page.waitForFunction(() => !window.adaptixPage.paused, null, { timeout: waitMs });
        await dosFile(page, "KEY3.SCR", waitMs);
        console.log("rest: passed");
    } finally {
        await browser.close();
        server.close();
    }
}

main().catch((e) => {
    console.error(e.message || e);
    process.exit(1);
});
