// Reading the wall's control file.
#include "wall/wall_config.h"

#include "platform/program_end.h"
#include "session/control_file.h"
#include "session/devices.h"
#include "session/session.h"
#include "session/setup_error.h"
#include "text/text.h"
#include "wall/wall_session.h"

#include <string>

namespace {

// Stores the value under its key; false for a key the wall does not know.
bool StoreSetting(const Str& name, const Str& value) {
    struct Key {
        const char* name;
        void (*store)(const Str&);
    };
    static const Key keys[] = {
        {"BBSNAME", [](const Str& v) { wall.config.bbsName = v; }},
        {"ANSIFILEPATH", [](const Str& v) { wall.config.ansiFilePath = v; }},
        {"ASCIIFILEPATH", [](const Str& v) { wall.config.asciiFilePath = v; }},
        {"HTMLFILEPATH", [](const Str& v) { wall.config.htmlFilePath = v; }},
        {"ASKFORINPUTSTRING", [](const Str& v) { wall.config.askForInputString = v; }},
        {"ENTERSTRING", [](const Str& v) { wall.config.enterString = v; }},
        {"YESSTRING", [](const Str& v) { wall.config.yesString = v; }},
        {"NOSTRING", [](const Str& v) { wall.config.noString = v; }},
        {"SAVESTRING", [](const Str& v) { wall.config.saveString = v; }},
        {"BOARDNUMBERS", [](const Str& v) { wall.config.boardNumbers = v; }},
        {"NUMBERS", [](const Str& v) { wall.config.numbers = v; }},
    };
    for (const auto& key : keys) {
        if (name == key.name) {
            key.store(value);
            return true;
        }
    }
    return false;
}

}  // namespace

// Fills wall.config from programDir + "muralis.cfg". A missing file, a
// malformed line or a key the wall does not know ends the program (exit
// code 0) after a report on the screen, in the log and on standard error.
void ReadWallConfig() {
    ControlFile control;
    Str path = Str(door.programDir) + "muralis.cfg";
    if (OpenControlFile(control, path) != 0) {
        // Without its settings the wall has no prompts and no key answers
        // them: the caller would sit before it until the inactivity rule
        // throws him out. The sysop is told instead, and the call goes back.
        std::string report = "\xFE Error opening " + path.str() + "!";
        std::string line = report + "\r\n";
        DeviceWrite(devices.standardOutput, reinterpret_cast<const uint8_t*>(line.data()), line.size());
        ReportSetupError(report);
        EndProgram(0);
    }
    uint16_t lineNumber = 0;
    Str name, value;
    while (!ReadControlEntry(control, lineNumber, name, value)) {
        if (!StoreSetting(name, value)) {
            OutLn("MURALIS.CFG READ Error !!");
            OutLn("evtl. Verzeichnis \x81" "berpr\x81" "fen!");
            // A long name and the line number may pass 255 characters
            // together: the line is built outside a Str and written whole.
            std::string report = "... oder Fehler beim Einlesen der Variablen : " + name.str() + " in Zeile :" +
                                 std::to_string(lineNumber) + "\r\n";
            DeviceWrite(devices.standardOutput, reinterpret_cast<const uint8_t*>(report.data()), report.size());
            ReportSetupError("MURALIS.CFG READ Error !! Unknown setting " + name.str() + " in line " +
                             std::to_string(lineNumber) + " of " + path.str());
            CloseControlFile(control);
            // Running with half the settings would look like a working wall
            // that ignores the sysop's file; stop as after a malformed line.
            EndProgram(0);
        }
    }
    CloseControlFile(control);
}
