// The page's own script: downloads DOSBox-X (WebAssembly), compressed where
// the server does not compress, with a progress bar; starts it on the PC
// chosen in the page's address (?pc=...), runs ADAPTIX.COM in it, draws the PC's frames
// on the canvas, hands it the visitor's keys (the keyboard while the screen
// has focus, a tap on the screen, the on-screen keys, typed text), shows
// what reached the printer port, and rests the PC once it idles at the DOS
// prompt.
"use strict";

(function () {
    // The PCs of the choice, in the menu's order, with DOSBox-X's settings.
    // EGA memory is set in KB (vmemsize=0 and vmemsizekb); the monochrome
    // monitor is the EGA switched to mode 7 before the program starts, as
    // DOS's MODE MONO does. The PC/XT is an 8086 held to about the speed of
    // its 4.77 MHz 8088. A new PC is one more entry here.
    const pcList = [
        { name: "vga", label: "VGA", machine: "vgaonly" },
        { name: "ega", label: "EGA (256 KB)", machine: "ega", videoKb: 256 },
        { name: "ega64", label: "EGA with 64 KB", machine: "ega", videoKb: 64 },
        { name: "egamono", label: "EGA, monochrome monitor (mode 7)", machine: "ega",
          videoKb: 256, before: ["MODE MONO"] },
        { name: "mcga", label: "MCGA", machine: "mcga" },
        { name: "cga", label: "CGA", machine: "cga" },
        { name: "xt", label: "IBM PC/XT class (8088 speed, CGA)", machine: "cga", cpu: "8086",
          cycles: "fixed 330" },
        { name: "hercules", label: "Hercules", machine: "hercules" },
        { name: "mda", label: "MDA", machine: "mda" },
        { name: "print", label: "PRINT: the order form (VGA, printer)",
          machine: "vgaonly", args: "PRINT" },
    ];
    const pcs = Object.fromEntries(pcList.map((pc) => [pc.name, pc]));
    const printerFile = "PRN.TXT"; // LPT1 goes into this file
    const screenFile = "SCREEN.BIN"; // SCREEN.COM's copy of the text screen
    const pollMs = 300; // how often a running PC's screen and printer are looked at
    const restAfterMs = 1500; // the prompt untouched this long: the PC rests
    const askAgainMs = 3000; // an unanswered question to the emulator is asked again
    const firstLookMs = 15000; // the latest first look at a started PC's files
    const wakeMs = 1000; // the longest a woken PC's first frame is waited for
    const keyGapMs = 20; // the least time between two key events, as a typist's

    // KeyboardEvent.code to the emulator's key codes (GLFW's numbering). Ctrl
    // and Alt are not among them: with them a key is the browser's.
    const keyCodes = {
        Space: 32, Quote: 39, Comma: 44, Minus: 45, Period: 46, Slash: 47, Semicolon: 59,
        Equal: 61, BracketLeft: 91, Backslash: 92, BracketRight: 93, Backquote: 96,
        Escape: 256, Enter: 257, Backspace: 259, Insert: 260, Delete: 261,
        ArrowRight: 262, ArrowLeft: 263, ArrowDown: 264, ArrowUp: 265, PageUp: 266,
        PageDown: 267, Home: 268, End: 269, CapsLock: 280, NumpadDecimal: 330,
        NumpadDivide: 331, NumpadMultiply: 332, NumpadSubtract: 333, NumpadAdd: 334,
        NumpadEnter: 335,
    };
    for (let i = 0; i < 26; ++i) keyCodes["Key" + String.fromCharCode(65 + i)] = 65 + i;
    for (let i = 0; i < 10; ++i) {
        keyCodes["Digit" + i] = 48 + i;
        keyCodes["Numpad" + i] = 320 + i;
    }
    // F5 (reload), F6 (address bar), F11 (full screen) and F12 (developer
    // tools) stay the browser's.
    for (const i of [1, 2, 3, 4, 7, 8, 9, 10]) keyCodes["F" + i] = 289 + i;
    const shift = 340;

    // Typed text to keys: a character and whether it needs Shift.
    const charKeys = { " ": [32, false], "\n": [257, false] };
    for (let i = 0; i < 26; ++i) {
        charKeys[String.fromCharCode(97 + i)] = [65 + i, false];
        charKeys[String.fromCharCode(65 + i)] = [65 + i, true];
    }
    for (let i = 0; i < 10; ++i) charKeys[String(i)] = [48 + i, false];
    const plain = "',-./;=[\\]`", shifted = "\"<_>?:+{|}~";
    [39, 44, 45, 46, 47, 59, 61, 91, 92, 93, 96].forEach((code, i) => {
        charKeys[plain[i]] = [code, false];
        charKeys[shifted[i]] = [code, true];
    });
    [")", "!", "@", "#", "$", "%", "^", "&", "*", "("].forEach((c, i) => { charKeys[c] = [48 + i, true]; });

    // Code page 437, the PC's characters, for the screen as text.
    const cp437High = "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐" +
                      "└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■ ";
    // Frame and block glyphs (B0h-DFh) read as blanks: a screen reader
    // has no use for them.
    const cp437 = (byte) => byte >= 0xB0 && byte <= 0xDF ? " " : byte >= 128 ? cp437High[byte - 128] :
        byte >= 32 && byte < 127 ? String.fromCharCode(byte) : " ";

    const $ = (id) => document.getElementById(id);
    const status = (text) => { $("status").textContent = text; };
    const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

    function chosenPc() {
        const name = new URLSearchParams(location.search).get("pc");
        return Object.prototype.hasOwnProperty.call(pcs, name) ? name : "vga";
    }

    // dosbox.conf for the PC: no banner, no sound device on LPT1 (disney),
    // the printer port into a file; the autoexec makes SCREEN.COM resident
    // and runs ADAPTIX from drive C:. `extra` adds commands before and after
    // it. After PRINT the prompt gets a line of its own, below the boxes.
    // No ANSI.SYS: nothing here needs it, and the Asyncify build cannot
    // resume from a pause taken inside its escape handling (the shell clears
    // the screen with one as DOS starts), which left that PC dead for good
    // whenever a pause fell there, as it does often on a busy machine.
    function dosboxConf(pc, extra) {
        const lines = [
            "[sdl]", "autolock=false",
            "[dosbox]", "machine=" + pc.machine, "startbanner=false",
            "[cpu]", "cputype=" + (pc.cpu || "auto"), "cycles=" + (pc.cycles || "max"),
            "[speaker]", "disney=false",
            "[dos]", "ansi.sys=false",
            "[parallel]", "parallel1=file file:" + printerFile,
        ];
        if (pc.videoKb) lines.push("[video]", "vmemsize=0", "vmemsizekb=" + pc.videoKb);
        lines.push("[autoexec]", "@echo off", "mount c . >nul", "c:", "SCREEN");
        lines.push(...(pc.before || []), ...(extra.before || []));
        lines.push("ADAPTIX" + (pc.args ? " " + pc.args : ""));
        lines.push(...(extra.after || []));
        if (pc.args) lines.push("echo.");
        return lines.join("\n") + "\n";
    }

    // Whether a frame shows anything below its first text row, where DOS
    // leaves only its cursor while it starts: then ADAPTIX has drawn.
    function drawnBelowTop(pixels, width, height) {
        for (let i = Math.ceil(height / 12) * width * 4; i < pixels.length; i += 4)
            if (pixels[i] | pixels[i + 1] | pixels[i + 2]) return true;
        return false;
    }

    // The emulator's frames, drawn at the PC's own resolution; the page's
    // style stretches the canvas to 4:3 with crisp pixels. `onDrawn` once
    // the first screen of the program is up.
    function showFrames(ci, canvas, onDrawn, onFrame) {
        const context = canvas.getContext("2d");
        let image = null;
        const resize = (width, height) => {
            canvas.width = width;
            canvas.height = height;
            image = context.createImageData(width, height);
        };
        resize(ci.width() || 720, ci.height() || 400);
        ci.events().onFrameSize(resize);
        ci.events().onFrame((rgb, rgba) => {
            const pixels = image.data;
            if (rgba) {
                pixels.set(rgba.subarray(0, pixels.length));
            } else if (rgb) {
                for (let i = 0, j = 0; j < pixels.length; i += 3, j += 4) {
                    pixels[j] = rgb[i];
                    pixels[j + 1] = rgb[i + 1];
                    pixels[j + 2] = rgb[i + 2];
                    pixels[j + 3] = 255;
                }
            }
            context.putImageData(image, 0, 0);
            onFrame();
            if (onDrawn && drawnBelowTop(pixels, image.width, image.height)) {
                onDrawn();
                onDrawn = null;
            }
        });
    }

    // SCREEN.BIN: count, running, mode, columns, cursor, 25 rows of cells.
    function parseScreen(bytes) {
        if (!bytes || bytes.length < 7) return null;
        const columns = Math.min(bytes[4], 80);
        const rows = [];
        for (let y = 0; y < 25; ++y) {
            let row = "";
            for (let x = 0; x < columns; ++x) row += cp437(bytes[7 + 2 * (y * columns + x)] || 0);
            // Runs of blanks read as one, and blank rows not at all.
            row = row.replace(/ +/g, " ").trim();
            if (row) rows.push(row);
        }
        return { count: bytes[0] | (bytes[1] << 8), running: bytes[2] === 1, text: rows.join("\n") };
    }

    // The printout as the printer would have it: rows ended by CR LF, a
    // form feed at the end of the page.
    function printoutRows(bytes) {
        const rows = String.fromCharCode(...bytes).replace(/\f/g, "").split("\r\n");
        if (rows[rows.length - 1] === "") rows.pop();
        return rows;
    }

    // One PC from its start to the next choice: the emulator, its listeners
    // (dropped with `abort`), what was last seen of its screen and printer.
    class Run {
        constructor(name, ci, abort) {
            this.name = name;
            this.pc = pcs[name];
            this.ci = ci;
            this.abort = abort;
            this.stopped = false;
            this.paused = false;
            this.lastInput = 0;
            this.keyAt = 0; // when the last key event went in
            this.seen = null; // the last SCREEN.BIN count
            this.phase = "starting"; // then "program" or "prompt"
            this.programs = 0; // programs seen running, ADAPTIX first
            this.printedSize = 0;
            this.printedThisProgram = false;
            this.unchangedPolls = 0;
            this.held = new Set();
            this.keys = []; // key events not yet sent, in order
            this.capsLock = false; // the PC's, as far as its keys from here tell
            this.sending = false;
            this.waking = null; // while a resting PC starts again
            this.woken = null;
        }

        // A key or text from the visitor: a resting PC wakes up for it. Keys
        // sent before it runs again are lost, so they wait for its next frame.
        wake() {
            this.lastInput = Date.now();
            if (this.paused && !this.stopped) {
                this.paused = false;
                this.waking = new Promise((resolve) => {
                    this.woken = resolve;
                    setTimeout(resolve, wakeMs); // a PC whose screen stays still
                }).then(() => { this.waking = null; this.woken = null; });
                this.ci.resume();
                window.adaptixPage.paused = false;
                this.poll();
            }
        }

        // Every frame of the PC: a waking one is running again.
        framed() {
            if (this.woken) this.woken();
        }

        // Every key event reaches the PC in the order it came, one at a time
        // (`tap`: down, then up) and keyGapMs apart at least.
        key(code, pressed, tap) {
            this.wake();
            this.keys.push([code, pressed, tap]);
            if (!this.sending) this.send();
        }

        async send() {
            this.sending = true;
            try {
                while (this.keys.length && !this.stopped) {
                    // A PC that went to rest while keys were still going in
                    // wakes for the rest of them.
                    if (this.paused) this.wake();
                    if (this.waking) {
                        await this.waking;
                        continue;
                    }
                    // However the events come, each goes in keyGapMs after the
                    // one before: an event sent while the emulator still had
                    // one to come (a tap's release is dated 16 ms on) left
                    // the PC taking no more keys.
                    const wait = this.keyAt + keyGapMs - Date.now();
                    if (wait > 0) {
                        await sleep(wait);
                        continue;
                    }
                    const [code, pressed, tap] = this.keys.shift();
                    this.ci.sendKeyEvent(code, pressed);
                    if (tap) this.keys.unshift([code, false, false]); // its release next
                    this.lastInput = this.keyAt = Date.now();
                }
            } finally {
                this.sending = false;
            }
        }

        press(code) {
            this.key(code, true, true);
        }

        type(text) {
            for (const c of text) {
                const key = charKeys[c];
                if (!key) continue;
                if (key[1]) this.key(shift, true);
                this.key(key[0], true);
                this.key(key[0], false);
                if (key[1]) this.key(shift, false);
            }
        }

        // While the PC runs: its screen and printer, every `pollMs`.
        async poll() {
            if (this.polling) return;
            this.polling = true;
            try {
                while (!this.stopped && !this.paused) {
                    await this.look();
                    await sleep(pollMs);
                }
            } finally {
                this.polling = false;
            }
        }

        // The tree of drive C:. The emulator can drop the question (the
        // Asyncify build does when it comes while the PC is starting), and
        // its interface then keeps the lost question's answer pending for
        // every caller: after a while it is forgotten and asked again.
        async fsTree() {
            while (!this.stopped) {
                let timer;
                const lost = new Promise((resolve) => { timer = setTimeout(resolve, askAgainMs, null); });
                const tree = await Promise.race([this.ci.fsTree(), lost]);
                clearTimeout(timer);
                if (tree) return tree;
                this.ci.fsTreePromise = null;
            }
            return { nodes: [] };
        }

        async look() {
            const tree = await this.fsTree();
            if (this.stopped) return;
            const size = (file) => {
                const node = (tree.nodes || []).find((n) => n.name === file && n.nodes === null);
                return node ? node.size || 0 : -1;
            };
            const printed = size(printerFile);
            if (printed > 0 && printed !== this.printedSize) {
                const bytes = await this.ci.fsReadFile(printerFile);
                if (this.stopped) return;
                this.printedSize = printed;
                this.printedThisProgram = true;
                showPrintout(bytes, this.printedBefore || 0);
                window.adaptixPage.printed = Array.from(bytes.subarray(this.printedBefore || 0));
                // The printer's file can be written out after the program has gone.
                if (this.phase === "prompt") this.ended();
            }
            if (size(screenFile) <= 0) return;
            const screen = parseScreen(await this.ci.fsReadFile(screenFile));
            if (this.stopped || !screen) return;
            if (screen.count === this.seen) {
                if (this.phase === "prompt" && ++this.unchangedPolls >= 2 &&
                    Date.now() - this.lastInput >= restAfterMs)
                    this.rest();
                return;
            }
            this.seen = screen.count;
            this.unchangedPolls = 0;
            // One update of the live text per screen that reads differently.
            if (screen.text !== window.adaptixPage.screenText) showScreenText(screen.text);
            if (screen.running && this.phase !== "program") {
                this.phase = "program";
                this.printedThisProgram = false;
                this.printedBefore = this.printedSize;
                ++this.programs;
                if (this.programs === 1)
                    status(this.pc.args ? "ADAPTIX PRINT is running." : "ADAPTIX is running.");
                else
                    status("A program is running on the PC.");
                showTypeKeys(false);
            } else if (!screen.running && this.phase !== "prompt") {
                const ranSomething = this.phase === "program";
                this.phase = "prompt";
                if (ranSomething) this.ended();
                showTypeKeys(true);
            }
        }

        // Back at the DOS prompt after a program.
        ended() {
            const page = window.adaptixPage;
            page.ended = { printed: page.printed || null };
            if (this.printedThisProgram) {
                status("The program has ended and the order form has printed: it is shown " +
                       "below the PC's screen. The PC shows the DOS prompt.");
                $("printout").scrollIntoView({ block: "start" });
            } else if (this.pc.args && this.programs === 1) {
                status("ADAPTIX PRINT has ended without printing. The PC shows the DOS prompt: " +
                       "type a command there, or choose a PC.");
            } else {
                status("ADAPTIX has ended; the PC shows the DOS prompt. Type ADAPTIX PRINT " +
                       "there to print the order form, or choose a PC.");
            }
        }

        // Idle at the prompt: the emulator stops until the next key.
        rest() {
            // Not while keys are still on their way: they would be lost.
            if (this.paused || this.stopped || this.sending || this.keys.length) return;
            this.paused = true;
            this.ci.pause();
            window.adaptixPage.paused = true;
        }

        async stop() {
            this.stopped = true;
            this.abort.abort();
            for (const code of this.held) this.ci.sendKeyEvent(code, false);
            this.held.clear();
            await this.ci.exit();
        }
    }

    function showScreenText(text) {
        $("screen-text").textContent = text;
        window.adaptixPage.screenText = text;
    }

    function showTypeKeys(atPrompt) {
        const focused = document.activeElement;
        $("typing").hidden = !atPrompt;
        $("key-print").hidden = !atPrompt;
        keepFocus(focused);
    }

    // The screen as large as the window lets it be with its keys in view
    // below it (or, on a window too low for that, beside it), never wider
    // than its column. Shrinking it can let the text beside it wrap less,
    // so it is measured again until the keys fit.
    function fitScreen() {
        const canvas = $("screen");
        if ($("machine").hidden) return;
        const style = getComputedStyle(document.body);
        const bottomRoom = window.innerHeight - parseFloat(style.paddingBottom);
        const side = getComputedStyle($("machine")).display === "contents";
        const column = side ? document.documentElement.clientWidth - parseFloat(style.paddingLeft) -
            parseFloat(style.paddingRight) - 16 * 15 : canvas.parentElement.clientWidth;
        let width = column;
        for (let i = 0; i < 8; ++i) {
            canvas.style.width = Math.floor(width) + "px";
            const screen = canvas.getBoundingClientRect(), keys = $("keys").getBoundingClientRect();
            const over = Math.max(screen.bottom + window.scrollY, keys.bottom + window.scrollY) - bottomRoom;
            if (over <= 0.5 || width <= 160) break;
            width = Math.max(160, width - Math.max(4, over * 4 / 3));
        }
        $("machine").classList.remove("unfitted");
    }

    function showPrintout(bytes, from) {
        const rows = printoutRows(bytes.subarray(from));
        $("paper").textContent = rows.join("\n");
        const link = $("download");
        if (link.href.startsWith("blob:")) URL.revokeObjectURL(link.href);
        link.href = URL.createObjectURL(new Blob([bytes.subarray(from)], { type: "text/plain" }));
        $("printout").hidden = false;
    }

    function hidePrintout() {
        $("printout").hidden = true;
        $("paper").textContent = "";
    }

    // Keys go to the PC while the screen has focus, except Tab (focus moves
    // on) and the browser's own shortcuts. Shift goes with the key it
    // shifts, so Shift+Tab sends nothing. Leaving the screen lets go of
    // every key still held, so none sticks.
    function passKeys(run, canvas, signal) {
        const shifted = new Set(); // held keys pressed with Shift
        const handle = (pressed) => (event) => {
            if (event.ctrlKey || event.altKey || event.metaKey) return;
            const code = keyCodes[event.code];
            if (code === undefined) return;
            event.preventDefault();
            if (pressed === run.held.has(code)) return; // auto-repeat, or a release we never saw
            if (pressed) {
                run.held.add(code);
                if (code === keyCodes.CapsLock) run.capsLock = !run.capsLock;
                // A letter comes out as the browser typed it, whatever the
                // PC's own Caps Lock: Shift goes with it where that takes it.
                const letter = /^[a-z]$/i.test(event.key);
                const wantShift = letter ? (event.key === event.key.toUpperCase()) !== run.capsLock :
                    event.shiftKey;
                if (wantShift) {
                    shifted.add(code);
                    run.key(shift, true);
                }
                run.key(code, true);
            } else {
                run.held.delete(code);
                run.key(code, false);
                if (shifted.delete(code)) run.key(shift, false);
            }
        };
        canvas.addEventListener("keydown", handle(true), { signal });
        canvas.addEventListener("keyup", handle(false), { signal });
        canvas.addEventListener("blur", () => {
            for (const code of run.held) run.key(code, false);
            if (shifted.size) run.key(shift, false);
            run.held.clear();
            shifted.clear();
        }, { signal });
        // A tap or click on the screen is Enter.
        canvas.addEventListener("click", () => run.press(keyCodes.Enter), { signal });
    }

    let current = null; // the Run on screen
    let starting = 0; // the latest start asked for; older ones give way

    // Each PC runs in a worker of its own, which goes with it when the next
    // PC is chosen, memory and all. Browsers with WebAssembly JSPI get that
    // build; the others (Safari, every iPhone browser) the Asyncify one,
    // fetched only then.
    // The page's downloads: the emulator's script, the build's JavaScript and
    // WebAssembly, and the two DOS programs, with one progress bar over all.
    // Each large file is asked for by its own name first: a server that
    // compresses on its own says so (Content-Encoding) and the browser
    // decodes it. Otherwise the request gives way to the build's gzip copy
    // (NAME.gz), decompressed here. What has arrived is kept, so Retry after
    // a stall asks only for the rest (a Range request, where the server
    // takes one).
    const stallMs = 15000; // no byte for this long: the download has stalled
    const downloads = {}; // name: { chunks, got, total, packed, done, validator }
    let sizes = null; // files.json: name: [size, size of its gzip copy]

    class Stalled extends Error {}

    function progressShown() {
        let got = 0, total = 0;
        for (const d of Object.values(downloads)) {
            got += d.got;
            total += d.total || 0;
        }
        const bar = $("progress-bar");
        const mb = (n) => (n / 1e6).toFixed(1);
        if (total > 0) {
            const percent = Math.min(100, Math.floor(100 * got / total));
            bar.max = 100;
            bar.value = percent;
            $("progress-text").textContent = `${mb(got)} of ${mb(total)} MB (${percent} %)`;
        } else {
            bar.removeAttribute("value");
            $("progress-text").textContent = `${mb(got)} MB`;
        }
    }

    async function readBody(response, d, watch) {
        const reader = response.body.getReader();
        for (;;) {
            const { done, value } = await reader.read();
            if (done) return;
            d.chunks.push(value);
            d.got += value.byteLength;
            watch.alive();
            progressShown();
        }
    }

    const gunzip = (blob) => new Response(blob.stream().pipeThrough(new DecompressionStream("gzip"))).arrayBuffer();

    async function fetchOne(name, watch) {
        const d = downloads[name] || (downloads[name] = { chunks: [], got: 0, total: 0, packed: false });
        if (d.done) return d.done;
        const size = sizes && sizes[name];
        const canUnpack = typeof DecompressionStream === "function";
        const get = async (url, headers) => {
            const response = await fetch(url, { signal: watch.signal, headers, cache: "no-cache" });
            watch.alive();
            if (!response.ok) throw new Error(`${url}: HTTP ${response.status} ${response.statusText}`.trim());
            return response;
        };
        if (!d.packed) {
            // What came decoded cannot be resumed: it starts again.
            d.chunks = [];
            d.got = 0;
            const response = await get(name);
            const encoding = response.headers.get("Content-Encoding");
            if (!size || !canUnpack || (encoding && encoding !== "identity")) {
                // The server compresses (or there is no copy): the body is
                // the file, its decoded size the known one where it is known.
                d.total = size ? size[0] : Number(response.headers.get("Content-Length")) || 0;
                await readBody(response, d, watch);
                d.done = new Blob(d.chunks).arrayBuffer();
                return d.done;
            }
            response.body.cancel().catch(() => {});
            d.packed = true;
        }
        // The gzip copy, from where it stopped if some of it has come (all
        // of it, if the stall came just after its last byte).
        if (d.got > 0 && d.got === d.total) return finish(d);
        const headers = {};
        if (d.got > 0) {
            headers.Range = `bytes=${d.got}-`;
            if (d.validator) headers["If-Range"] = d.validator;
        }
        const response = await get(name + ".gz", headers);
        if (response.status !== 206) {
            d.chunks = [];
            d.got = 0;
        }
        d.validator = response.headers.get("ETag") || response.headers.get("Last-Modified") || d.validator;
        const length = Number(response.headers.get("Content-Length"));
        d.total = length ? d.got + length : size[1];
        progressShown();
        await readBody(response, d, watch);
        return finish(d);
    }

    // A server may send the copy with Content-Encoding: gzip, and then the
    // browser has already decoded it.
    async function finish(d) {
        const blob = new Blob(d.chunks);
        const head = new Uint8Array(await blob.slice(0, 2).arrayBuffer());
        d.done = head[0] === 0x1f && head[1] === 0x8b ? gunzip(blob) : blob.arrayBuffer();
        return d.done;
    }

    // Every file for `build` ("wdosbox-x-jspi" or "wdosbox-x"), or Stalled
    // once no byte has come for `stallMs`.
    async function fetchAll(build) {
        const abort = new AbortController();
        let last = Date.now();
        const watch = { signal: abort.signal, alive: () => { last = Date.now(); } };
        let stalled;
        const stall = new Promise((resolve, reject) => {
            const timer = setInterval(() => {
                if (Date.now() - last < stallMs) return;
                abort.abort();
                reject(new Stalled("no data for " + stallMs / 1000 + " s"));
            }, 500);
            stalled = () => clearInterval(timer);
        });
        stall.catch(() => {});
        $("progress").hidden = false;
        progressShown();
        try {
            if (!sizes) {
                const response = await Promise.race([fetch("files.json", { signal: abort.signal, cache: "no-cache" }), stall]);
                sizes = response.ok ? await response.json() : {};
                watch.alive();
            }
            const names = ["emulators.js", build + ".js", build + ".wasm", "ADAPTIX.COM", "SCREEN.COM"];
            const files = await Promise.race([Promise.all(names.map((n) => fetchOne(n, watch))), stall]);
            return Object.fromEntries(names.map((n, i) => [n, files[i]]));
        } catch (e) {
            // A failed file is asked for again at the next try.
            for (const d of Object.values(downloads)) if (d.done) d.done.catch(() => { d.done = null; });
            throw e;
        } finally {
            stalled();
        }
    }

    // The emulator, loaded once: its script run from what was downloaded,
    // and its build compiled here and handed to each PC's worker, which
    // runs the build's JavaScript from a blob of its own.
    let loaded = null;
    async function loadEmulator() {
        const jspi = typeof WebAssembly.Suspending === "function";
        const build = jspi ? "wdosbox-x-jspi" : "wdosbox-x";
        const files = await fetchAll(build).catch((e) => {
            if (!(e instanceof Stalled)) e.downloading = true;
            throw e;
        });
        $("progress").hidden = true;
        if (typeof emulators === "undefined") {
            const script = document.createElement("script");
            script.src = URL.createObjectURL(new Blob([files["emulators.js"]], { type: "text/javascript" }));
            await new Promise((resolve, reject) => {
                script.onload = resolve;
                script.onerror = () => reject(new Error("emulators.js did not run"));
                document.head.append(script);
            });
        }
        const module = await WebAssembly.compile(files[build + ".wasm"]);
        const workerScript = URL.createObjectURL(new Blob([files[build + ".js"]], { type: "text/javascript" }));
        emulators.pathPrefix = "";
        if (jspi) emulators.wdosboxxJsJspi = workerScript;
        else emulators.wdosboxxJs = workerScript;
        window.compiled[jspi ? "WDOSBOXXJSPI" : "WDOSBOXX"] = Promise.resolve({ wasmModule: module });
        const com = (name) => ({ path: name, contents: new Uint8Array(files[name]) });
        return { start: jspi ? emulators.dosboxXJspiWorker.bind(emulators) : emulators.dosboxXWorker.bind(emulators),
                 files: [com("ADAPTIX.COM"), com("SCREEN.COM")] };
    }

    async function startPc(name) {
        const mine = ++starting;
        $("pc").value = name;
        if (current) {
            const old = current;
            current = null;
            await old.stop();
        }
        if (mine !== starting) return;
        window.adaptixPage = { ci: null, pc: name, paused: false, screenText: "", asking: false };
        hidePrintout();
        showTypeKeys(false);
        showScreenText("");
        status("Starting the PC\u2026");
        const canvas = $("screen");
        canvas.getContext("2d").clearRect(0, 0, canvas.width, canvas.height);

        // The suite's own test programs, when a test has put them here.
        const extra = window.adaptixTest || {};
        // Copies: handing files to the worker takes their buffers away.
        if (!loaded) loaded = loadEmulator().catch((e) => { loaded = null; throw e; });
        const emulator = await loaded;
        if (mine !== starting) return;
        const files = emulator.files.map((f) => ({ path: f.path, contents: f.contents.slice() }));
        for (const f of extra.files || [])
            files.push({ path: f.path, contents: new Uint8Array(f.contents) });
        const ci = await emulator.start([dosboxConf(pcs[name], extra), ...files]);
        if (mine !== starting) {
            await ci.exit();
            return;
        }
        const abort = new AbortController();
        const run = new Run(name, ci, abort);
        current = run;
        window.adaptixPage.ci = ci;
        // Questions to the Asyncify emulator while DOS starts can stall it
        // for good, so its files are first looked at once the program has
        // drawn (or, for a program that draws nothing, after a while).
        const ask = () => {
            if (run.stopped || window.adaptixPage.asking) return;
            window.adaptixPage.asking = true;
            run.poll();
        };
        showFrames(ci, canvas, ask, () => run.framed());
        setTimeout(ask, firstLookMs);
        passKeys(run, canvas, abort.signal);
    }

    // A start that cannot be made: plain words, the error itself under
    // Details, and only controls that work. `retry`: the Retry button.
    function cannotStart(message, detail, retry) {
        const focused = document.activeElement;
        status(message);
        $("machine").hidden = true;
        $("restart").hidden = true;
        $("failure").hidden = !detail && !retry;
        $("failure-detail").textContent = detail || "";
        $("failure-details").hidden = !detail;
        $("retry").hidden = !retry;
        if (focused && focused.closest("#machine, #restart"))
            (retry ? $("retry") : $("pc")).focus({ preventScroll: true });
    }

    function start(name) {
        const focused = document.activeElement;
        $("failure").hidden = true;
        $("machine").hidden = false;
        $("restart").hidden = false;
        // A control that the new start hides hands its focus to the screen.
        if (focused && focused.id === "retry") $("screen").focus({ preventScroll: true });
        startPc(name).then(() => keepFocus(focused), (e) => {
            console.warn("The PC could not be started:", e);
            $("progress").hidden = !(e instanceof Stalled);
            const detail = e && e.message ? e.message : String(e);
            if (e instanceof Stalled)
                cannotStart("The download has stopped: nothing has arrived for " + stallMs / 1000 +
                            " seconds. Check the connection, then press Retry; what has arrived is kept.",
                            detail, true);
            else if (e && e.downloading)
                cannotStart("The PC's files could not be downloaded. Check the connection, then " +
                            "press Retry.", detail, true);
            else
                cannotStart("This browser could not run the PC. Use a current Chrome, Edge, Firefox " +
                            "or Safari, or press Retry.", detail, true);
        });
    }

    // Focus never falls to the page itself: from a control that went out
    // of sight it goes to the screen.
    function keepFocus(focused) {
        const now = document.activeElement;
        if ((!now || now === document.body) && focused && focused !== document.body &&
            !$("machine").hidden)
            $("screen").focus({ preventScroll: true });
    }

    // A choice is made with Start, Enter on the menu, or a pick from the
    // opened menu; an arrow key on the closed menu only moves the choice.
    function choose(name) {
        if (new URLSearchParams(location.search).get("pc") !== name)
            history.pushState({ pc: name }, "", "?pc=" + name);
        start(name);
    }

    function setUp() {
        let fitting = 0;
        const fitSoon = () => {
            if (!fitting) fitting = requestAnimationFrame(() => { fitting = 0; fitScreen(); });
        };
        window.addEventListener("resize", fitSoon);
        const above = new ResizeObserver(fitSoon);
        for (const id of ["choice", "state", "failure", "hint", "keys"]) above.observe($(id));
        above.observe(document.querySelector("header"));
        fitScreen();
        // The advice on leaving the screen, for a keyboard's focus only.
        const canvas = $("screen");
        canvas.addEventListener("focus", () => {
            $("focus-hint").classList.toggle("shown", canvas.matches(":focus-visible"));
        });
        canvas.addEventListener("blur", () => $("focus-hint").classList.remove("shown"));
        const menu = $("pc");
        for (const pc of pcList) menu.add(new Option(pc.label, pc.name));
        menu.value = chosenPc();

        if (typeof WebAssembly !== "object" || typeof WebAssembly.instantiate !== "function") {
            $("choice").hidden = true;
            cannotStart("This browser cannot run the PC: it has no WebAssembly, or it is turned " +
                        "off. Use a current Chrome, Edge, Firefox or Safari, with JavaScript " +
                        "and WebAssembly allowed.");
            return;
        }

        let keyed = false;
        menu.addEventListener("keydown", (event) => {
            if (event.key === "Enter") {
                event.preventDefault();
                choose(menu.value);
            } else {
                keyed = true;
            }
        });
        menu.addEventListener("change", () => {
            if (!keyed) choose(menu.value);
            keyed = false;
        });
        menu.addEventListener("blur", () => { keyed = false; });
        $("choice").addEventListener("submit", (event) => {
            event.preventDefault();
            choose(menu.value);
        });
        $("restart").addEventListener("click", () => start(current ? current.name : chosenPc()));
        $("retry").addEventListener("click", () => start(chosenPc()));
        window.addEventListener("popstate", () => start(chosenPc()));

        for (const button of document.querySelectorAll("#keys button[data-key]"))
            button.addEventListener("click", () => current && current.press(keyCodes[button.dataset.key]));
        // Once the prompt's button or line is used, the screen has the focus.
        $("key-print").addEventListener("click", () => {
            canvas.focus({ preventScroll: true });
            if (current) current.type("ADAPTIX PRINT\n");
        });
        $("typing").addEventListener("submit", (event) => {
            event.preventDefault();
            const text = $("typed").value;
            $("typed").value = "";
            canvas.focus({ preventScroll: true });
            if (current) current.type(text + "\n");
        });

        start(chosenPc());
    }

    setUp();
})();
