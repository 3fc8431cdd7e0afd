// The far end of the caller's line in tests: socket pairs, loopback
// listeners and clients, reading what the door sent with a time limit, and
// environment settings that undo themselves.
#pragma once

#include <cstdint>
#include <string>

// A connected pair of stream sockets: `door` is handed to the door (fd:N),
// `peer` plays the caller. Both are closed by the destructor unless closed
// (and set to -1) before.
struct SocketPair {
    int door = -1;
    int peer = -1;
    SocketPair();
    ~SocketPair();
    SocketPair(const SocketPair&) = delete;
    SocketPair& operator=(const SocketPair&) = delete;
    void ClosePeer();
};

// One read of what is there within `timeoutMs` ("" when nothing came or
// the other side closed).
std::string ReadSome(int fd, int timeoutMs);
// Reads until `count` bytes came, the other side closed or `timeoutMs`
// passed.
std::string ReadBytes(int fd, size_t count, int timeoutMs);
// True when the other side closed (end of file) within `timeoutMs`,
// discarding any data before it.
bool SeesEof(int fd, int timeoutMs);
// True when nothing at all is readable right now.
bool NothingPending(int fd);
void WriteAll(int fd, const std::string& bytes);
// Sends on socket `fd` until it takes no more (its peer reads nothing);
// returns how many bytes it took.
size_t FillSocket(int fd);

// A listening socket on 127.0.0.1 with a port chosen by the system.
int ListenLoopback(uint16_t& port);
// A port on 127.0.0.1 that was free a moment ago.
uint16_t FreeLoopbackPort();
// Waits (at most `timeoutMs`) until something listens on 127.0.0.1:port,
// without connecting to it (a door that listens takes the first caller).
bool WaitForLoopbackListener(uint16_t port, int timeoutMs);
// Connects to 127.0.0.1:port, retrying until `timeoutMs` passed (-1: failed).
int ConnectLoopback(uint16_t port, int timeoutMs);

// Sets (or with a null value removes) an environment variable for the
// lifetime of the object.
struct ScopedEnv {
    std::string name;
    bool hadValue = false;
    std::string oldValue;
    ScopedEnv(const std::string& name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
};
