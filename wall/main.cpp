// The program entry of the wall door: read the wall's settings, open the
// door session, show the wall until the caller leaves. Everything that has
// to happen at the end is done by the exit handler.
#include <cstring>

#include "platform/attach_client.h"
#include "platform/program_end.h"
#include "platform/screen.h"
#include "session/command_line.h"
#include "session/session.h"
#include "session/setup_error.h"
#include "session/startup.h"
#include "terminal/output.h"
#include "wall/wall_config.h"
#include "wall/wall_session.h"
#include "wall/wall_store.h"

#ifndef MURALIS_VERSION
// Has to expand to a string literal, because kVersion joins it to its neighbours by literal
// concatenation; with this fallback the line reads "muralis unknown (TOLK v3.00)".
#define MURALIS_VERSION "unknown"
#endif

namespace {

const char kUsage[] =
    "usage: muralis [DROPFILE|DIR] [NODE]\n"
    "       muralis --attach [NODE]\n"
    "       muralis --help | --version\n"
    "\n"
    "MURALIS, a wall door: the caller sees the latest comments of earlier callers\n"
    "over a picture and may add one. A board starts it for one caller, in the\n"
    "node's directory.\n"
    "\n"
    "  DROPFILE  the drop file the board wrote for the call: DOOR32.SYS, DOOR.SYS\n"
    "            or DORINFOn.DEF (the name tells which)\n"
    "  DIR       the directory that holds the drop file\n"
    "  NODE      the node number (default: the drop file's, else 1)\n"
    "\n"
    "Without arguments the door looks in the current directory: RemoteAccess 2.x\n"
    "(CONFIG.RA here or in $RA), ProBoard ($PROBOARD), then DOOR32.SYS, DOOR.SYS and\n"
    "DORINFO1.DEF. The wall's own files (muralis.cfg, muralis.txt, MURALIS.LOG and\n"
    "the pictures board1.ANS ...) are in the directory of the program as started;\n"
    "link the program into each door directory. Why the door could not start goes\n"
    "to the board's activity log, or to MURALIS.ERR beside the program, and to\n"
    "standard error; when none of those can be written, to the system log.\n"
    "\n"
    "--attach NODE shows node NODE's console (a node running from this program's\n"
    "door directory) on this terminal, with the sysop's keys; Ctrl-\\ detaches.\n"
    "--attach alone lists the running nodes, and attaches when only one runs.\n"
    "\n"
    "Environment: TOLK_COM<n> (the caller's line of COM n: stdio, fd:N, tty:PATH,\n"
    "telnet:fd:N, telnet:stdio, connect:HOST:PORT, listen:PORT; unset, standard\n"
    "input and output, with telnet when they are a TCP connection), TOLK_CHARSET\n"
    "(the caller's character set: cp437, utf8 or auto), TOLK_CONSOLE (the sysop's\n"
    "terminal, or none), TOLK_DRIVE_<X> (the directory of DOS drive X:), TolkChat\n"
    "(the terminal kinds whose chat starts split), RA, PROBOARD, TASK, COMSPEC.\n"
    "See muralis(1).\n";

const char kVersion[] = "muralis " MURALIS_VERSION " (TOLK v3.00)\n";

// The settings come before the session, so a bad muralis.cfg ends the program before the wall is
// drawn. WallStep then runs once per showing until it sets wallDone.
void WallMain() {
    door.languageWarnings = false;
    SpeakerOff();
    // Returns only when every entry was stored; on failure it ends the program itself, so there is
    // no result to test here.
    ReadWallConfig();
    OpenDoorSession();
    // Only reports: a wall, lock or log that cannot be written is still shown to the caller, and
    // each save then fails by itself.
    CheckWallFilesWritable();
    // Set before the first WallStep, since LogComment writes it into the log entry of a saved
    // comment. It holds at most 35 characters.
    wall.callerName = door.exitInfo.userName().get();
    CheckWallAtStart();
    DoorClearScreen();
    while (!wall.wallDone) WallStep();
    // Reached only after the NOSTRING answer. An end noted during a save leaves WallStep as a
    // ProgramEnd exception and skips this line.
    EndProgram(0);
}

}  // namespace

int main(int argc, char** argv) {
    // The argc test keeps strcmp from reading a null argv[1]. The option counts only as the first
    // argument and in this exact spelling.
    if (argc >= 2 && std::strcmp(argv[1], "--attach") == 0) return AttachMain(argc, argv);
    if (AnswerInformationRequest(argc, argv, kUsage, kVersion)) return 0;
    // The same file name that ReadWallConfig appends to door.programDir; keep the two alike.
    SetDoorDirectoryFile("muralis.cfg");
    return RunDoor(argc, argv, WallMain);
}
