// The program entry of the wall door: read the wall's settings, open the
// door session, show the wall until the caller leaves. Everything that has
// to happen at the end is done by the exit handler.
#include "platform/program_end.h"
#include "platform/screen.h"
#include "session/session.h"
#include "session/startup.h"
#include "terminal/output.h"
#include "wall/wall_config.h"
#include "wall/wall_session.h"
#include "wall/wall_store.h"

static void WallMain() {
    door.languageWarnings = false;
    SpeakerOff();
    ReadWallConfig();
    OpenDoorSession();
    callerName = door.exitInfo.userName().get();
    DoorClearScreen();
    while (!wallDone) WallStep();
    EndProgram(0);
}

int main(int argc, char** argv) { return RunDoor(argc, argv, WallMain); }
