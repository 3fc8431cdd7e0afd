// The board record images: byte-exact copies of EXITINFO.BBS, the first part
// of CONFIG.RA and MODEM.RA, and one USERON.BBS record, in the RemoteAccess
// 2.x layout. Each image is a byte array of the record's size; the fields the
// door uses are named accessors at fixed offsets, all of them listed in one
// table per record (the X-macros below), so every other byte passes through
// untouched and goes back to the board as it came. Numbers are
// little-endian; strings are counted (length byte, then the characters).
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/counted_string.h"

// --- Field references ---------------------------------------------------

struct U8Ref {
    uint8_t* p;
    operator uint8_t() const { return p[0]; }
    U8Ref& operator=(uint8_t v) { p[0] = v; return *this; }
};

struct BoolRef {
    uint8_t* p;
    operator bool() const { return p[0] != 0; }
    BoolRef& operator=(bool v) { p[0] = v ? 1 : 0; return *this; }
    uint8_t raw() const { return p[0]; }
};

struct U16Ref {
    uint8_t* p;
    operator uint16_t() const { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
    U16Ref& operator=(uint16_t v) { p[0] = static_cast<uint8_t>(v); p[1] = static_cast<uint8_t>(v >> 8); return *this; }
    U16Ref& operator+=(int v) { return *this = static_cast<uint16_t>(static_cast<uint16_t>(*this) + v); }
    U16Ref& operator-=(int v) { return *this = static_cast<uint16_t>(static_cast<uint16_t>(*this) - v); }
};

struct I16Ref {
    uint8_t* p;
    operator int16_t() const { return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8))); }
    I16Ref& operator=(int16_t v) { auto u = static_cast<uint16_t>(v); p[0] = static_cast<uint8_t>(u); p[1] = static_cast<uint8_t>(u >> 8); return *this; }
    I16Ref& operator+=(int v) { return *this = static_cast<int16_t>(static_cast<int16_t>(*this) + v); }
    I16Ref& operator-=(int v) { return *this = static_cast<int16_t>(static_cast<int16_t>(*this) - v); }
};

