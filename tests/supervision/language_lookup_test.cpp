// Fetching language texts from a .RAL file: stored positions, the colour
// code and where it goes, trailing bytes, empty entries and the built-in
// texts, the last text, numbers outside the file, and damaged files.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "platform/dos.h"
#include "session/session.h"
#include "supervision/language.h"
#include "tests/support/process.h"
#include "text/text.h"
#include "tools/lib/language_files.h"

namespace {

// Loads small .RAL images into the shared language state and checks which text GetLanguageText
// gives for a number. An image is a two-byte count, a two-byte position word for each text, then
// entries made of a colour byte and the text. UseEntries lets BuildRalImage lay out well-formed
// entries and passes the result to UseImage, which also takes hand-made bytes for odd or damaged
// files. Until a test has loaded an image, Text finds only the built-in texts. The tests without
// the fixture cover the position conversion, the writers and the built-in table, and need no file.
const std::string kCode = "\x60" "A";  // the attribute code's lead-in

// Opens a .RAL image as the language file, the way SelectLanguage leaves it.
class LanguageLookupTest : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override { ResetToolkit(); }
    void TearDown() override { ResetToolkit(); }


    // Closes the previous image first, so one test can load several in turn. The record size of 1
    // makes file positions count in bytes. A failed ASSERT here returns only from this helper, and
    // the calling test runs on.
    void UseImage(const std::vector<uint8_t>& bytes) {
        CloseLanguageFile();
        std::string path = dir.File("TEST.RAL");
        ASSERT_TRUE(WriteBytes(path, bytes));
        ASSERT_EQ(FileOpen(language.languageFile, Str(path.c_str()), 1, kAccessRead | kShareDenyWrite), kDosOk);
        // The count is the low byte first, so {2, 0} gives 2. An image too short to hold it counts
        // as 0 texts.
        language.languageTextCount = bytes.size() >= 2 ? static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)) : 0;
    }
    void UseEntries(const std::vector<RalEntry>& entries) {
        std::vector<uint8_t> image;
        ASSERT_TRUE(BuildRalImage(entries, image));
        UseImage(image);
    }
    std::string Text(uint16_t n) { return GetLanguageText(n).str(); }
};

// The high byte of a word counts 255 and not 256: 0x0300 is 3 x 255 = 765 = 0x02FD. So 0x00FF and
// 0x0100 both name position 255, and the loop over positions can only ask that storing and
// converting back returns the same position, not that a word is unique.
TEST(LanguageStoredPosition, WordsMapToFilePositions) {
    EXPECT_EQ(RalFilePosition(0x0300), 0x02FD);
    EXPECT_EQ(RalFilePosition(0x0100), 0x00FF);
    for (uint16_t v = 0; v < 0x100; ++v) EXPECT_EQ(RalFilePosition(v), v);
    for (uint32_t p = 0; p <= kRalMaxPosition; ++p)
        ASSERT_EQ(RalFilePosition(RalStoredPosition(static_cast<uint16_t>(p))), p) << p;
}

TEST_F(LanguageLookupTest, StoredPositionsAreConvertedBeforeReading) {
    // Text 1 at word 0x0010 (position 0x10), text 2 at word 0x0300
    // (position 0x02FD, three bytes before 0x0300).
    std::vector<uint8_t> image(0x0310, 'x');
    image[0] = 2; image[1] = 0;
    image[2] = 0x10; image[3] = 0x00;
    image[4] = 0x00; image[5] = 0x03;
    std::string first = std::string(1, '\0') + "Near";
    std::copy(first.begin(), first.end(), image.begin() + 0x10);
    // Cutting here makes the next byte pushed land at 0x02FD exactly. The file then ends at
    // 0x0301, so reading word 0x0300 unconverted would start at the "r" of "Far".
    image.resize(0x02FD);
    for (char c : std::string(1, '\0') + "Far") image.push_back(static_cast<uint8_t>(c));
    UseImage(image);
    // Text 1 runs up to the entry of text 2 (its length taken modulo 256).
    EXPECT_EQ(Text(1), "Near" + std::string((0x02FD - 0x10 - 1) % 256 - 4, 'x'));
    EXPECT_EQ(Text(2), "Far");
}

