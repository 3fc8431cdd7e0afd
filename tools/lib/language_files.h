// Writers for the board's language files, from field values: LANGUAGE.RA
// (466-byte records naming each language's .RAL file) and .RAL files (a
// count, a table of stored position words, then one colour byte and the
// characters of each text). Used by tests and by the board-file maker.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "supervision/language.h"

// One text of a .RAL file: its colour byte (0 = none) and its characters.
struct RalEntry {
    uint8_t colour = 0;
    std::string text;
};

// The largest file position a stored position word can name.
constexpr uint32_t kRalMaxPosition = 0xFFFF - 0xFFFF / 256;

// The file position a stored word stands for: v - (v div 256).
uint16_t RalFilePosition(uint16_t stored);
// The smallest stored word that stands for `position` (at most
// kRalMaxPosition).
uint16_t RalStoredPosition(uint16_t position);

// The bytes of a .RAL file holding the entries as texts 1..N, each entry
// right after the one before. False when an entry would start beyond what a
// stored word can name (or there are more than 65535 entries).
bool BuildRalImage(const std::vector<RalEntry>& entries, std::vector<uint8_t>& image);
// Builds the image and writes it to a host path; false on any failure.
bool WriteRalFile(const std::string& hostPath, const std::vector<RalEntry>& entries);

// The named fields of one LANGUAGE.RA record.
struct LanguageRaEntry {
    std::string name;      // languageName, cut to 20
    std::string defFile;   // languageDefFile, cut to 60
    std::string textPath;  // languageTextPath, cut to 60
};

// A zero-filled record with the named fields set.
LanguageRecord MakeLanguageRecord(const LanguageRaEntry& entry);
// Writes the records as LANGUAGE.RA (record k = language k) to a host path.
bool WriteLanguageRa(const std::string& hostPath, const std::vector<LanguageRaEntry>& records);
// Writes raw bytes to a host path (for damaged files made on purpose).
bool WriteBytes(const std::string& hostPath, const std::vector<uint8_t>& bytes);
