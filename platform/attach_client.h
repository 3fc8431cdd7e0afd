// `muralis --attach [NODE]`: the sysop's terminal connected to the console
// of a node running from the program's door directory (see
// attach_protocol.h), or the running nodes listed.
#pragma once

// argv[0] is the program as started (its directory is the door directory),
// argv[2] the node if given. Returns the exit code: 0 after a detach, a
// takeover, the door's end or a listing; 1 when nothing could be attached.
int AttachMain(int argc, char** argv);
