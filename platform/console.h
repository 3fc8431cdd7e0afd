// The sysop's console: the screen buffer drawn on a real terminal with
// ncursesw (CP437 glyphs as Unicode, PC colours, blink and bright kept), and
// that terminal's keys as PC key codes. TOLK_CONSOLE names the terminal, or
// "none"; unset, the controlling terminal is used when standard input is a
// terminal that is not the caller's line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

void ConsoleOpen();                  // if there is one; held back while it may be the caller's
void ConsoleCallerLineIs(int fd);    // where the caller's line is: a held-back console decides
void ConsoleClose();                 // the terminal given back, the screen's text left on it
void ConsoleRelease();               // the terminal given back quietly; the door goes on headless
bool ConsoleActive();
bool ConsoleIsStdin();               // the console is the terminal on standard input
void ConsoleRefresh(bool force);     // changed cells drawn (paced unless forced)

// The BIOS keyboard.
bool ConsoleKeyAvailable();
bool ConsoleKeyQueued();             // already read, without a look at the terminal
uint8_t ConsoleReadKey();            // blocks (without spinning) until a key
bool ConsoleShiftHeld();             // a Shift key was held with the last key

// Hands the terminal to a child program and takes it back.
void ConsoleSuspend();
void ConsoleResume();
int ConsoleTerminalFd();             // -1 when there is no console

// The sysop at a headless door: `muralis --attach` connects to a socket in
// the door directory (`AttachDirectory`), only for the door's user and root,
// and the console is then drawn on a pseudo-terminal relayed to the sysop's
// terminal, of the type and size that terminal has. `describe` gives the
// node's line for a listing (caller, minutes left, chat wanted; see
// attach_protocol.h). False, with why, when the point cannot be made; no
// point is made (and true returned) for TOLK_CONSOLE=none or an open console.
bool ConsoleOfferAttach(const char* programDir, int node, void (*describe)(std::string& line), std::string& why);
bool ConsoleAttachOffered();
// The terminal type of the console a child program gets, when it is not the
// door's own TERM (an attached sysop's terminal); nullptr otherwise.
const char* ConsoleChildTerm();
// For a wait outside the usual ones (a child program's run): the descriptors
// to watch (at most kConsoleRelayFds: the listening socket, the sysop, the
// pseudo-terminal and four connections that have not said yet what they
// want) and the work when one is ready.
constexpr int kConsoleRelayFds = 7;
int ConsoleRelayFds(int* fds);
void ConsoleRelayServe();

// For tests.
void ConsoleInjectKeys(const uint8_t* keys, int count);
uint64_t ConsoleKeyLooks();

// Code page 437 and Unicode.
uint16_t Cp437ToUnicode(uint8_t c);
int UnicodeToCp437(uint32_t u);
size_t EncodeUtf8(uint32_t u, char* out);
// `text`, read as CP437, in UTF-8.
std::string Utf8OfCp437(const std::string& text);
