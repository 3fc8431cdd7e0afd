// The one line reading with echo shared by the standard input before the
// session opens, the door input device and the sysop's chat prompts: the
// line it gives and the echo it writes, for typed keys.
#include <gtest/gtest.h>

#include <string>

#include "session/devices.h"

namespace {

std::string typed;
size_t next = 0;
std::string echoed;

uint8_t TypedKey() { return next < typed.size() ? static_cast<uint8_t>(typed[next++]) : 13; }
void Echo(const Str& text) { echoed.append(reinterpret_cast<const char*>(text.data()), text.size()); }

TEST(EchoedLine, LineAndEchoForTypedKeys) {
    struct Case {
        const char* name;
        std::string keys;
        size_t maxLength;
        bool escapeCancels;
        std::string line;
        std::string echo;
    } cases[] = {
        {"plain", "abc\r", 80, false, "abc", "abc\r\n"},
        {"backspace rubs out", "ab\bc\r", 80, false, "ac", "ab\b \bc\r\n"},
        {"backspace on nothing", "\b\ba\r", 80, false, "a", "a\r\n"},
        {"extended keys dropped whole", std::string("\0;x\0\r", 5) + "\r", 80, false, "x", "x\r\n"},
        {"control keys dropped", "\x01" "a\x1b\t\r", 80, false, "a", "a\r\n"},
        {"ESC cancels", "ab\x1b", 80, true, "", "ab\r\n"},
        {"past the length ignored, not echoed", "abcdef\r", 3, false, "abc", "abc\r\n"},
        {"room again after a rub-out", "abcd\bef\r", 3, false, "abe", "abc\b \be\r\n"},
        {"high bytes and DEL are characters", "\xE9\x7F\r", 80, false, "\xE9\x7F", "\xE9\x7F\r\n"},
    };
    for (const Case& c : cases) {
        typed = c.keys;
        next = 0;
        echoed.clear();
        Str line = ReadEchoedLine(TypedKey, Echo, c.maxLength, c.escapeCancels);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(line.data()), line.size()), c.line) << c.name;
        EXPECT_EQ(echoed, c.echo) << c.name;
        EXPECT_EQ(next, c.keys.size()) << c.name << ": the keys after the line end are left";
    }
}

}  // namespace
