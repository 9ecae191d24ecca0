/*
 * Turns one 97-byte metadata record into the 32 texts of the information panel. Little-endian
 * fields at fixed offsets are scaled, formatted and paired with the object name of the label that
 * shows them, left column first, then right.
 */
#include "sei_record.h"

#include <QCoreApplication>

namespace {

// Little-endian reads: the bytes 0x9C 0xFF give 0xFF9C unsigned and -100 signed.
uint16_t u16(const uint8_t* r, int at) { return uint16_t(r[at] | (r[at + 1] << 8)); }
int16_t i16(const uint8_t* r, int at) { return int16_t(u16(r, at)); }
int32_t i32(const uint8_t* r, int at)
{
    return int32_t(uint32_t(r[at]) | (uint32_t(r[at + 1]) << 8) | (uint32_t(r[at + 2]) << 16)
                   | (uint32_t(r[at + 3]) << 24));
}

} // namespace

SeiFieldTexts DecodeSeiRecord(const uint8_t* r)
{
    auto num = [](int v) { return QString::number(v); };
    auto f = [](const char* fmt, double v) { return QString::asprintf(fmt, v); };

    // The date word packs the year minus 2000 in bits 0-6, the month in bits 7-10 and the day in
    // bits 11-15; each field is printed as found.
    const uint16_t date = u16(r, 29);
    const int year = 2000 + (date & 0x7F);
    const int month = (date >> 7) & 0x0F;
    const int day = (date >> 11) & 0x1F;
    // A 24-bit time in hundredths of a second, truncated to whole seconds: 4523400 gives 45234 s,
    // shown as 12:33:54.
    const int t = int((uint32_t(r[31]) | (uint32_t(r[32]) << 8) | (uint32_t(r[33]) << 16)) / 100);
    // Byte 76 has texts for codes 1 and 2, and byte 89 for codes 1 and 0; any other value shows
    // two dashes.
    const QString trackMode = r[76] == 1 ? QCoreApplication::translate("Vistrel", "可见光") : r[76] == 2 ? QCoreApplication::translate("Vistrel", "红外") : QStringLiteral("--");
    const QString overTemp = r[89] == 1 ? QCoreApplication::translate("Vistrel", "超温") : r[89] == 0 ? QCoreApplication::translate("Vistrel", "未超温") : QStringLiteral("--");

    // Each field is scaled by the factor shown beside it: hundredths, tenths, thousandths or 1e-7
    // units. A 32-bit 1234567890 at 1e-7 prints 123.4567890.
    return SeiFieldTexts{{
        // left column
        {"label_2", num(u16(r, 16))},
        {"label_4", num(r[18])},
        {"label_6", num(u16(r, 19))},
        {"label_8", num(u16(r, 21))},
        {"label_10", f("%.2f", i16(r, 23) * 0.01)},
        {"label_12", f("%.2f", i16(r, 25) * 0.01)},
        {"label_14", f("%.2f", i16(r, 27) * 0.01)},
        {"label_33", f("%.2f", i16(r, 52) * 0.01)},
        {"label_35", f("%.2f", i16(r, 54) * 0.01)},
        {"label_37", f("%.2f", i16(r, 56) * 0.01)},
        {"label_45", num(u16(r, 70))},
        {"label_47", f("%.2f", u16(r, 72) * 0.01)},
        {"label_49", f("%.2f", u16(r, 74) * 0.01)},
        {"label_51", trackMode},
        {"label_61", f("%.1f", i16(r, 85) * 0.1)},
        {"label_63", overTemp},
        // right column
        {"label_16", QString::asprintf("%d/%d/%d", year, month, day)},
        {"label_18", QString::asprintf("%02d:%02d:%02d", t / 3600, (t % 3600) / 60, t % 60)},
        {"label_20", f("%.7f", i32(r, 34) * 1e-7)},
        {"label_22", f("%.7f", i32(r, 38) * 1e-7)},
        {"label_24", f("%.3f", i32(r, 42) * 0.001)},
        {"label_26", num(u16(r, 46))},
        {"label_28", f("%.2fm/s", u16(r, 48) * 0.01)},
        {"label_30", f("%.2fm/s", u16(r, 50) * 0.01)},
        {"label_39", f("%.7f", i32(r, 58) * 1e-7)},
        {"label_41", f("%.7f", i32(r, 62) * 1e-7)},
        {"label_43", f("%.3f", i32(r, 66) * 0.001)},
        {"label_53", num(i16(r, 77))},
        {"label_55", num(i16(r, 79))},
        {"label_57", num(u16(r, 81))},
        {"label_59", num(u16(r, 83))},
        {"label_65", f("%.1f", i16(r, 87) * 0.1)},
    }};
}
