// Payload configuration: the data blocks the settings dialog sends to configure the payload, and
// the parsing of the payload's configuration replies. Pure C++ (no Qt), so the bytes can be
// tested directly and reused by benchmarks or fuzzers.
#pragma once

#include "link_frames.h"

#include <cstdint>
#include <string>
#include <vector>

namespace paycfg {

// Identifiers of the variable frames the payload sends back.
enum InId : uint16_t {
    REPLY_DEVICE_INFO = 16,
    REPLY_FIRMWARE_VERSION = 17,
    REPLY_CONFIG_STATE = 18,
    REPLY_PASS_THROUGH = 19,
    FirmwareUpgradeStatus = 0x3001,
};

// What CMD_QUERY asks for.
enum QueryWhat : uint8_t { kQueryFirmware = 0, kQueryDevice = 1, kQuerySbus = 2, kQueryOsd = 3 };
// What CMD_SYSTEM does (its data byte).
enum RestartTarget : uint8_t { kRestartMainBoardUpgrade = 5, kRestartServoUpgrade = 6, kRestartTracker = 9 };

// The largest data block a variable frame carries (its length byte counts the identifier too).
constexpr int kMaxVarData = wire::kVarFrameMaxData;

using Bytes = std::vector<uint8_t>;

// ---- outbound data blocks ----
Bytes QueryBody(uint8_t what);
Bytes ConfigStoreBody(uint8_t operation, uint8_t target);   // [0,6] save SBUS, [1,6] / [1,0] factory
Bytes RestartBody(uint8_t target);
Bytes EncoderTypeBody(uint8_t type);                         // [0, type]
Bytes EncoderRateBody(uint16_t rate);                        // [1, low, high]
// option 1 by time, 2 by the set string (followed by its UTF-8 bytes), 0 none.
Bytes FolderNamingBody(uint8_t option, const std::string& utf8Text);
Bytes CustomOsdTextBody(uint16_t x, uint16_t y, bool hidden, const std::string& utf8Text);
// One channel byte per remote-control function: channel 0..15 in bits 0-3, 0x10 when reversed.
uint8_t SbusChannelByte(int channel, bool reversed);
// [2, c1 .. c10]
Bytes SbusChannelsBody(const uint8_t channels[10]);
// [module byte, payload number, data bytes]
Bytes PassThroughBody(uint8_t moduleByte, uint8_t payloadNumber, const Bytes& data);

// Splits the pass-through text at every single space: the stretch before each space is one
// token (empty for two spaces in a row or a leading space); the rest after the last space is one
// more token when it is not empty.
std::vector<std::string> SplitHexText(const std::string& text);
// The data bytes of a pass-through text: hexadecimal bytes of one or two digits each ("0", "a5",
// "FF"), separated by blanks (spaces, tabs, line breaks; any number of them). True with every
// byte in *bytes when the whole text is such; otherwise false, *bytes empty and the first token
// that is no such byte in *badToken. An empty or blank text is valid and has no bytes. A token
// is never guessed at: "zz", "300", "0x1f" or "0102" are refused, so nothing goes to the payload
// that the operator did not type.
bool ParseHexBytes(const std::string& text, Bytes* bytes, std::string* badToken);

// ---- pass-through modules ----
constexpr int kModuleCount = 14;
// Module byte sent for the module combo's index: index + 1, the last module (fire control) 20;
// 0 for an index outside the list.
uint8_t ModuleByteForIndex(int index);
// Index into the module list for a received module byte: 1..14 -> 0..13, 20 -> 13; -1 when the
// byte names no module.
int ModuleIndexForByte(int moduleByte);

// ---- OSD item mask ----
// The switch items of the OSD page in a fixed order; each owns one bit of the mask.
constexpr int kOsdSwitchCount = 19;
struct OsdSwitchBit {
    int bit;
    bool setWhenOn;   // false: the bit is 1 while the item is switched off (hidden)
};
extern const OsdSwitchBit kOsdSwitchBits[kOsdSwitchCount];
constexpr int kOsdSaveBit = 8;
constexpr int kOsdMgrsBit = 11;      // 1 MGRS coordinates, 0 geographic
constexpr int kOsdDmsBit = 15;       // 1 degrees-minutes-seconds, 0 decimal

struct OsdItems {
    bool on[kOsdSwitchCount] = {};
    bool mgrs = false;
    bool dms = false;
};
uint32_t OsdItemMask(const OsdItems& items, bool save);
OsdItems OsdItemsFromMask(uint32_t mask);
// Colour index (0 white, 1 green, 2 yellow) in bits 0-2, English OSD in bit 3.
int OsdColorLanguageValue(int colorIndex, bool english);

// ---- configuration replies ----
struct Reply {
    enum Kind {
        Ignored,          // not for the configuration pages, or malformed: see reason
        DeviceInfo,       // index 1..3, text
        FirmwareVersion,  // index 1..5, text
        OsdMask,          // mask
        OsdColorLanguage, // value
        SbusChannels,     // channels
        PassThrough,      // moduleByte, payloadNumber, data
        UpgradeStatus,    // handled by the firmware upgrade (see firmware_upgrade.h)
    };
    Kind kind = Ignored;
    const char* reason = "";      // why a reply was ignored (for the log); "" when unknown id
    int index = 0;
    std::string text;             // raw bytes (Latin-1 on the screen)
    uint32_t mask = 0;
    uint16_t value = 0;
    uint8_t channels[10] = {};
    int moduleByte = 0;
    int payloadNumber = 0;
    Bytes data;
};
// Parses one reply body (the bytes after the 16-bit identifier). Never reads outside
// body[0, length); a null body or a negative length counts as empty.
Reply ParseReply(uint16_t id, const uint8_t* body, int length);

} // namespace paycfg
