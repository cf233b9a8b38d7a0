// The console back end for Windows: the cell model written into the
// console's screen buffer (WriteConsoleOutputW, a row at a time and only
// the rows that changed), keys read as console input records and mapped to
// the PC's keystrokes, and the console handed back as it was found on
// every way out. When standard output is no console, each screen is
// written as plain text instead, in the console's output code page with
// CR LF line ends; when standard input is no console, its bytes are the
// keys and its end reads as Escape.
//
// The program draws into the console's window where it stands, from its
// top-left corner, and the last screen stays there when the program ends,
// the cursor on the row under it, so the notice can still be read and the
// shell's prompt follows it. The input and output modes, the cursor's
// shape, the colours of further text, the buffer's size and the window are
// the ones found at start.
//
// Ctrl-C, Ctrl-Break and a closed window come on a thread of their own
// (the console's control handler); drawing and handing the console back
// are serialised by one lock, so the handler never hands back a console
// that a frame is half written to, and nothing is drawn after it.
#include "console/keystrokes.h"
#include "console/platform.h"
#include "console/screen.h"
#include "windows/exit_reports.h"

#include <stdlib.h>
#include <string.h>
#include <windows.h>

namespace {

// The smallest window the screens fit: they use rows 1 to 23 and
// columns 1 to 79.
constexpr int minRows = 23, minCols = 79;

struct KeyQueue {
    int keys[64];
    int head, count;
};

struct {
    HANDLE in, out;
    bool keysFromConsole; // standard input is the console's input buffer
    bool drawing;         // standard output is a console screen buffer
    bool inputEnded;      // no more key bytes will come
    bool inputIsPipe;     // a pipe: asked how much is waiting before reading
    bool finished;        // the console is handed back for good
    bool textWritten;     // plain text: a screen has been written
    bool outputLost;      // the screen cannot be written
    DWORD lostError;
    DWORD savedInMode, savedOutMode;
    CONSOLE_SCREEN_BUFFER_INFO saved;
    CONSOLE_CURSOR_INFO savedCursor;
    bool haveCursor;
    CRITICAL_SECTION lock;
    // What the console shows of ours, and where.
    SMALL_RECT window;  // the window as the last frame found it
    bool fresh;         // nothing of ours is there: clear the window first
    bool tooSmallShown; // the window shows the too-small note
    uint16_t clears;    // screen.clears when the last frame was drawn
    Cell front[screenRows][screenCols];
    WCHAR glyph[256]; // each code page 437 byte as the console shows it
    // Plain text: each code page 437 byte in the output code page.
    char textBytes[256][4];
    uint8_t textLength[256];
    KeyQueue queue;
    Cell lastText[screenRows][screenCols];
} t;

void (*exitReports[4])();
int exitReportCount;
void (*interruptUndos[4])();
int interruptUndoCount;

// Windows' own status for a program ended by Ctrl-C or Ctrl-Break, which
// cmd and PowerShell know.
constexpr UINT endedByControlC = 0xC000013AU;

void push(int key) {
    KeyQueue& q = t.queue;
    if (q.count == static_cast<int>(sizeof q.keys / sizeof q.keys[0])) return; // typed far ahead
    q.keys[(q.head + q.count++) % 64] = key;
}

int take() {
    KeyQueue& q = t.queue;
    if (q.count == 0) return -1;
    int key = q.keys[q.head];
    q.head = (q.head + 1) % 64;
    --q.count;
    return key;
}

// The PC's extended keys by virtual-key code: the cursor, editing and
// function keys, on the grey block and on the number pad alike.
int extendedKey(WORD vk) {
    switch (vk) {
    case VK_HOME:
        return keyHome;
    case VK_UP:
        return keyUp;
    case VK_PRIOR:
        return keyPgUp;
    case VK_LEFT:
        return keyLeft;
    case VK_RIGHT:
        return keyRight;
    case VK_END:
        return keyEnd;
    case VK_DOWN:
        return keyDown;
    case VK_NEXT:
        return keyPgDn;
    case VK_INSERT:
        return keyInsert;
    case VK_DELETE:
        return keyDelete;
    case VK_CLEAR:
        return scanCodeKey(76); // the number pad's 5
    default:
        break;
    }
    if (vk >= VK_F1 && vk <= VK_F12) return functionKey(vk - VK_F1 + 1);
    return 0;
}

// Alt with a letter or a digit: ASCII 0 and the key's scan code, as on the
// PC, where the key itself says which (the scan code of the letter rows and
// the digit row is the PC's, whatever the layout), else by its virtual-key
// code.
int altKey(WORD vk, WORD scan) {
    bool letterRow = (scan >= 0x10 && scan <= 0x19) || (scan >= 0x1E && scan <= 0x26) ||
                     (scan >= 0x2C && scan <= 0x32);
    if (letterRow && ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')))
        return scanCodeKey(scan);
    if (scan >= 0x02 && scan <= 0x0B && ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')))
        return keyAlt1 + scanCodeKey(scan - 0x02);
    static const char rows[] = "QWERTYUIOP\0\0\0\0ASDFGHJKL\0\0\0\0\0ZXCVBNM";
    if (vk >= 'A' && vk <= 'Z')
        for (int i = 0; i < static_cast<int>(sizeof rows); ++i)
            if (rows[i] == static_cast<char>(vk)) return keyAltQ + scanCodeKey(i);
    if (vk >= '1' && vk <= '9') return keyAlt1 + scanCodeKey(vk - '1');
    if (vk == '0') return keyAlt0;
    return 0;
}

// One key-down record as the PC's keystroke, or -1 for none (a modifier
// alone, a character the PC's code page lacks).
int keyOf(const KEY_EVENT_RECORD& k) {
    WORD vk = k.wVirtualKeyCode;
    WCHAR ch = k.uChar.UnicodeChar;
    DWORD state = k.dwControlKeyState;
    bool alt = state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED);
    bool ctrl = state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED);
    switch (vk) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN:
    case VK_APPS:
        return -1;
    case VK_ESCAPE: // by its key: a console may give it no character
        return keyEscape;
    case VK_TAB:
        if (state & SHIFT_PRESSED) return keyShiftTab;
        break;
    default:
        break;
    }
    if (int key = extendedKey(vk); key && (ch == 0 || (state & ENHANCED_KEY))) return key;
    // AltGr reads as Ctrl and right Alt together, and types a character.
    bool altGr = (state & RIGHT_ALT_PRESSED) && (state & LEFT_CTRL_PRESSED) && ch != 0;
    if (alt && !altGr)
        if (int key = altKey(vk, k.wVirtualScanCode)) return key;
    if (ch == 0) return ctrl && (vk == '2' || vk == VK_SPACE) ? keyCtrlAt : -1;
    if (ch < 0x80) return ch;
    char byte = 0;
    BOOL lost = FALSE;
    if (WideCharToMultiByte(437, WC_NO_BEST_FIT_CHARS, &ch, 1, &byte, 1, nullptr, &lost) != 1 ||
        lost)
        return -1;
    return static_cast<uint8_t>(byte);
}