// Colour 0 adds no code. Otherwise the code goes in front, unless the text holds a 0xFF and a
// blank: then it goes after the blank, as in "YN= Continue?". "two words" has a blank but no 0xFF,
// so its code stays in front. Zero and 0xFF bytes are dropped from the end only; inside the text
// they stay. Texts with zero bytes need their length spelled out, or the literal would end at the
// first one.
TEST_F(LanguageLookupTest, ColourCodePlacementAndTrailingBytes) {
    struct Case { uint8_t colour; std::string text; std::string expected; } cases[] = {
        {10, "Continue?", kCode + "10:Continue?"},
        {10, "YN= Continue?\xFF", "YN= " + kCode + "10:Continue?"},
        {3, "NoBlank\xFF", kCode + "3:NoBlank"},
        {7, "a\xFF" "b c", "a\xFF" "b " + kCode + "7:c"},
        {255, "x", kCode + "255:x"},
        {0, "Plain\xFF", "Plain"},
        {0, std::string("Text\0\0\xFF\0", 8), "Text"},
        {0, "Text\xFF\xFF", "Text"},
        {0, std::string("mid\0dle", 7), std::string("mid\0dle", 7)},
        {12, std::string("two words\0", 10), kCode + "12:two words"},
    };
    std::vector<RalEntry> entries;
    for (const auto& c : cases) entries.push_back({c.colour, c.text});
    entries.push_back({0, "end"});  // no case is the last text
    UseEntries(entries);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Text(static_cast<uint16_t>(i + 1)), cases[i].expected) << i + 1;
}

// The built-in text stands in when the entry is empty after trimming and has colour 0. Texts 66
// and 68 have built-in texts too, but colour 14 leaves a bare code, which counts as a text of its
// own.
TEST_F(LanguageLookupTest, EmptyEntriesFallBackToBuiltInTextsOnlyWithoutColour) {
    std::vector<RalEntry> entries(70, RalEntry{0, "filler"});
    // Texts are numbered from 1 and the vector from 0, hence the "- 1" that keeps the text number
    // readable.
    entries[65 - 1] = {0, ""};                       // has a built-in text
    entries[1 - 1] = {0, std::string("\0\xFF", 2)};  // only trailing bytes
    entries[3 - 1] = {0, ""};                        // no built-in text
    entries[68 - 1] = {14, ""};
    entries[66 - 1] = {14, ""};
    UseEntries(entries);
    EXPECT_EQ(Text(65), "WARNING -- Time remaining:");
    EXPECT_EQ(Text(1), "Y Yes");
    EXPECT_EQ(Text(3), "");
    EXPECT_EQ(Text(68), kCode + "14:");
    EXPECT_EQ(Text(66), kCode + "14:");
    EXPECT_EQ(Text(2), "filler");
}

TEST_F(LanguageLookupTest, LastTextRunsToTheEndOfTheFile) {
    std::vector<RalEntry> entries = {{0, "one"}, {0, "two"}, {9, "the last text, to the very end"}};
    UseEntries(entries);
    EXPECT_EQ(Text(3), kCode + "9:the last text, to the very end");
    // A file of only the count, one word and a colour byte: the last (and
    // only) text is empty, so the built-in text stands in.
    UseImage({1, 0, 4, 0, 0});
    EXPECT_EQ(Text(1), "Y Yes");
}

// A length wraps instead of being capped: 300 characters come back as 300 - 256 = 44, for a text
// ended by the next entry and for one ended by the file. 255 is the longest that comes back whole.
TEST_F(LanguageLookupTest, LengthIsTakenModulo256) {
    std::string longText(300, 'L');
    UseEntries({{0, longText}, {0, longText}});
    EXPECT_EQ(Text(1), std::string(300 % 256, 'L'));
    EXPECT_EQ(Text(2), std::string(300 % 256, 'L'));
    UseEntries({{0, std::string(255, 'M')}, {0, "b"}});
    EXPECT_EQ(Text(1), std::string(255, 'M'));
}

