// The text and number helpers: decimal and hexadecimal conversion, padding,
// trimming, CP437 upper case, directory names, and zero-terminated texts.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "text/text.h"

namespace {

// The view carries the length along, so a zero byte inside a case, as in "\0x\0", reaches the
// helper instead of ending the text early.
Str S(const std::string& bytes) { return Str(std::string_view(bytes)); }
// Comparing as std::string makes the length and any embedded zero bytes count, not just the part
// before the first zero.
std::string B(const Str& s) { return s.str(); }

TEST(TextBlank, ExactlyZeroTabSpaceAnd255) {
    // The counter is an int because a uint8_t would wrap from 255 back to 0 and the loop would
    // never end.
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(IsBlank(static_cast<uint8_t>(c)), c == 0 || c == 9 || c == 32 || c == 255) << c;
}

TEST(TextLongToStr, DigitsWithoutSignOrLeadingZeros) {
    // A negative value has no text of its own: -1 and INT32_MIN both give "0", so a caller that
    // needs the sign must handle it before the call.
    struct Case { int32_t value; const char* text; } cases[] = {
        {0, "0"}, {7, "7"}, {10, "10"}, {1000000000, "1000000000"},
        {INT32_MAX, "2147483647"}, {-1, "0"}, {INT32_MIN, "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(B(LongToStr(c.value)), c.text) << c.value;
    EXPECT_EQ(LongToStr(INT32_MAX).size(), 10u);
}

TEST(TextCharString, RepeatsTheCharacter) {
    EXPECT_EQ(B(CharString('x', 0)), "");
    EXPECT_EQ(B(CharString('-', 3)), "---");
    // A count of 255 fills a text to its capacity, with a character above 127 to show that the
    // high bit survives.
    EXPECT_EQ(B(CharString(0xC4, 255)), std::string(255, '\xC4'));
}

TEST(TextPad, FillsToWidthAndNeverCuts) {
    // The width is a minimum. "7" at width 2 gets one fill character, giving "07" or "70", while
    // "123" at width 2 comes back whole rather than cut to "12".
    struct Case { const char* text; uint8_t width; char fill; const char* left; const char* right; } cases[] = {
        {"7", 2, '0', "07", "70"},
        {"123", 2, '0', "123", "123"},
        {"ab", 2, '.', "ab", "ab"},
        {"", 3, ' ', "   ", "   "},
        {"x", 0, '*', "x", "x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(B(PadLeft(Str(c.text), c.width, c.fill)), c.left) << c.text;
        EXPECT_EQ(B(PadRight(Str(c.text), c.width, c.fill)), c.right) << c.text;
    }
    EXPECT_EQ(B(PadLeftSpaces(Str("5"), 3)), "  5");
    EXPECT_EQ(B(PadRightSpaces(Str("5"), 3)), "5  ");
    // One character and 254 fill characters reach the capacity exactly.
    EXPECT_EQ(PadLeft(Str("a"), 255, 'z').size(), 255u);
    // A text that is already full has no room for fill and must come back unchanged.
    EXPECT_EQ(PadRight(Str(std::string(255, 'q')), 255, 'z'), Str(std::string(255, 'q')));
}

TEST(TextTrim, RemovesAllFourBlanksAtTheEnds) {
    // The length of 4 is needed because the first byte is zero: without it the literal would be
    // read as an empty string and the cases below would test nothing.
    const std::string blanks("\0\t \xFF", 4);
    // Only the ends are trimmed. The space inside "a b" stays in all three results, and a text
    // made of blanks alone becomes empty whichever side is trimmed.
    struct Case { std::string text, left, right, both; } cases[] = {
        {"", "", "", ""},
        {blanks, "", "", ""},
        {"ab", "ab", "ab", "ab"},
        {blanks + "a b" + blanks, "a b" + blanks, blanks + "a b", "a b"},
        {std::string("\0x\0", 3), std::string("x\0", 2), std::string("\0x", 2), "x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(B(TrimLeft(S(c.text))), c.left);
        EXPECT_EQ(B(TrimRight(S(c.text))), c.right);
        EXPECT_EQ(B(Trim(S(c.text))), c.both);
    }
}

TEST(TextLastChar, LastOrZero) {
    // An empty text gives the same 0 as a text that ends in a zero byte, so the result alone
    // cannot tell the two apart.
    EXPECT_EQ(LastChar(Str("")), 0);
    EXPECT_EQ(LastChar(Str("ab")), 'b');
    // The result must be an unsigned byte: a signed char would give -1 here and not equal 0xFF.
    EXPECT_EQ(LastChar(S("a\xFF")), 0xFF);
}

TEST(TextAddBackslash, EndsDirectoriesWithOneSeparator) {
    // Blanks at the ends go first, then '/' is added unless the name ends in ':', '\\' or '/'. So
    // "  C:\\RA  " becomes "C:\\RA/", with a forward slash even after a backslash. A name of
    // blanks stays empty, since "/" alone would mean the root directory.
    struct Case { const char* dir; const char* result; } cases[] = {
        {"C:", "C:"},
        {"C:\\RA\\", "C:\\RA\\"},
        {"  C:\\RA  ", "C:\\RA/"},
        {"", ""},
        {" \t ", ""},
        {"/srv/bbs/", "/srv/bbs/"},
        {"/srv/bbs", "/srv/bbs/"},
        {"doors", "doors/"},
        {"/", "/"},
    };
    for (const auto& c : cases) EXPECT_EQ(B(AddBackslash(Str(c.dir))), c.result) << c.dir;
    // A full-length name stays within the text's capacity.
    EXPECT_EQ(AddBackslash(Str(std::string(255, 'd'))).size(), 255u);
}

TEST(TextUpCase437, LettersOfTheCodePageOnly) {
    uint8_t expected[256];
    // Each byte starts out mapped to itself and the loops below overwrite the letters, so a byte
    // without a pair, such as 138, is expected to come back unchanged.
    for (int c = 0; c < 256; ++c) expected[c] = static_cast<uint8_t>(c);
    for (int c = 'a'; c <= 'z'; ++c) expected[c] = static_cast<uint8_t>(c - 'a' + 'A');
    const int pairs[][2] = {{129, 154}, {130, 144}, {132, 142}, {134, 143},
                            {135, 128}, {145, 146}, {148, 153}, {164, 165}};
    for (const auto& p : pairs) expected[p[0]] = static_cast<uint8_t>(p[1]);
    for (int c = 0; c < 256; ++c) EXPECT_EQ(UpCase437(static_cast<uint8_t>(c)), expected[c]) << c;
}

TEST(TextUpperCase, UmlautsUpAndOtherAccentsUnchanged) {
    // u and o with diaeresis, e with grave (no upper case in the table).
    EXPECT_EQ(B(UpperCase(S("m\x81" "nch\x94" "n \x8A"))), "M\x9A" "NCH\x99" "N \x8A");
    EXPECT_EQ(B(UpperCase(Str(""))), "");
    EXPECT_EQ(B(UpperCase(Str("Abc-123"))), "ABC-123");
}

TEST(TextParseLong, TrimmedDecimalWithOptionalSign) {
    // The value column serves both functions: it is what ParseLong stores for a valid text and
    // what StrToLong returns for any text, hence the 0 in the refused cases. The limits are tried
    // on both sides: 2147483647 is taken, 2147483648 is refused rather than wrapped.
    struct Case { std::string text; bool valid; int32_t value; } cases[] = {
        {"42", true, 42},
        {" -17 ", true, -17},
        {"+5", true, 5},
        {"007", true, 7},
        {std::string("\t\xFF" "9\0", 4), true, 9},
        {"2147483647", true, INT32_MAX},
        {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"99999999999999999999", false, 0},
        {"", false, 0},
        {"   ", false, 0},
        {"-", false, 0},
        {"+", false, 0},
        {"12a", false, 0},
        {"1 2", false, 0},
        {"--1", false, 0},
        {"0x10", false, 0},
        {"$10", false, 0},
        {"1.5", false, 0},
    };
    for (const auto& c : cases) {
        // No case expects 12345, so a ParseLong that reports success without storing a number is
        // caught.
        int32_t value = 12345;
        EXPECT_EQ(ParseLong(S(c.text), value), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(value, c.value) << c.text;
        }
        // StrToLong answers 0 for a refused text just as it would for a real zero; where the
        // difference matters, ParseLong's result has to be checked.
        EXPECT_EQ(StrToLong(S(c.text)), c.value) << c.text;
    }
}

TEST(TextHex, TwoUpperCaseDigitsRoundTrip) {
    EXPECT_EQ(B(HexByte(0)), "00");
    EXPECT_EQ(B(HexByte(0x1F)), "1F");
    EXPECT_EQ(B(HexByte(0xAB)), "AB");
    EXPECT_EQ(B(HexByte(255)), "FF");
    for (int b = 0; b < 256; ++b) {
        Str h = HexByte(static_cast<uint8_t>(b));
        ASSERT_EQ(h.size(), 2u);
        EXPECT_EQ(HexToByte(h), b);
        std::string lower = h.str();
        // The cast to unsigned char keeps the argument in the range tolower is defined for,
        // whatever the sign of char.
        for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(HexToByte(Str(lower.c_str())), b);
    }
}

TEST(TextHexToByte, SkipsNonDigitsAndWraps) {
    // Each hexadecimal digit moves the value up four bits and only the low byte stays; other
    // characters are passed over. So "x1 F" gives 0x1F = 31, and "123" gives 0x123 = 291, less 256
    // = 35.
    struct Case { std::string text; int value; } cases[] = {
        {"1f", 31}, {"x1 F", 31}, {"123", 35}, {"", 0}, {"zz", 0},
        {"fF", 255}, {"g7", 7}, {"FFFF01", 1}, {std::string("\0" "a", 2), 10},
    };
    for (const auto& c : cases) EXPECT_EQ(HexToByte(S(c.text)), c.value) << c.text;
}

TEST(TextZeroTermToString, UpToTheZeroByteAndNeverPastTheArray) {
    const uint8_t withZero[] = {'a', 'b', 'c', 0, 'd'};
    // The size passed is 5, yet the 'd' behind the zero byte must not appear.
    EXPECT_EQ(B(ZeroTermToString(withZero, sizeof withZero)), "abc");
    const uint8_t noZero[] = {'x', 'y'};
    // With no zero byte to find, only the size stops the reading.
    EXPECT_EQ(B(ZeroTermToString(noZero, sizeof noZero)), "xy");
    EXPECT_EQ(B(ZeroTermToString(withZero, 0)), "");
    // A null pointer gives an empty text even when the size claims ten bytes.
    EXPECT_EQ(B(ZeroTermToString(nullptr, 10)), "");
    // The array is longer than a text can hold, so the result is cut at 255 characters.
    uint8_t longText[300];
    for (auto& c : longText) c = 'L';
    EXPECT_EQ(ZeroTermToString(longText, sizeof longText).size(), 255u);
}

}  // namespace