void say(HANDLE handle, const wchar_t* text) {
    int n = lstrlenW(text);
    DWORD mode, done;
    if (GetConsoleMode(handle, &mode)) {
        WriteConsoleW(handle, text, static_cast<DWORD>(n), &done, nullptr);
        return;
    }
    UINT cp = GetConsoleOutputCP();
    char bytes[1024];
    int length =
        WideCharToMultiByte(cp ? cp : CP_UTF8, 0, text, n, bytes, sizeof bytes, nullptr, nullptr);
    if (length > 0) WriteFile(handle, bytes, static_cast<DWORD>(length), &done, nullptr);
}

void runExitReports() {
    int n = exitReportCount;
    exitReportCount = 0; // once
    for (int i = 0; i < n; ++i) exitReports[i]();
}

// The console as the shell expects it: its modes, its cursor, its colours,
// the cursor on the row under the last screen. With the lock held.
void handBack() {
    if (t.finished) return;
    t.finished = true;
    if (t.drawing && !t.outputLost) {
        if (t.haveCursor) SetConsoleCursorInfo(t.out, &t.savedCursor);
        SetConsoleTextAttribute(t.out, t.saved.wAttributes);
        int row = screen.curY < 1 ? 1 : screen.curY > screenRows ? screenRows : screen.curY;
        if (t.tooSmallShown) row = t.window.Bottom - t.window.Top + 1;
        COORD at{t.window.Left, static_cast<SHORT>(t.window.Top + row - 1)};
        SetConsoleCursorPosition(t.out, at);
        SetConsoleMode(t.out, t.savedOutMode | ENABLE_PROCESSED_OUTPUT);
        DWORD done;
        WriteConsoleW(t.out, L"\r\n", 2, &done, nullptr); // scrolls on the last row
        SetConsoleMode(t.out, t.savedOutMode);
    }
    if (t.keysFromConsole) SetConsoleMode(t.in, t.savedInMode);
}

