/*
 * Builds the data blocks the settings pages send to the payload and turns its configuration
 * replies into a Reply. Each builder returns a new byte vector, with 16-bit fields appended
 * through the wire helpers. Pass-through text is checked by ParseHexBytes before its bytes go into
 * PassThroughBody. Module combo indexes map to module bytes and back, and the OSD switch states
 * fold into a 32-bit mask through kOsdSwitchBits and unfold by the same table. ParseReply picks a
 * case by reply identifier and checks the length before each read; a reply it cannot use stays
 * Ignored, with a reason.
 */
#include "payload_config.h"

namespace paycfg {

namespace {

using wire::GetU16;
using wire::GetU32;

} // namespace

Bytes QueryBody(uint8_t what) { return {what}; }
Bytes ConfigStoreBody(uint8_t operation, uint8_t target) { return {operation, target}; }
Bytes RestartBody(uint8_t target) { return {target}; }
Bytes EncoderTypeBody(uint8_t type) { return {0, type}; }

Bytes EncoderRateBody(uint16_t rate)
{
    // The leading 1 tells this block from EncoderTypeBody's, which starts with 0.
    Bytes b{1};
    wire::AppendU16(&b, rate);
    return b;
}

Bytes FolderNamingBody(uint8_t option, const std::string& utf8Text)
{
    Bytes b{option};
    // Only option 2 carries text; for any other option utf8Text is dropped and the block is the
    // option byte alone.
    if (option == 2)
        b.insert(b.end(), utf8Text.begin(), utf8Text.end());
    return b;
}

Bytes CustomOsdTextBody(uint16_t x, uint16_t y, bool hidden, const std::string& utf8Text)
{
    Bytes b;
    wire::AppendU16(&b, x);
    wire::AppendU16(&b, y);
    b.push_back(hidden ? 1 : 0);
    b.insert(b.end(), utf8Text.begin(), utf8Text.end());
    return b;
}

uint8_t SbusChannelByte(int channel, bool reversed)
{
    // Only the low four bits of the channel are kept, so 17 becomes 1; channel 3 reversed gives
    // 0x13.
    return uint8_t((channel & 0x0F) | (reversed ? 0x10 : 0));
}

Bytes SbusChannelsBody(const uint8_t channels[10])
{
    Bytes b{2};
    // Reads exactly ten bytes from channels, so the caller must supply ten.
    b.insert(b.end(), channels, channels + 10);
    return b;
}

Bytes PassThroughBody(uint8_t moduleByte, uint8_t payloadNumber, const Bytes& data)
{
    Bytes b{moduleByte, payloadNumber};
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

std::vector<std::string> SplitHexText(const std::string& text)
{
    std::vector<std::string> tokens;
    size_t pos = 0;
    for (;;) {
        const size_t space = text.find(' ', pos);
        if (space == std::string::npos)
            break;
        tokens.push_back(text.substr(pos, space - pos));
        pos = space + 1;
    }
    if (pos < text.size())
        tokens.push_back(text.substr(pos));
    return tokens;
}

bool ParseHexBytes(const std::string& text, Bytes* bytes, std::string* badToken)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    Bytes out;
    size_t i = 0;
    while (i < text.size()) {
        if (blank(text[i])) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < text.size() && !blank(text[end]))
            ++end;
        // A token has n characters; a one-digit token leaves lo at 0 and becomes hi alone. For
        // example, "7" gives 7 and "a5" gives 10*16+5 = 165.
        const size_t n = end - i;
        const int hi = digit(text[i]);
        const int lo = n == 2 ? digit(text[i + 1]) : 0;
        // Catches a token of three or more characters, or a non-hex first or second character,
        // such as "g" or "1x".
        if (n > 2 || hi < 0 || lo < 0) {
            // Nothing is written to *bytes until the whole text has been checked, so on failure
            // the caller never sees a partial result.
            if (bytes)
                bytes->clear();
            if (badToken)
                *badToken = text.substr(i, n);
            return false;
        }
        out.push_back(uint8_t(n == 2 ? hi * 16 + lo : hi));
        i = end;
    }
    if (bytes)
        *bytes = std::move(out);
    if (badToken)
        badToken->clear();
    return true;
}

uint8_t ModuleByteForIndex(int index)
{
    if (index < 0 || index >= kModuleCount)
        return 0;
    // Indexes 0..12 give bytes 1..13 and index 13 gives 20; ModuleIndexForByte maps 20 back to 13.
    return index == kModuleCount - 1 ? 20 : uint8_t(index + 1);
}

int ModuleIndexForByte(int moduleByte)
{
    if (moduleByte >= 1 && moduleByte <= kModuleCount)
        return moduleByte - 1;
    if (moduleByte == 20)
        return kModuleCount - 1;
    return -1;
}

