// The page's own script: starts DOSBox-X (WebAssembly) on the PC chosen in
// the page's address (?pc=...), runs ADAPTIX.COM in it, draws the PC's frames
// on the canvas, hands the keyboard to it while the canvas has focus, and
// after PRINT shows what reached the printer port.
"use strict";

(function () {
    // DOSBox-X's settings for each PC of the choice. EGA memory is set in KB
    // (vmemsize=0 and vmemsizekb); the monochrome monitor is the EGA switched
    // to mode 7 before the program starts, as DOS's MODE MONO does. The
    // PC/XT is an 8086 held to about the speed of its 4.77 MHz 8088.
    const pcs = {
        vga: { machine: "vgaonly" },
        ega: { machine: "ega", videoKb: 256 },
        ega64: { machine: "ega", videoKb: 64 },
        egamono: { machine: "ega", videoKb: 256, before: ["MODE MONO"] },
        mcga: { machine: "mcga" },
        cga: { machine: "cga" },
        xt: { machine: "cga", cpu: "8086", cycles: "fixed 330" },
        hercules: { machine: "hercules" },
        mda: { machine: "mda" },
        print: { machine: "vgaonly", args: "PRINT" },
    };
    const printerFile = "PRN.TXT"; // LPT1 goes into this file
    const doneFile = "DONE.TXT";   // written once ADAPTIX has ended

    // KeyboardEvent.code to the emulator's key codes (GLFW's numbering).
    const keyCodes = {
        Space: 32, Quote: 39, Comma: 44, Minus: 45, Period: 46, Slash: 47, Semicolon: 59,
        Equal: 61, BracketLeft: 91, Backslash: 92, BracketRight: 93, Backquote: 96,
        Escape: 256, Enter: 257, Tab: 258, Backspace: 259, Insert: 260, Delete: 261,
        ArrowRight: 262, ArrowLeft: 263, ArrowDown: 264, ArrowUp: 265, PageUp: 266,
        PageDown: 267, Home: 268, End: 269, CapsLock: 280, NumpadDecimal: 330,
        NumpadDivide: 331, NumpadMultiply: 332, NumpadSubtract: 333, NumpadAdd: 334,
        NumpadEnter: 335, ShiftLeft: 340, ControlLeft: 341, AltLeft: 342, ShiftRight: 344,
        ControlRight: 345, AltRight: 346,
    };
    for (let i = 0; i < 26; ++i) keyCodes["Key" + String.fromCharCode(65 + i)] = 65 + i;
    for (let i = 0; i < 10; ++i) {
        keyCodes["Digit" + i] = 48 + i;
        keyCodes["Numpad" + i] = 320 + i;
    }
    for (let i = 1; i <= 12; ++i) keyCodes["F" + i] = 289 + i;

    const $ = (id) => document.getElementById(id);
    const status = (text) => { $("status").textContent = text; };

    function chosenPc() {
        const name = new URLSearchParams(location.search).get("pc");
        return Object.prototype.hasOwnProperty.call(pcs, name) ? name : "vga";
    }

    // dosbox.conf for the PC: no banner, no sound device on LPT1 (disney),
    // the printer port into a file; the autoexec runs ADAPTIX from drive C:
    // and then marks its end. `extra` adds commands before and after it.
    function dosboxConf(pc, extra) {
        const lines = [
            "[sdl]", "autolock=false",
            "[dosbox]", "machine=" + pc.machine, "startbanner=false",
            "[cpu]", "cputype=" + (pc.cpu || "auto"), "cycles=" + (pc.cycles || "max"),
            "[speaker]", "disney=false",
            "[parallel]", "parallel1=file file:" + printerFile,
        ];
        if (pc.videoKb) lines.push("[video]", "vmemsize=0", "vmemsizekb=" + pc.videoKb);
        lines.push("[autoexec]", "@echo off", "mount c .", "c:");
        lines.push(...(pc.before || []), ...(extra.before || []));
        lines.push("ADAPTIX" + (pc.args ? " " + pc.args : ""));
        lines.push(...(extra.after || []), "echo end>" + doneFile);
        return lines.join("\n") + "\n";
    }

    // The emulator's frames, drawn at the PC's own resolution; the page's
    // style stretches the canvas to 4:3 with crisp pixels.
    function showFrames(ci, canvas) {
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
        });
    }

    // Keys go to the PC while the canvas has focus; leaving it lets go of
    // every key still held, so none sticks.
    function passKeys(ci, canvas) {
        const held = new Set();
        const handle = (pressed) => (event) => {
            const code = keyCodes[event.code];
            if (code === undefined) return;
            event.preventDefault();
            if (pressed === held.has(code)) return; // auto-repeat, or a release we never saw
            if (pressed) held.add(code);
            else held.delete(code);
            ci.sendKeyEvent(code, pressed);
        };
        canvas.addEventListener("keydown", handle(true));
        canvas.addEventListener("keyup", handle(false));
        canvas.addEventListener("blur", () => {
            for (const code of held) ci.sendKeyEvent(code, false);
            held.clear();
        });
    }

    // A file in drive C:'s top folder. The emulator's file reads take each
    // file once: a read that fails blocks every later read of it, so its
    // folder is looked at first.
    async function hasFile(ci, name) {
        const tree = await ci.fsTree();
        return (tree.nodes || []).some((node) => node.name === name && node.nodes === null);
    }

    async function readIfThere(ci, name) {
        return (await hasFile(ci, name)) ? await ci.fsReadFile(name) : null;
    }

    async function untilEnded(ci) {
        while (!(await hasFile(ci, doneFile)))
            await new Promise((resolve) => setTimeout(resolve, 250));
    }

    // The printout as the printer would have it: rows ended by CR LF, a
    // form feed at the end of the page.
    function showPrintout(bytes) {
        const text = bytes ? String.fromCharCode(...bytes) : "";
        const rows = text.replace(/\f/g, "").split("\r\n");
        if (rows[rows.length - 1] === "") rows.pop();
        $("paper").textContent = rows.length ? rows.join("\n") : "(nothing was printed)";
        const link = $("download");
        link.href = URL.createObjectURL(new Blob([bytes || new Uint8Array()], { type: "text/plain" }));
        $("printout").style.display = "block";
    }

    async function start() {
        const name = chosenPc();
        const pc = pcs[name];
        $("pc").value = name;
        $("pc").addEventListener("change", () => {
            location.search = "?pc=" + $("pc").value; // a fresh page: a fresh PC
        });
        $("restart").addEventListener("click", () => location.reload());

        if (typeof WebAssembly !== "object" || typeof WebAssembly.Suspending !== "function") {
            status("This browser cannot run the PC: it lacks WebAssembly JSPI " +
                   "(JavaScript Promise Integration), which current Chromium and Chrome have.");
            return;
        }
        // The suite's own test programs, when a test has put them here.
        const extra = window.adaptixTest || {};
        const com = new Uint8Array(await (await fetch("ADAPTIX.COM")).arrayBuffer());
        const files = [{ path: "ADAPTIX.COM", contents: com }];
        for (const f of extra.files || [])
            files.push({ path: f.path, contents: new Uint8Array(f.contents) });

        emulators.pathPrefix = new URL(".", location.href).href;
        const canvas = $("screen");
        const ci = await emulators.dosboxXJspiDirect([dosboxConf(pc, extra), ...files]);
        window.adaptixPage = { ci };
        showFrames(ci, canvas);
        passKeys(ci, canvas);
        canvas.focus();
        status(pc.args ? "ADAPTIX PRINT is running." : "ADAPTIX is running.");

        await untilEnded(ci);
        let printed = null;
        if (pc.args) {
            printed = await readIfThere(ci, printerFile);
            showPrintout(printed);
        }
        status("ADAPTIX has ended; the PC shows the DOS prompt. Choose a PC, or run it again.");
        window.adaptixPage.ended = { printed: printed && Array.from(printed) };
    }

    start().catch((e) => {
        status("The PC could not be started: " + e);
        throw e;
    });
})();