void endWithoutScreen() {
    EnterCriticalSection(&t.lock);
    handBack();
    wchar_t text[512] = L"adaptix: cannot write the screen: ";
    int n = lstrlenW(text);
    DWORD got = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                               t.lostError, 0, text + n, 512 - n - 3, nullptr);
    if (got == 0) lstrcpyW(text + n, L"error");
    n = lstrlenW(text);
    while (n > 0 && (text[n - 1] == L'\n' || text[n - 1] == L'\r' || text[n - 1] == L'.')) --n;
    text[n++] = L'\r';
    text[n++] = L'\n';
    text[n] = 0;
    say(GetStdHandle(STD_ERROR_HANDLE), text);
    runExitReports();
    ExitProcess(1);
}

BOOL WINAPI onControl(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        break;
    default:
        return FALSE;
    }
    EnterCriticalSection(&t.lock); // a frame being written is finished first
    for (int i = 0; i < interruptUndoCount; ++i) interruptUndos[i]();
    handBack();
    ExitProcess(endedByControlC); // kept: the main thread never gets the lock again
    return TRUE;
}

// A crash: the console handed back before Windows ends the program. The
// lock only if it can be had: the crash may have come with it held.
LONG WINAPI onCrash(EXCEPTION_POINTERS*) {
    if (TryEnterCriticalSection(&t.lock)) {
        handBack();
        LeaveCriticalSection(&t.lock);
    } else if (t.keysFromConsole) {
        SetConsoleMode(t.in, t.savedInMode);
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

// Where the window is now; false if the console cannot say.
bool windowNow(SMALL_RECT* window) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(t.out, &info)) return false;
    *window = info.srWindow;
    return true;
}

void lose(DWORD error) {
    t.outputLost = true;
    t.lostError = error;
}

// Blanks in `attr` over the whole window.
void clearWindow(const SMALL_RECT& w, WORD attr) {
    DWORD done;
    SHORT width = static_cast<SHORT>(w.Right - w.Left + 1);
    for (SHORT row = w.Top; row <= w.Bottom; ++row) {
        COORD at{w.Left, row};
        if (!FillConsoleOutputCharacterW(t.out, L' ', width, at, &done) ||
            !FillConsoleOutputAttribute(t.out, attr, width, at, &done)) {
            lose(GetLastError());
            return;
        }
    }
}

void writeCells(const CHAR_INFO* cells, SHORT cols, SHORT x, SHORT y) {
    SMALL_RECT area{x, y, static_cast<SHORT>(x + cols - 1), y};
    if (!WriteConsoleOutputW(t.out, cells, COORD{cols, 1}, COORD{0, 0}, &area))
        lose(GetLastError());
}

