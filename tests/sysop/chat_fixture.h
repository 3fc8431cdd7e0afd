// The chat under test in-process: an open session with the caller on a
// socket pair (the door output fixture), the clock virtual, and a script of
// turns. Each turn is what one side types; the next turn is given only when
// the door has taken every key of the one before and waits for more, so the
// two sides type strictly in turn. A chat that still waits when the script
// is done ends the program (exit code 99), which a test sees as a failure.
#pragma once

#include <sys/ioctl.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/program_end.h"
#include "sysop/chat.h"
#include "terminal/input.h"
#include "tests/support/local_time.h"
#include "tests/support/socket_peer.h"
#include "tests/support/vterm_caller.h"
#include "tests/terminal/output_fixture.h"

struct Turn {
    bool sysop;
    std::string keys;
    std::function<void()> look;   // run instead of typing: a look at the screens
};
inline Turn Sysop(const std::string& keys) { return {true, keys, {}}; }
inline Turn Caller(const std::string& keys) { return {false, keys, {}}; }
inline Turn Look(std::function<void()> look) { return {true, "", std::move(look)}; }
// An extended key (0, scan code) as the local keyboard gives it.
inline std::string Ext(int scan) { return std::string(1, '\0') + static_cast<char>(scan); }

class ChatTest : public DoorOutputTest {
protected:
    std::vector<Turn> script;
    size_t nextTurn = 0;
    // The turns wait while this is false (a test that plays the caller's
    // EMSI program answers first).
    bool feeding = true;
    // Runs before every wait, after what was sent has reached the caller.
    std::function<void()> onWait;
    // Everything the caller received so far, and an ANSI terminal showing it.
    std::string received;
    VtermCaller callerScreen;

    void SetUp() override {
        DoorOutputTest::SetUp();
        UseVirtualClock(LocalMicros(2025, 12, 24, 12, 0));
        door.boardConfig.sysopName() = "Sam Sysop";
        door.exitInfo.userName() = "Jane Caller";
        door.exitInfo.screenLength() = 24;
        door.chatBeginText = "Sysop breaking in for a chat:";
        door.chatEndText = "Sysop chat mode ended";
        current = this;
        AddBeforeWaitHook(BeforeWait);
    }
    void TearDown() override {
        current = nullptr;
        UseRealClock();

        DoorOutputTest::TearDown();
    }

    // What the caller got since the last look, kept in `received` too.
    std::string Take() {
        std::string got = Received();
        received += got;
        callerScreen.Feed(got);
        return got;
    }

    // Runs `chat` with the script; the exit code it ended the program with
    // (-1 when it returned).
    template <typename Run>
    int Play(std::vector<Turn> turns, Run chat) {
        script = std::move(turns);
        nextTurn = 0;
        dryWaits = 0;
        try {
            chat();
        } catch (const ProgramEnd& end) {
            Take();
            return end.exitCode;
        }
        Take();
        return -1;
    }

private:
    static inline ChatTest* current = nullptr;

    // The door has taken every key typed so far, from both sides.
    bool AllKeysTaken() const {
        int unread = 0;
        if (ioctl(doorFd, FIONREAD, &unread) != 0) unread = 0;
        return unread == 0 && !(HostPortStatus(0) & 0x0100) && door.localKeyBuffer.empty() &&
               door.remoteKeyBuffer.empty() && !ConsoleKeyAvailable();
    }
    static inline int dryWaits = 0;

    static void BeforeWait() {
        ChatTest* t = current;
        if (!t) return;
        t->Take();
        if (t->onWait) t->onWait();
        if (!t->feeding || !t->AllKeysTaken()) return;
        if (t->nextTurn < t->script.size()) {
            const Turn& turn = t->script[t->nextTurn++];
            dryWaits = 0;
            if (turn.look)
                turn.look();
            else if (turn.sysop)
                TypeLocally(turn.keys);
            else
                WriteAll(t->peerFd, turn.keys);
            return;
        }
        // Each wait passes at least a tick of virtual time: this is minutes
        // of a chat that waits for keys the script does not have.
        if (++dryWaits > 5000) {
            dryWaits = 0;
            EndProgram(99);
        }
    }
};
