// The PC keyboard's scan codes: the byte that follows the 0 of an extended
// key (a key without a character). The console delivers them for the
// sysop's keys, the caller's cursor sequences are translated into the same
// pairs, and the hot-key slots are indexed by them.
#pragma once

#include <cstdint>

constexpr uint8_t kScanShiftTab = 15;

// The Alt letters that carry sysop hot keys.
constexpr uint8_t kScanAltQ = 16;
constexpr uint8_t kScanAltO = 24;
constexpr uint8_t kScanAltS = 31;
constexpr uint8_t kScanAltG = 34;
constexpr uint8_t kScanAltH = 35;
constexpr uint8_t kScanAltJ = 36;
constexpr uint8_t kScanAltL = 38;
constexpr uint8_t kScanAltC = 46;
constexpr uint8_t kScanAltN = 49;

// F1 to F10 are 59 to 68, in order.
constexpr uint8_t kScanF1 = 59;
constexpr uint8_t kScanF7 = 65;
constexpr uint8_t kScanF8 = 66;
constexpr uint8_t kScanF9 = 67;
constexpr uint8_t kScanF10 = 68;

// The cursor block.
constexpr uint8_t kScanHome = 71;
constexpr uint8_t kScanUp = 72;
constexpr uint8_t kScanPgUp = 73;
constexpr uint8_t kScanLeft = 75;
constexpr uint8_t kScanRight = 77;
constexpr uint8_t kScanEnd = 79;
constexpr uint8_t kScanDown = 80;
constexpr uint8_t kScanPgDn = 81;
constexpr uint8_t kScanIns = 82;
constexpr uint8_t kScanDel = 83;

// Alt-F1 to Alt-F10 are 104 to 113, in order.
constexpr uint8_t kScanAltF1 = 104;

constexpr uint8_t kScanCtrlLeft = 115;
constexpr uint8_t kScanCtrlRight = 116;
