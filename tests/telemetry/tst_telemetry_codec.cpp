// Decoding of the pod telemetry record into status texts, the stream metadata record's checks
// and texts, and the telemetry file formats.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <vector>

#include "link_frames.h"
#include "pod_status.h"
#include "sei_record.h"
#include "telem_files.h"

namespace {

// A 60-byte record with little-endian values written at the given offsets:
// "off:size:value;..." (size 1, 2 or 4).
QByteArray podRecord(const QString& fields)
{
    QByteArray r(60, '\0');
    for (const QString& f : fields.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList p = f.split(QLatin1Char(':'));
        const int off = p[0].toInt();
        const int size = p[1].toInt();
        // Base 0 lets a field be written in hex ("0x01FC") or as a negative decimal
        // ("-1234567890"); the loop below then stores its low bytes in two's complement.
        const qint64 v = p[2].toLongLong(nullptr, 0);
        // Little-endian: byte i takes bits 8i to 8i+7. For example, "4:2:0x01FC" writes r[4] =
        // 0xFC and r[5] = 0x01, and "35:2:0xFFF4" writes F4 FF. Fields must end within the 60
        // bytes. Later fields overwrite earlier ones.
        for (int i = 0; i < size; ++i)
            r[off + i] = char((v >> (8 * i)) & 0xFF);
    }
    return r;
}

// The text a label gets; "<keeps>" where the label keeps its previous text.
QString podText(const QByteArray& rec, const QString& label)
{
    // The decoder reads the 60 bytes straight from the array's data, so the record passed here
    // must have all of them.
    const PodStatusTexts t = DecodePodStatus(reinterpret_cast<const uint8_t*>(rec.constData()));
    // The first entry with the label wins. A null text, as distinct from an empty one, is the
    // decoder's way of leaving the label's previous text in place; it is shown as "<keeps>" so
    // rows can expect it.
    for (const PodStatusText& x : t)
        if (label == QLatin1String(x.label))
            return x.text.isNull() ? QStringLiteral("<keeps>") : x.text;
    // An unknown label yields a text no row expects, so a misspelled label fails its compare
    // visibly.
    return QStringLiteral("<no label>");
}

// A metadata record (97 bytes) with a recognisable body; the checksum byte is filled by seiUnit.
QByteArray seiBody(const QString& fields = QString())
{
    // Bytes 16 and up start at zero, so fields written there sit inside long zero runs; the
    // escaping tests rely on that.
    QByteArray r(97, '\0');
    // Bytes 0 to 15 get A0 to AF, a pattern seiCheck looks for in the extracted record. Fields are
    // written from offset 16 on, so the pattern survives.
    for (int i = 0; i < 16; ++i)
        r[i] = char(0xA0 + i);
    for (const QString& f : fields.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList p = f.split(QLatin1Char(':'));
        const int off = p[0].toInt();
        const int size = p[1].toInt();
        const qint64 v = p[2].toLongLong(nullptr, 0);
        for (int i = 0; i < size; ++i)
            r[off + i] = char((v >> (8 * i)) & 0xFF);
    }
    return r;
}

// Start code, NAL header, type, size, record with its checksum, trailer; not escaped.
QByteArray seiUnit(int codec, QByteArray body, int type = 5, QByteArray trailer = QByteArray("\x00\x80", 2))
{
    // An H.264 unit (codec 0) starts with a four-byte start code and a one-byte NAL header; any
    // other codec gets the two-byte H.265 header. The record body therefore begins at offset 7 for
    // H.264 and at offset 8 for H.265.
    QByteArray u = codec == 0 ? QByteArray("\x00\x00\x00\x01\x06", 5) : QByteArray("\x00\x00\x00\x01\x4E\x01", 6);
    u += char(type);
    // The size byte is the body's length: 97 normally, and 96 in the "size 96" row, which must be
    // rejected.
    u += char(body.size());
    u += body;
    // The last byte of the body is the checksum slot: byte 96 of the body is overwritten here. The
    // sum runs over every earlier byte of the unit, start code included, and only its low 8 bits
    // are kept.
    const int sumLen = u.size() - 1;
    u[sumLen] = char(ByteSum(reinterpret_cast<const uint8_t*>(u.constData()), sumLen) & 0xFF);
    // The trailer defaults to 00 80. The "trailer 00 81" row shows that another trailer makes the
    // unit unacceptable.
    return u + trailer;
}

// Inserts emulation-prevention bytes after the start code (00 00 x with x <= 3 -> 00 00 03 x).
QByteArray escape(const QByteArray& unit, int headerLen)
{
    // The first headerLen bytes (5 for an H.264 unit) are copied unescaped, so the start code's
    // own zeros are never escaped.
    QByteArray out = unit.left(headerLen);
    int zeros = 0;
    for (int i = headerLen; i < unit.size(); ++i) {
        const uint8_t c = uint8_t(unit[i]);
        // Worked example: 00 00 00 01 becomes 00 00 03 00 01. The third zero follows two zeros, so
        // 03 goes before it and the count restarts. The zero itself is then counted as 1, so the
        // following 01 needs no escape.
        if (zeros >= 2 && c <= 3) {
            out += char(3);
            zeros = 0;
        }
        out += char(c);
        zeros = c == 0 ? zeros + 1 : 0;
    }
    return out;
}

QString seiText(const QByteArray& body, const QString& label)
{
    // Same lookup as podText, but no text is treated as kept: every SEI label has a text.
    const SeiFieldTexts t = DecodeSeiRecord(reinterpret_cast<const uint8_t*>(body.constData()));
    for (const SeiFieldText& x : t)
        if (label == QLatin1String(x.label))
            return x.text;
    return QStringLiteral("<no label>");
}

} // namespace

