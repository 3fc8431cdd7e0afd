// DOS services on the host: files with sharing modes, text and record files,
// paths, directories, environment, byte-range locks. Paths are texts as the
// board and the door build them ("C:\RA\CONFIG.RA", "Config.RA"); they are
// translated to host paths at every open (see HostPath).
//
// Every operation returns a DOS error number (0 = success) unless it says
// otherwise; callers that the run-time library would check turn a non-zero
// result into a run-time error with IoCheck.
#pragma once

#include <cstdint>
#include <string>

#include "text/counted_string.h"

// DOS error numbers the door tests.
enum DosError : int {
    kDosOk = 0,
    kDosInvalidFunction = 1,
    kDosFileNotFound = 2,
    kDosPathNotFound = 3,
    kDosTooManyOpenFiles = 4,
    kDosAccessDenied = 5,
    kDosInvalidHandle = 6,
    kDosLockViolation = 33,  // a byte range locked by another process
    kDosReadFault = 100,   // run-time library: disk read error / read past end
    kDosWriteFault = 101,  // disk write error (disk full)
    kDosNotOpen = 103,
};

// An open mode, as DOS's file-mode byte: access in the low bits, sharing in
// bits 4 to 6. Record opens take both; creates and text opens, whose access
// the call itself fixes, take the sharing bits only.
enum : uint8_t {
    kAccessRead = 0x00,
    kAccessWrite = 0x01,
    kAccessReadWrite = 0x02,
    kShareCompat = 0x00,
    kShareDenyAll = 0x10,
    kShareDenyWrite = 0x20,
    kShareDenyRead = 0x30,
    kShareDenyNone = 0x40,
    kDefaultFileMode = kAccessReadWrite | kShareCompat,
};

// An open file: record file or text file.
struct DosFile {
    int fd = -1;
    int lockFd = -1;            // extra description holding a deny-all lock on a read-only open
    uint32_t recordSize = 128;
    bool isText = false;
    bool writable = false;
    // Text reading state.
    uint8_t buffer[512];
    uint32_t bufferPos = 0, bufferLen = 0;
    bool textEnded = false;     // physical end or Ctrl-Z seen
    Str name;                   // the path as given
};

// Record files.
int FileOpen(DosFile& f, const Str& path, uint32_t recordSize, uint8_t mode = kDefaultFileMode);
int FileOpenRegular(DosFile& f, const Str& path, uint32_t recordSize, uint8_t mode = kDefaultFileMode);
int FileCreate(DosFile& f, const Str& path, uint32_t recordSize, uint8_t sharing = kShareCompat);
int FileRead(DosFile& f, void* buffer, uint32_t records, uint32_t* recordsRead);
int FileWrite(DosFile& f, const void* buffer, uint32_t records, uint32_t* recordsWritten);
int FileSeek(DosFile& f, uint32_t record);
int FileSizeRecords(DosFile& f, uint32_t* records);  // whole records only
int FileSizeBytes(DosFile& f, uint64_t* bytes);
int FileClose(DosFile& f);

// Text files. Lines end at CR LF or LF; Ctrl-Z ends the file; lines written
// end in CR LF.
int TextOpenRead(DosFile& f, const Str& path, uint8_t sharing = kShareCompat);
int TextCreate(DosFile& f, const Str& path, uint8_t sharing = kShareCompat);
int TextAppend(DosFile& f, const Str& path, uint8_t sharing = kShareCompat);
// Reads one line, keeping at most `maxLength` characters (the rest of a
// longer line is skipped).
int TextReadLine(DosFile& f, Str& line, uint8_t maxLength = 255);
bool TextEof(DosFile& f);
int TextWrite(DosFile& f, const Str& text);
int TextWriteLine(DosFile& f, const Str& text);

// Cuts the file at its current position.
int FileTruncate(DosFile& f);
// Makes what was written to the file durable (on the disk, not only in the
// host's cache), so that a crash or a power cut after it cannot take it
// back; a full disk that the host reports only now is error 101.
int FileSync(DosFile& f);
// The same for the names in the directory that holds `path` (a file just
// renamed there).
int SyncDirectoryOf(const Str& path);
// Gives an open file the permissions of the file at `path` (and its owner
// and group, as far as the host lets the door give them), so that a file
// replaced by renaming another over it keeps them. Returns the DOS error.
int FileTakeModeOf(DosFile& f, const Str& path);

int FileErase(const Str& path);
int FileRename(const Str& from, const Str& to);  // replaces `to` atomically
bool FileExists(const Str& path);
// First file matching a name or a pattern with * and ? (any attributes).
// `found` is the file's name without its directory.
bool FindFirst(const Str& pattern, Str& found);

// The full host path of the file `path` names once the symbolic links at
// its end are followed (the file a link points to, in its own directory).
int ResolveLinks(const Str& path, Str& resolved);
enum class PathKind { kMissing, kFile, kDirectory, kOther };
PathKind KindOfPath(const Str& path);   // links followed
// A DOS error in words for a sysop, with the host's reason for the last
// failing file operation: "access denied (Read-only file system)".
Str FileErrorText(int error);

Str GetEnv(const char* name);                   // empty when absent
void SetEnv(const char* name, const Str& value);
void SetProgramArgument(const char* argv0);     // by the program entry
Str ProgramPath();                              // full path of the program file
int GetCurrentDir(Str& dir);
int ChangeDir(const Str& dir);
Str ExpandPath(const Str& path);                // to a full path

// Byte-range locks (DOS function 5Ch) and the SHARE check.
int LockRange(DosFile& f, uint64_t offset, uint64_t length);
int UnlockRange(DosFile& f, uint64_t offset, uint64_t length);
bool ShareInstalled();

// Raises a run-time error for a non-zero DOS error.
void IoCheck(int error);

// Translates a DOS path to a host path: "\" and "/" separate, "X:" maps to
// $TOLK_DRIVE_X, each component is matched exactly and then without regard
// to case. With `forCreate` the last component may be missing (it keeps the
// case given unless a file of another case exists). Returns the DOS error.
int HostPath(const Str& dosPath, bool forCreate, std::string& hostPath);