TEST_F(LanguageLookupTest, EntryAtTheLastNameablePosition) {
    // The head takes 2 + 2 x 2 = 6 bytes and the first colour byte 1 more, so a text of
    // kRalMaxPosition - 7 puts the second entry at kRalMaxPosition itself.
    UseEntries({{0, std::string(kRalMaxPosition - 7, 'a')}, {11, "end"}});
    EXPECT_EQ(Text(2), kCode + "11:end");
}

// Numbers above the count go to the built-in table just as if no file were open: 37 has a text
// there, 3 and 65535 have none.
TEST_F(LanguageLookupTest, NumbersOutsideTheFileGiveBuiltInOrEmpty) {
    UseEntries({{0, "first"}, {0, "second"}});
    EXPECT_EQ(Text(0), "");
    EXPECT_EQ(Text(1), "first");
    EXPECT_EQ(Text(3), "");  // no built-in text for 3
    EXPECT_EQ(Text(37), "Sorry, but your access to this system has been suspended by the sysop.");
    EXPECT_EQ(Text(65535), "");
}

TEST_F(LanguageLookupTest, WithoutAFileEveryTextIsBuiltIn) {
    EXPECT_EQ(language.languageTextCount, 0);
    EXPECT_EQ(Text(1), "Y Yes");
    EXPECT_EQ(Text(258), "Press (Enter) to continue:");
    EXPECT_EQ(Text(0), "");
    EXPECT_EQ(Text(700), "");
    UseEntries({{0, "from the file"}});
    EXPECT_EQ(Text(1), "from the file");
    CloseLanguageFile();
    EXPECT_EQ(language.languageTextCount, 0);
    EXPECT_LT(language.languageFile.fd, 0);
    EXPECT_EQ(Text(1), "Y Yes");
}

// Damage gives an empty text, not the built-in one: text 1 would otherwise be "Y Yes". The word of
// text n lies at offset 2n, and the word after it marks the end. So "huge count, word inside"
// takes its end from the bytes 0 and 'a', word 0x6100, position 97 x 255 = 24735, far past a file
// of 6 bytes.
TEST_F(LanguageLookupTest, DamagedFilesGiveEmptyTextsAndNeverReadOutOfBounds) {
    struct Case { const char* what; std::vector<uint8_t> image; uint16_t n; } cases[] = {
        {"position past the end", {2, 0, 0x00, 0x10, 6, 0, 0, 'a'}, 1},
        {"start after end", {2, 0, 0x10, 0, 0x08, 0, 0, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i',
                             0, 'j', 'k', 'l', 'm', 'n', 'o', 'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x'}, 1},
        {"huge count, short file", {0xFF, 0xFF, 4, 0, 0, 'a'}, 60000},
        {"huge count, word inside", {0xFF, 0xFF, 4, 0, 0, 'a'}, 1},
        {"table cut short", {3, 0, 8, 0}, 3},
        {"table cut short, first", {3, 0, 8, 0}, 1},
        {"last text starts past the end", {1, 0, 0x40, 0}, 1},
    };
    for (const auto& c : cases) {
        UseImage(c.image);
        EXPECT_EQ(Text(c.n), "") << c.what;
        // The next lookup starts afresh: a number without a file entry.
        EXPECT_EQ(Text(0), "") << c.what;
    }
    // After a failed lookup a good one still works.
    UseImage({2, 0, 0x00, 0x10, 6, 0, 0, 'o', 'k'});
    // Word 0x1000 is position 16 x 255 = 4080, outside these 9 bytes; the second word, 6, leads to
    // colour 0 and "ok".
    EXPECT_EQ(Text(1), "");
    EXPECT_EQ(Text(2), "ok");
}

TEST_F(LanguageLookupTest, CountZeroMeansBuiltInTexts) {
    UseImage({0, 0});
    EXPECT_EQ(Text(1), "Y Yes");
    EXPECT_EQ(Text(2), "N No");
}