// The private slots run in declaration order. Each slot with a _data twin is run once per row that
// the twin adds.
class TelemetryCodec : public QObject
{
    Q_OBJECT

private slots:
    // Rows expect getBits to return bits low to high inclusive, shifted down: bits 10 to 13 of
    // 0x3C00 are 1111, which is 15. When high is below low, the whole word comes back. A high bit
    // above 31 is treated as 31, so bit 31 of 0x80000000 gives 1.
    void getBitsTable_data()
    {
        QTest::addColumn<uint>("word");
        QTest::addColumn<int>("low");
        QTest::addColumn<int>("high");
        QTest::addColumn<int>("expected");
        QTest::newRow("enhancement 10-13") << 0x3C00u << 10 << 13 << 15;
        QTest::newRow("pseudo colour 12-15") << 0xF1FCu << 12 << 15 << 15;
        QTest::newRow("single bit") << 0x0200u << 9 << 9 << 1;
        QTest::newRow("high below low: word") << 0x1234u << 5 << 4 << 0x1234;
        QTest::newRow("whole word") << 0x7FFFFFFFu << 0 << 31 << 0x7FFFFFFF;
        QTest::newRow("high beyond 31 clamped") << 0x80000000u << 31 << 40 << 1;
    }
    void getBitsTable()
    {
        QFETCH(uint, word);
        QFETCH(int, low);
        QFETCH(int, high);
        QFETCH(int, expected);
        QCOMPARE(getBits(word, low, high), expected);
    }

