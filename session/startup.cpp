// The frame of the door: module initialisation in its fixed order, the
// toolkit's start-up, the opening of the door session and the exit handler.
//
// A door program calls RunDoor with its main procedure and simply ends: the
// exit handler, which every way out passes through exactly once, writes the
// board's files back and restores the machine.
#include "session/startup.h"

#include "boards/drop_files.h"
#include "boards/proboard.h"
#include "boards/ra_files.h"
#include "platform/attach_protocol.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/hostport.h"
#include "platform/scan_codes.h"
#include "platform/screen.h"
#include "session/command_line.h"
#include "session/devices.h"
#include "session/registry.h"
#include "session/session.h"
#include "supervision/hotkeys.h"
#include "supervision/language.h"
#include "supervision/status_line.h"
#include "supervision/supervision.h"
#include "sysop/chat.h"
#include "sysop/node_files.h"
#include "sysop/shell.h"
#include "terminal/fossil.h"
#include "terminal/input.h"
#include "terminal/output.h"
#include "text/text.h"

#include <initializer_list>

namespace {

void DoNothing() {}

void (*doorProgram)() = nullptr;

void DoorBody() {
    InitialiseModules();
    doorProgram();
    EndProgram(0);
}

// Runs one step of the exit handler; an end raised inside it (a flush that
// meets a lost carrier, say) must not cost the board its exit information.
template <typename Step>
void GuardedStep(Step step) {
    try {
        step();
    } catch (const ProgramEnd&) {
    }
}

// The activity log's line for an end by a run-time error (none for others).
void LogRunError(const ProgramEnd& end) {
    if (end.errorNumber <= 0 || !end.hasErrorAddress) return;
    char address[10];
    FormatErrorAddress(end.errorAddress, address);
    GuardedStep([&] {
        AppendActivityLog(Str("Runtime error ") + LongToStr(end.errorNumber) + " at " + address +
                          " within door, back to the BBS.");
    });
}

// The node's line in `muralis --attach`'s listing: the caller, the minutes
// left and whether the caller wants a chat.
void DescribeNode(std::string& line) {
    line = std::string(door.exitInfo.userName().get().view()) + kAttachFieldSeparator +
           std::to_string(door.exitInfo.timeLeft()) + kAttachFieldSeparator +
           (door.exitInfo.wantsChat() ? "1" : "0");
}

// A headless door lets its sysop attach from another terminal; why it
// cannot goes to the activity log.
void OfferAttach() {
    std::string why;
    if (!ConsoleOfferAttach(std::string(Str(door.programDir).view()).c_str(), door.nodeNumber, DescribeNode, why))
        AppendActivityLog(Str("No sysop attach for this node: ") + Str(std::string_view(why)));
}

}  // namespace

// Module initialisation in its fixed order: the text utilities, the
// toolkit core, the board drivers (ProBoard, then the drop-file boards) and
// the chat, each later one filling tables an earlier one emptied. Run once
// by the program entry before any door code.
void InitialiseModules() {
    DetectDesqview();
    ToolkitInit();
    ProBoardModuleInit();
    DropFileModuleInit();
    ChatModuleInit();
}

