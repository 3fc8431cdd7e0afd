// Writers for LANGUAGE.RA records and .RAL files, built from field values.
#include "tools/lib/language_files.h"

#include <cstdio>
#include <cstring>

// Builds .RAL and LANGUAGE.RA contents in memory, then writes them through WriteBytes.
// RalStoredPosition inverts this function by searching, because two words can name one position:
// 255 and 256 both give 255. BuildRalImage uses the inverse to fill its position table, and
// WriteRalFile writes nothing when that build fails.
uint16_t RalFilePosition(uint16_t stored) { return static_cast<uint16_t>(stored - stored / 256); }

// v - (v div 256) never decreases as v grows and goes up by at most one per
// step, so every position up to kRalMaxPosition has a smallest word.
uint16_t RalStoredPosition(uint16_t position) {
    // Beyond 65280 no 16-bit word would satisfy the loop below and it would never end, so larger
    // positions are clamped.
    if (position > kRalMaxPosition) position = static_cast<uint16_t>(kRalMaxPosition);
    // For position 600 the search tries 600 (gives 598) and 601 (599), then stops at 602 (600).
    uint32_t v = position;  // the word is never below the position it names
    while (RalFilePosition(static_cast<uint16_t>(v)) < position) ++v;
    return static_cast<uint16_t>(v);
}

bool BuildRalImage(const std::vector<RalEntry>& entries, std::vector<uint8_t>& image) {
    image.clear();
    if (entries.size() > 0xFFFF) return false;
    auto count = static_cast<uint16_t>(entries.size());
    image.push_back(static_cast<uint8_t>(count));
    image.push_back(static_cast<uint8_t>(count >> 8));
    // Reserving the whole table first makes image.size() the file position of the next text; with
    // two entries the first text starts at 6.
    image.resize(2 + 2 * static_cast<size_t>(count));
    for (size_t k = 0; k < entries.size(); ++k) {
        size_t position = image.size();
        // Only the start of an entry is limited, so the last text may run past it. On failure the
        // image is left partly built.
        if (position > kRalMaxPosition) return false;
        uint16_t stored = RalStoredPosition(static_cast<uint16_t>(position));
        image[2 + 2 * k] = static_cast<uint8_t>(stored);
        image[3 + 2 * k] = static_cast<uint8_t>(stored >> 8);
        image.push_back(entries[k].colour);
        image.insert(image.end(), entries[k].text.begin(), entries[k].text.end());
    }
    return true;
}

bool WriteBytes(const std::string& hostPath, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(hostPath.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The file is closed even after a short write, and a failed close also counts as failure.
    return std::fclose(f) == 0 && ok;
}

bool WriteRalFile(const std::string& hostPath, const std::vector<RalEntry>& entries) {
    std::vector<uint8_t> image;
    return BuildRalImage(entries, image) && WriteBytes(hostPath, image);
}

LanguageRecord MakeLanguageRecord(const LanguageRaEntry& entry) {
    LanguageRecord record;
    std::memset(record.raw, 0, sizeof record.raw);
    record.languageName() = Str(std::string_view(entry.name));
    record.languageDefFile() = Str(std::string_view(entry.defFile));
    record.languageTextPath() = Str(std::string_view(entry.textPath));
    return record;
}

bool WriteLanguageRa(const std::string& hostPath, const std::vector<LanguageRaEntry>& records) {
    std::vector<uint8_t> bytes;
    for (const auto& entry : records) {
        LanguageRecord record = MakeLanguageRecord(entry);
        bytes.insert(bytes.end(), record.raw, record.raw + kLanguageRecordSize);
    }
    return WriteBytes(hostPath, bytes);
}
