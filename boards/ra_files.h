// RemoteAccess's files: CONFIG.RA and MODEM.RA, EXITINFO.BBS read and
// written back, DORINFO1.DEF and the caller's line in USERON.BBS.
#pragma once

void ReadBoardConfig();
void ReadExitInfo();
void ReadDorInfo();
void WriteExitInfo();