// The toolkit's start-up: the exit handler armed, the program and start
// directories, the board's command line, the built-in hot keys in their
// slots (every other slot empty), registry slot 0 for RemoteAccess, and the
// COM port and node number at their defaults.
void ToolkitInit() {
    door.exitHandlerInstalled = true;

    Str program = ProgramPath();
    while (!program.empty() && program[program.size() - 1] != '\\' && program[program.size() - 1] != '/')
        program.Truncate(program.size() - 1);
    door.programDir = program;

    Str current;
    GetCurrentDir(current);
    // A directory that does not fit the record (with its separator) would be
    // cut into the name of another one (".../node10" into ".../node1"). Both
    // then stay empty: the drop files are found by their plain names in the
    // current directory, which is still the start directory, and the end
    // leaves the directory as it is.
    if (AddBackslash(current).size() > sizeof door.startDir.ch) current.Clear();
    door.returnDir = current;
    door.startDir = AddBackslash(Str(door.returnDir));

    // The rest of the board's command line: the drop file and the node.
    ReadBoardArguments();

    for (auto& slot : door.hotkeys) slot = nullptr;
    door.hotkeysEnabled = true;

    // The toolkit's own sysop keys, each in the slot of the scan code that
    // follows the 0 byte; the chat module fills Alt-C afterwards.
    door.hotkeys[kScanAltQ] = HotkeyQuit;
    door.hotkeys[kScanAltO] = HotkeyPagingOptions;
    door.hotkeys[kScanAltS] = HotkeySecurity;
    door.hotkeys[kScanAltG] = HotkeyLineNoise;
    door.hotkeys[kScanAltH] = HotkeyHangUp;
    door.hotkeys[kScanAltJ] = HotkeyDosShell;
    door.hotkeys[kScanAltL] = HotkeyLockOut;
    door.hotkeys[kScanAltN] = HotkeySysopNext;
    door.hotkeys[kScanUp] = HotkeyMoreTime;
    door.hotkeys[kScanDown] = HotkeyLessTime;
    for (int n = 0; n < 10; ++n) door.hotkeys[kScanAltF1 + n] = kFunctionKeyHotkeys[n];

    door.clockStopped = false;

    door.drivers[0].detect = nullptr;
    door.drivers[0].finish = DoNothing;
    door.drivers[0].name = "RA v2.00";

    door.comPort = 0;
    door.nodeNumber = 1;
}

// Opens the door session. Every call clears the board images, puts the
// defaults in and detects the board (which ends the program when none is
// found); only the first goes on: the caller's files, the language, the
// prompt texts, the caller's line, the door devices, the first supervision
// step, the status line, the hooks, the node's UserDoes file, the sharing
// test, the caller's terminal flavour and character set, and a clear screen.
void OpenDoorSession() {
    SetBreakChecking(false);

    door.boardConfigRead = false;
    door.exitInfoRead = false;

    door.exitInfoPath = ExpandPath(Str(door.startDir) + "EXITINFO.BBS");

    door.exitInfo = ExitInfoRecord{};
    door.boardConfig = ConfigRaRecord{};
    door.modemConfig = ModemRaRecord{};

    door.boardConfig.logFileName() = Str(door.programDir) + "TOLK.LOG";
    door.boardConfig.statusBackground() = 7;
    door.boardConfig.windowForeground() = 7;

    door.ansiOn = true;

    DetectBoard();

    // Direct video writes and snow checking have no meaning on this host:
    // the console is always drawn from the screen buffer.

    if (door.sessionOpen) return;
    door.sessionOpen = true;

    localAttr = 7;
    door.remoteAttr = 7;
    ScreenClear();

    if (door.boardKind == kBoardRemoteAccess) {
        ReadExitInfo();
        ReadDorInfo();
    }

    SelectLanguage();

    door.chatBeginText = GetLanguageText(kTextChatBegin);
    door.chatEndText = GetLanguageText(kTextChatEnd);
    door.shellLeaveText = Str("\r\n") + GetLanguageText(kTextShellLeave) + "\r\n";
    door.shellReturnText = Str("\r\n") + GetLanguageText(kTextShellReturn) + "\r\n";

    door.localMode = door.exitInfo.baud() == 0;

    OpenSessionPort();
    // Whatever the line is, it is known now; a console held back until then
    // opens unless the line is its terminal.
    ConsoleCallerLineIs(-1);
    OfferAttach();

    InstallDoorDevices();
    SupervisePortWaits(true);

    SupervisionTick();

    // The page the board recorded is drawn even though it counts as shown.
    RedrawStatusPage();

    door.onTimeLeft = DefaultTimeWarning;
    door.onIdle = DefaultInactivityHandler;

    WriteUserDoes("Using a door created with TOLK v3.00");
    door.userDoesWritten = true;

    door.shareAvailable = CheckShareAvailable();

    door.ansiOn = (door.exitInfo.attributes() & kAttrAnsi) != 0;
    door.avatarOn = (door.exitInfo.attributes2() & kAttr2Avatar) != 0;

    SelectCallerCharset();
    DoorClearScreen();
}

