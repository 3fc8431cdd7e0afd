// The boards sysops run today that leave one text drop file for a door and
// read nothing back: DOOR32.SYS, DOOR.SYS and DORINFOn.DEF. Each is a
// registered driver, asked after ProBoard in that order; each fills the
// same images as the RemoteAccess and ProBoard readers, so that the rest of
// the door works unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/counted_string.h"

// The drivers' own state, alive for the whole run.
struct DropFileDriver {
    // The board log of these boards: they give none, so the door keeps its
    // own beside the program. The full path is kept here, since the
    // configuration field holds only 60 characters and a deeper door
    // directory would have the log written to a cut-off (different) path.
    Str logPath;
};
extern DropFileDriver dropFiles;

void DropFileModuleInit();   // registers the three drivers (module initialisation)
// Each true when its file names a caller and no RemoteAccess is configured.
bool DetectDoor32();
bool DetectDoorSys();
bool DetectDorInfo();
void FinishDropFile();        // these boards read nothing back

// A drop file as read: its first lines, each trimmed; a line past the end
// reads as empty.
constexpr size_t kDropFileLines = 52;
constexpr uint32_t kDropFileBytes = 16384;   // no drop file is longer; the rest is not read
struct DropLines {
    Str lines[kDropFileLines];
    size_t count = 0;
    Str operator[](size_t number) const;   // 1-based
};
// Reads the first lines of the file at `path`; false when it cannot.
bool ReadDropLines(const Str& path, DropLines& lines);

// What a drop file says about the call, in the form the images take.
enum class Emulation : uint8_t { kPlain, kAnsi, kAvatar, kRip };
struct DropCall {
    bool local = false;          // the caller sits at the local keyboard
    uint32_t baud = 0;           // connect speed as the file gives it
    uint8_t comPort = 1;         // the COM port of a remote caller
    int32_t telnetHandle = -1;   // DOOR32.SYS: the descriptor of the caller's socket
    Str name;                    // empty: the file names no caller
    Str alias;
    Str location;
    Str voicePhone;
    Str dataPhone;
    Str lastCallDate;            // MM-DD-YY as the board writes it
    Str birthDate;
    Str sysopName;
    uint16_t security = 0;
    uint16_t timeLeft = 60;
    uint16_t screenLength = 24;
    int32_t timesCalled = 0;
    int16_t userRecord = 0;      // 0-based, as RemoteAccess keeps it
    uint8_t node = 0;            // 0: the file gives none
    Emulation emulation = Emulation::kAnsi;
};
// What each drop file says, line by line.
DropCall ParseDoor32(const DropLines& lines);
DropCall ParseDoorSys(const DropLines& lines);
DropCall ParseDorInfo(const DropLines& lines);

// Fills the images from a call found in directory `dir`.
void ApplyDropCall(const DropCall& call, const Str& dir);

// The board-log writer while one of these boards started the door.
void WriteDropFileLogLine(const Str& text);
