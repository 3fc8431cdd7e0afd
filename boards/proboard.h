// The ProBoard driver: detection through PROBOARD, its drop and
// configuration files converted into the RemoteAccess images, EXITINFO.BBS
// written back in the layout it was read in, and ProBoard's log format.
#pragma once

#include <cstddef>
#include <cstdint>

#include "boards/images.h"
#include "platform/clock.h"
#include "text/counted_string.h"

void ProBoardModuleInit();   // registers the driver (module initialisation)
bool DetectProBoard();       // true when PROBOARD is set; loads ProBoard's files
void FinishProBoard();       // writes EXITINFO.BBS back in its layout
void WriteProBoardLogLine(const Str& text);   // the board-log writer for ProBoard
// The paging window for a day's 48 half-hour bits, from the time of day now.
void PagingWindow(const uint8_t bitmap[6], CountedString<5>& start, CountedString<5>& end);

// Sizes of ProBoard's files as the driver reads them.
constexpr size_t kProOldExitInfoSize = 1493;   // EXITINFO.BBS of ProBoard 1.3x
constexpr size_t kProConfigSize = 2000;        // the part of CONFIG.PRO read
constexpr size_t kProModemSize = 986;          // the part of MODEM.PRO read
constexpr size_t kProOnlineRecordSize = 64;    // one ONLINE.PRO record

enum ProExitLayout : uint8_t { kProLayoutUnknown = 0, kProLayoutRa = 1, kProLayoutOld = 2 };

// The driver's own state, alive for the whole run.
struct ProBoardDriver {
    uint8_t exitInfoLayout = kProLayoutUnknown;
    // EXITINFO.BBS as read; for the 1493-byte layout also the record that
    // goes back, so the bytes the door does not understand return unchanged.
    uint8_t proExitBuffer[kExitInfoSize] = {};
    bool proLogDisabled = false;
    // The log file's full path. logFileName in boardConfig holds at most 60
    // characters; a node directory deeper than that would otherwise have the
    // log written to a cut-off (different) path.
    Str logPath;
};
extern ProBoardDriver proBoard;

// The steps of detection and of the exit.
void ReadProBoardDorInfo();      // the COM port from DORINFO?.DEF
void ReadProBoardExitInfo();     // EXITINFO.BBS in either layout
void ReadProBoardConfig();       // CONFIG.PRO and MODEM.PRO into the images
void WriteProBoardExitInfo();    // EXITINFO.BBS back in the layout it came in

// The conversions behind them, on plain byte buffers.
void ConvertOldExitInfo(const uint8_t old[kProOldExitInfoSize], ExitInfoRecord& info);  // 1493 bytes in
void StoreOldExitInfo(const ExitInfoRecord& info, const CountedString<5>& creationTime,   // 1493 bytes out
                      uint8_t old[kProOldExitInfoSize]);
// CONFIG.PRO into the board configuration image.
void ApplyProBoardConfig(const uint8_t config[kProConfigSize], uint8_t layout, ConfigRaRecord& board);
// The 1-based number of the last ONLINE.PRO record naming the caller; 0: none.
int FindOnlineRecord(const uint8_t* records, size_t bytes, const Str& name);
// The log line for a moment and a text, in ProBoard's format.
Str ProBoardLogLine(const DosDateTime& when, const Str& text);
