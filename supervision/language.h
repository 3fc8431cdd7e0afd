// Language texts: the numbered prompts and messages shown to the caller,
// taken from the caller's RemoteAccess language file (.RAL) with built-in
// English texts as the fall-back. The language is chosen once when the door
// session opens; its .RAL file then stays open for the whole run (the only
// file the door keeps open).
#pragma once

#include <cstddef>
#include <cstdint>

#include "boards/images.h"
#include "platform/dos.h"
#include "text/counted_string.h"

// One record of LANGUAGE.RA (record k describes language k). Every byte the
// door does not name is kept as read.
constexpr size_t kLanguageRecordSize = 466;

struct LanguageRecord {
    uint8_t raw[kLanguageRecordSize];
    StrRef<20> languageName() { return StrRef<20>{raw + 0}; }
    // The .RAL file, used as given (a relative name is relative to the
    // current directory).
    StrRef<60> languageDefFile() { return StrRef<60>{raw + 22}; }
    // Directory of this language's display files.
    StrRef<60> languageTextPath() { return StrRef<60>{raw + 144}; }
};
static_assert(sizeof(LanguageRecord) == kLanguageRecordSize);

struct LanguageState {
    LanguageRecord languageRecord = {};   // the chosen language's record; zero-filled until SelectLanguage
    DosFile languageFile;                 // the open .RAL file, read as bytes
    uint16_t languageTextCount = 0;       // texts in the open .RAL file; 0 while no language file is in use
};
extern LanguageState language;

// Chooses the caller's language once, as the session opens, and opens its file.
void SelectLanguage();
// True when LANGUAGE.RA has record k and its .RAL file opens.
bool TryLanguage(uint8_t k);
// The texts the toolkit shows itself, by their numbers in the board's
// language file.
enum LanguageText : uint16_t {
    kTextAccessSuspended = 37,    // the lock-out hot key, without a LockOut file
    kTextMinutes = 40,            // the time warning's unit
    kTextTimeLimitExceeded = 64,  // the time is used up
    kTextTimeWarning = 65,        // the time warning, before the minutes left
    kTextInactivityTimeout = 66,  // disconnected after four idle minutes
    kTextInactivityWarning = 67,  // after three
    kTextMorePrompt = 68,         // its three keys, a character unused, the prompt
    kTextChatBegin = 69,
    kTextChatEnd = 71,
    kTextShellLeave = 72,         // before the DOS shell
    kTextShellReturn = 73,        // after it
    kTextRunningCommand = 473,    // before a function-key command (no built-in text)
    kTextNobody = 489,            // the forward-to code when no one is named
};
// Text number n of the language file, or the built-in text.
Str GetLanguageText(uint16_t n);
// Closes the language file (run by the exit handler).
void CloseLanguageFile();

// The built-in English text for n; empty for numbers without one.
Str BuiltInLanguageText(uint16_t n);
// How many numbers have a built-in text, and the i-th of them (ascending).
size_t BuiltInLanguageTextCount();
uint16_t BuiltInLanguageTextNumber(size_t i);