struct I32Ref {
    uint8_t* p;
    operator int32_t() const {
        return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                    (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
    }
    I32Ref& operator=(int32_t v) {
        auto u = static_cast<uint32_t>(v);
        for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
        return *this;
    }
};

// A counted string of capacity N stored in N + 1 bytes. Reading caps the
// length byte at N (a damaged length never reads past the field); writing
// cuts to N and leaves the bytes after the new length as they were.
template <size_t N>
struct StrRef {
    uint8_t* p;
    CountedString<N> get() const {
        CountedString<N> s;
        s.Assign(p + 1, p[0] < N ? p[0] : N);
        return s;
    }
    operator CountedString<N>() const { return get(); }
    operator Str() const { return Str(get()); }
    template <size_t M>
    StrRef& operator=(const CountedString<M>& v) {
        size_t n = v.len < N ? v.len : N;
        p[0] = static_cast<uint8_t>(n);
        for (size_t i = 0; i < n; ++i) p[1 + i] = v.ch[i];
        return *this;
    }
    StrRef& operator=(const char* v) { return *this = Str(v); }
    uint8_t length() const { return p[0] < N ? p[0] : static_cast<uint8_t>(N); }
};

// N bytes in a row (the four flag sets).
template <size_t N>
struct BytesRef {
    uint8_t* p;
    uint8_t& operator[](size_t i) const { return p[i]; }
};

// Count strings of capacity N, one after another (weekday paging times,
// function-key commands); indexed from 0.
template <size_t Count, size_t N>
struct StrArrayRef {
    uint8_t* p;
    StrRef<N> operator[](size_t i) const { return StrRef<N>{p + i * (N + 1)}; }
};

// Field kinds of the tables below, with their sizes in bytes.
using FieldRef_U8 = U8Ref;
using FieldRef_BOOL = BoolRef;
using FieldRef_U16 = U16Ref;
using FieldRef_I16 = I16Ref;
using FieldRef_I32 = I32Ref;
using FieldRef_B4 = BytesRef<4>;
using FieldRef_S5 = StrRef<5>;
using FieldRef_S8 = StrRef<8>;
using FieldRef_S10 = StrRef<10>;
using FieldRef_S15 = StrRef<15>;
using FieldRef_S25 = StrRef<25>;
using FieldRef_S35 = StrRef<35>;
using FieldRef_S40 = StrRef<40>;
using FieldRef_S50 = StrRef<50>;
using FieldRef_S60 = StrRef<60>;
using FieldRef_S80 = StrRef<80>;
using FieldRef_A7S5 = StrArrayRef<7, 5>;
using FieldRef_A10S60 = StrArrayRef<10, 60>;

constexpr size_t kFieldSize_U8 = 1, kFieldSize_BOOL = 1, kFieldSize_U16 = 2, kFieldSize_I16 = 2,
                 kFieldSize_I32 = 4, kFieldSize_B4 = 4, kFieldSize_S5 = 6, kFieldSize_S8 = 9,
                 kFieldSize_S10 = 11, kFieldSize_S15 = 16, kFieldSize_S25 = 26, kFieldSize_S35 = 36,
                 kFieldSize_S40 = 41, kFieldSize_S50 = 51, kFieldSize_S60 = 61, kFieldSize_S80 = 81,
                 kFieldSize_A7S5 = 42, kFieldSize_A10S60 = 610;

struct FieldInfo {
    const char* name;
    size_t offset;
    size_t size;
};

// --- The tables ---------------------------------------------------------

// EXITINFO.BBS, 2363 bytes.
#define TOLK_EXITINFO_FIELDS(X)          \
    X(baud, 0, U16)                      \
    X(systemCalls, 2, I32)               \
    X(lastCaller, 6, S35)                \
    X(userName, 241, S35)                \
    X(userLocation, 277, S25)            \
    X(address1, 354, S50)                \
    X(address2, 405, S50)                \
    X(address3, 456, S50)                \
    X(userHandle, 507, S35)              \
    X(userComment, 543, S80)             \
    X(dataPhone, 628, S15)               \
    X(voicePhone, 644, S15)              \
    X(lastCallTime, 660, S5)             \
    X(lastCallDate, 666, S8)             \
    X(attributes, 675, U8)               \
    X(attributes2, 676, U8)              \
    X(flags, 677, B4)                    \
    X(netmailCredit, 681, I32)           \
    X(messagesPosted, 689, U16)          \
    X(security, 691, U16)                \
    X(highestRead, 693, I32)             \
    X(timesCalled, 697, I32)             \
    X(uploads, 701, I32)                 \
    X(downloads, 705, I32)               \
    X(uploadKb, 709, I32)                \
    X(downloadKb, 713, I32)              \
    X(minutesUsedToday, 721, I16)        \
    X(screenLength, 723, U16)            \
    X(userGroup, 726, U16)               \
    X(firstCallDate, 1128, S8)           \
    X(birthDate, 1137, S8)               \
    X(subscriptionDate, 1146, S8)        \
    X(languageNumber, 1156, U8)          \
    X(dateFormat, 1157, U8)              \
    X(forwardTo, 1158, S35)              \
    X(messageArea, 1194, U16)            \
    X(fileArea, 1196, U16)               \
    X(defaultProtocol, 1198, U8)         \
    X(fileGroup, 1199, U16)              \
    X(sex, 1202, U8)                     \
    X(messageGroup, 1207, U16)           \
    X(eventStatus, 1257, U8)             \
    X(eventStartTime, 1258, S5)          \
    X(eventErrorLevel, 1264, U8)         \
    X(timeLeft, 1293, U16)               \
    X(userRecord, 1299, I16)             \
    X(pageCount, 1303, U16)              \
    X(downloadLimit, 1305, U16)          \
    X(timeOfCreation, 1307, S5)          \
    X(wantsChat, 1317, BOOL)             \
    X(errorFreeConnect, 1971, BOOL)      \
    X(sysopNext, 1972, BOOL)             \
    X(emsiSession, 1973, BOOL)           \
    X(emsiCapabilities, 2056, S40)       \
    X(emsiRequests, 2097, S40)           \
    X(emsiSoftware, 2138, S40)           \
    X(statusLinePage, 2263, U8)          \
    X(ripMode, 2276, BOOL)

// CONFIG.RA, the first 6331 bytes. pageStart/pageEnd are indexed by weekday
// (Sunday 0); functionKeys from 0 (Alt-F1) to 9 (Alt-F10).
#define TOLK_CONFIGRA_FIELDS(X)          \
    X(versionId, 0, U16)                 \
    X(pageStart, 595, A7S5)              \
    X(pageEnd, 637, A7S5)                \
    X(textPath, 812, S60)                \
    X(messageBasePath, 995, S60)         \
    X(systemPath, 1056, S60)             \
    X(sysopName, 1374, S35)              \
    X(logFileName, 1410, S60)            \
    X(directWrite, 1475, BOOL)           \
    X(snowCheck, 1476, BOOL)             \
    X(textFileCommands, 1496, BOOL)      \
    X(statusForeground, 1524, U8)        \
    X(statusBackground, 1525, U8)        \
    X(windowForeground, 1528, U8)        \
    X(windowBackground, 1529, U8)        \
    X(multiLine, 1538, BOOL)             \
    X(logStyle, 1547, U8)                \
    X(functionKeys, 1552, A10S60)        \
    X(externalChat, 2822, S80)           \
    X(swapForShell, 3026, BOOL)          \
    X(semaphorePath, 3027, S60)

// MODEM.RA, the first 1159 bytes.
#define TOLK_MODEMRA_FIELDS(X)           \
    X(sendBreak, 10, BOOL)               \
    X(errorFreeText, 843, S15)

// One USERON.BBS record, 214 bytes.
#define TOLK_USERON_FIELDS(X)            \
    X(userOnName, 0, S35)                \
    X(userOnHandle, 36, S35)             \
    X(userOnLine, 72, U8)                \
    X(userOnCity, 75, S25)               \
    X(userOnStatus, 101, U8)             \
    X(userOnStatusText, 103, S10)

#define TOLK_FIELD_ACCESSOR(name, offset, kind) \
    FieldRef_##kind name() { return FieldRef_##kind{raw + (offset)}; }
#define TOLK_FIELD_INFO(name, offset, kind) FieldInfo{#name, offset, kFieldSize_##kind},

constexpr size_t kExitInfoSize = 2363;
constexpr size_t kConfigRaSize = 6331;
constexpr size_t kModemRaSize = 1159;
constexpr size_t kUserOnSize = 214;

struct ExitInfoRecord {
    uint8_t raw[kExitInfoSize];
    TOLK_EXITINFO_FIELDS(TOLK_FIELD_ACCESSOR)
};
struct ConfigRaRecord {
    uint8_t raw[kConfigRaSize];
    TOLK_CONFIGRA_FIELDS(TOLK_FIELD_ACCESSOR)
};
struct ModemRaRecord {
    uint8_t raw[kModemRaSize];
    TOLK_MODEMRA_FIELDS(TOLK_FIELD_ACCESSOR)
};
struct UserOnRecord {
    uint8_t raw[kUserOnSize];
    TOLK_USERON_FIELDS(TOLK_FIELD_ACCESSOR)
};

static_assert(sizeof(ExitInfoRecord) == kExitInfoSize);
static_assert(sizeof(ConfigRaRecord) == kConfigRaSize);
static_assert(sizeof(ModemRaRecord) == kModemRaSize);
static_assert(sizeof(UserOnRecord) == kUserOnSize);

// The named fields of each record, for checks and tools.
inline constexpr FieldInfo kExitInfoFields[] = {TOLK_EXITINFO_FIELDS(TOLK_FIELD_INFO)};
inline constexpr FieldInfo kConfigRaFields[] = {TOLK_CONFIGRA_FIELDS(TOLK_FIELD_INFO)};
inline constexpr FieldInfo kModemRaFields[] = {TOLK_MODEMRA_FIELDS(TOLK_FIELD_INFO)};
inline constexpr FieldInfo kUserOnFields[] = {TOLK_USERON_FIELDS(TOLK_FIELD_INFO)};

// Attribute bits the door reads.
constexpr uint8_t kAttrClearScreen = 0x02;   // attributes bit 1
constexpr uint8_t kAttrPagePause = 0x04;     // attributes bit 2
constexpr uint8_t kAttrAnsi = 0x08;          // attributes bit 3
constexpr uint8_t kAttr2Avatar = 0x02;       // attributes2 bit 1
