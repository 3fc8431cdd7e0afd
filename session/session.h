// DoorSession: the toolkit's one session record. There is exactly one
// instance, `door`, alive for the whole run; every module reads and writes
// its fields directly. It starts zero-filled with the defaults given below;
// nothing in it is allocated. State that only one module uses lives in that
// module's own record, declared in its header (`emulation`, `codes`,
// `display`, `input`, `language`, `chat`, ...); ResetToolkit puts every one
// of them back.
#pragma once

#include <cstdint>

#include "boards/images.h"
#include "text/counted_string.h"

using HotkeyHandler = void (*)();
using BoardLogWriter = void (*)(const Str& text);

// The door's minute on the BIOS tick clock (about 18.2 ticks a second):
// always this many ticks, whatever the clock's exact rate.
constexpr uint16_t kTicksPerMinute = 1092;

constexpr int kHotkeySlots = 151;   // indexed by the extended key code 0..150
constexpr int kDriverSlots = 21;    // slot 0 built in, 1..20 registered
constexpr int kMaxDrivers = 20;

// A supported board: RemoteAccess is slot 0, other boards register.
struct BbsDriver {
    bool (*detect)() = nullptr;     // true when this board started the door; loads its files
    void (*finish)() = nullptr;     // run by the exit handler: writes the board's files back
    CountedString<16> name;
};

enum BoardKind : uint8_t { kBoardRemoteAccess = 0, kBoardDriver = 1, kBoardNone = 2 };

struct DoorSession {
    // --- Directories and paths
    // The current directory at start, with a trailing separator: the drop
    // files are looked for here first.
    CountedString<80> startDir;
    // The current directory at start as reported; the exit handler and the
    // DOS shell go back to it.
    CountedString<80> returnDir;
    CountedString<255> programDir;      // directory of the program file, trailing separator
    CountedString<255> exitInfoPath;    // where EXITINFO.BBS is read from and written to
    // The board's system directory (empty = current): CONFIG.RA, USERON.BBS,
    // the language and node files.
    CountedString<255> boardSystemDir;

    // --- Board and driver
    uint8_t boardKind = kBoardNone;     // a BoardKind; kBoardNone also for a CONFIG.RA too old
    bool boardConfigRead = false;       // CONFIG.RA was loaded; chooses the message when no board is found
    BbsDriver drivers[kDriverSlots];    // the registry: slot 0 built in, 1..driverCount registered
    int16_t driverCount = 0;            // registered drivers, at most kMaxDrivers
    int16_t driverIndex = 0;            // the detected driver (its finish runs at exit); 0 = RemoteAccess or none
    // What the board's command line names (session/command_line.h): the drop
    // file or the directory that holds it (empty: none), and the node (0:
    // none). Only the drop-file drivers read them.
    CountedString<255> boardArgument;
    uint8_t boardNodeArgument = 0;

    // --- Mode and terminal
    bool exitHandlerInstalled = false;  // ToolkitInit ran: the exit handler has a toolkit to close
    // While false the output reaches the local screen only, keys come from
    // the local keyboard, waits are plain delays, and the exit handler
    // leaves the board's files alone.
    bool sessionOpen = false;
    bool localMode = false;             // the caller sits at the local keyboard (baud 0): no port is used
    bool ansiOn = true;                 // the caller's terminal understands ANSI (true until the user is known)
    bool avatarOn = false;              // the caller's terminal understands AVATAR; it wins over ANSI
    uint8_t remoteAttr = 7;             // the attribute the caller's terminal is believed to have
    uint8_t comPort = 0;                // from the drop file, 1-based; 0 = none
    uint16_t portIndex = 255;           // FOSSIL port in use, 0-based; 255 = no port (port operations do nothing)
    uint8_t nodeNumber = 1;             // the node (line): node files, UserDoes, the log and the status line
    bool userDoesWritten = false;       // the session got to its node's UserDoes file: the node is known
    bool shareAvailable = false;        // file sharing and locking work; the record locks do nothing without them

    // --- Keyboard and hot keys
    bool hotkeysEnabled = true;         // a hot key may be dispatched (off while one runs: they do not nest)
    HotkeyHandler hotkeys[kHotkeySlots] = {};  // the handler of each extended key code; empty slots do nothing
    Str localKeyBuffer;                 // local keys not yet consumed (extended: 0, code)
    Str remoteKeyBuffer;                // the caller's keys, sequences already translated
    bool lastKeyLocal = false;          // the key delivered last came from the local keyboard, not the caller
    Str stopKeys;                       // keys that stop running output; first char 0 = stopped

    // --- Time supervision (BIOS ticks; kTicksPerMinute make a minute)
    uint32_t lastTick = 0;              // the BIOS count at the last supervision step
    uint64_t lastElapsedTick = 0;       // MonotonicTicks() then (0: none yet); time is counted on it
    uint16_t idleTicks = 0;             // ticks since the caller or the sysop last pressed a key
    uint16_t idleMark = 0;              // idleTicks at the last whole idle minute: the inactivity rule counts from it
    uint16_t minuteTicks = 0;           // ticks not yet charged against the caller's time
    bool clockStopped = false;          // the caller's time does not run down (a chat, a shell)

    // --- Hooks (a door program may put its own in after OpenDoorSession)
    void (*onTimeLeft)(int minutesLeft) = nullptr;  // told each minute charged, with the minutes left
    bool (*onIdle)(int idleMinutes) = nullptr;      // asked each whole idle minute; true: disconnect the caller
    // Writes one line to the board's activity log; the ProBoard driver puts
    // its own writer here when it claims the call.
    BoardLogWriter boardLogWriter = nullptr;

    // --- Prompt texts, fetched once when the session opens
    Str chatBeginText;                  // language text 69, when a sysop chat starts
    Str chatEndText;                    // language text 71, when it ends
    Str shellLeaveText;                 // CR LF, language text 72, CR LF: before the DOS shell
    Str shellReturnText;                // CR LF, language text 73, CR LF: after it
    bool languageWarnings = true;       // unusable language files are reported on screen and in the log

    // --- Machine environment
    bool desqviewPresent = false;       // never on this host
    uint16_t desqviewVersion = 0;       // 0: no DESQview
    uint8_t* videoSegment = nullptr;    // the screen buffer, written straight to by the status line and the emulation

    // --- Board images
    ExitInfoRecord exitInfo = {};       // everything about the caller; written back at exit
    bool exitInfoRead = false;          // exitInfo holds real data: only then is it written back
    // The door has written EXITINFO.BBS itself: ReadExitInfo then reads it
    // again whatever the board.
    bool exitInfoWritten = false;
    UserOnRecord userOnRecord = {};     // the caller's record in USERON.BBS; the DOS shell writes it back
    uint32_t userOnIndex = 0;           // its 0-based record number in USERON.BBS
    bool userOnFound = false;           // the caller's own record was found in USERON.BBS
    ConfigRaRecord boardConfig = {};    // the board's configuration (CONFIG.RA, or filled by a driver)
    ModemRaRecord modemConfig = {};     // the board's modem settings (MODEM.RA, or filled by a driver)
};

extern DoorSession door;

// The caller's terminal takes colour and cursor codes (ANSI or AVATAR); a
// plain one gets ordinary characters only.
inline bool CallerTerminal() { return door.ansiOn || door.avatarOn; }

// Puts all of the toolkit's state back as the program starts (for tests).
void ResetToolkit();
