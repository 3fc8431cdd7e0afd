/*
 * Builds a door directory and a node directory under one temporary root, starts the real program
 * there and plays its caller over a socket pair. A DoorNode needs its board files and wall written
 * before DoorRun::Start runs the door on it. From then on the reading methods append to
 * `received`, which WaitFor searches, and Finish or FinishElsewhere collects the child's status
 * and gives up `pid`. A door whose status was not collected is killed by the destructor.
 */
#include "tests/support/door_process.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

DoorNode::DoorNode() {
    doorDir = root.path + "/door";
    nodeDir = root.path + "/node";
    mkdir(doorDir.c_str(), 0755);
    mkdir(nodeDir.c_str(), 0755);
    symlink(MURALIS_BINARY, (doorDir + "/muralis").c_str());
    config.systemPath = nodeDir + "/";
    config.logFileName = nodeDir + "/RA.LOG";
}

std::string TestWallConfig(const std::string& bbsName, bool exports, const std::string& exportDir) {
    std::string dir = exportDir.empty() ? "" : exportDir + "/";
    return "BBSNAME=" + bbsName + "\r\n" +
           (exports ? "ANSIFILEPATH=" + dir + "wall.ans\r\nASCIIFILEPATH=" + dir + "wall.asc\r\nHTMLFILEPATH=" + dir +
                          "wall.html\r\n"
                        : "") +
           "ASKFORINPUTSTRING=Add a line? \r\n"
           "ENTERSTRING=Your line:\r\n"
           "YESSTRING=Y\r\n"
           "NOSTRING=N\r\n"
           "SAVESTRING=Save it? \r\n"
           "BOARDNUMBERS=1\r\n";
}

ExitInfoRecord ExitInfoOf(const std::string& bytes) {
    ExitInfoRecord r{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), sizeof r.raw), r.raw);
    return r;
}

std::string LastWallLine(const std::string& wall) {
    size_t end = wall.rfind("\r\n");
    if (end == std::string::npos) return "";
    // With "a\r\nbc\r\n" `end` is 5, and the search back from 4 finds the CR LF at 1, so the line
    // starts at 3 and is "bc". With no earlier line end it starts at 0.
    size_t start = wall.rfind("\r\n", end - 1);
    start = start == std::string::npos ? 0 : start + 2;
    return wall.substr(start, end - start);
}

void DoorNode::WriteBoardFiles() {
    WriteBoardFile(nodeDir + "/CONFIG.RA", ImageBytes(BuildConfigRa(config)));
    WriteBoardFile(nodeDir + "/MODEM.RA", ImageBytes(BuildModemRa({})));
    WriteBoardFile(nodeDir + "/EXITINFO.BBS", ImageBytes(BuildExitInfo(caller)));
    DorInfoValues dor;
    dor.comPort = caller.baud == 0 ? 0 : 1;
    dor.baud = caller.baud;
    WriteBoardFile(nodeDir + "/DORINFO1.DEF", BuildDorInfo(dor));
}

void DoorNode::WriteDoorFile(const std::string& name, const std::string& bytes) {
    WriteFileBytes(doorDir + "/" + name, bytes);
}

void DoorNode::WriteTestWall(const std::string& picture) {
    WriteDoorFile("muralis.cfg", TestWallConfig("Test BBS", true));
    WriteDoorFile("board1.ANS", picture);
}

std::string DoorNode::ReadDoorFile(const std::string& name) const { return ReadFileBytes(doorDir + "/" + name); }
std::string DoorNode::ReadNodeFile(const std::string& name) const { return ReadFileBytes(nodeDir + "/" + name); }

void DoorRun::Start(const DoorNode& node, const std::map<std::string, std::string>& extraEnv) {
    ChildOptions options;
    options.directory = node.nodeDir;
    options.env["TOLK_CONSOLE"] = "none";
    if (lineInComPort && !lineOnStdio) options.env["TOLK_COM1"] = "fd:" + std::to_string(line.door);
    // Comes after the defaults, so an entry of the test's can replace TOLK_CONSOLE.
    for (const auto& [k, v] : extraEnv) options.env[k] = v;
    options.unsetEnv = {"RA", "PROBOARD", "TASK"};
    if (!lineInComPort || lineOnStdio) options.unsetEnv.push_back("TOLK_COM1");
    if (lineOnStdio) options.stdinFd = options.stdoutFd = line.door;
    options.keepFds = {line.door};
    options.stderrFd = stderrFd;
    std::vector<std::string> argv = launcher;
    argv.push_back(node.doorDir + "/muralis");
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    pid = StartChild(argv, options);
    // The door has its own copy now; ours must not keep the line alive.
    close(line.door);
    // Once closed, the number may be given to another descriptor, so it is forgotten here. Start
    // cannot be repeated on the same line.
    line.door = -1;
}

bool DoorRun::WaitFor(const std::string& text, int timeoutMs, size_t from) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Looks before it reads, so text that came in during an earlier call counts too; `from` is
        // the way to wait for a later occurrence.
        if (received.find(text, from) != std::string::npos) return true;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        std::string got = ReadSome(line.peer, static_cast<int>(std::min<long>(left.count(), 200)));
        received += got;
        siginfo_t info{};
        // WNOWAIT leaves the ended child waitable, so Finish can still collect its exit status.
        // With WNOHANG, waitid also returns 0 while the child is running; the zeroed si_pid tells
        // the two cases apart.
        if (got.empty() && pid > 0 && waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == pid && received.find(text, from) == std::string::npos) {
            // The door ended; take what is left on the line and stop.
            received += ReadSome(line.peer, 50);
            return received.find(text, from) != std::string::npos;
        }
    }
}

void DoorRun::Drain(int ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) received += ReadSome(line.peer, 20);
}

void DoorRun::Type(const std::string& keys) { WriteAll(line.peer, keys); }

ChildResult DoorRun::Finish(int timeoutMs) {
    // The callback empties the line during the wait; a door that had filled the socket could
    // otherwise block in a write and not end.
    result = WaitChild(pid, timeoutMs, [this] { received += ReadSome(line.peer, 20); });
    // The system may reuse the number of a collected child, so the destructor must not find it
    // here.
    pid = -1;
    received += ReadSome(line.peer, 20);
    return result;
}

bool DoorRun::CallerLeaves(int timeoutMs) {
    Type("n");
    Finish(timeoutMs);
    return result.exited && result.exitCode == 0;
}

ChildResult DoorRun::FinishElsewhere(int timeoutMs) {
    result = WaitChild(pid, timeoutMs);
    pid = -1;
    return result;
}

DoorRun::~DoorRun() {
    if (pid > 0) {
        kill(pid, SIGKILL);
        // Collects the killed child, which would otherwise stay a zombie while the test program
        // runs.
        waitpid(pid, nullptr, 0);
    }
}
