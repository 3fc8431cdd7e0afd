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
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/hostport.h"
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

bool exitHandlerInstalled = false;

// The standard devices as they were before the session made them door
// devices; the exit handler puts them back.
TextDevice savedOutput;
TextDevice savedInput;
bool devicesInstalled = false;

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

}  // namespace

void InitialiseModules() {
    DetectDesqview();
    ToolkitInit();
    ProBoardModuleInit();
    DropFileModuleInit();
    ChatModuleInit();
}

void ToolkitInit() {
    exitHandlerInstalled = true;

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
    // follows the 0 byte; the chat module fills Alt-C (46) afterwards.
    door.hotkeys[16] = HotkeyQuit;           // Alt-Q
    door.hotkeys[24] = HotkeyPagingOptions;  // Alt-O
    door.hotkeys[31] = HotkeySecurity;       // Alt-S
    door.hotkeys[34] = HotkeyLineNoise;      // Alt-G
    door.hotkeys[35] = HotkeyHangUp;         // Alt-H
    door.hotkeys[36] = HotkeyDosShell;       // Alt-J
    door.hotkeys[38] = HotkeyLockOut;        // Alt-L
    door.hotkeys[49] = HotkeySysopNext;      // Alt-N
    door.hotkeys[72] = HotkeyMoreTime;       // Up
    door.hotkeys[80] = HotkeyLessTime;       // Down
    for (int n = 0; n < 10; ++n) door.hotkeys[104 + n] = kFunctionKeyHotkeys[n];  // Alt-F1 .. Alt-F10

    door.clockStopped = false;

    door.drivers[0].detect = nullptr;
    door.drivers[0].finish = DoNothing;
    door.drivers[0].name = "RA v2.00";

    door.comPort = 0;
    door.nodeNumber = 1;
}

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

    door.chatBeginText = GetLanguageText(69);
    door.chatEndText = GetLanguageText(71);
    door.shellLeaveText = Str("\r\n") + GetLanguageText(72) + "\r\n";
    door.shellReturnText = Str("\r\n") + GetLanguageText(73) + "\r\n";

    door.localMode = door.exitInfo.baud() == 0;

    OpenSessionPort();
    // Whatever the line is, it is known now; a console held back until then
    // opens unless the line is its terminal.
    ConsoleCallerLineIs(-1);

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

void InstallDoorDevices() {
    savedInput = standardInput;
    savedOutput = standardOutput;
    localOutput = standardOutput;

    for (TextDevice* device : {&standardInput, &standardOutput})
        if (MakeDoorDevice(*device, device == &standardInput) != 0) RunError(kErrFileNotOpen);
    devicesInstalled = true;
}

void DoorExitHandler(const ProgramEnd& end) {
    if (!exitHandlerInstalled) return;
    // No sysop command may start while the door is ending, and no minute be
    // charged while it drains the caller's line.
    door.hotkeysEnabled = false;
    SupervisePortWaits(false);

    bool writeBackEnded = false;
    ProgramEnd writeBackEnd;
    if (door.sessionOpen) {
        // The status line goes; the board gets the caller's page back.
        uint8_t page = door.exitInfo.statusLinePage();
        GuardedStep([] { ShowStatusPage(10); });
        door.exitInfo.statusLinePage() = page;

        LogRunError(end);
        GuardedStep([] {
            if (CarrierPresent()) {
                FlushOutput();
                ResetCallerColour();
                WaitUntilSent();
            }
        });
        if (!door.localMode) GuardedStep([] { ClosePort(); });
        GuardedStep([] { CloseLanguageFile(); });

        // The line is closed: from here the exit path's own messages (a
        // write-back that fails) go to the local screen, never through a
        // door output whose poll would take the closed port for a lost
        // carrier.
        if (devicesInstalled) {
            standardInput = savedInput;
            standardOutput = savedOutput;
            devicesInstalled = false;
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
