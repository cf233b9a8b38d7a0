// Runs a program in this console and acts on it as a user at the console
// would, in the order given, then waits for it to end:
//
//   console_driver RESULT STEP... -- PROGRAM [ARG...]
//
//   wait:TEXT        until the console's window shows TEXT
//   key:VK,SCAN,CHAR,STATE   a key pressed and let go (numbers, 0x for hex)
//   ctrl-c, ctrl-break       the console's control event, to every program in it
//   cp:N             the console's output code page set to N first
//   size:COLS,ROWS   the console's window (and buffer) made this size
//
// RESULT gets the console's state before and after (modes, cursor, colours,
// buffer and window), the program's exit code, and FAIL lines for steps that
// could not be done. Exits 0 when every step was done.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

namespace {

HANDLE input, output;

BOOL WINAPI ignoreControl(DWORD) {
    return TRUE; // ours is only to send it
}

void state(FILE* out, const char* when) {
    DWORD inMode = 0, outMode = 0;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    CONSOLE_CURSOR_INFO cursor{};
    GetConsoleMode(input, &inMode);
    GetConsoleMode(output, &outMode);
    GetConsoleScreenBufferInfo(output, &info);
    GetConsoleCursorInfo(output, &cursor);
    fprintf(out, "%s: in %lx out %lx cursor %d %d attr %x buffer %dx%d window %d %d %d %d\n", when,
            inMode, outMode, static_cast<int>(cursor.dwSize), static_cast<int>(cursor.bVisible),
            info.wAttributes, info.dwSize.X, info.dwSize.Y, info.srWindow.Left, info.srWindow.Top,
            info.srWindow.Right, info.srWindow.Bottom);
}

// The window shows `text` somewhere in it.
bool shows(const wchar_t* text) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(output, &info)) return false;
    static wchar_t row[1024];
    int length = lstrlenW(text);
    for (SHORT y = info.srWindow.Top; y <= info.srWindow.Bottom; ++y) {
        DWORD got = 0;
        DWORD width = static_cast<DWORD>(info.dwSize.X < 1023 ? info.dwSize.X : 1023);
        if (!ReadConsoleOutputCharacterW(output, row, width, COORD{0, y}, &got)) continue;
        row[got] = 0;
        for (DWORD x = 0; x + length <= got; ++x)
            if (wcsncmp(row + x, text, length) == 0) return true;
    }
    return false;
}

// Window and buffer both: a smaller window first, then the buffer, then
// the window that fills it.
bool resize(SHORT cols, SHORT rows) {
    SMALL_RECT small{0, 0, 0, 0};
    SetConsoleWindowInfo(output, TRUE, &small);
    if (!SetConsoleScreenBufferSize(output, COORD{cols, rows})) return false;
    SMALL_RECT window{0, 0, static_cast<SHORT>(cols - 1), static_cast<SHORT>(rows - 1)};
    return SetConsoleWindowInfo(output, TRUE, &window);
}

bool press(const char* keys) {
    unsigned long v[4] = {};
    char* end = const_cast<char*>(keys);
    for (int i = 0; i < 4; ++i) {
        v[i] = strtoul(end, &end, 0);
        if (i < 3 && *end++ != ',') return false;
    }
    INPUT_RECORD r[2]{};
    for (int i = 0; i < 2; ++i) {
        r[i].EventType = KEY_EVENT;
        KEY_EVENT_RECORD& k = r[i].Event.KeyEvent;
        k.bKeyDown = i == 0;
        k.wRepeatCount = 1;
        k.wVirtualKeyCode = static_cast<WORD>(v[0]);
        k.wVirtualScanCode = static_cast<WORD>(v[1]);
        k.uChar.UnicodeChar = static_cast<WCHAR>(v[2]);
        k.dwControlKeyState = v[3];
    }
    DWORD written = 0;
    return WriteConsoleInputW(input, r, 2, &written) && written == 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    FILE* out = fopen(argv[1], "wb");
    if (!out) return 2;
    input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
    output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    SetConsoleCtrlHandler(ignoreControl, TRUE);
    int first = 2;
    while (first < argc && strcmp(argv[first], "--") != 0) ++first;
    if (first + 1 >= argc) return 2;
    // The program's command line, each argument quoted.
    static char line[4096];
    int n = 0;
    for (int i = first + 1; i < argc; ++i)
        n += snprintf(line + n, sizeof line - n, "%s\"%s\"", i > first + 1 ? " " : "", argv[i]);
    bool done = true;
    for (int i = 2; i < first && done; ++i) {
        if (strncmp(argv[i], "cp:", 3) == 0) {
            done = SetConsoleOutputCP(strtoul(argv[i] + 3, nullptr, 10));
            if (!done) fprintf(out, "FAIL step %s\n", argv[i]);
        }
    }
    state(out, "before");
    fflush(out);
    STARTUPINFOA start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, line, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start,
                        &process)) {
        fprintf(out, "FAIL cannot start %s: error %lu\n", line, GetLastError());
        return 1;
    }
    for (int i = 2; i < first && done; ++i) {
        if (strncmp(argv[i], "cp:", 3) == 0) continue;
        const char* step = argv[i];
        if (strncmp(step, "wait:", 5) == 0) {
            wchar_t text[256];
            MultiByteToWideChar(CP_ACP, 0, step + 5, -1, text, 256); // as main was given it
            // Until it shows, or the program has ended without showing it.
            while (!(done = shows(text)) &&
                   WaitForSingleObject(process.hProcess, 10) == WAIT_TIMEOUT) {
            }
            if (!done) done = shows(text);
        } else if (strncmp(step, "key:", 4) == 0) {
            done = press(step + 4);
        } else if (strcmp(step, "ctrl-c") == 0) {
            done = GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
        } else if (strcmp(step, "ctrl-break") == 0) {
            done = GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0);
        } else if (strncmp(step, "size:", 5) == 0) {
            char* end;
            SHORT cols = static_cast<SHORT>(strtol(step + 5, &end, 10));
            SHORT rows = static_cast<SHORT>(strtol(end + 1, nullptr, 10));
            done = resize(cols, rows);
        } else {
            done = false;
        }
        if (!done) fprintf(out, "FAIL step %s: error %lu\n", step, GetLastError());
    }
    if (!done) TerminateProcess(process.hProcess, 255); // it would wait for the step
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    state(out, "after");
    fprintf(out, "exit %08lx\n", code);
    fclose(out);
    return done ? 0 : 1;
}
