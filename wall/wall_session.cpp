// The wall session: one showing of the wall and the caller's answer.
#include "wall/wall_session.h"

#include "session/devices.h"
#include "session/session.h"
#include "sysop/node_files.h"
#include "terminal/display.h"
#include "terminal/input.h"
#include "terminal/line_editor.h"
#include "terminal/output.h"
#include "text/text.h"
#include "platform/random.h"
#include "wall/wall_config.h"
#include "wall/wall_store.h"

#include <string>

WallState wall;

namespace {

// The background of the wall lines for each picture (9 and above share one).
uint8_t BackgroundFor(int picture) {
    static const uint8_t colours[9] = {1, 7, 0, 6, 0, 1, 7, 12, 0};
    if (picture < 1) picture = 1;
    if (picture > 9) picture = 9;
    return colours[picture - 1];
}

// Shows background picture n in the caller's terminal flavour. The pictures
// are named with their extension, which a display opens exactly as named, so
// the variants are tried here: AVATAR, ANSI, then plain; a wall that has only
// the ANSI pictures still shows them to everyone.
// A picture none of whose files could be opened leaves the caller a bare
// wall; the activity log names the file the caller's flavour wanted, once
// per picture and call.
void ShowPicture(int number) {
    // The file name carries one character for the number: 10 and more are cut
    // to their first digit.
    Str digits = LongToStr(number);
    Str base = Str(door.programDir) + "board" + Str::Char(digits[0]);
    const Str keys("sS");
    if (door.avatarOn && ShowTextFile(base + ".AVT", keys, 0) != kDisplayNoFile) return;
    if (CallerTerminal() && ShowTextFile(base + ".ANS", keys, 0) != kDisplayNoFile) return;
    if (ShowTextFile(base + ".ASC", keys, 0) != kDisplayNoFile) return;
    if (!CallerTerminal() && ShowTextFile(base + ".ANS", keys, 0) != kDisplayNoFile) return;
    const int slot = digits[0] - '0';
    if (wall.missingPicturesLogged & (1u << slot)) return;
    wall.missingPicturesLogged |= 1u << slot;
    const char* wanted = door.avatarOn ? ".AVT" : door.ansiOn ? ".ANS" : ".ASC";
    AppendActivityLog(Str("Picture not found: ") + base + wanted);
}

bool IsAnswer(uint8_t key, const CountedString<1>& answer) {
    return !answer.empty() && Str::Char(key) == UpperCase(Str(answer));
}

}  // namespace

// The program's name and version at the start of row 23, yellow on blue.
void ShowBanner() {
    DoorGotoXY(1, 23);
    DoorSetForeground(14);
    DoorSetBackground(1);
    Out("MURALIS Version 1.00");
}

// Chooses the colour (bright, 9 to 15) and column of a line of the given
// length (at random while column + length + 3 passes 77, then at least 4),
// sets the colour, and pauses 50 ms so that the next seed from the clock
// differs.
void PlaceWallLine(uint8_t lineLength) {
    Randomize();
    do {
        wall.lineColour = 9 + static_cast<int>(RandomBelow(7));
        DoorSetForeground(static_cast<uint8_t>(wall.lineColour));
        wall.lineColumn = 1 + static_cast<int>(RandomBelow(77));
    } while (wall.lineColumn + lineLength + 3 > 77);
    if (wall.lineColumn <= 3) wall.lineColumn = 4;
    DoorDelay(50);
}

// The comment input: ENTERSTRING on row 22, then a field of 73 characters
// filled with "_" on row 23 that takes every character from 32 to 218 and
// the German sharp s, E1h (no digits when NUMBERS is N) and ends with
// Enter; the text becomes newComment.
void EnterComment() {
    wall.newComment.Clear();
    CharSet allowed;
    for (int c = 32; c <= 218; ++c) allowed.Add(static_cast<uint8_t>(c));
    // The bound keeps the block characters out, and with them the Greek
    // letters above; ß shares its code with beta and is a letter of the
    // callers' names and words ("Grüße").
    allowed.Add(0xE1);
    if (wall.config.numbers == "N" || wall.config.numbers == "n")
        for (int c = '0'; c <= '9'; ++c) allowed.Remove(static_cast<uint8_t>(c));
    CharSet exitKeys;
    exitKeys.Add(13);

    DoorGotoXY(1, 22);
    DoorClearToEol();
    Out(Str(wall.config.enterString));
    DoorGotoXY(1, 23);
    DoorSetForeground(11);
    DoorSetBackground(1);
    Str text;
    EditLine(text, kWallLineLength, allowed, exitKeys, '_');
    wall.newComment = text;
}

// Asks SAVESTRING until the caller answers YESSTRING or NOSTRING; on yes
// the comment is saved, and a save that fails tells the caller so.
void AskSave() {
    for (;;) {
        DoorSetForeground(14);
        DoorSetBackground(0);
        DoorGotoXY(1, 22);
        DoorRepeatChar(' ', 80);
        DoorGotoXY(1, 22);
        Out(Str(wall.config.saveString));
        uint8_t key = UpCase437(GetKey());
        if (IsAnswer(key, wall.config.yesString)) {
            Out(" saving new muralis");
            if (!SaveComment()) {
                // The caller saw the save begin: he must not be left to
                // believe it worked. The activity log tells the sysop why.
                DoorGotoXY(1, 23);
                DoorSetForeground(12);
                DoorSetBackground(0);
                DoorClearToEol();
                Out("Sorry, your comment could not be saved.");
                DoorDelay(3000);
            }
            return;
        }
        if (IsAnswer(key, wall.config.noString)) return;
    }
}

// Shows the wall once (a random picture, the 19 lines in random bright
// colours and columns, the banner) and handles one answer to
// ASKFORINPUTSTRING: YESSTRING enters and saves a comment, NOSTRING says
// goodbye and sets wallDone; any other key shows the wall again.
void WallStep() {
    Randomize();
    DoorClearScreen();
    int32_t pictures = StrToLong(Str(wall.config.boardNumbers));
    LoadWall();
    wall.pictureNumber = (pictures > 0 ? static_cast<int>(RandomBelow(static_cast<uint32_t>(pictures))) : 0) + 1;
    ShowPicture(wall.pictureNumber);
    ShowBanner();
    DoorSetBackground(BackgroundFor(wall.pictureNumber));
    for (int i = 0; i < kWallLines; ++i) {
        PlaceWallLine(wall.store.lengths[i]);
        DoorGotoXY(static_cast<uint8_t>(wall.lineColumn), static_cast<uint8_t>(2 + i));
        Out(Str(wall.store.lines[i]));
    }
    DoorSetForeground(14);
    DoorSetBackground(0);
    DoorGotoXY(1, 22);
    Out(Str(wall.config.askForInputString));
    uint8_t key = UpCase437(GetKey());
    if (IsAnswer(key, wall.config.yesString)) {
        EnterComment();
        AskSave();
        return;
    }
    if (IsAnswer(key, wall.config.noString)) {
        OutLn(" Okay, see ya");
        // One write statement, built outside a Str: a long BBSNAME must not
        // lose its end.
        std::string farewell = "Now returning to " + wall.config.bbsName.str();
        DeviceWrite(devices.standardOutput, reinterpret_cast<const uint8_t*>(farewell.data()), farewell.size());
        wall.wallDone = true;
    }
}

void ResetWall() {
    ResetToolkit();
    wall = WallState{};
}