// "ADAPTIX needs 80 × 25 — this window is 60 × 20: enlarge it", in whole
// words centred in the window, in the screen's colours, as on every other
// console the program draws on.
void drawTooSmall(const SMALL_RECT& w) {
    int rows = w.Bottom - w.Top + 1, cols = w.Right - w.Left + 1;
    wchar_t note[96];
    wsprintfW(note, L"ADAPTIX needs %d \x00d7 %d \x2014 this window is %d \x00d7 %d: enlarge it",
              screenCols, screenRows, cols, rows);
    clearWindow(w, screen.clearAttr);
    int width = rows > 1 ? cols : cols - 1, room = rows > 1 ? rows - 1 : 1;
    // The note's lines: where each starts in `note` and how long it is.
    int starts[16], lengths[16], lines = 0;
    for (int at = 0; note[at] && lines < room && lines < 16;) {
        int first = at, end = at;
        while (note[end] && note[end] != L' ') ++end;
        int lineEnd = end - first > width ? first + width : end; // a word too wide is cut
        at = end;
        while (lineEnd == end && note[at] == L' ') {
            int next = at + 1;
            while (note[next] && note[next] != L' ') ++next;
            if (next - first > width) break;
            lineEnd = end = at = next;
        }
        starts[lines] = first;
        lengths[lines++] = lineEnd - first;
        while (note[at] == L' ') ++at;
    }
    int top = rows > 1 ? (rows - 1 - lines) / 2 : 0;
    DWORD done;
    for (int line = 0; line < lines; ++line) {
        COORD at{static_cast<SHORT>(w.Left + (width - lengths[line]) / 2),
                 static_cast<SHORT>(w.Top + top + line)};
        WriteConsoleOutputCharacterW(t.out, note + starts[line], lengths[line], at, &done);
    }
    SHORT cursorRow =
        static_cast<SHORT>(rows > 1 ? (top + lines < rows ? top + lines : rows - 1) : 0);
    SetConsoleCursorPosition(t.out, COORD{w.Left, static_cast<SHORT>(w.Top + cursorRow)});
    t.tooSmallShown = true;
    t.fresh = true;
}

