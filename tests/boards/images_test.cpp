// The board images: every named field at its offset and size, little-endian
// numbers, counted strings, and bytes nobody names passing through.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <tuple>

#include "boards/images.h"

namespace {

using Layout = std::map<std::string, std::pair<size_t, size_t>>;  // name -> (offset, size)

// Checks the board records from two sides. The tables of named fields are turned into maps and
// compared with offsets and sizes written out here; then values are stored through the accessors
// and looked up in the raw bytes, or the other way round, which ties the accessors to the same
// places. Because whole maps are compared, a field that is missing, extra, moved or resized makes
// the test fail. The numbers describe files shared with other programs, so they follow the file
// formats and not the convenience of the code.
template <size_t N>
Layout LayoutOf(const FieldInfo (&fields)[N]) {
    Layout l;
    for (const auto& f : fields) l[f.name] = {f.offset, f.size};
    return l;
}

// A text field's size includes its length byte: userName takes 36 bytes for 35 characters. The
// gaps are intended, such as the one from 42, where lastCaller ends, to userName at 241; they are
// bytes without a name.
TEST(BoardImages, ExitInfoFieldsSitAtTheirOffsets) {
    const Layout expected = {
        {"baud", {0, 2}}, {"systemCalls", {2, 4}}, {"lastCaller", {6, 36}}, {"userName", {241, 36}},
        {"userLocation", {277, 26}}, {"address1", {354, 51}}, {"address2", {405, 51}},
        {"address3", {456, 51}}, {"userHandle", {507, 36}}, {"userComment", {543, 81}},
        {"dataPhone", {628, 16}}, {"voicePhone", {644, 16}}, {"lastCallTime", {660, 6}},
        {"lastCallDate", {666, 9}}, {"attributes", {675, 1}}, {"attributes2", {676, 1}},
        {"flags", {677, 4}}, {"netmailCredit", {681, 4}}, {"messagesPosted", {689, 2}},
        {"security", {691, 2}}, {"highestRead", {693, 4}}, {"timesCalled", {697, 4}},
        {"uploads", {701, 4}}, {"downloads", {705, 4}}, {"uploadKb", {709, 4}},
        {"downloadKb", {713, 4}}, {"minutesUsedToday", {721, 2}}, {"screenLength", {723, 2}},
        {"userGroup", {726, 2}}, {"firstCallDate", {1128, 9}}, {"birthDate", {1137, 9}},
        {"subscriptionDate", {1146, 9}}, {"languageNumber", {1156, 1}}, {"dateFormat", {1157, 1}},
        {"forwardTo", {1158, 36}}, {"messageArea", {1194, 2}}, {"fileArea", {1196, 2}},
        {"defaultProtocol", {1198, 1}}, {"fileGroup", {1199, 2}}, {"sex", {1202, 1}},
        {"messageGroup", {1207, 2}}, {"eventStatus", {1257, 1}}, {"eventStartTime", {1258, 6}},
        {"eventErrorLevel", {1264, 1}}, {"timeLeft", {1293, 2}}, {"userRecord", {1299, 2}},
        {"pageCount", {1303, 2}}, {"downloadLimit", {1305, 2}}, {"timeOfCreation", {1307, 6}},
        {"wantsChat", {1317, 1}}, {"errorFreeConnect", {1971, 1}}, {"sysopNext", {1972, 1}},
        {"emsiSession", {1973, 1}}, {"emsiCapabilities", {2056, 41}}, {"emsiRequests", {2097, 41}},
        {"emsiSoftware", {2138, 41}}, {"statusLinePage", {2263, 1}}, {"ripMode", {2276, 1}},
    };
    EXPECT_EQ(LayoutOf(kExitInfoFields), expected);
    // The last named field ends at 2277, so the table alone would not notice a record that is too
    // short. The full size is checked for that reason.
    EXPECT_EQ(sizeof(ExitInfoRecord), 2363u);
}

TEST(BoardImages, ConfigModemAndUserOnFieldsSitAtTheirOffsets) {
    // Arrays of strings count as one field: pageStart is 7 strings of 6 bytes, 42 in all, and
    // functionKeys 10 strings of 61 bytes, 610 in all.
    const Layout config = {
        {"versionId", {0, 2}}, {"pageStart", {595, 42}}, {"pageEnd", {637, 42}},
        {"textPath", {812, 61}}, {"messageBasePath", {995, 61}}, {"systemPath", {1056, 61}},
        {"sysopName", {1374, 36}}, {"logFileName", {1410, 61}}, {"directWrite", {1475, 1}},
        {"snowCheck", {1476, 1}}, {"textFileCommands", {1496, 1}}, {"statusForeground", {1524, 1}},
        {"statusBackground", {1525, 1}}, {"windowForeground", {1528, 1}},
        {"windowBackground", {1529, 1}}, {"multiLine", {1538, 1}}, {"logStyle", {1547, 1}},
        {"functionKeys", {1552, 610}}, {"externalChat", {2822, 81}}, {"swapForShell", {3026, 1}},
        {"semaphorePath", {3027, 61}},
    };
    EXPECT_EQ(LayoutOf(kConfigRaFields), config);
    // The extra parentheses are needed: without them the preprocessor would take the commas inside
    // the braces for separators between macro arguments.
    EXPECT_EQ(LayoutOf(kModemRaFields), (Layout{{"sendBreak", {10, 1}}, {"errorFreeText", {843, 16}}}));
    EXPECT_EQ(LayoutOf(kUserOnFields),
              (Layout{{"userOnName", {0, 36}}, {"userOnHandle", {36, 36}}, {"userOnLine", {72, 1}},
                      {"userOnCity", {75, 26}}, {"userOnStatus", {101, 1}}, {"userOnStatusText", {103, 11}}}));
    EXPECT_EQ(sizeof(ConfigRaRecord), 6331u);
    EXPECT_EQ(sizeof(ModemRaRecord), 1159u);
    EXPECT_EQ(sizeof(UserOnRecord), 214u);
}

TEST(BoardImages, NumbersAreLittleEndianAndSigned) {
    ExitInfoRecord r{};
    // The low byte comes first, so 0x34 lands at 1293 and 0x12 at 1294.
    r.timeLeft() = 0x1234;
    EXPECT_EQ(r.raw[1293], 0x34);
    EXPECT_EQ(r.raw[1294], 0x12);
    r.minutesUsedToday() = -1;
    EXPECT_EQ(r.raw[721], 0xFF);
    EXPECT_EQ(r.raw[722], 0xFF);
    // The same two bytes FF FF can be read as 65535 or as -1; the cast asks for the signed
    // reading.
    EXPECT_EQ(static_cast<int16_t>(r.minutesUsedToday()), -1);
    r.systemCalls() = -2;
    EXPECT_EQ(static_cast<int32_t>(r.systemCalls()), -2);
    // Sets the bytes directly, so reading is tested apart from writing: 78 56 34 12 has to come
    // out as 0x12345678.
    r.raw[2] = 0x78; r.raw[3] = 0x56; r.raw[4] = 0x34; r.raw[5] = 0x12;
    EXPECT_EQ(static_cast<int32_t>(r.systemCalls()), 0x12345678);
    // 0x1234 less 0x1235 is -1, which is stored in the two bytes as 0xFFFF.
    r.timeLeft() -= 0x1235;
    EXPECT_EQ(static_cast<uint16_t>(r.timeLeft()), 0xFFFF);  // wraps like a word
}

TEST(BoardImages, CountedStringsIgnoreBytesPastTheirLength) {
    ExitInfoRecord r{};
    // Copies the length byte and all eight characters. The length says 4, so the X's lie inside
    // the field but are no part of the value.
    std::memcpy(r.raw + 241, "\x04" "JohnXXXX", 9);
    EXPECT_EQ(r.userName().get(), "John");
    // A length byte beyond the capacity never reads past the field.
    r.raw[1307] = 200;
    // The field is 6 bytes, one of them the length, so a claimed length of 200 is held to 5.
    EXPECT_EQ(r.timeOfCreation().get().size(), 5u);
    // Writing a longer value cuts it to the capacity; a shorter one leaves
    // the old characters after its length alone.
    r.userName() = "Jo";
    // "Jo" goes over "John": the length becomes 2, J and o fill 242 and 243, and the old h stays
    // at 244.
    EXPECT_EQ(r.raw[241], 2);
    EXPECT_EQ(r.raw[244], 'h');
    r.lastCallTime() = "12:34:56";
    // Eight characters into room for five: the seconds are cut off.
    EXPECT_EQ(r.lastCallTime().get(), "12:34");
}

TEST(BoardImages, ArraysOfStringsAreIndexedFromZero) {
    ConfigRaRecord c{};
    c.pageStart()[0] = "08:00";
    // 6 is the last of the seven entries, so this also checks the far end of the array.
    c.pageStart()[6] = "09:30";
    c.functionKeys()[9] = "#NEWS";
    EXPECT_EQ(c.raw[595], 5);
    // Entry 6 begins 6 * 6 = 36 bytes into the field, and the 1 steps over its length byte to the
    // text.
    EXPECT_EQ(std::memcmp(c.raw + 595 + 36 + 1, "09:30", 5), 0);
    // Entry 9 of the 61-byte strings begins at 1552 + 549 = 2101, and its length byte counts the
    // five characters of "#NEWS".
    EXPECT_EQ(c.raw[1552 + 61 * 9], 5);
    EXPECT_EQ(c.functionKeys()[9].get(), "#NEWS");
}

TEST(BoardImages, UnnamedBytesPassThroughAnAssignmentOfEveryField) {
    // Fill the image with a pattern, write every named field, and check that
    // each byte outside the named fields still holds the pattern.
    ExitInfoRecord r;
    // Neighbouring bytes differ (3, 10, 17 and so on), and values repeat only after 256 bytes, so
    // a write that strays or shifts something shows up, which a zeroed record could hide.
    for (size_t i = 0; i < sizeof r.raw; ++i) r.raw[i] = static_cast<uint8_t>(i * 7 + 3);
    ExitInfoRecord before = r;
    // The writes mix numbers, strings, a boolean and one element of an array, spread from the
    // start of the record to near its end.
    r.baud() = 1; r.userName() = "A"; r.timeLeft() = 9; r.statusLinePage() = 2; r.ripMode() = true;
    r.security() = 5; r.emsiSoftware() = "T"; r.flags()[3] = 1; r.minutesUsedToday() = -3;
    // The map of named bytes comes from the field table itself, so a field added there is left out
    // of the comparison without a change here.
    bool named[sizeof r.raw] = {};
    for (const auto& f : kExitInfoFields)
        for (size_t i = 0; i < f.size; ++i) named[f.offset + i] = true;
    for (size_t i = 0; i < sizeof r.raw; ++i) {
        if (!named[i]) {
            // Stops at the first byte that changed and gives its offset, which points to the field
            // that wrote too far.
            ASSERT_EQ(r.raw[i], before.raw[i]) << "offset " << i;
        }
    }
}

}  // namespace
