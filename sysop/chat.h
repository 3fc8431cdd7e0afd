// The sysop chat: Alt-C breaks into the door to talk to the caller. Three
// screens, the best the caller's terminal allows: the line chat (one shared
// stream, each side in its own colour, with an optional capture log), the
// split screen the door draws itself for ANSI and AVATAR callers, and the
// EMSI split screen, where the caller's own terminal program draws its half.
// The sysop switches screens with ^S and ends with ESC; the caller's time
// stands still meanwhile and both screens come back as they were.
#pragma once

#include <cstdint>

#include "platform/dos.h"
#include "platform/scan_codes.h"
#include "text/counted_string.h"

// Hot-key slot of Alt-C, filled by ChatModuleInit.
constexpr int kChatHotkeySlot = kScanAltC;

enum ChatMode : uint8_t { kModeLine = 0, kModeSplit = 1, kModeEmsi = 2 };

// The state of the chat; everything but chatActive lives for one chat.
struct ChatState {
    bool chatActive = false;        // a chat is running (a second Alt-C is ignored)
    uint8_t mode = kModeLine;       // the best screen the caller's terminal allows
    bool splitWanted = true;        // the sysop's choice between the split screen and the line chat
    bool lastSpeakerLocal = true;   // who typed last in the line chat
    CountedString<80> line;         // the line chat's shared line
    DosFile captureLog;             // the line chat's capture file, while captureOpen
    bool captureOpen = false;
    Str captureName;                // the capture file's name as the sysop typed it
};
extern ChatState chat;

// Module initialisation: StartChat into the Alt-C slot.
void ChatModuleInit();

// The Alt-C handler: chooses the screen, runs the chat, restores both screens.
void StartChat();
// How a chat screen ended.
constexpr uint8_t kChatEnded = 0;          // the sysop's ESC: the chat is over
constexpr uint8_t kChatSwitchScreen = 1;   // the sysop's ^S: the other screen
constexpr uint8_t kChatNotTakenUp = 2;     // the caller's program did not take up the EMSI chat
// The line chat; kChatSwitchScreen or kChatEnded.
uint8_t LineChat();
// The split screen drawn by the door; kChatSwitchScreen or kChatEnded.
uint8_t SplitScreenChat();
// The EMSI split screen; kChatNotTakenUp, kChatSwitchScreen or kChatEnded.
uint8_t EmsiSplitChat();
// Sends the EMSI chat start or end; true when the caller acknowledged it.
bool EmsiChatHandshake(bool start);
// Sends the local screen's rows 1-23 to the caller again.
void RepaintRemoteScreen();
