// Saves one comment on the wall in the given program directory, as a node
// does when its caller answers yes: probe_wall_save DIR COMMENT
#include <string>

#include "platform/dos.h"
#include "platform/program_end.h"
#include "session/session.h"
#include "wall/wall_store.h"
#include "wall/wall_session.h"

static const char* directory;
static const char* comment;

static void Save() {
    door.programDir = (std::string(directory) + "/").c_str();
    wall.callerName = "Node Caller";
    wall.newComment = comment;
    SaveComment();
}

static void NoExitWork(const ProgramEnd&) {}

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    directory = argv[1];
    comment = argv[2];
    SetProgramArgument(argv[0]);
    return RunProgram(Save, NoExitWork);
}
