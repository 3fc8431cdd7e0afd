// The report of a key the wall does not know keeps the line number after a
// long name.
#include <gtest/gtest.h>

#include <string>

#include "platform/program_end.h"
#include "session/devices.h"
#include "session/session.h"
#include "tests/support/process.h"
#include "wall/wall_config.h"
#include "wall/wall_session.h"

namespace {

std::string captured;

// Setting count to zero marks the buffer as drained, so a flush that follows a transfer does not
// append the same bytes again.
int Capture(TextDevice& device) {
    captured.append(reinterpret_cast<const char*>(device.buffer), device.count);
    device.count = 0;
    return 0;
}

TEST(ReviewWallConfig, UnknownLongKeyIsReportedWithItsLineNumber) {
    TempDir dir;
    ResetWall();
    door.programDir = (dir.path + "/").c_str();

    // The message puts 46 characters before the key, so the line number starts only after 46 + 240
    // = 286; the key is on the file's second line, hence 2.
    std::string key(240, 'Q');
    WriteFileBytes(dir.File("muralis.cfg"), "BBSNAME=Here\r\n" + key + "=1\r\n");
    TextDevice saved = devices.standardOutput;
    devices.standardOutput.transfer = devices.standardOutput.flush = Capture;
    captured.clear();
    EXPECT_THROW(ReadWallConfig(), ProgramEnd);
    // EXPECT_THROW catches ProgramEnd, so this restore is reached and later output no longer lands
    // in captured.
    devices.standardOutput = saved;
    EXPECT_NE(captured.find("... oder Fehler beim Einlesen der Variablen : " + key + " in Zeile :2\r\n"),
              std::string::npos)
        << captured;
}

}  // namespace
