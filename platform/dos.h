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

// An open file: record file or text file. It closes itself when it goes
// out of scope, whichever way (an end of the program unwinding through the
// code that opened it included), writing out what a text file still holds
// and giving up its locks. It moves and is never copied: one object owns
// the descriptor.
struct DosFile {
    int fd = -1;                // the host descriptor; -1 when not open
    int lockFd = -1;            // an extra description holding the sharing locks (-1: fd holds them)
    uint32_t recordSize = 128;  // bytes per record of a record file (1 for text)
    bool isText = false;        // opened as a text file
    bool writable = false;      // opened with write access
    uint8_t buffer[512];        // text read ahead, or text not yet written
    uint32_t bufferPos = 0, bufferLen = 0;  // read position and fill of `buffer`
    bool textEnded = false;     // physical end or Ctrl-Z seen
    Str name;                   // the path as given

    DosFile() = default;
    DosFile(const DosFile&) = delete;
    DosFile& operator=(const DosFile&) = delete;
    DosFile(DosFile&& other) noexcept;
    DosFile& operator=(DosFile&& other) noexcept;
    ~DosFile();
};

// Record files.
// Opens an existing file (a device too) with the access and sharing of `mode`.
int FileOpen(DosFile& f, const Str& path, uint32_t recordSize, uint8_t mode = kDefaultFileMode);
// As FileOpen, for a file from outside read to its end: a regular file only.
int FileOpenRegular(DosFile& f, const Str& path, uint32_t recordSize, uint8_t mode = kDefaultFileMode);
// Creates or empties a file for reading and writing.
int FileCreate(DosFile& f, const Str& path, uint32_t recordSize, uint8_t sharing = kShareCompat);
int FileRead(DosFile& f, void* buffer, uint32_t records, uint32_t* recordsRead);
int FileWrite(DosFile& f, const void* buffer, uint32_t records, uint32_t* recordsWritten);
int FileSeek(DosFile& f, uint32_t record);                  // 0-based
int FileSizeRecords(DosFile& f, uint32_t* records);         // whole records only
int FileSizeBytes(DosFile& f, uint64_t* bytes);
int FileClose(DosFile& f);

// Text files: CR LF, LF or CR ends a line read, Ctrl-Z the file; CR LF ends a line written.
int TextOpenRead(DosFile& f, const Str& path, uint8_t sharing = kShareCompat);  // a regular file only
int TextCreate(DosFile& f, const Str& path, uint8_t sharing = kShareCompat);
int TextAppend(DosFile& f, const Str& path, uint8_t sharing = kShareCompat);    // the file must exist
int TextReadLine(DosFile& f, Str& line, uint8_t maxLength = 255);
bool TextEof(DosFile& f);
int TextWrite(DosFile& f, const Str& text);
int TextWriteLine(DosFile& f, const Str& text);

int FileTruncate(DosFile& f);                     // cuts the file at its position
int FileSync(DosFile& f);                         // what was written, made durable
int SyncDirectoryOf(const Str& path);             // the names beside `path`, made durable
int FileTakeModeOf(DosFile& f, const Str& path);  // the permissions of the file at `path`

// For tests: each step that makes a file or a directory's names durable,
// and each rename, reported as it succeeds (a sync's path is the file's
// name as opened; a rename's is `from`, with `to` beside it).
enum class DurableStep { kSync, kSyncDirectory, kRename };
using DurableStepRecorder = void (*)(DurableStep step, const Str& path, const Str& to);
void SetDurableStepRecorder(DurableStepRecorder recorder);  // nullptr: none

int FileErase(const Str& path);
int FileRename(const Str& from, const Str& to);   // replaces `to` atomically
bool FileExists(const Str& path);                 // a file, not a directory
bool FindFirst(const Str& pattern, Str& found);   // the first name matching * and ?

// Paths.
int HostPath(const Str& dosPath, bool forCreate, std::string& hostPath);  // DOS path to host path
Str ExpandPath(const Str& path);                  // to a full path
int ResolveLinks(const Str& path, Str& resolved); // the file at the end of the links
enum class PathKind { kMissing, kFile, kDirectory, kOther };
PathKind KindOfPath(const Str& path);             // links followed
bool IsNullDevice(const Str& path);               // the host's /dev/null, links followed
int WriteAccessError(const Str& path, bool byRename);  // 0: may be written (or made); else errno
int GetCurrentDir(Str& dir);
int ChangeDir(const Str& dir);

// The environment and the program's own path.
Str GetEnv(const char* name);                     // empty when absent
void SetEnv(const char* name, const Str& value);
void SetProgramArgument(const char* argv0);       // by the program entry
Str ProgramPath();                                // full path of the program file
int ProgramFileError(const std::string& path);    // 0: a host file that may be run; else errno
int FindInPathList(const std::string& dirs, const std::string& name, std::string& found);  // as a shell

// Byte-range locks (DOS function 5Ch) and the SHARE check.
int LockRange(DosFile& f, uint64_t offset, uint64_t length);
int UnlockRange(DosFile& f, uint64_t offset, uint64_t length);
// As LockRange (or a shared lock), waiting in the kernel at most about
// `timeoutMs` while another holds a conflicting lock: taken the moment it can
// be. kDosLockViolation when the time ran out or a signal came first.
int LockRangeWaiting(DosFile& f, uint64_t offset, uint64_t length, bool shared, int timeoutMs);
bool ShareInstalled();

Str FileErrorText(int error);  // a DOS error in words for a sysop
void IoCheck(int error);       // a run-time error for a non-zero DOS error
