// The PC keyboard's scan codes: the byte that follows the 0 of an extended
// key (a key without a character). The console delivers them for the
// sysop's keys, the caller's cursor sequences are translated into the same
// pairs, and the hot-key slots are indexed by them.
#pragma once

#include <cstdint>

constexpr uint8_t kScanShiftTab = 15;

// Alt-A to Alt-Z, in the order of the alphabet (the keyboard's rows give
// them their numbers).
inline constexpr uint8_t kScanAltLetter[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                               49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
constexpr uint8_t kScanAlt(char letter) { return kScanAltLetter[letter - 'A']; }

// The Alt letters that carry sysop hot keys.
constexpr uint8_t kScanAltQ = kScanAlt('Q');
constexpr uint8_t kScanAltO = kScanAlt('O');
constexpr uint8_t kScanAltS = kScanAlt('S');
constexpr uint8_t kScanAltG = kScanAlt('G');
constexpr uint8_t kScanAltH = kScanAlt('H');
constexpr uint8_t kScanAltJ = kScanAlt('J');
constexpr uint8_t kScanAltL = kScanAlt('L');
constexpr uint8_t kScanAltC = kScanAlt('C');
constexpr uint8_t kScanAltN = kScanAlt('N');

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
constexpr uint8_t kScanCentre = 76;   // 5 on the keypad
constexpr uint8_t kScanRight = 77;
constexpr uint8_t kScanEnd = 79;
constexpr uint8_t kScanDown = 80;
constexpr uint8_t kScanPgDn = 81;
constexpr uint8_t kScanIns = 82;
constexpr uint8_t kScanDel = 83;

// Shift-F1, Ctrl-F1 and Alt-F1, each followed by the other nine in order.
constexpr uint8_t kScanShiftF1 = 84;
constexpr uint8_t kScanCtrlF1 = 94;
constexpr uint8_t kScanAltF1 = 104;

constexpr uint8_t kScanCtrlLeft = 115;
constexpr uint8_t kScanCtrlRight = 116;
constexpr uint8_t kScanCtrlEnd = 117;
constexpr uint8_t kScanCtrlPgDn = 118;
constexpr uint8_t kScanCtrlHome = 119;
constexpr uint8_t kScanAlt1 = 120;    // Alt-1 to Alt-9 follow in order
constexpr uint8_t kScanCtrlPgUp = 132;
