// The one session record, and the reset that puts it back together with
// every other state record of the toolkit.
#include "session/session.h"

#include "boards/drop_files.h"
#include "boards/proboard.h"
#include "platform/dos.h"
#include "platform/hostport.h"
#include "platform/screen.h"
#include "session/devices.h"
#include "supervision/language.h"
#include "supervision/supervision.h"
#include "sysop/chat.h"
#include "sysop/shell.h"
#include "terminal/codes.h"
#include "terminal/display.h"
#include "terminal/emulation.h"
#include "terminal/input.h"
#include "terminal/output.h"

DoorSession door;

// Every record as the program starts it, so that tests can run one session
// after another in one process: the session record, the standard devices,
// each module's record and the drivers' own state; the local screen's
// window, cursor and attribute; the caller's line (its connections closed).
// The language file and a chat capture file still open are closed first.
// The clock seam is left as the test set it.
void ResetToolkit() {
    CloseLanguageFile();
    if (chat.captureOpen) FileClose(chat.captureLog);
    HostPortReset();
    door = DoorSession{};
    devices = DeviceState{};
    emulation = EmulationState{};
    codes = CodeState{};
    output = OutputState{};
    callerFixups = CallerFixups{};
    display = DisplayState{};
    input = InputState{};
    supervision = SupervisionState{};
    language = LanguageState{};
    chat = ChatState{};
    shell = ShellState{};
    proBoard = ProBoardDriver{};
    dropFiles = DropFileDriver{};
    ScreenReset();
}
