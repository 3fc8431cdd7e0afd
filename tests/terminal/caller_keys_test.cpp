// The caller's key decoder alone: bytes pushed in, keys out, no line and no
// clock. The shared table of the caller's bytes, the states a sequence
// passes through, what a silence leaves in each, and how long each waits.
#include <gtest/gtest.h>

#include <string>

#include "platform/scan_codes.h"
#include "terminal/caller_keys.h"
#include "tests/terminal/caller_translations.h"

namespace {

std::string KeysOf(const Str& keys) { return std::string(reinterpret_cast<const char*>(keys.data()), keys.size()); }

// Pushes `bytes` one at a time, then lets the caller fall silent. A Del sent
// as DEL is handed out as Del by the key stream; so it is here.
std::string Decode(const std::string& bytes, bool delIsBackspace = false) {
    CallerKeyDecoder decoder;
    Str keys;
    for (char c : bytes) PushCallerByte(decoder, static_cast<uint8_t>(c), delIsBackspace, keys);
    ExpireCallerKey(decoder, keys);
    EXPECT_EQ(decoder.state, CallerKeyState::Ground);
    std::string out = KeysOf(keys);
    for (size_t i = 0; i + 1 < out.size(); ++i)
        if (out[i] == 0) {
            if (static_cast<uint8_t>(out[i + 1]) == kScanDelFromDelByte) out[i + 1] = static_cast<char>(kScanDel);
            ++i;
        }
    return out;
}

TEST(CallerKeys, EveryTranslationOfTheLineHoldsForTheDecoderAlone) {
    for (const auto& row : CallerTranslations()) EXPECT_EQ(Decode(row.sent), row.keys) << row.name;
}

TEST(CallerKeys, StatesOfAnOpenSequenceAndWhatSilenceLeavesInEach) {
    struct Case {
        const char* sent;
        size_t length;
        CallerKeyState state;  // after the bytes
        std::string left;      // the keys once the caller falls silent
    } cases[] = {
        {"", 0, CallerKeyState::Ground, ""},
        {"\0", 1, CallerKeyState::Nul, ""},
        {"\x1b", 1, CallerKeyState::Escape, "\x1b"},
        {"\x1b[", 2, CallerKeyState::Csi, "\x1b["},
        {"\x1b[1", 3, CallerKeyState::Csi, ""},
        {"\x1b[1;5", 5, CallerKeyState::Csi, ""},
        {"\x1b[?", 3, CallerKeyState::Csi, ""},
        {"\x1b[[", 3, CallerKeyState::LinuxKey, ""},
        {"\x1bO", 2, CallerKeyState::Ss3, "\x1bO"},
        {"\x1b[A", 3, CallerKeyState::Ground, Bytes({0, 72})},
    };
    for (const Case& c : cases) {
        CallerKeyDecoder decoder;
        Str keys;
        for (size_t i = 0; i < c.length; ++i) PushCallerByte(decoder, static_cast<uint8_t>(c.sent[i]), false, keys);
        EXPECT_EQ(decoder.state, c.state) << c.length;
        ExpireCallerKey(decoder, keys);
        EXPECT_EQ(KeysOf(keys), c.left) << c.length;
        EXPECT_EQ(decoder.state, CallerKeyState::Ground);
        // A silence after the silence leaves nothing more.
        ExpireCallerKey(decoder, keys);
        EXPECT_EQ(KeysOf(keys), c.left) << c.length;
    }
}

TEST(CallerKeys, PatienceIsATenthOfASecondAfterEscAndSecondsInsideASequence) {
    EXPECT_EQ(CallerKeyPatienceMicros(CallerKeyState::Escape), 100000);
    for (CallerKeyState s : {CallerKeyState::Csi, CallerKeyState::LinuxKey, CallerKeyState::Ss3}) {
        EXPECT_GE(CallerKeyPatienceMicros(s), 1000000);
        EXPECT_LE(CallerKeyPatienceMicros(s), 10000000);
    }
    // The byte after a NUL is only ever taken when it is already there.
    EXPECT_EQ(CallerKeyPatienceMicros(CallerKeyState::Nul), 0);
}

TEST(CallerKeys, DelIsBackspaceOnlyWhenTheTerminalSaysSo) {
    CallerKeyDecoder decoder;
    Str keys;
    PushCallerByte(decoder, 127, true, keys);
    EXPECT_EQ(KeysOf(keys), "\b");
    keys.Clear();
    PushCallerByte(decoder, 127, false, keys);
    EXPECT_EQ(KeysOf(keys), Bytes({0, kScanDelFromDelByte}));
    // Inside a sequence a DEL breaks it off and is a key of its own.
    keys.Clear();
    for (int b : {27, 0x5B, 0x31, 127}) PushCallerByte(decoder, static_cast<uint8_t>(b), true, keys);
    EXPECT_EQ(KeysOf(keys), "\b");
    EXPECT_EQ(decoder.state, CallerKeyState::Ground);
}

TEST(CallerKeys, EveryByteInEveryStateLeavesAKnownStateAndFewKeys) {
    // From each state, each of the 256 bytes: at most one key pair comes
    // out, and the decoder stands in a state it can be expired from.
    const char* prefixes[] = {"", "\0", "\x1b", "\x1b[", "\x1b[1;", "\x1b[[", "\x1bO"};
    const size_t lengths[] = {0, 1, 1, 2, 4, 3, 2};
    for (size_t p = 0; p < sizeof lengths / sizeof lengths[0]; ++p) {
        for (int b = 0; b < 256; ++b) {
            CallerKeyDecoder decoder;
            Str keys;
            for (size_t i = 0; i < lengths[p]; ++i) PushCallerByte(decoder, static_cast<uint8_t>(prefixes[p][i]), false, keys);
            ASSERT_TRUE(keys.empty());
            PushCallerByte(decoder, static_cast<uint8_t>(b), false, keys);
            EXPECT_LE(keys.size(), 2u) << p << " " << b;
            ExpireCallerKey(decoder, keys);
            EXPECT_LE(keys.size(), 3u) << p << " " << b;
            EXPECT_EQ(decoder.state, CallerKeyState::Ground);
        }
    }
}

}  // namespace