    // Rows give a podRecord field string, a label and the expected untranslated text. For example,
    // "frame az -1" shows the 16-bit value 0xFFFF read as signed -1 and scaled by 0.01. "servo 16
    // keeps" shows that values past 15 leave the label's text alone.
    void podStatus_data()
    {
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("expected");
        auto row = [](const char* name, const char* f, const char* l, const char* e) {
            QTest::newRow(name) << QString::fromUtf8(f) << QString::fromUtf8(l) << QString::fromUtf8(e);
        };
        row("type 0", "0:1:0", "m_fldLoadType", "非法值");
        row("type 5", "0:1:5", "m_fldLoadType", "四光");
        row("type 6", "0:1:6", "m_fldLoadType", "非法值");
        row("servo 7", "6:1:7", "label_servo_state_val", "跟踪");
        row("servo 15 as 14", "6:1:15", "label_servo_state_val", "姿态指引");
        row("servo 14", "6:1:14", "label_servo_state_val", "姿态指引");
        row("servo 16 keeps", "6:1:16", "label_servo_state_val", "<keeps>");
        row("servo 255 keeps", "6:1:255", "label_servo_state_val", "<keeps>");
        row("track 4", "57:1:4", "label_track_state_val", "截获状态");
        row("track 5 as 4", "57:1:5", "label_track_state_val", "截获状态");
        row("track 6 keeps", "57:1:6", "label_track_state_val", "<keeps>");
        row("track 255 keeps", "57:1:255", "label_track_state_val", "<keeps>");
        row("image 6", "45:1:6", "m_fldRecvFdbk_17", "可见光（长焦）");
        row("image 7", "45:1:7", "m_fldRecvFdbk_17", "-----");
        row("att ind 18", "47:1:18", "label_ztzswcfk_val", "姿态指示中");
        row("att ind 19", "47:1:19", "label_ztzswcfk_val", "姿态指示完成");
        row("att ind 0", "47:1:0", "label_ztzswcfk_val", "-----");
        row("att ind 20", "47:1:20", "label_ztzswcfk_val", "-----");
        // Several labels read the same 16-bit word at offset 4. The 0x01FC rows check that each
        // label picks only its own bits.
        row("vis zoom 3", "4:2:0x0C00", "m_fldRecvFdbk_4", "-----");
        row("vis zoom 2", "4:2:0x0800", "m_fldRecvFdbk_4", "4x");
        row("0x01FC ir zoom", "4:2:0x01FC", "m_fldRecvFdbk_3", "12.7");
        row("0x01FC source", "4:2:0x01FC", "m_fldTrackSource", "红外");
        row("0x01FC saved", "4:2:0x01FC", "label_save_config_val", "未保存");
        row("0x01FC vis zoom", "4:2:0x01FC", "m_fldRecvFdbk_4", "1x");
        row("0x01FC pseudo", "4:2:0x01FC", "m_fldIRPseudoColor", "0");
        row("visible source", "4:2:0x0002", "m_fldTrackSource", "可见光");
        row("pseudo 15", "4:2:0xF000", "m_fldIRPseudoColor", "15");
        row("config saved", "4:2:0x0200", "label_save_config_val", "保存成功");
        row("frame az -1", "7:2:0xFFFF", "m_fldRecvFdbk_5", "-0.01");
        row("frame roll min", "11:2:0x8000", "m_fldRecvFdbk_7", "-327.68");
        row("att az 18000", "39:2:18000", "m_fldGestOriAng", "180.00 deg");
        row("att roll -1", "43:2:0xFFFF", "m_fldGestRollAng", "-0.01 deg");
        // The two version rows fit the byte being read as two nibbles: 0x1A gives 1.10 and 0x23
        // gives 2.3.
        row("version 0x1A", "13:1:0x1A", "label_load_version_val", "1.10");
        row("version 0x23", "13:1:0x23", "label_load_version_val", "2.3");
        row("driver -5", "37:2:0xFFFB", "label_qdq_temp", "-0.5℃");
        row("max temp 655", "58:2:655", "label_max_temp_val", "65.5℃");
        row("lon negative", "27:4:-1234567890", "label_target_locate_lon_val", "-123.4567890");
        // The smallest 32-bit value scaled by 1e-7, which checks that the sign survives at the
        // extreme.
        row("lat min", "31:4:-2147483648", "label_target_locate_lat_val", "-214.7483648");
        row("alt -12", "35:2:0xFFF4", "label_target_locate_alt_val", "-12m");
        row("track x -640", "48:2:0xFD80", "m_fldTrackX", "-640");
        row("target w 65535", "52:2:65535", "label_target_width_val", "65535");
        row("laser 65535", "25:2:65535", "m_fldLaserDist", "6553.5");
        row("ir fov", "14:2:123", "m_fldIRFov", "12.3");
        row("vis focal", "23:2:1200", "m_fldVLFocus", "120.0");
        row("tf capacity", "19:2:1280", "m_fldRecvFdbk_9", "128.0");
        row("tf free 255", "16:1:255", "m_fldRecvFdbk_8", "255");
        row("cmd feedback", "46:1:200", "m_fldRecvFdbk", "200");
        row("health ir ok", "1:1:0x01", "m_fldIRStat", "正常");
        row("health vl fault", "1:1:0xFD", "m_fldVLStat", "异常");
        row("health ready", "1:1:0x80", "m_fldEOTStat", "已准备好");
        row("not ready", "1:1:0x7F", "m_fldEOTStat", "未准备好");
        row("tf page 1", "2:2:0x0040", "m_fldRecvFdbk_10", "TF已插入");
        row("tf page 2", "2:2:0x0040", "label_tf_val", "已插卡");
        // 0xFFBF is every bit but bit 6, so this label depends on bit 6 alone.
        row("no tf page 2", "2:2:0xFFBF", "label_tf_val", "未插卡");
        row("photo", "2:2:0x0001", "m_fldRecvFdbk_11", "正在拍照");
        row("recording", "2:2:0x0010", "m_fldRecvFdbk_15", "正在录像");
        row("not recording", "2:2:0xFFEF", "m_fldRecvFdbk_15", "未录像");
        row("naming", "2:2:0x0020", "m_fldRecvFdbk_16", "导入完毕");
        row("over temp", "2:2:0x0080", "label_temp_warning_val", "超温");
        row("red dot", "2:2:0x0100", "label_hdzs_val", "开");
        row("defog off", "2:2:0xFDFF", "label_ckcw_val", "关");
        row("enhancement 15", "2:2:0x3C00", "m_fldIRDde", "15");
        // Bits 14 and 15 are set but the enhancement field is bits 10 to 13, so it reads 0.
        row("enhancement ignores 14-15", "2:2:0xC000", "m_fldIRDde", "0");
    }
    void podStatus()
    {
        QFETCH(QString, fields);
        QFETCH(QString, label);
        QFETCH(QString, expected);
        QCOMPARE(podText(podRecord(fields), label), expected);
    }

