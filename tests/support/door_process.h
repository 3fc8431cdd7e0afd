// The real door started as a board starts it, with the caller on a socket
// pair: a door directory (a link to build/muralis plus the wall's files) and
// a node directory with the board files. The test plays the caller: it reads
// everything the door sends and types keys.
#pragma once

#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/socket_peer.h"
#include "tools/lib/boardfiles.h"

struct DoorNode {
    TempDir root;
    std::string doorDir;   // programDir: muralis link, muralis.cfg, pictures, wall
    std::string nodeDir;   // the board's files; the door is started here
    ExitInfoValues caller;
    ConfigRaValues config;

    DoorNode();
    // Writes the board files for the caller and the configuration (remote
    // callers get DORINFO1.DEF with COM1).
    void WriteBoardFiles();
    void WriteDoorFile(const std::string& name, const std::string& bytes);
    // The wall most tests start from: the test settings of TestWallConfig
    // with both exports and the web page, and `picture` as board1.ANS.
    void WriteTestWall(const std::string& picture);
    std::string ReadDoorFile(const std::string& name) const;
    std::string ReadNodeFile(const std::string& name) const;
};

// The muralis.cfg of the end-to-end tests and benchmarks: the board named
// `bbsName`, short prompts to wait for ("Add a line? ", "Your line:", "Save
// it? "), Y and N as answers, one picture; with `exports`, both exports and
// the web page, wall.ans, wall.asc and wall.html in `exportDir` (by default
// the directory the door runs in).
std::string TestWallConfig(const std::string& bbsName, bool exports = false, const std::string& exportDir = "");

// The last line of the wall file `wall` (muralis.txt as read), without its
// line end: the newest comment.
std::string LastWallLine(const std::string& wall);

// The exit record in `bytes` (EXITINFO.BBS as the door left it): bytes past
// the record are ignored, missing ones stay 0 (check the size first where
// it matters).
ExitInfoRecord ExitInfoOf(const std::string& bytes);

// One run of the door on a node.
struct DoorRun {
    SocketPair line;
    int pid = -1;
    std::string received;   // every byte the caller got so far
    ChildResult result;

    // How the door is started: the words after the program's name, and
    // whether TOLK_COM1 names the line (else the door is told the line some
    // other way, such as a socket handle in DOOR32.SYS: the line keeps its
    // number, line.door, in the door).
    std::vector<std::string> arguments;
    bool lineInComPort = true;
    // The line as standard input and output, TOLK_COM1 unset (as most Linux
    // boards start a door).
    bool lineOnStdio = false;
    int stderrFd = -1;      // the door's standard error (-1: /dev/null)
    // Words put before the program: what runs it (as another user, in a
    // namespace of its own).
    std::vector<std::string> launcher;

    // Starts the door; `extraEnv` entries are added to its environment.
    void Start(const DoorNode& node, const std::map<std::string, std::string>& extraEnv = {});
    // Reads what the door sends until `text` has been received after
    // position `from` (or the time-out passes); returns whether it came.
    bool WaitFor(const std::string& text, int timeoutMs = 10000, size_t from = 0);
    // Reads whatever arrives within `ms`.
    void Drain(int ms);
    void Type(const std::string& keys);
    // Waits for the door to end (reading what it sends meanwhile).
    ChildResult Finish(int timeoutMs = 20000);
    // The caller answers the wall's question "n" and so leaves; whether the
    // door then ends in order, with exit code 0 (see Finish).
    bool CallerLeaves(int timeoutMs = 20000);
    // Waits for the door to end without reading its line: for a caller who
    // reads nothing, or one elsewhere (a terminal in a tmux pane that holds
    // the connection).
    ChildResult FinishElsewhere(int timeoutMs = 20000);
    ~DoorRun();
};
