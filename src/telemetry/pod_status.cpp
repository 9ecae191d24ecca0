/*
 * Turns one 60-byte pod telemetry record into the 55 texts of the status pane's value labels.
 * Multi-byte fields are read little-endian at fixed offsets, then scaled and printed. Enumerated
 * bytes index tables of marked texts, which are translated at decode time. Single bits of the
 * health byte and of the two flag words pick one of two marked texts. DecodePodStatus returns the
 * texts in page order, each paired with the object name of the label it fills, so the caller only
 * has to find each label and set its text.
 */
#include "pod_status.h"

#include <QCoreApplication>

namespace {

// The status texts belong to the main window's translation context; every text the pane can
// show is marked for it (QT_TRANSLATE_NOOP), so that the translation tools collect it.
QString tr(const char* text) { return QCoreApplication::translate("Vistrel", text); }

// Little-endian 16-bit read of the bytes at `at` and `at + 1`: 0x34 then 0x12 give 0x1234.
uint16_t u16(const uint8_t* r, int at) { return uint16_t(r[at] | (r[at + 1] << 8)); }
// The same bytes read as two's complement: 0x9C 0xFF give -100, which the angle fields divide by
// 100 into -1.00 deg.
int16_t i16(const uint8_t* r, int at) { return int16_t(u16(r, at)); }
// Little-endian 32-bit read of four bytes; each byte is widened to unsigned first, so the top byte
// shifts into bit 31 without signed overflow.
int32_t i32(const uint8_t* r, int at)
{
    return int32_t(uint32_t(r[at]) | (uint32_t(r[at + 1]) << 8) | (uint32_t(r[at + 2]) << 16)
                   | (uint32_t(r[at + 3]) << 24));
}

QString yesNo(bool bit, const char* one, const char* zero) { return tr(bit ? one : zero); }

// Indexed by record byte 0. Slot 0 stays null because only 1 to 5 are looked up; any other value
// shows the invalid-value text.
const char* const kPayloadTypes[] = {
    nullptr,
    QT_TRANSLATE_NOOP("Vistrel", "白光"),
    QT_TRANSLATE_NOOP("Vistrel", "红外"),
    QT_TRANSLATE_NOOP("Vistrel", "双光"),
    QT_TRANSLATE_NOOP("Vistrel", "三光"),
    QT_TRANSLATE_NOOP("Vistrel", "四光"),
};
// Fifteen modes indexed by record byte 6 after 15 is folded to 14, so the valid indices are 0 to
// 14.
const char* const kServoModes[] = {
    QT_TRANSLATE_NOOP("Vistrel", "待命"),
    QT_TRANSLATE_NOOP("Vistrel", "关伺服"),
    QT_TRANSLATE_NOOP("Vistrel", "手动"),
    QT_TRANSLATE_NOOP("Vistrel", "收藏"),
    QT_TRANSLATE_NOOP("Vistrel", "数引"),
    QT_TRANSLATE_NOOP("Vistrel", "航向锁定"),
    QT_TRANSLATE_NOOP("Vistrel", "扫描"),
    QT_TRANSLATE_NOOP("Vistrel", "跟踪"),
    QT_TRANSLATE_NOOP("Vistrel", "垂直下视"),
    QT_TRANSLATE_NOOP("Vistrel", "陀螺自动较漂"),
    QT_TRANSLATE_NOOP("Vistrel", "陀螺温度较漂"),
    QT_TRANSLATE_NOOP("Vistrel", "航向随动"),
    QT_TRANSLATE_NOOP("Vistrel", "归中"),
    QT_TRANSLATE_NOOP("Vistrel", "手动陀螺较漂"),
    QT_TRANSLATE_NOOP("Vistrel", "姿态指引"),
};
// Seven modes indexed by record byte 45; a value of 7 or more shows the dashes.
const char* const kImageModes[] = {
    QT_TRANSLATE_NOOP("Vistrel", "红外"),
    QT_TRANSLATE_NOOP("Vistrel", "可见光（广角）"),
    QT_TRANSLATE_NOOP("Vistrel", "可见/红外上下分屏"),
    QT_TRANSLATE_NOOP("Vistrel", "红外显示，可见光小窗口画中画"),
    QT_TRANSLATE_NOOP("Vistrel", "可见光显示，红外小窗口画中画"),
    QT_TRANSLATE_NOOP("Vistrel", "红外/可见光左右分屏"),
    QT_TRANSLATE_NOOP("Vistrel", "可见光（长焦）"),
};
// Five states indexed by record byte 57 after 5 is folded to 4.
const char* const kTrackStates[] = {
    QT_TRANSLATE_NOOP("Vistrel", "空闲状态"),
    QT_TRANSLATE_NOOP("Vistrel", "稳定跟踪"),
    QT_TRANSLATE_NOOP("Vistrel", "记忆跟踪"),
    QT_TRANSLATE_NOOP("Vistrel", "目标丢失"),
    QT_TRANSLATE_NOOP("Vistrel", "截获状态"),
};
// Indexed by a two-bit field, so every index from 0 to 3 lands in this table; 3 shows dashes.
const char* const kVisZoom[] = {"1x", "2x", "4x", "-----"};
const char* const kUnknown = "-----";

} // namespace