    // With the English translation every value the pane can show reads in English: records
    // whose every byte is v give each enumeration every value and each flag bit both ways.
    void podStatusInEnglish()
    {
        QTranslator english;
        // The path is built from VISTREL_BIN_DIR. If that variable is unset, the path starts at
        // the root and the load fails the test.
        QVERIFY(english.load(qEnvironmentVariable("VISTREL_BIN_DIR") + "/translations/Translation_en.qm"));
        // The translator is installed before any decoding, so the texts below are the ones
        // produced with it.
        QCoreApplication::installTranslator(&english);
        // Matches CJK punctuation, ideographs and full-width forms. The degree-Celsius sign
        // (U+2103) lies outside these ranges, so "65.5℃" passes.
        const QRegularExpression chinese(QStringLiteral("[\\x{3000}-\\x{9fff}\\x{ff00}-\\x{ffef}]"));
        QSet<QString> untranslated;
        // Each of the 256 records has every byte equal to v, so each enumeration meets every value
        // and each flag bit is seen both set and clear.
        for (int v = 0; v < 256; ++v) {
            const QByteArray rec(60, char(v));
            for (const PodStatusText& x : DecodePodStatus(reinterpret_cast<const uint8_t*>(rec.constData()))) {
                if (x.text.contains(chinese))
                    untranslated.insert(QLatin1String(x.label) + QStringLiteral(": ") + x.text);
            }
        }
        const QString servo = podText(podRecord("6:1:7"), "label_servo_state_val");
        // Removed before any check can return, so later functions, which expect the Chinese texts,
        // decode without it.
        QCoreApplication::removeTranslator(&english);
        QVERIFY2(untranslated.isEmpty(), qPrintable(QStringList(untranslated.values()).join(QStringLiteral("; "))));
        // A direct check on one known value. It catches a translation that loads but maps the
        // servo state to some other word.
        QCOMPARE(servo, QStringLiteral("Track"));
    }