// A field is a length byte followed by its characters: the name starts at 0, the file name at 22
// and the text path at 144.
TEST(LanguageFileWriter, RecordFieldsAtTheirOffsets) {
    LanguageRecord r = MakeLanguageRecord({"Nederlands", "C:\\RA\\DUTCH.RAL", "C:\\RA\\TXT\\NL"});
    EXPECT_EQ(r.raw[0], 10);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r.raw + 1), 10), "Nederlands");
    EXPECT_EQ(r.raw[22], 15);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r.raw + 23), 15), "C:\\RA\\DUTCH.RAL");
    EXPECT_EQ(r.raw[144], 12);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r.raw + 145), 12), "C:\\RA\\TXT\\NL");
    // Over-long values are cut to the field, never into the next one.
    LanguageRecord cut = MakeLanguageRecord({std::string(40, 'n'), std::string(90, 'f'), std::string(90, 't')});
    EXPECT_EQ(cut.languageName().get().size(), 20u);
    // Length byte 0 and 20 characters fill bytes 0 to 20, so 21 is the first one past the name;
    // likewise 144 + 60 = 204 ends the path and 205 must stay zero.
    EXPECT_EQ(cut.raw[21], 0);
    EXPECT_EQ(cut.languageDefFile().get().size(), 60u);
    EXPECT_EQ(cut.languageTextPath().get().size(), 60u);
    EXPECT_EQ(cut.raw[205], 0);
}

TEST(LanguageFileWriter, RefusesEntriesBeyondTheLastNameablePosition) {
    std::vector<uint8_t> image;
    // Two entries: the second starts after the 6-byte head and the first.
    std::vector<RalEntry> fits = {{0, std::string(kRalMaxPosition - 7, 'a')}, {0, "end"}};
    EXPECT_TRUE(BuildRalImage(fits, image));
    EXPECT_EQ(RalFilePosition(static_cast<uint16_t>(image[4] | (image[5] << 8))), kRalMaxPosition);
    // One character more would start the second entry at kRalMaxPosition + 1, which no word can
    // name, so the writer must refuse.
    std::vector<RalEntry> beyond = {{0, std::string(kRalMaxPosition - 6, 'a')}, {0, "end"}};
    EXPECT_FALSE(BuildRalImage(beyond, image));
}

TEST(LanguageBuiltIn, EightySevenTextsWithTheirBlanks) {
    const uint16_t numbers[] = {
        1, 2, 37, 40, 64, 65, 66, 67, 68, 69, 71, 98, 99, 100, 102, 104, 105, 106, 117, 118,
        168, 169, 170, 171, 172, 173, 174, 175, 251, 252, 253, 254, 255, 256, 257, 258,
        272, 273, 274, 275, 276, 283, 284, 285, 286, 287, 288, 289, 290, 291, 292, 293, 294,
        295, 296, 297, 298, 299, 301, 302, 303, 304, 305, 306, 307, 322, 332,
        384, 385, 386, 387, 388, 389, 390, 391, 392, 393, 394, 395, 477, 478, 479, 480, 489,
        651, 652, 653,
    };
    ASSERT_EQ(std::size(numbers), 87u);
    ASSERT_EQ(BuiltInLanguageTextCount(), 87u);
    for (size_t i = 0; i < std::size(numbers); ++i) {
        EXPECT_EQ(BuiltInLanguageTextNumber(i), numbers[i]);
        EXPECT_FALSE(BuiltInLanguageText(numbers[i]).empty()) << numbers[i];
    }
    size_t withText = 0;
    // The counter is wider than 16 bits because a uint16_t would wrap to 0 and never pass 0xFFFF.
    // With the list above, a total of 87 shows that no number outside the list has a text.
    for (uint32_t n = 0; n <= 0xFFFF; ++n) withText += !BuiltInLanguageText(static_cast<uint16_t>(n)).empty();
    EXPECT_EQ(withText, 87u);

    struct Case { uint16_t n; const char* text; } blanks[] = {
        {98, "Choose a user (enter the line number): "},
        {117, "ON "},
        {169, "Name                         Line   BaudRate   Status     Location"},
        {274, "Delete ending   at line #"},
        {307, "To      :"},
        {322, "From    :"},
        {68, "YN= Continue? [Yes/no/=]"},
        {480, "DD-Mmm-YY"},
    };
    for (const auto& c : blanks) EXPECT_EQ(BuiltInLanguageText(c.n).str(), c.text) << c.n;
}

}  // namespace