// Shifts the word right by `low` and masks width = high - low + 1 bits: getBits(0x1234, 4, 7)
// gives 0x123 & 0xF = 3.
int getBits(uint32_t word, int low, int high)
{
    if (high < low)
        return int(word);
    // Bit numbers are clamped only after the order check, so getBits(w, 40, 50) reads just bit 31.
    low = qBound(0, low, 31);
    high = qBound(0, high, 31);
    const uint32_t width = uint32_t(high - low + 1);
    // A full 0..31 range has width 32, where 1u << 32 would be undefined, so the mask is taken as
    // all ones instead.
    const uint32_t mask = width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1u);
    return int((word >> low) & mask);
}

// Reads record bytes 0 through 59 (the last field is the 16-bit value at 58), so `r` must point to
// at least 60 bytes.
PodStatusTexts DecodePodStatus(const uint8_t* r)
{
    // Byte 1 holds seven device-health bits (0 to 6) and a readiness bit (7). Bytes 2-3 and 4-5
    // are flag words whose single bits and bit fields feed the labels below.
    const uint8_t health = r[1];
    const uint16_t flags = u16(r, 2);
    const uint16_t optics = u16(r, 4);
    auto bit = [](uint32_t w, int b) { return ((w >> b) & 1u) != 0; };
    auto f1 = [](double v) { return QString::asprintf("%.1f", v); };
    auto f2 = [](double v) { return QString::asprintf("%.2f", v); };
    auto deg = [](double v) { return QString::asprintf("%.2f deg", v); };
    auto num = [](int v) { return QString::number(v); };
    // A set health bit b picks the first of the two texts, and a clear bit picks the second.
    auto ok = [&](int b) {
        return yesNo(bit(health, b), QT_TRANSLATE_NOOP("Vistrel", "正常"),
                     QT_TRANSLATE_NOOP("Vistrel", "异常"));
    };

    // Servo mode 15 reads as 14 and track state 5 as 4; a value beyond either table leaves its
    // label as it was (a null text).
    const int servo = r[6] == 15 ? 14 : r[6];
    const int track = r[57] == 5 ? 4 : r[57];
    const QString servoText = servo < 15 ? tr(kServoModes[servo]) : QString();
    const QString trackText = track < 5 ? tr(kTrackStates[track]) : QString();
    const int type = r[0];
    // A byte 0 outside 1..5 gets its own translated text, so unlike the servo and track states
    // this label is always rewritten.
    const QString typeText = (type >= 1 && type <= 5)
                                 ? tr(kPayloadTypes[type])
                                 : QCoreApplication::translate("Vistrel", "非法值");
    const QString imageText = r[45] < 7 ? tr(kImageModes[r[45]]) : QString::fromLatin1(kUnknown);
    // Byte 47 has two known codes, 18 and 19; every other value shows the dashes.
    const QString attIndText = r[47] == 18   ? QCoreApplication::translate("Vistrel", "姿态指示中")
                               : r[47] == 19 ? QCoreApplication::translate("Vistrel", "姿态指示完成")
                                             : QString::fromLatin1(kUnknown);

    // The first 27 entries fill page one and the next 28 fill page two. Angles and the values at
    // 7, 9 and 11 are hundredths, so -150 prints -1.50. Focal lengths, fields of view and distance
    // are tenths, coordinates are 1e-7 units, and temperatures are tenths of a degree. Byte 13
    // packs a version into its high and low nibbles, so 0x23 prints 2.3. Flag bit 6 feeds two
    // labels.
    return PodStatusTexts{{
        // first page
        {"m_fldTrackSource", yesNo(bit(optics, 1),
            QT_TRANSLATE_NOOP("Vistrel", "可见光"),
            QT_TRANSLATE_NOOP("Vistrel", "红外"))},
        {"m_fldGestOriAng", deg(i16(r, 39) / 100.0)},
        {"m_fldGestPitAng", deg(i16(r, 41) / 100.0)},
        {"m_fldGestRollAng", deg(i16(r, 43) / 100.0)},
        {"m_fldTrackX", num(i16(r, 48))},
        {"m_fldTrackY", num(i16(r, 50))},
        {"m_fldVLFocus", f1(u16(r, 23) / 10.0)},
        {"m_fldVLFov", f1(u16(r, 17) / 10.0)},
        {"m_fldIRFocus", f1(u16(r, 21) / 10.0)},
        {"m_fldIRFov", f1(u16(r, 14) / 10.0)},
        {"m_fldLaserDist", f1(u16(r, 25) / 10.0)},
        {"m_fldRecvFdbk", num(r[46])},
        {"m_fldRecvFdbk_3", f1(getBits(optics, 2, 8) / 10.0)},
        {"m_fldRecvFdbk_4", QString::fromLatin1(kVisZoom[getBits(optics, 10, 11)])},
        {"m_fldRecvFdbk_5", f2(i16(r, 7) / 100.0)},
        {"m_fldRecvFdbk_6", f2(i16(r, 9) / 100.0)},
        {"m_fldRecvFdbk_7", f2(i16(r, 11) / 100.0)},
        {"m_fldRecvFdbk_8", num(r[16])},
        {"m_fldRecvFdbk_9", f1(u16(r, 19) / 10.0)},
        {"m_fldRecvFdbk_10", yesNo(bit(flags, 6),
            QT_TRANSLATE_NOOP("Vistrel", "TF已插入"),
            QT_TRANSLATE_NOOP("Vistrel", "TF未插入"))},
        {"m_fldRecvFdbk_11", yesNo(bit(flags, 0),
            QT_TRANSLATE_NOOP("Vistrel", "正在拍照"),
            QT_TRANSLATE_NOOP("Vistrel", "未拍照"))},
        {"m_fldRecvFdbk_12", yesNo(bit(flags, 1),
            QT_TRANSLATE_NOOP("Vistrel", "正在抓图"),
            QT_TRANSLATE_NOOP("Vistrel", "未抓图"))},
        {"m_fldRecvFdbk_13", yesNo(bit(flags, 2),
            QT_TRANSLATE_NOOP("Vistrel", "正在连拍"),
            QT_TRANSLATE_NOOP("Vistrel", "未连拍"))},
        {"m_fldRecvFdbk_14", yesNo(bit(flags, 3),
            QT_TRANSLATE_NOOP("Vistrel", "连续抓图"),
            QT_TRANSLATE_NOOP("Vistrel", "未连续抓图"))},
        {"m_fldRecvFdbk_15", yesNo(bit(flags, 4),
            QT_TRANSLATE_NOOP("Vistrel", "正在录像"),
            QT_TRANSLATE_NOOP("Vistrel", "未录像"))},
        {"m_fldRecvFdbk_16", yesNo(bit(flags, 5),
            QT_TRANSLATE_NOOP("Vistrel", "导入完毕"),
            QT_TRANSLATE_NOOP("Vistrel", "未成功导入"))},
        {"m_fldRecvFdbk_17", imageText},
        // second page
        {"m_fldLoadType", typeText},
        {"m_fldIRStat", ok(0)},
        {"m_fldVLStat", ok(1)},
        {"m_fldGyroStat", ok(2)},
        {"m_fldAngSensorStat", ok(3)},
        {"m_fldMotorStat", ok(4)},
        {"m_fldCompressStat", ok(5)},
        {"m_fldMainCtrlStat", ok(6)},
        {"m_fldEOTStat", yesNo(bit(health, 7),
            QT_TRANSLATE_NOOP("Vistrel", "已准备好"),
            QT_TRANSLATE_NOOP("Vistrel", "未准备好"))},
        {"m_fldIRPseudoColor", num(getBits(optics, 12, 15))},
        {"m_fldIRDde", num(getBits(flags, 10, 13))},
        {"label_load_version_val", QString::asprintf("%d.%d", r[13] >> 4, r[13] & 0x0F)},
        {"label_target_locate_lon_val", QString::asprintf("%.7f", i32(r, 27) / 1e7)},
        {"label_target_locate_lat_val", QString::asprintf("%.7f", i32(r, 31) / 1e7)},
        {"label_target_locate_alt_val", QString::asprintf("%dm", int(i16(r, 35)))},
        {"label_qdq_temp", QString::asprintf("%.1f℃", i16(r, 37) / 10.0)},
        {"label_ztzswcfk_val", attIndText},
        {"label_target_width_val", num(u16(r, 52))},
        {"label_target_height_val", num(u16(r, 54))},
        {"label_target_type_val", num(r[56])},
        {"label_track_state_val", trackText},
        {"label_max_temp_val", QString::asprintf("%.1f℃", i16(r, 58) / 10.0)},
        {"label_save_config_val", yesNo(bit(optics, 9),
            QT_TRANSLATE_NOOP("Vistrel", "保存成功"),
            QT_TRANSLATE_NOOP("Vistrel", "未保存"))},
        {"label_servo_state_val", servoText},
        {"label_tf_val", yesNo(bit(flags, 6),
            QT_TRANSLATE_NOOP("Vistrel", "已插卡"),
            QT_TRANSLATE_NOOP("Vistrel", "未插卡"))},
        {"label_temp_warning_val", yesNo(bit(flags, 7),
            QT_TRANSLATE_NOOP("Vistrel", "超温"),
            QT_TRANSLATE_NOOP("Vistrel", "未超温"))},
        {"label_hdzs_val", yesNo(bit(flags, 8),
            QT_TRANSLATE_NOOP("Vistrel", "开"),
            QT_TRANSLATE_NOOP("Vistrel", "关"))},
        {"label_ckcw_val", yesNo(bit(flags, 9),
            QT_TRANSLATE_NOOP("Vistrel", "开"),
            QT_TRANSLATE_NOOP("Vistrel", "关"))},
    }};
}
