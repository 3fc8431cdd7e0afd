// The control-file parser.
#include "session/control_file.h"

#include "platform/program_end.h"
#include "session/devices.h"
#include "session/setup_error.h"
#include "text/text.h"

#include <string>

namespace {

// One line in one write statement. The pieces may together pass 255
// characters (a long path or name), so they are not joined in a Str.
void WriteLine(std::string text) {
    text += "\r\n";
    DeviceWrite(devices.standardOutput, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

[[noreturn]] void ReportMalformed(const ControlFile& control, const std::string& problem) {
    WriteLine("\xFE Error reading CTL file " + control.fileName.str());
    WriteLine(problem);
    WriteLine("\xFE Please correct and run again!");
    ReportSetupError("Error reading CTL file " + control.fileName.str() + ": " + problem.substr(2));
    EndProgram(0);
}

std::string Number(uint16_t n) { return std::to_string(n); }

}  // namespace

// Opens a control file for reading, its line count at 0; returns the DOS
// error (0 = open).
int OpenControlFile(ControlFile& control, const Str& path) {
    control.fileName = path;
    control.lineCount = 0;
    return TextOpenRead(control.file, path);
}

void CloseControlFile(ControlFile& control) { FileClose(control.file); }

// Reads the next setting: blank lines and ";" comments are skipped, the
// name is trimmed and upper-cased, the value trimmed. Returns false with
// `name` and `value` set and `lineNumber` the setting's line; returns true
// at the end of the file (or after line 65535, the last one counted) with
// both empty. A line without "=", name or value is reported with the file's
// name and the line number, and the program ends with exit code 0.
bool ReadControlEntry(ControlFile& control, uint16_t& lineNumber, Str& name, Str& value) {
    name.Clear();
    value.Clear();
    while (name.empty() || value.empty()) {
        // The line count is a 16-bit number: a file cannot hold more lines
        // than it counts, so the rest of a bigger one (a huge file standing
        // in for the settings) is never read.
        if (control.lineCount == UINT16_MAX) break;
        if (TextEof(control.file)) break;
        Str line;
        IoCheck(TextReadLine(control.file, line, 255));
        ++control.lineCount;
        lineNumber = control.lineCount;

        int comment = line.Find(';');
        if (comment >= 0) line.Truncate(static_cast<size_t>(comment));
        line = Trim(line);
        if (line.empty()) continue;

        int equals = line.Find('=');
        if (equals < 0) ReportMalformed(control, "\xFE Missing '=' in line " + Number(lineNumber));
        name = UpperCase(Trim(line.Sub(0, static_cast<size_t>(equals))));
        value = Trim(line.Sub(static_cast<size_t>(equals) + 1));
        if (name.empty()) ReportMalformed(control, "\xFE Missing identifier before '=' in line " + Number(lineNumber));
        if (value.empty())
            ReportMalformed(control, "\xFE Missing value for '" + name.str() + "' in line " + Number(lineNumber));
    }
    return (control.lineCount == UINT16_MAX || TextEof(control.file)) && name.empty();
}