// In the OSD page's order: full-screen OSD, centre cross, attitude, miss distance, GPS, time,
// field of view, visible, infrared, laser range, TF card, target GPS, north arrow, hot-spot
// tracking, laser illumination, infrared temperature, ruler, roll angle, payload information.
const OsdSwitchBit kOsdSwitchBits[kOsdSwitchCount] = {
    {0, false},  {1, false},  {2, false},  {3, true},   {4, false},  {5, false}, {6, false},
    {7, false},  {9, false},  {10, false}, {12, false}, {13, false}, {14, false}, {16, true},
    {17, true},  {18, true},  {19, false}, {21, false}, {22, false},
};

uint32_t OsdItemMask(const OsdItems& items, bool save)
{
    uint32_t mask = 0;
    // A bit is set when the item's state equals setWhenOn. Item 3 (bit 3, setWhenOn true) sets bit
    // 3 when on, while item 0 (bit 0, false) sets bit 0 only when off.
    for (int i = 0; i < kOsdSwitchCount; ++i)
        if (items.on[i] == kOsdSwitchBits[i].setWhenOn)
            mask |= 1u << kOsdSwitchBits[i].bit;
    if (save)
        mask |= 1u << kOsdSaveBit;
    if (items.mgrs)
        mask |= 1u << kOsdMgrsBit;
    if (items.dms)
        mask |= 1u << kOsdDmsBit;
    return mask;
}

OsdItems OsdItemsFromMask(uint32_t mask)
{
    OsdItems items;
    // Inverse of OsdItemMask; the save bit is not read back.
    for (int i = 0; i < kOsdSwitchCount; ++i) {
        const bool bit = (mask >> kOsdSwitchBits[i].bit) & 1u;
        items.on[i] = bit == kOsdSwitchBits[i].setWhenOn;
    }
    items.mgrs = (mask >> kOsdMgrsBit) & 1u;
    items.dms = (mask >> kOsdDmsBit) & 1u;
    return items;
}

int OsdColorLanguageValue(int colorIndex, bool english)
{
    // The colour is cut to three bits and a negative index becomes 0; colour 2 in English gives 2
    // | 8 = 10.
    return (colorIndex < 0 ? 0 : colorIndex & 7) | (english ? 8 : 0);
}

Reply ParseReply(uint16_t id, const uint8_t* body, int length)
{
    Reply r;
    // Treating a null body as empty makes every length check below fail before any byte is read.
    if (!body || length < 0)
        length = 0;
    switch (id) {
    case REPLY_DEVICE_INFO:
    case REPLY_FIRMWARE_VERSION: {
        const int maxIndex = id == REPLY_DEVICE_INFO ? 3 : 5;
        if (length < 1) {
            r.reason = "no index byte";
            return r;
        }
        if (body[0] < 1 || body[0] > maxIndex) {
            r.reason = "index out of range";
            return r;
        }
        r.kind = id == REPLY_DEVICE_INFO ? Reply::DeviceInfo : Reply::FirmwareVersion;
        r.index = body[0];
        // The text is every byte after the index, and is empty when only the index came.
        r.text.assign(reinterpret_cast<const char*>(body) + 1, size_t(length - 1));
        return r;
    }
    case REPLY_CONFIG_STATE:
        // State 1 is OSD with a subtype in body[1]: 3 is a 32-bit mask in bytes 2..5, 4 is a
        // 16-bit value in bytes 2..3. State 2 is ten SBUS bytes, so it needs length 11.
        if (length >= 1 && body[0] == 1) {
            if (length >= 2 && body[1] == 3) {
                if (length < 6) {
                    r.reason = "OSD mask too short";
                    return r;
                }
                r.kind = Reply::OsdMask;
                r.mask = GetU32(body + 2);
                return r;
            }
            if (length >= 2 && body[1] == 4) {
                if (length < 4) {
                    r.reason = "OSD colour and language too short";
                    return r;
                }
                r.kind = Reply::OsdColorLanguage;
                r.value = GetU16(body + 2);
                return r;
            }
            r.reason = "unknown OSD state";
            return r;
        }
        if (length >= 1 && body[0] == 2) {
            if (length < 11) {
                r.reason = "SBUS channel map too short";
                return r;
            }
            r.kind = Reply::SbusChannels;
            for (int i = 0; i < 10; ++i)
                r.channels[i] = body[1 + i];
            return r;
        }
        r.reason = length < 1 ? "empty configuration state" : "unknown configuration state";
        return r;
    case REPLY_PASS_THROUGH:
        if (length < 2) {
            r.reason = "pass-through reply too short";
            return r;
        }
        r.kind = Reply::PassThrough;
        r.moduleByte = body[0];
        r.payloadNumber = body[1];
        // The data runs from byte 2 to the end and is empty for a two-byte reply.
        r.data.assign(body + 2, body + length);
        return r;
    case FirmwareUpgradeStatus:
        // Marked without reading the body.
        r.kind = Reply::UpgradeStatus;
        return r;
    default:
        // Unknown identifiers stay Ignored with an empty reason.
        return r;
    }
}

} // namespace paycfg
