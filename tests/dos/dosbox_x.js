// node dosbox_x.js CONF OUT [--timeout SECONDS] [--keys K,K,...] [--cells FILE] FILE...
//
// Runs DOSBox-X (the WebAssembly build of the npm package "emulators") with
// the dosbox.conf CONF and FILEs in its working folder, which the autoexec
// mounts as C:, until the autoexec's final `exit` ends it or the time runs
// out: SECONDS (default 60) of the processor time the emulator itself has
// used, so that a machine busy with other work does not cut a run short;
// a wall-clock limit well beyond that, stretched with the load, catches an
// emulator that hangs without using any. Then every file of that folder is copied to the
// folder OUT. --keys presses and releases the i-th key (GLFW key codes:
// Enter 257, Escape 256, F11 300) once the i-th key read's screen copy
// KEY<i>.SCR exists, written there by the resident WATCH.COM; A+B holds A
// down while B is pressed (341+284: Ctrl-Break).
//
// --cells FILE writes, for every frame the emulator renders in a text mode
// of 80 x 25 (it passes on a frame only when the picture changed), a
// 32-bit hash of the pixels of each of its cells, row by row, as FILE in
// OUT: 2000 little-endian words a frame. Only the top three quarters of
// each cell count, where the cursor of the BIOS's shape never is. Each key
// is then pressed only once three frames have come since its screen copy
// was there, and FILE.KEYS has for each key the first and the last of the
// frames that came while the program waited but the first, which may have
// been drawn while the program was still writing: the settled screen, in
// both phases of the cursor's blink, two little-endian words a key.
//
// Exit status 0 when the emulator ended on its own, 3 when the time ran out
// (the files are copied all the same), 4 when the emulator itself crashed
// (nothing is copied: the run may be tried again), 1 on any other failure.
"use strict";
const fs = require("fs");
const path = require("path");
const { npmToolPath } = require("../npm_tool.js");
const { safetyLimitMs } = require("../safety_limit.js");

function usage() {
    console.error("usage: node dosbox_x.js CONF OUT [--timeout S] [--keys K,...] FILE...");
    process.exit(1);
}

const args = process.argv.slice(2);
if (args.length < 2) usage();
const [confFile, outDir] = args.splice(0, 2);
let timeoutMs = 60000;
let keys = [];
let cellsFile = null;
const files = [];
while (args.length) {
    const a = args.shift();
    if (a === "--timeout") timeoutMs = 1000 * Number(args.shift());
    else if (a === "--keys") keys = args.shift().split(",").map(k => k.split("+").map(Number));
    else if (a === "--cells") cellsFile = args.shift();
    else files.push(a);
}
if (!(timeoutMs > 0) || keys.some(k => k.some(c => !Number.isInteger(c)))) usage();

const dist = path.join(path.dirname(npmToolPath("emulators/package.json")), "dist");
require(path.join(dist, "emulators.js"));
const emulators = globalThis.emulators;
emulators.pathPrefix = dist + "/";

const home = "/home/web_user";
const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));

// FNV-1a of each cell's pixels, its colour bytes only.
function cellHashes(pixels, bytesPerPixel, width, height) {
    const cw = width / 80, ch = height / 25;
    const hashes = new Uint32Array(2000);
    for (let row = 0; row < 25; ++row)
        for (let col = 0; col < 80; ++col) {
            let h = 0x811c9dc5;
            for (let y = row * ch; y < row * ch + ch * 3 / 4; ++y) {
                let at = (y * width + col * cw) * bytesPerPixel;
                for (let x = 0; x < cw; ++x, at += bytesPerPixel)
                    for (let b = 0; b < 3; ++b) h = Math.imul(h ^ pixels[at + b], 0x01000193);
            }
            hashes[row * 80 + col] = h >>> 0;
        }
    return hashes;
}

async function main() {
    const init = [fs.readFileSync(confFile, "utf8")];
    // A Buffer from readFileSync may be a view into a shared pool, which
    // the emulator would take whole: each file gets an array of its own.
    for (const f of files)
        init.push({path: path.basename(f), contents: Uint8Array.from(fs.readFileSync(f))});
    const started = Date.now(), wallLimitMs = safetyLimitMs(3 * timeoutMs);
    const cpuMs = () => { const u = process.cpuUsage(); return (u.user + u.system) / 1000; };
    const cpuAtStart = cpuMs();
    const timeLeft = () => cpuMs() - cpuAtStart < timeoutMs && Date.now() - started < wallLimitMs;
    const ci = await emulators.dosboxXNode(init);
    // A crash the emulator catches itself it reports as a panic, and then
    // it ends as if the autoexec had.
    let panic = null;
    ci.events().onMessage((type, ...args) => {
        const text = args.join(" ");
        if (type === "error" && text.includes("[panic]")) panic = text;
    });
    const frames = [];
    if (cellsFile !== null) {
        ci.events().onFrame((rgb, rgba) => {
            const pixels = rgb || rgba, width = ci.width(), height = ci.height();
            if (!pixels || !width || !height || width % 80 || height % 25) return;
            frames.push(cellHashes(pixels, rgb ? 3 : 4, width, height));
        });
    }
    const FS = ci.transport.module.FS;
    const exists = name => FS.analyzePath(home + "/" + name).exists;

    let sent = 0, seenAt = -1;
    const settled = [];
    while (!ci.exited && timeLeft()) {
        if (sent < keys.length && seenAt < 0 && exists("KEY" + (sent + 1) + ".SCR"))
            seenAt = frames.length;
        if (seenAt >= 0 && (cellsFile === null || frames.length >= seenAt + 3)) {
            settled.push(seenAt + 1, frames.length - 1);
            seenAt = -1;
            for (const code of keys[sent]) {
                ci.sendKeyEvent(code, true);
                await sleep(30);
            }
            for (const code of [...keys[sent]].reverse()) {
                ci.sendKeyEvent(code, false);
                await sleep(30);
            }
            ++sent;
        }
        await sleep(10);
    }
    if (panic !== null) {
        console.error("dosbox_x.js: the emulator crashed:", panic);
        return 4;
    }
    const finished = ci.exited;

    fs.mkdirSync(outDir, {recursive: true});
    for (const name of FS.readdir(home)) {
        const from = home + "/" + name;
        if (FS.isFile(FS.stat(from).mode)) fs.writeFileSync(path.join(outDir, name), FS.readFile(from));
    }
    if (cellsFile !== null) {
        const all = new Uint32Array(frames.length * 2000);
        frames.forEach((f, i) => all.set(f, i * 2000));
        fs.writeFileSync(path.join(outDir, cellsFile), Buffer.from(all.buffer));
        fs.writeFileSync(path.join(outDir, cellsFile + ".KEYS"),
                         Buffer.from(Uint32Array.from(settled).buffer));
    }
    if (!finished)
        console.error(`dosbox_x.js: still running after ${(cpuMs() - cpuAtStart) / 1000} s of ` +
                      `processor time, ${(Date.now() - started) / 1000} s in all`);
    return finished ? 0 : 3;
}

// The WebAssembly build now and then dies of an error of its own; some it
// reports as a panic, others are thrown from one of its timers rather than
// from anything awaited here.
process.on("uncaughtException", error => {
    console.error("dosbox_x.js: the emulator crashed:", error);
    process.exit(4);
});

main().then(
    status => process.exit(status),
    error => {
        console.error("dosbox_x.js:", error);
        process.exit(1);
    });
