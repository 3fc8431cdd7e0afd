// The PC's screen on a caller's terminal of today: after a character in
// column 80 the caller's cursor is put where the PC's stands, a colour reset
// is followed by the PC's colours and a clear screen by the cursor home on
// a terminal of xterm's kind, and a PC-like terminal gets the bytes as they
// are. Each case is checked on the bytes sent and on libvterm, which defers
// the wrap, against the PC screen model.
#include <string>

#include "tests/support/screen_cells.h"
#include "tests/support/vterm_caller.h"
#include "tests/terminal/output_fixture.h"

namespace {

using TodaysCallerScreen = DoorOutputTest;

TEST_F(TodaysCallerScreen, TheBytesOwedToEachKindOfTerminal) {
    struct Case {
        const char* what;
        std::string written;
        std::string pcLike;   // sent to a PC-like terminal: the bytes as written
        std::string today;    // sent to one of xterm's kind that defers the wrap
    } cases[] = {
        {"80 columns, then a character", std::string(80, 'a') + "b", std::string(80, 'a') + "b",
         std::string(80, 'a') + "\r\nb"},
        {"80 columns and a line end", std::string(80, 'a') + "\r\nb", std::string(80, 'a') + "\r\nb",
         std::string(80, 'a') + "\r\n\r\nb"},
        {"79 columns and a line end", std::string(79, 'a') + "\r\nb", std::string(79, 'a') + "\r\nb",
         std::string(79, 'a') + "\r\nb"},
        {"a reset over blue", "\x1b[1;33;44mA\x1b[0mB\x1b[mC\x1b[0;31mD", "\x1b[1;33;44mA\x1b[0mB\x1b[mC\x1b[0;31mD",
         "\x1b[1;33;44mA\x1b[0m\x1b[37;40mB\x1b[m\x1b[37;40mC\x1b[0;31m\x1b[31;40mD"},
        {"a clear screen", "ab\x1b[2Jc", "ab\x1b[2Jc", "ab\x1b[2J\x1b[Hc"},
        {"reverse video", "\x1b[0;7mR\x1b[7;31mS", "\x1b[0;7mR\x1b[7;31mS",
         "\x1b[0;7m\x1b[27;30;47mR\x1b[7;31m\x1b[27;31;47mS"},
    };
    for (const Case& c : cases) {
        for (bool today : {false, true}) {
            emulation = EmulationState{};
            localAttr = 7;
            door.remoteAttr = 7;
            ScreenClear();
            callerFixups = CallerFixups{};
            callerFixups.wrapAfterColumn80 = today;
            callerFixups.pcColoursAfterReset = today;
            ScreenCallerWrapKnown(true);
            Write(c.written);
            std::string sent = Received();
            EXPECT_EQ(Shown(sent), Shown(today ? c.today : c.pcLike)) << c.what << (today ? " (today)" : "");
            PcScreen pc;
            pc.Feed(c.written);
            if (today) {
                VtermCaller vt;
                vt.Feed(sent);
                for (int r = 1; r <= 3; ++r)
                    for (int x = 1; x <= 80; ++x)
                        EXPECT_TRUE(SameCell(PcCell{pc.CharAt(x, r), pc.AttrAt(x, r)}, PcCell{vt.CharAt(x, r), vt.AttrAt(x, r)}))
                            << c.what << " row " << r << " column " << x;
                EXPECT_EQ(vt.CursorRow(), pc.row) << c.what;
                EXPECT_EQ(vt.CursorColumn(), pc.column) << c.what;
            }
        }
    }
}

// The door's own colour and clear codes: a reset on a terminal of xterm's
// kind sets both colours again, as its defaults are not the PC's.
TEST_F(TodaysCallerScreen, TheDoorsResetsCarryThePcsColours) {
    for (bool today : {false, true}) {
        callerFixups.pcColoursAfterReset = today;
        localAttr = 0x0E;
        door.remoteAttr = 0x0E;
        localAttr = 0x07;
        SendAttribute();
        EXPECT_EQ(Shown(Received()), Shown(today ? "\x1b[0;37;40m" : "\x1b[0m"));
        // The PC's grey on black, set so, is not such a terminal's own
        // colours either: the door's end resets them too.
        ResetCallerColour();
        EXPECT_EQ(Shown(Received()), Shown(today ? "\x1b[0m" : ""));
        DoorClearScreen();
        EXPECT_EQ(Shown(Received()), Shown(today ? ":\b \b\x1b[0;36;40m\x1b[2J\x1b[H" : ":\b \b\x1b[0;36m\x1b[2J\x1b[H"));
        // As the door ends, a terminal of today gets its own colours back.
        ResetCallerColour();
        EXPECT_EQ(Shown(Received()), Shown(today ? "\x1b[0m" : "\x1b[37m"));
    }
}

}  // namespace
