// The control characters the door gives a meaning to, named after their
// keys (Ctrl-A is 1, ..., Ctrl-Z is 26), and the backquote that starts the
// toolkit's own control codes.
#pragma once

#include <cstdint>

constexpr uint8_t kCtrlA = 1;
constexpr uint8_t kCtrlF = 6;
constexpr uint8_t kBell = 7;          // Ctrl-G
constexpr uint8_t kCtrlG = kBell;
constexpr uint8_t kBackspace = 8;     // Ctrl-H
constexpr uint8_t kCtrlK = 11;
constexpr uint8_t kEnter = 13;        // CR, Ctrl-M
constexpr uint8_t kCtrlS = 19;
constexpr uint8_t kCtrlV = 22;
constexpr uint8_t kCtrlW = 23;
constexpr uint8_t kCtrlX = 24;
constexpr uint8_t kCtrlY = 25;
constexpr uint8_t kCtrlZ = 26;
constexpr uint8_t kEndOfText = kCtrlZ;   // DOS's mark: a text file ends there
constexpr uint8_t kEsc = 27;
constexpr uint8_t kBackquote = 0x60;
