// The program entry of the wall door.
#include "platform/program_end.h"
#include "platform/screen.h"
#include "session/session.h"
#include "session/startup.h"

static void WallMain() {
    door.languageWarnings = false;
    SpeakerOff();
    OpenDoorSession();
    EndProgram(0);
}

int main(int argc, char** argv) { return RunDoor(argc, argv, WallMain); }
