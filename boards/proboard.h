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
bool DetectProBoard();
void FinishProBoard();
void WriteProBoardLogLine(const Str& text);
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


// The steps of detection and of the exit, each as described where defined.
void ReadProBoardDorInfo();
void ReadProBoardExitInfo();
void ReadProBoardConfig();
void WriteProBoardExitInfo();

// The conversions behind them, on plain byte buffers.
void ConvertOldExitInfo(const uint8_t old[kProOldExitInfoSize], ExitInfoRecord& info);
void StoreOldExitInfo(const ExitInfoRecord& info, const CountedString<5>& creationTime,
                      uint8_t old[kProOldExitInfoSize]);
void ApplyProBoardConfig(const uint8_t config[kProConfigSize], uint8_t layout, ConfigRaRecord& board);
// The 1-based number of the last 64-byte record whose name equals `name`
// without regard to case; 0 when none does.
int FindOnlineRecord(const uint8_t* records, size_t bytes, const Str& name);
// The log line for a moment and a text: "DD-Mon-YY HH:MM:SS text" CR LF.
Str ProBoardLogLine(const DosDateTime& when, const Str& text);
