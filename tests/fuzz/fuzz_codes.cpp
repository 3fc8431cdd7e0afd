// Random bytes through the whole door output path (stop-key watch, AVATAR
// layer, control codes, local emulation) with the session open for a caller
// at the local keyboard, so that every terminal flavour's code is built but
// nothing waits on a line. The first byte chooses the terminal, the stop
// keys, commands in text files, the status line and the screen length, and
// may start the input with a display file that shows itself. Whatever the
// bytes, the cursor stays on the screen, the collections stay within their
// sizes and every display ends.
//
// With commands in text files allowed, a Ctrl-X command made of fuzzed
// bytes reaches the door's external-program path, which forks and execs
// it. No such command may ever run on the fuzzing machine: every child the
// process forks ends at once, before its exec (see NoProgramRuns).
#include <pthread.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/clock.h"
#include "platform/program_end.h"
#include "platform/screen.h"
#include "session/devices.h"
#include "session/session.h"
#include "terminal/codes.h"
#include "terminal/display.h"
#include "terminal/emulation.h"
#include "terminal/input.h"
#include "terminal/output.h"
#include "tests/support/door_devices.h"

namespace {

std::string tempDir;

void RemoveTempDir() {
    std::error_code ec;
    if (!tempDir.empty()) std::filesystem::remove_all(tempDir, ec);
}

void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream f(tempDir + "/" + name, std::ios::binary);
    f << bytes;
}

void NoLog(const Str&) {}

// The guard against running fuzzed commands: the door's external-program
// path forks and then execs in the child; a handler run in every child of
// fork() ends it there, so nothing a fuzzed Ctrl-X names is ever executed.
// The door sees a program that ended with 127, as one that could not start.
void NoProgramRuns() {
    if (pthread_atfork(nullptr, nullptr, [] { _exit(127); }) != 0) std::abort();
}

// A wait for a key (Ctrl-A, a more-prompt) after the prepared keys are used
// up (by the stop-key watch or a display's flush) gets Enter after an idle
// minute of the virtual clock; the second such wait in one input ends the
// door, which keeps each input quick.
int idleWaits = 0;
bool EnterWhenIdle(int) {
    if (++idleWaits >= 2) return true;
    door.localKeyBuffer += '\r';
    return false;
}

// The session, once: the temporary directory is the current one (every
// file a code names is looked for there), with a few files the codes read.
void SetUpOnce() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tolk-fuzz-codes-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) std::abort();
    tempDir = tmpl;
    std::atexit(RemoveTempDir);
    if (chdir(tempDir.c_str()) != 0) std::abort();
    WriteFile("SELF.ASC", "self \x0b!SELF| \x60" "a14:\x0bW\x06" "A\x0b]068");
    WriteFile("MsgInfo.Bbs", std::string("\x01\x00\x09\x00\x05\x00", 6));
    WriteFile("FGROUPS.RA", std::string(2, '\0') + std::string(1, '\xff') + std::string(150, 'g'));
    UseVirtualClock(int64_t{1798000000} * 1000000);
    NoProgramRuns();
}

void StartSession(uint8_t choice) {
    ResetToolkit();

    door.startDir = Str(tempDir + "/");
    door.programDir = Str(tempDir + "/");
    door.boardLogWriter = NoLog;
    door.onIdle = EnterWhenIdle;
    door.clockStopped = true;
    door.localMode = true;
    door.exitInfo.timeLeft() = 1000;
    door.exitInfo.userName() = "Fuzz Caller";
    door.ansiOn = (choice & 3) == 1 || (choice & 3) == 3;
    door.avatarOn = (choice & 3) == 2 || (choice & 3) == 3;
    door.boardConfig.textFileCommands() = (choice & 4) != 0;
    door.exitInfo.screenLength() = (choice & 8) ? 24 : 0;
    if (choice & 16) {
        door.exitInfo.statusLinePage() = 1;
        ScreenWindow(1, 1, kScreenColumns, 23);
    } else {
        door.exitInfo.statusLinePage() = 10;
    }
    MakeLocalScreenDevice(devices.localOutput);
    OpenStandardDoorDevices();
    door.sessionOpen = true;
    // Enter for every Ctrl-A and more-prompt the input may hold.
    door.localKeyBuffer = Str(std::string(200, '\r'));
    if (choice & 32) door.stopKeys = "sS";
}

void Check() {
    if (CursorX() < 1 || CursorX() > kScreenColumns || CursorY() < 1 || CursorY() > kScreenRows) std::abort();
    // At rest each stage holds only what it has collected: no digits left
    // of a finished number, no name outside a name.
    const bool naming = codes.stage == CodeStage::FileName || codes.stage == CodeStage::Command ||
                        codes.stage == CodeStage::CommandTooLong;
    const size_t digitsOpen = codes.stage == CodeStage::Colour ? 1 : codes.stage == CodeStage::TextNumber ? 2 : 0;
    if (codes.pendingCode.size() > 10 || (!naming && !codes.pendingName.empty()) ||
        codes.pendingDigits.size() > digitsOpen)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = false;
    if (!ready) {
        SetUpOnce();
        ready = true;
    }
    if (size == 0) return 0;
    StartSession(data[0]);
    idleWaits = 0;
    try {
        if (data[0] & 64) Out("\x0b!SELF|");
        if (data[0] & 128) {
            DeviceWrite(devices.standardOutput, data + 1, size - 1);
        } else {
            // Writes of every length, so that codes fall across writes and
            // pieces.
            size_t at = 1;
            while (at < size) {
                size_t n = 1 + (data[at] % 200);
                if (n > size - at) n = size - at;
                DeviceWrite(devices.standardOutput, data + at, n);
                Check();
                at += n;
            }
        }
        Check();
        if (display.displayActive) std::abort();
    } catch (const ProgramEnd&) {
        // The idle rule ended the door inside a wait: a fresh session next.
    }
    Check();
    return 0;
}
