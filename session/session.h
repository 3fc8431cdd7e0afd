// DoorSession: the toolkit's one state record. There is exactly one instance,
// `door`, alive for the whole run; every module reads and writes its fields
// directly. It starts zero-filled with the defaults given below; nothing in
// it is allocated.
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
    CountedString<80> startDir;         // current directory at start, with a trailing separator
    CountedString<80> returnDir;        // current directory at start, as reported
    CountedString<255> programDir;      // directory of the program file, trailing separator
    CountedString<255> exitInfoPath;    // where EXITINFO.BBS is read from and written to
    CountedString<255> boardSystemDir;  // the board's system directory (empty = current)

    // --- Board and driver
    uint8_t boardKind = kBoardNone;
    bool boardConfigRead = false;       // CONFIG.RA was loaded
    BbsDriver drivers[kDriverSlots];
    int16_t driverCount = 0;
    int16_t driverIndex = 0;            // the detected driver; 0 = RemoteAccess or none
    // What the board's command line names (session/command_line.h): the drop
    // file or the directory that holds it (empty: none), and the node (0:
    // none). Only the drop-file drivers read them.
    CountedString<255> boardArgument;
    uint8_t boardNodeArgument = 0;

    // --- Mode and terminal
    bool exitHandlerInstalled = false;  // ToolkitInit ran: the exit handler has a toolkit to close
    bool sessionOpen = false;           // false: local screen and keyboard only
    bool localMode = false;             // the caller sits at the local keyboard (baud 0)
    bool ansiOn = true;
    bool avatarOn = false;
    uint8_t remoteAttr = 7;             // the attribute the caller's terminal is believed to have
    uint8_t comPort = 0;                // from the drop file, 1-based; 0 = none
    uint16_t portIndex = 255;           // FOSSIL port in use, 0-based; 255 = no port
    uint8_t nodeNumber = 1;
    bool userDoesWritten = false;       // the session got to its node's UserDoes file: the node is known
    bool shareAvailable = false;

    // --- Keyboard and hot keys
    bool hotkeysEnabled = true;
    HotkeyHandler hotkeys[kHotkeySlots] = {};
    Str localKeyBuffer;                 // local keys not yet consumed (extended: 0, code)
    Str remoteKeyBuffer;                // the caller's keys, sequences already translated
    bool lastKeyLocal = false;
    Str stopKeys;                       // keys that stop running output; first char 0 = stopped

    // --- Time supervision (BIOS ticks; 1092 make a minute)
    uint32_t lastTick = 0;              // the BIOS count at the last supervision step
    uint64_t lastElapsedTick = 0;       // MonotonicTicks() then (0: none yet); time is counted on it
    uint16_t idleTicks = 0;
    uint16_t idleMark = 0;
    uint16_t minuteTicks = 0;
    bool clockStopped = false;

    // --- Hooks
    void (*onTimeLeft)(int minutesLeft) = nullptr;
    bool (*onIdle)(int idleMinutes) = nullptr;
    // Writes one line to the board's activity log; the ProBoard driver puts
    // its own writer here when it claims the call.
    BoardLogWriter boardLogWriter = nullptr;

    // --- Prompt texts, fetched once when the session opens
    Str chatBeginText;
    Str chatEndText;
    Str shellLeaveText;
    Str shellReturnText;
    bool languageWarnings = true;

    // --- Machine environment
    bool desqviewPresent = false;
    uint16_t desqviewVersion = 0;
    uint8_t* videoSegment = nullptr;    // the screen buffer

    // --- Board images
    ExitInfoRecord exitInfo = {};
    bool exitInfoRead = false;
    bool exitInfoWritten = false;
    UserOnRecord userOnRecord = {};
    uint32_t userOnIndex = 0;
    bool userOnFound = false;           // the caller's own record was found in USERON.BBS
    ConfigRaRecord boardConfig = {};
    ModemRaRecord modemConfig = {};
};

extern DoorSession door;

// Puts all of the toolkit's state back as the program starts (for tests).
void ResetToolkit();
