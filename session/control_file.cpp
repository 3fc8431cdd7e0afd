// The control-file parser.
#include "session/control_file.h"

#include "platform/program_end.h"
#include "session/devices.h"
#include "text/text.h"

namespace {

[[noreturn]] void ReportMalformed(const ControlFile& control, const Str& problem) {
    OutLn(Str("\xFE Error reading CTL file ") + control.fileName);
    OutLn(problem);
    OutLn("\xFE Please correct and run again!");
    EndProgram(0);
}

}  // namespace

int OpenControlFile(ControlFile& control, const Str& path) {
    control.fileName = path;
    control.lineCount = 0;
    return TextOpenRead(control.file, path);
}

void CloseControlFile(ControlFile& control) { FileClose(control.file); }

bool ReadControlEntry(ControlFile& control, uint16_t& lineNumber, Str& name, Str& value) {
    name.Clear();
    value.Clear();
    while (name.empty() || value.empty()) {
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
        if (equals < 0) ReportMalformed(control, Str("\xFE Missing '=' in line ") + LongToStr(lineNumber));
        name = UpperCase(Trim(line.Sub(0, static_cast<size_t>(equals))));
        value = Trim(line.Sub(static_cast<size_t>(equals) + 1));
        if (name.empty())
            ReportMalformed(control, Str("\xFE Missing identifier before '=' in line ") + LongToStr(lineNumber));
        if (value.empty())
            ReportMalformed(control, Str("\xFE Missing value for '") + name + "' in line " + LongToStr(lineNumber));
    }
    return TextEof(control.file) && name.empty();
}
