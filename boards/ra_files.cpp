// RemoteAccess's drop files (first cut).
#include "boards/ra_files.h"

void ReadBoardConfig() {}
void ReadExitInfo() {}
void ReadDorInfo() {}
void WriteExitInfo() {}