    void podStatusCoversEveryLabelOnce()
    {
        // podRecord("") is the all-zero record, since an empty field string adds no fields.
        const PodStatusTexts t = DecodePodStatus(reinterpret_cast<const uint8_t*>(podRecord("").constData()));
        QSet<QString> names;
        for (const PodStatusText& x : t) {
            QVERIFY(!x.text.isEmpty());
            names.insert(QLatin1String(x.label));
        }
        // Every label has a non-empty text for zero, so none keeps its previous text there, and
        // there are 55 distinct label names.
        QCOMPARE(names.size(), 55);
    }

    void seiCheck_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("codec");
        QTest::addColumn<bool>("accepted");
        const QByteArray body = seiBody("29:2:0x1234");
        // The same body is wrapped once in each codec's header; the codec argument passed with a
        // row must match that header.
        const QByteArray u264 = seiUnit(0, body);
        const QByteArray u265 = seiUnit(1, body);
        // A start code and a slice NAL after the unit. The "ends after trailer" and "one byte
        // after trailer" rows show that acceptance needs at least one byte after the trailer.
        const QByteArray tail("\x00\x00\x00\x01\x65\x88", 6);
        QTest::newRow("h264 with slice after") << u264 + tail << 0 << true;
        QTest::newRow("h264 bytes as h265") << u264 + tail << 1 << false;
        QTest::newRow("h265") << u265 + tail << 1 << true;
        QTest::newRow("codec 2") << u264 + tail << 2 << false;
        QTest::newRow("codec -1") << u264 + tail << -1 << false;
        QTest::newRow("leading bytes") << QByteArray("\x09\xF0\x00", 3) + u264 + tail << 0 << true;
        QTest::newRow("ends after trailer") << u264 << 0 << false;
        QTest::newRow("one byte after trailer") << u264 + QByteArray(1, '\0') << 0 << true;
        QTest::newRow("h265 ends after trailer") << u265 << 1 << false;
        QTest::newRow("ends after checksum") << u264.left(u264.size() - 2) << 0 << false;
        QTest::newRow("ends inside trailer") << u264.left(u264.size() - 1) << 0 << false;
        QTest::newRow("trailer 00 81") << seiUnit(0, body, 5, QByteArray("\x00\x81", 2)) + tail << 0 << false;
        // A type-4 unit ahead of a valid one makes the whole stream unacceptable.
        QTest::newRow("type 4 first") << seiUnit(0, body, 4) + u264 + tail << 0 << false;
        QTest::newRow("size 96") << seiUnit(0, body.left(96)) + tail << 0 << false;
        QByteArray bad = u264 + tail;
        // Offset 7 is the start of the H.264 body, so this flips body byte 40 without updating the
        // checksum.
        bad[7 + 40] = char(bad[7 + 40] ^ 0x01);
        QTest::newRow("bad checksum") << bad << 0 << false;
        QTest::newRow("three-byte start code") << u264.mid(1) + tail << 0 << false;
        QTest::newRow("empty") << QByteArray() << 0 << false;
    }
    void seiCheck()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, codec);
        QFETCH(bool, accepted);
        // 97 bytes, the record's full length including its checksum byte.
        uint8_t out[97] = {};
        QCOMPARE(ExtractSeiRecord(reinterpret_cast<const uint8_t*>(bytes.constData()), bytes.size(), codec, out),
                 accepted);
        if (accepted)
            QCOMPARE(QByteArray(reinterpret_cast<const char*>(out), 16), seiBody().left(16));
    }

    void seiEmulationPreventionRemoved()
    {
        // Zero runs inside the record come escaped in the stream; the record and its checksum are
        // those of the unescaped bytes.
        QByteArray body = seiBody("40:4:0x01000000;50:4:0x03000000;60:2:0x0200");
        QByteArray unit = seiUnit(0, body);
        const QByteArray stream = escape(unit, 5) + QByteArray("\x00\x00\x00\x01\x65", 5);
        // The unit plus the five-byte tail would be exactly unit.size() + 5, so a longer stream
        // proves escapes were inserted.
        QVERIFY(stream.size() > unit.size() + 5);
        uint8_t out[97] = {};
        QVERIFY(ExtractSeiRecord(reinterpret_cast<const uint8_t*>(stream.constData()), stream.size(), 0, out));
        // mid(7, 97) is the unescaped body with its checksum, after the start code, NAL header,
        // type and size bytes.
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(out), 97), unit.mid(7, 97));
    }

    void seiLargeEscapedUnitInOnePass()
    {
        // Four megabytes of 00 00 03 ahead of the record: every third byte is an escape. Removing
        // them by moving the tail once per escape would take hours; the record is still found.
        const QByteArray unit = seiUnit(0, seiBody("40:4:0x01000000"));
        QByteArray hostile;
        hostile.reserve(4 * 1024 * 1024 + 200);
        hostile += QByteArray("\x00\x00\x00\x01\x65", 5);
        // Grows in steps of 3 until the size reaches 4 MiB, so the run ends a little past 4 MiB.
        while (hostile.size() < 4 * 1024 * 1024)
            hostile += QByteArray("\x00\x00\x03", 3);
        hostile += escape(unit, 5) + QByteArray("\x00\x00\x00\x01\x65", 5);
        uint8_t out[97] = {};
        QVERIFY(ExtractSeiRecord(reinterpret_cast<const uint8_t*>(hostile.constData()), hostile.size(), 0, out));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(out), 97), unit.mid(7, 97));
    }

    void seiEveryPrefixIsSafe()
    {
        // An H.265 unit followed by a four-byte start code, so the complete unit is followed by
        // exactly 4 bytes.
        const QByteArray full = seiUnit(1, seiBody()) + QByteArray("\x00\x00\x00\x01", 4);
        uint8_t out[97];
        int accepted = 0;
        // Every length from 0 to the full size is tried, so the extractor meets truncation at
        // every byte of the unit.
        for (int n = 0; n <= full.size(); ++n)
            accepted += ExtractSeiRecord(reinterpret_cast<const uint8_t*>(full.constData()), n, 1, out);
        // The four accepted prefixes are those ending 1, 2, 3 and 4 bytes after the trailer.
        QCOMPARE(accepted, 4); // every prefix with at least one byte after the complete unit
    }

    void seiTexts_data()
    {
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("expected");
        auto row = [](const char* name, const char* f, const char* l, const char* e) {
            QTest::newRow(name) << QString::fromUtf8(f) << QString::fromUtf8(l) << QString::fromUtf8(e);
        };
        // A zero date shows year 2000, so the year is counted from 2000.
        row("date zero", "29:2:0", "label_16", "2000/0/0");
        row("date 2024-6-15", "29:2:0x7B18", "label_16", "2024/6/15");
        row("time C0 05 45", "31:3:0x4505C0", "label_18", "12:33:54");
        row("time FF FF FF", "31:3:0xFFFFFF", "label_18", "46:36:12");
        // Signed 32-bit, scaled by 1e-7. Altitudes, by contrast, are scaled by 0.001.
        row("lon negative", "34:4:-1160000001", "label_20", "-116.0000001");
        row("alt -500", "42:4:-500", "label_24", "-0.500");
        row("centre alt", "66:4:1234567", "label_43", "1234.567");
        row("mode 0", "76:1:0", "label_51", "--");
        row("mode 1", "76:1:1", "label_51", "可见光");
        row("mode 2", "76:1:2", "label_51", "红外");
        row("mode 3", "76:1:3", "label_51", "--");
        row("flag 0", "89:1:0", "label_63", "未超温");
        row("flag 1", "89:1:1", "label_63", "超温");
        row("flag 2", "89:1:2", "label_63", "--");
        // The vertical speed is unsigned: 0xFFFF gives 655.35. The same bytes for the heading give
        // -0.01.
        row("vertical 0xFFFF", "50:2:0xFFFF", "label_30", "655.35m/s");
        row("horizontal", "48:2:1234", "label_28", "12.34m/s");
        row("heading -1", "23:2:0xFFFF", "label_10", "-0.01");
        row("pod roll", "56:2:4500", "label_37", "45.00");
        row("vis fov", "72:2:6000", "label_47", "60.00");
        row("number", "16:2:65535", "label_2", "65535");
        row("battery", "18:1:87", "label_4", "87");
        row("box x -5", "77:2:0xFFFB", "label_53", "-5");
        row("box h", "83:2:1080", "label_59", "1080");
        row("alarm -12.5", "85:2:0xFF83", "label_61", "-12.5");
        row("centre temp", "87:2:365", "label_65", "36.5");
    }
    void seiTexts()
    {
        QFETCH(QString, fields);
        QFETCH(QString, label);
        QFETCH(QString, expected);
        QCOMPARE(seiText(seiBody(fields), label), expected);
    }

    void dayFolder()
    {
        // Folder names are yyyyMMdd. A trailing separator is not doubled, and a backslash path
        // keeps its backslashes.
        const QDate d(2026, 3, 7);
        QCOMPARE(TelemDayFolder("/data/telem", d), QStringLiteral("/data/telem/20260307"));
        QCOMPARE(TelemDayFolder("/data/telem/", d), QStringLiteral("/data/telem/20260307"));
        QCOMPARE(TelemDayFolder("D:\\telem\\", d), QStringLiteral("D:\\telem\\20260307"));
    }

    void datLine()
    {
        QByteArray rec(60, '\0');
        // i * 17 wraps modulo 256, so the bytes start 00 11 22 33. The last byte is then set to FF
        // so the line's end is known.
        for (int i = 0; i < 60; ++i)
            rec[i] = char(i * 17);
        rec[59] = char(0xFF);
        const QDateTime when(QDate(2026, 1, 2), QTime(3, 4, 5, 67));
        const QByteArray line = FormatTelemDatLine(reinterpret_cast<const uint8_t*>(rec.constData()), when);
        // 29 characters of timestamp and "(60): ", plus 60 bytes at three characters each ("xx "),
        // plus CR LF: 29 + 180 + 2 = 211.
        QCOMPARE(line.size(), 211);
        QVERIFY(line.startsWith("2026 01 02 03:04:05.067(60): 00 11 22 33 "));
        QVERIFY(line.endsWith(" ff \r\n"));
        // The 180 characters hold 60 hex tokens, each followed by a space, so splitting on spaces
        // gives 60 tokens and a trailing empty one.
        QCOMPARE(line.mid(29, 180).split(' ').size(), 61);
    }

    void csvRows_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<QByteArray>("expected");
        // The row starts with the sequence number and the time with milliseconds. The mask adds
        // groups: 2 frame angles, 4 attitude angles, 8 track offsets. Bit 1 adds no column.
        const QByteArray head = "7, 2026 12 31 23:59:59.999";
        // The attitude and track groups each start with a blank column (", ,"), in line with their
        // header titles.
        QTest::newRow("all") << 15 << head + ",-0.01,90.00,0.05, ,180.00,-45.50,0.00, ,-640,360\r\n";
        QTest::newRow("frame only") << 2 << head + ",-0.01,90.00,0.05\r\n";
        QTest::newRow("attitude only") << 4 << head + ", ,180.00,-45.50,0.00\r\n";
        QTest::newRow("track only") << 8 << head + ", ,-640,360\r\n";
        QTest::newRow("raw bit only") << 1 << head + "\r\n";
    }
    void csvRows()
    {
        QFETCH(int, mask);
        QFETCH(QByteArray, expected);
        // Frame 0xFFFF, 9000 and 5 give -0.01, 90.00 and 0.05. Attitude 18000 and -4550 give
        // 180.00 and -45.50. The track offsets -640 and 360 are written as they are.
        const QByteArray rec = podRecord("7:2:0xFFFF;9:2:9000;11:2:5;39:2:18000;41:2:-4550;43:2:0;48:2:-640;50:2:360");
        const QDateTime when(QDate(2026, 12, 31), QTime(23, 59, 59, 999));
        QCOMPARE(FormatTelemCsvRow(7, reinterpret_cast<const uint8_t*>(rec.constData()), when, mask), expected);
    }

    void csvHeaderIsGb2312()
    {
        QStringList titles;
        for (const char* p : {"序号,", "时间", ", 框架方位角", ", 框架俯仰角", ", 框架横滚角", ", ,姿态方位角",
                              ", 姿态俯仰角", ", 姿态横滚角", ", ,跟踪宽偏差", ", 跟踪高偏差"})
            titles << QString::fromUtf8(p);
        const QByteArray all = TelemCsvHeader(15, titles);
        // "序号,时间" in GB2312, then the groups, then CR LF.
        QVERIFY(all.startsWith(QByteArray::fromHex("d0f2bac52ccab1bce4")));
        QVERIFY(all.endsWith("\r\n"));
        // Commas come only from the titles: 1 + 0 + 3 + 4 + 3 = 11. With mask 2, the count is 1 +
        // 0 + 3 = 4; with mask 8, it is 1 + 0 + 2 + 1 = 4.
        QCOMPARE(all.count(','), 11);
        const QByteArray frame = TelemCsvHeader(2, titles);
        QCOMPARE(frame.count(','), 4);
        QCOMPARE(TelemCsvHeader(8, titles).count(','), 4);
        QVERIFY(all.size() > frame.size());
        // Without the codec there is no header (and so no file), never one in another encoding.
        QVERIFY(TelemCsvHeader(15, titles, nullptr).isEmpty());
    }

    void newFileNeverReusesAName()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QTime t(9, 8, 7);
        QStringList names;
        for (int i = 0; i < 3; ++i) {
            QString tried;
            // Three opens at the same time of day, each naming a new file: the existing name gets
            // _1, then _2.
            QFile* f = OpenNewTelemFile(dir.path(), t, QStringLiteral(".dat"), &tried);
            QVERIFY(f);
            f->write(QByteArray::number(i));
            names << QFileInfo(f->fileName()).fileName();
            // The caller owns the returned QFile. Deleting it closes it and flushes the write, so
            // the read below sees "0".
            delete f;
        }
        QCOMPARE(names, QStringList({"090807.dat", "090807_1.dat", "090807_2.dat"}));
        QFile first(dir.filePath("090807.dat"));
        QVERIFY(first.open(QIODevice::ReadOnly));
        // The first file still holds its own content, so a later open did not truncate it.
        QCOMPARE(first.readAll(), QByteArray("0"));
        // A folder that does not exist: no file, and the path that failed is reported.
        QString tried;
        // In a folder that does not exist, the open fails. The path that was tried is the folder,
        // a slash, the hhmmss time and the suffix, with "_params.csv" appended directly.
        QVERIFY(!OpenNewTelemFile(dir.filePath("missing"), t, QStringLiteral("_params.csv"), &tried));
        QCOMPARE(tried, dir.filePath("missing") + QStringLiteral("/090807_params.csv"));
    }
};

// A QCoreApplication, not a QApplication, so InstallModalGuard in modal_guard.cpp creates no guard
// for this program.
QTEST_GUILESS_MAIN(TelemetryCodec)
#include "tst_telemetry_codec.moc"
