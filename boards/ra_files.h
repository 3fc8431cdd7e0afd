// RemoteAccess's files: CONFIG.RA and MODEM.RA, EXITINFO.BBS read and
// written back, DORINFO1.DEF and the caller's line in USERON.BBS.
#pragma once

void ReadBoardConfig();   // CONFIG.RA and MODEM.RA; too old a version is no RemoteAccess
void ReadExitInfo();      // EXITINFO.BBS, or the program ends
void ReadDorInfo();       // the COM port, and the caller's record in USERON.BBS
void WriteExitInfo();     // EXITINFO.BBS back to the board