bool sameWindow(const SMALL_RECT& a, const SMALL_RECT& b) {
    return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

// The window shows the screen: the rows that changed, each in one write,
// and the cursor where the model's is. With the lock held.
void drawLocked() {
    if (t.finished || t.outputLost) return;
    SMALL_RECT w;
    if (!windowNow(&w)) return lose(GetLastError());
    bool moved = !sameWindow(w, t.window);
    if (moved) t.fresh = true; // resized or scrolled: all of it again
    t.window = w;
    int rows = w.Bottom - w.Top + 1, cols = w.Right - w.Left + 1;
    if (rows < minRows || cols < minCols) {
        if (!t.tooSmallShown || moved || t.clears != screen.clears) { // its size, its colours
            t.clears = screen.clears;
            drawTooSmall(w);
        }
        return;
    }
    t.tooSmallShown = false;
    if (t.fresh || screen.clears != t.clears) {
        clearWindow(w, screen.clearAttr);
        for (auto& row : t.front)
            for (auto& cell : row) cell = Cell{' ', screen.clearAttr};
        t.fresh = false;
        t.clears = screen.clears;
    }
    int shown = rows < screenRows ? rows : screenRows;
    SHORT width = static_cast<SHORT>(cols < screenCols ? cols : screenCols);
    for (int row = 0; row < shown && !t.outputLost; ++row) {
        const Cell* want = screen.cells[row];
        if (memcmp(t.front[row], want, sizeof t.front[row]) == 0) continue;
        CHAR_INFO cells[screenCols];
        for (int col = 0; col < width; ++col) {
            cells[col].Char.UnicodeChar = t.glyph[want[col].ch];
            cells[col].Attributes = want[col].attr; // the PC's attribute byte is Windows' own
        }
        writeCells(cells, width, w.Left, static_cast<SHORT>(w.Top + row));
        memcpy(t.front[row], want, sizeof t.front[row]);
    }
    int x = screen.curX < 1 ? 1 : screen.curX > width ? width : screen.curX;
    int y = screen.curY < 1 ? 1 : screen.curY > shown ? shown : screen.curY;
    SetConsoleCursorPosition(
        t.out, COORD{static_cast<SHORT>(w.Left + x - 1), static_cast<SHORT>(w.Top + y - 1)});
}

void draw() {
    EnterCriticalSection(&t.lock);
    drawLocked();
    LeaveCriticalSection(&t.lock);
    if (t.outputLost) endWithoutScreen();
}

void writeAll(HANDLE handle, const char* bytes, DWORD n) {
    while (n > 0 && !t.outputLost) {
        DWORD done = 0;
        if (!WriteFile(handle, bytes, n, &done, nullptr) || done == 0) {
            lose(GetLastError());
            endWithoutScreen();
        }
        bytes += done;
        n -= done;
    }
}

// The screen as plain text: each row without its trailing blanks, CR LF
// after each.
void writeText() {
    static char text[screenRows * (screenCols * 4 + 2)];
    DWORD n = 0;
    for (const auto& line : screen.cells) {
        int last = screenCols;
        while (last > 0 && (line[last - 1].ch == ' ' || line[last - 1].ch == 0)) --last;
        for (int col = 0; col < last; ++col) {
            uint8_t ch = line[col].ch;
            for (int i = 0; i < t.textLength[ch]; ++i) text[n++] = t.textBytes[ch][i];
        }
        text[n++] = '\r';
        text[n++] = '\n';
    }
    writeAll(t.out, text, n);
    memcpy(t.lastText, screen.cells, sizeof t.lastText);
    t.textWritten = true;
}

// Frames where the output code page has none: + - | =.
char asciiFrame(WCHAR glyph) {
    switch (glyph) {
    case 0x2500:
        return '-';
    case 0x2550:
        return '=';
    case 0x2502:
    case 0x2551:
        return '|';
    default:
        return glyph >= 0x2500 && glyph < 0x2580 ? '+' : '?';
    }
}

void prepareGlyphs() {
    char bytes[256];
    for (int i = 0; i < 256; ++i) bytes[i] = static_cast<char>(i);
    if (MultiByteToWideChar(437, MB_USEGLYPHCHARS, bytes, 256, t.glyph, 256) != 256)
        for (int i = 0; i < 256; ++i) t.glyph[i] = i < 0x80 ? static_cast<WCHAR>(i) : L'?';
    if (t.drawing) return;
    // No console at all: the code page Windows gives console programs.
    UINT cp = GetConsoleOutputCP();
    if (cp == 0) cp = GetOEMCP();
    for (int i = 0; i < 256; ++i) {
        int n;
        BOOL lost = FALSE;
        if (cp == 437) { // the bytes themselves
            t.textBytes[i][0] = static_cast<char>(i);
            n = 1;
        } else if (cp == CP_UTF8 || cp == 65000) {
            n = WideCharToMultiByte(cp, 0, &t.glyph[i], 1, t.textBytes[i], 4, nullptr, nullptr);
        } else {
            // No "best fit": it would make the vertical frame a broken bar.
            n = WideCharToMultiByte(cp, WC_NO_BEST_FIT_CHARS, &t.glyph[i], 1, t.textBytes[i], 4,
                                    nullptr, &lost);
        }
        if (n <= 0 || lost) {
            t.textBytes[i][0] = asciiFrame(t.glyph[i]);
            n = 1;
        }
        t.textLength[i] = static_cast<uint8_t>(n);
    }
}

void finish() {
    if (t.finished) return;
    if (t.drawing) {
        EnterCriticalSection(&t.lock);
        drawLocked(); // the last screen
        handBack();
        LeaveCriticalSection(&t.lock);
        if (t.outputLost) endWithoutScreen();
    } else {
        if (!t.textWritten || memcmp(t.lastText, screen.cells, sizeof t.lastText) != 0) writeText();
        EnterCriticalSection(&t.lock);
        handBack();
        LeaveCriticalSection(&t.lock);
    }
    runExitReports();
}

// Key records waiting in the console, read into the queue; a resize or a
// scroll that comes among them shows the screen afresh.
void readConsoleEvents() {
    INPUT_RECORD records[32];
    DWORD got = 0;
    if (!ReadConsoleInputW(t.in, records, 32, &got)) {
        t.inputEnded = true;
        return;
    }
    for (DWORD i = 0; i < got; ++i) {
        const INPUT_RECORD& r = records[i];
        if (r.EventType == KEY_EVENT && r.Event.KeyEvent.bKeyDown) {
            int key = keyOf(r.Event.KeyEvent);
            WORD repeat = r.Event.KeyEvent.wRepeatCount ? r.Event.KeyEvent.wRepeatCount : 1;
            if (key >= 0)
                for (WORD n = 0; n < repeat; ++n) push(key);
        }
    }
}

void readBytes() {
    char bytes[64];
    DWORD got = 0;
    if (!ReadFile(t.in, bytes, sizeof bytes, &got, nullptr) || got == 0) {
        t.inputEnded = true; // its end, or a pipe whose writer has gone
        return;
    }
    for (DWORD i = 0; i < got; ++i) push(static_cast<uint8_t>(bytes[i]));
}

// Bytes waiting on the input, without waiting: a pipe says how many; a
// file never makes a read wait.
bool bytesWaiting() {
    if (!t.inputIsPipe) return true;
    DWORD available = 0;
    if (!PeekNamedPipe(t.in, nullptr, 0, nullptr, &available, nullptr)) return true; // its end
    return available > 0;
}

// A look at the window's size between keys: a console that changes only
// its window, not its buffer, sends no event for it.
constexpr DWORD windowLookMs = 250;

} // namespace

