// The board registry and detection. RemoteAccess is built into the toolkit
// (slot 0, never called through the table); every other board comes as a
// driver that registers at module initialisation and is asked, in the order
// of registration, whether its board started the door. The first that says
// yes owns the session, and the exit handler later runs its `finish`.
#include "session/registry.h"

#include "boards/ra_files.h"
#include "platform/dos.h"
#include "platform/program_end.h"
#include "session/devices.h"
#include "session/setup_error.h"
#include "text/text.h"

#include <string>

// Adds a driver behind the ones already registered. The slot keeps the name
// cut to 16 characters; a 21st registration ends the program (exit code 0)
// after naming the driver in full, on the local screen since the session is
// not open at module initialisation.
void RegisterBbsDriver(bool (*detect)(), void (*finish)(), const Str& name) {
    if (door.driverCount >= kMaxDrivers) {
        OutLn("Too many BBS systems!");
        Out(name);
        OutLn(" will not be detected !!!\a\a\a");
        ReportSetupError("Too many BBS systems! " + name.str() + " will not be detected !!!");
        EndProgram(0);
    }
    ++door.driverCount;
    BbsDriver& slot = door.drivers[door.driverCount];
    slot.detect = detect;
    slot.finish = finish;
    slot.name = name;
}

// True when `fileName` is in the current directory, or in the directory the
// environment variable `variable` names (an unset or empty variable means
// the current directory again). Any kind of directory entry counts, as with
// a DOS search for any attributes.
bool FindBoardFile(const Str& fileName, const char* variable) {
    Str found;
    if (FindFirst(fileName, found)) return true;
    Str path = AddBackslash(GetEnv(variable)) + fileName;
    return FindFirst(path, found);
}

// RemoteAccess's system directory comes from RA first; the configuration
// then replaces it by its own system path.
void LocateRemoteAccess() {
    Str ra = GetEnv("RA");
    door.boardSystemDir = ra.empty() ? ra : AddBackslash(ra);
    ReadBoardConfig();
}

// Finds the board that started the door: RemoteAccess (a Config.RA here or
// in $RA, of version 2.00 or later), else the registered drivers in order,
// the first that answers being the one detected. Returns only when one was
// found; otherwise reports it (an incompatible RemoteAccess version when
// CONFIG.RA was read, no board at all else, with where the command line
// pointed) and ends the program with exit code 0.
void DetectBoard() {
    door.boardKind = kBoardNone;
    door.driverIndex = 0;

    if (FindBoardFile("Config.RA", "RA")) {
        door.boardKind = kBoardRemoteAccess;
        LocateRemoteAccess();   // may set boardKind back to none (too old)
    }

    if (door.boardKind == kBoardNone && door.driverCount > 0) {
        do {
            ++door.driverIndex;
            bool (*detect)() = door.drivers[door.driverIndex].detect;
            if (detect && detect()) door.boardKind = kBoardDriver;
        } while (door.boardKind != kBoardDriver && door.driverIndex < door.driverCount);
    }

    if (door.boardKind == kBoardNone) {
        door.driverIndex = 0;
        const char* message = door.boardConfigRead ? " \xFE Incompatible Remote Access version"
                                                   : " \xFE No BBS system detected, halting !";
        OutLn(message);
        // Where the board's command line pointed is what a sysop gets wrong
        // most often (a node directory of another board, a misspelt macro).
        std::string record = message;
        if (!door.boardArgument.empty())
            record += " (looked where the command line says: " + door.boardArgument.str() + ")";
        ReportSetupError(record);
        EndProgram(0);
    }
}