// Makes the standard input and output door devices, keeping copies of both
// for the exit handler; the copy of the output is also the local output.
// A device that fails to open is a run-time error.
void InstallDoorDevices() {
    devices.savedInput = devices.standardInput;
    devices.savedOutput = devices.standardOutput;
    devices.localOutput = devices.standardOutput;

    for (TextDevice* device : {&devices.standardInput, &devices.standardOutput})
        if (MakeDoorDevice(*device, device == &devices.standardInput) != 0) RunError(kErrFileNotOpen);
    devices.doorDevicesInstalled = true;
}

// Every way of ending the program comes here exactly once (nothing before
// ToolkitInit). With the session open: the status line off, a run-time
// error logged, the caller's output drained in the default colour, the port
// and the language file closed, the standard devices put back, the board's
// files written back (the detected driver's finish, or EXITINFO.BBS) and,
// once the node is known, its UserDoes file removed; always the speaker
// silenced and the start directory restored. Each step survives an end
// raised inside it; one raised by the write-back is raised again at the end.
void DoorExitHandler(const ProgramEnd& end) {
    if (!door.exitHandlerInstalled) return;
    // No sysop command may start while the door is ending, and no minute be
    // charged while it drains the caller's line.
    door.hotkeysEnabled = false;
    SupervisePortWaits(false);

    bool writeBackEnded = false;
    ProgramEnd writeBackEnd;
    if (door.sessionOpen) {
        // The status line goes; the board gets the caller's page back.
        uint8_t page = door.exitInfo.statusLinePage();
        GuardedStep([] { ShowStatusPage(kStatusPageOff); });
        door.exitInfo.statusLinePage() = page;

        LogRunError(end);
        GuardedStep([] {
            if (CarrierPresent()) {
                ResetCallerColour();
                RestoreCallerTerminal();
                WaitUntilSent();
            }
        });
        if (!door.localMode) GuardedStep([] { ClosePort(); });
        GuardedStep([] { CloseLanguageFile(); });

        // The line is closed: from here the exit path's own messages (a
        // write-back that fails) go to the local screen, never through a
        // door output whose poll would take the closed port for a lost
        // carrier.
        if (devices.doorDevicesInstalled) {
            devices.standardInput = devices.savedInput;
            devices.standardOutput = devices.savedOutput;
            devices.doorDevicesInstalled = false;
        }
        try {
            if (door.driverIndex > 0)
                door.drivers[door.driverIndex].finish();
            else
                WriteExitInfo();
        } catch (const ProgramEnd& e) {
            writeBackEnded = true;
            writeBackEnd = e;
            // A write that failed after the file opened is a run-time error
            // of its own, logged like the one that may have ended the door.
            LogRunError(e);
        }
        // Whatever the write-back did, the node is no longer in the door: a
        // UserDoes file left behind would show it in the who's-on list for
        // ever. A door that never had its caller's record (EXITINFO.BBS
        // missing or broken from the start) never learned its node either,
        // and must not take the file of the node it defaults to, another
        // node's.
        if (door.exitInfoRead || door.userDoesWritten) GuardedStep([] { RemoveUserDoes(); });
    }
    SpeakerOff();
    // The directory goes back even when the write-back ended the program: a
    // board must never be left in the node directory of someone else.
    if (!door.returnDir.empty()) ChangeDir(Str(door.returnDir));
    if (writeBackEnded) throw writeBackEnd;
}

// Runs a door program: notes the program's descriptors, path and command
// line, opens the console, initialises the modules, runs `doorMain`, and
// ends through the exit handler. Returns the exit code for main().
int RunDoor(int argc, char** argv, void (*doorMain)()) {
    NoteInheritedDescriptors();
    SetProgramArgument(argc > 0 ? argv[0] : "");
    SetBoardArguments(argc, argv);
    doorProgram = doorMain;
    ConsoleOpen();
    int code = RunProgram(DoorBody, DoorExitHandler);
    ConsoleClose();
    return code;
}