void consoleAtExit(void (*report)()) {
    if (exitReportCount < 4) exitReports[exitReportCount++] = report;
}

void consoleOnInterrupt(void (*undo)()) {
    if (interruptUndoCount < 4) interruptUndos[interruptUndoCount++] = undo;
}

void consoleSay(const wchar_t* text) {
    say(GetStdHandle(STD_ERROR_HANDLE), text);
}

void platformStart() {
    InitializeCriticalSection(&t.lock);
    t.in = GetStdHandle(STD_INPUT_HANDLE);
    t.out = GetStdHandle(STD_OUTPUT_HANDLE);
    t.keysFromConsole = GetConsoleMode(t.in, &t.savedInMode);
    t.drawing =
        GetConsoleScreenBufferInfo(t.out, &t.saved) && GetConsoleMode(t.out, &t.savedOutMode);
    t.haveCursor = t.drawing && GetConsoleCursorInfo(t.out, &t.savedCursor);
    if (t.in == nullptr || t.in == INVALID_HANDLE_VALUE)
        t.inputEnded = true;
    else if (!t.keysFromConsole)
        t.inputIsPipe = GetFileType(t.in) == FILE_TYPE_PIPE;
    if (t.out == nullptr || t.out == INVALID_HANDLE_VALUE) lose(ERROR_INVALID_HANDLE);
    prepareGlyphs();
    t.fresh = true;
    t.window = t.saved.srWindow;
    if (t.keysFromConsole) {
        // Keys as they are pressed: no line editing or echo, no mouse, no
        // terminal sequences; window changes reported. Ctrl-C stays the
        // console's signal, as Ctrl-Break stayed the PC's.
        DWORD mode = t.savedInMode;
        mode &= ~(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_MOUSE_INPUT |
                  ENABLE_VIRTUAL_TERMINAL_INPUT);
        mode |= ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT;
        if (mode & ENABLE_QUICK_EDIT_MODE) mode |= ENABLE_EXTENDED_FLAGS; // kept as it is
        SetConsoleMode(t.in, mode);
    }
    SetConsoleCtrlHandler(onControl, TRUE);
    SetUnhandledExceptionFilter(onCrash);
    atexit(finish);
    if (t.outputLost) endWithoutScreen();
}

void platformShow() {
    if (t.drawing) draw();
}

int platformReadKey() {
    if (!t.drawing) writeText(); // a key wait: the screen the user answers
    for (;;) {
        int key = take();
        if (key >= 0) return key;
        if (t.inputEnded) return keyEscape; // so a script's end ends the program
        if (!t.keysFromConsole) {
            readBytes();
            continue;
        }
        DWORD waited = WaitForSingleObject(t.in, windowLookMs);
        if (waited == WAIT_OBJECT_0)
            readConsoleEvents();
        else if (waited != WAIT_TIMEOUT)
            t.inputEnded = true;
        if (t.drawing) draw(); // a resize among the events, or the window's own
    }
}

int platformKeyReady() {
    if (t.drawing) draw(); // the print loop looks here between rows: a resize is answered
    if (t.queue.count > 0) return 1;
    if (t.inputEnded) return 0;
    if (t.keysFromConsole) {
        DWORD events = 0;
        while (t.queue.count == 0 && GetNumberOfConsoleInputEvents(t.in, &events) && events > 0)
            readConsoleEvents();
    } else if (bytesWaiting()) {
        readBytes();
    }
    return t.queue.count > 0;
}

unsigned char platformTextMode() {
    return t.drawing ? 3 : 7;
}
