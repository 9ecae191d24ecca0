// Frame codecs and reassembly of the payload link, fed directly (no sockets).
#include "ins_nav.h"
#include "link_frames.h"
#include "link_reassembly.h"

#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using namespace wire;

namespace {

// Renders bytes as lowercase hex pairs separated by single spaces, the form every expected vector
// here is written in, so a mismatch shows which byte differs.
QByteArray Hex(const uint8_t* p, int n) { return QByteArray(reinterpret_cast<const char*>(p), n).toHex(' '); }
QByteArray Hex(const std::vector<uint8_t>& v) { return Hex(v.data(), int(v.size())); }
QByteArray Bytes(const std::vector<uint8_t>& v) { return QByteArray(reinterpret_cast<const char*>(v.data()), int(v.size())); }

// The sequence number goes into cmdFeedback so each delivered record can be told apart in the
// event list; targetLon and targetLat are in 1e-7 degrees, so 1145000000 is 114.5 and -302500000
// is -30.25, both exact in float32.
PodTelemetryRecord SampleRecord(uint8_t seq)
{
    PodTelemetryRecord r;
    r.payloadType = 3;
    r.servoMode = 7;
    r.frameAzimuth = -12345;
    r.targetLon = 1145000000;
    r.targetLat = -302500000;
    r.cmdFeedback = seq;
    r.maxTemp = -42;
    return r;
}

// A complete 64-byte fixed telemetry frame: two leading bytes, the 60-byte record from offset 2,
// an XOR check byte at 62 and a closing byte at 63, which the damaged-frame rows below rely on.
QByteArray Telemetry(uint8_t seq)
{
    uint8_t f[64];
    BuildFixedTelemetryFrame(SampleRecord(seq), f);
    return QByteArray(reinterpret_cast<const char*>(f), 64);
}

// A reply whose body is bodyLen bytes of 0x5A; the reassembler hands on the 2-byte id together
// with the body, so Reply(16, 4) shows up as R16:6.
QByteArray Reply(uint16_t id, int bodyLen)
{
    std::vector<uint8_t> body(size_t(bodyLen), 0x5A), out;
    BuildVarReplyFrame(id, body.data(), bodyLen, &out);
    return Bytes(out);
}

QByteArray Ins(uint16_t week, uint64_t towUs)
{
    InsRecord r;
    r.gpsWeek = week;
    r.timeOfWeekUs = towUs;
    uint8_t f[58];
    BuildInsSerialFrame(r, 1, f);
    return QByteArray(reinterpret_cast<const char*>(f), 58);
}

// A 44-byte navigation UDP frame; the satellite count sits at record offset 21, which the harness
// reports.
QByteArray Nav(uint8_t sats)
{
    CarrierNavRecord n;
    n.satellites = sats;
    n.longitude = 1144231691;
    uint8_t f[44];
    BuildNavUdpFrame(n, f);
    return QByteArray(reinterpret_cast<const char*>(f), 44);
}

// Wires all three reassemblers to one event list: "T<seq>", "R<id>:<len>", "I<week>", "N<sats>".
struct Harness {
    ControlLinkReassembler ctrl;
    InsSerialReassembler ins;
    NavUdpReassembler nav;
    QStringList events;
    std::vector<PodTelemetryRecord> records;
    // Each callback turns a delivered record into one short string so a whole stream's output is
    // checked with one QCOMPARE; onTelemetry also keeps the decoded record for tests that check
    // field values.
    Harness()
    {
        ctrl.onTelemetry = [this](const uint8_t* r) {
            records.push_back(PodTelemetryRecord::Read(r));
            events << QString("T%1").arg(r[PodTelemetryRecord::kCmdFeedback]);
        };
        ctrl.onReply = [this](const uint8_t* b, int len) {
            // A reply shorter than its own 2-byte id fails the test from inside the callback.
            QVERIFY(len >= 2);
            events << QString("R%1:%2").arg(GetU16(b)).arg(len);
        };
        ins.onRecord = [this](const uint8_t* r) { events << QString("I%1").arg(GetU16(r)); };
        nav.onRecord = [this](const uint8_t* r) { events << QString("N%1").arg(r[21]); };
    }
    // 'C' goes to the control-link reassembler, 'I' to the INS one and any other letter to the nav
    // one.
    void Feed(char which, const QByteArray& b)
    {
        const auto* p = reinterpret_cast<const uint8_t*>(b.constData());
        if (which == 'C') ctrl.Feed(p, b.size());
        else if (which == 'I') ins.Feed(p, b.size());
        else nav.Feed(p, b.size());
    }
};

} // namespace

// QtTest runs each slot once per row of the table filled by the slot of the same name ending in
// _data.
class TestLinkCodec : public QObject {
    Q_OBJECT
private slots:
    void vectors_data();
    void vectors();
    void floatToIntChecks_data();
    void floatToIntChecks();
    void carrierNavLayout();
    void telemetryLayout();
    void fixedCommandFrame();
    void varFrameLimits();
    void insDecode_data();
    void insDecode();
    void heading_data();
    void heading();
    void insTimeIgnoresTimeZone();
    void reassembly_data();
    void reassembly();
    void splitFixedFrame();
    void floatPositionConverted();
};

// Byte vectors of the builders, one table.
void TestLinkCodec::vectors_data()
{
    QTest::addColumn<QByteArray>("got");
    QTest::addColumn<QByteArray>("want");
    std::vector<uint8_t> v;
    const uint8_t zero4[4] = {0, 0, 0, 0};
    // Command frame layout: fb 2c aa, LEN (id plus data, here 2 + 4 = 6), the id little-endian (70
    // 00), the data, then the XOR of LEN through the data: 06 ^ 70 = 76.
    BuildVarCommandFrame(0x70, zero4, 4, &v);
    QTest::newRow("send-once stop frame") << Hex(v) << QByteArray("fb 2c aa 06 70 00 00 00 00 00 76");

    uint8_t geo[12];
    // The inputs pass through toFloat, so the block is built from float32 values; hence its
    // longitude bytes 27 97 33 44 differ from the exact int32 0b 97 33 44 in the 0x402 rows.
    QVERIFY(BuildGeoPointPayload(QByteArray("114.4231691").toFloat(), QByteArray("30.4538046").toFloat(),
                                 QByteArray("12.5").toFloat(), geo));
    // Longitude and latitude as int32 1e-7 degrees, then altitude in 0.1 m units: 12.5 m is 125,
    // 7d 00 00 00.
    QTest::newRow("geo-point block") << Hex(geo, 12) << QByteArray("27 97 33 44 b8 e1 26 12 7d 00 00 00");

    uint8_t scan[4];
    uint16_t word = 0;
    // A scan word holds the speed in tenths as 15-bit two's complement with the second argument in
    // bit 15: 5 gives 50 = 0x0032; -5 with flag 1 gives 0x7FCE | 0x8000 = 0xFFCE, stored
    // little-endian.
    QVERIFY(MakeScanWord(5, 0, &word));
    PutU16(scan, word);
    QVERIFY(MakeScanWord(-5, 1, &word));
    PutU16(scan + 2, word);
    QTest::newRow("scan words 5 / -5 locked") << Hex(scan, 4) << QByteArray("32 00 ce ff");

    FixedCommandFrame idle;
    idle.SetNav(CarrierNavRecord());
    // With an all-zero nav record the 40 bytes after fb 2c stay 0, so the XOR at byte 42 is 0 and
    // byte 43 is the fixed f0.
    idle.Seal();
    QTest::newRow("idle fixed frame") << Hex(idle.bytes, 44)
                                      << ("fb 2c " + QByteArray("00 ").repeated(40) + "00 f0");

    CarrierNavRecord nav;
    nav.longitude = 1144231691;
    uint8_t rec[30];
    nav.Write(rec);
    // The nav record travels as id 0x0402 (bytes 02 04) with LEN 30 + 2 = 0x20; the frame is 3 + 1
    // + 2 + 30 + 1 = 37 bytes, and the longitude is data offset 13 after the 6-byte head.
    BuildVarCommandFrame(CMD_NAV_RECORD, rec, 30, &v);
    QTest::newRow("0x402 frame head") << Hex(v.data(), 6) << QByteArray("fb 2c aa 20 02 04");
    QTest::newRow("0x402 frame length") << QByteArray::number(int(v.size())) << QByteArray("37");
    QTest::newRow("0x402 carries int32 position") << Hex(v.data() + 6 + 13, 4) << QByteArray("0b 97 33 44");

    const uint8_t xorIn[3] = {0x12, 0x34, 0x56};
    // XOR over no bytes is 0; ByteSum returns the full sum, 255 + 255 + 2 = 512, not its low byte.
    QTest::newRow("XorChecksum") << QByteArray::number(XorChecksum(xorIn, 3)) << QByteArray::number(0x12 ^ 0x34 ^ 0x56);
    QTest::newRow("XorChecksum empty") << QByteArray::number(XorChecksum(xorIn, 0)) << QByteArray("0");
    const uint8_t sumIn[3] = {0xFF, 0xFF, 0x02};
    QTest::newRow("ByteSum keeps carries") << QByteArray::number(ByteSum(sumIn, 3)) << QByteArray("512");

    // Reply frames start fc 2c 55; with no body LEN is just the id's 2, and the check is 02 ^ 14 ^
    // 00 = 16.
    BuildVarReplyFrame(20, nullptr, 0, &v);
    QTest::newRow("reply frame, empty body") << Hex(v) << QByteArray("fc 2c 55 02 14 00 16");
}

void TestLinkCodec::vectors()
{
    QFETCH(QByteArray, got);
    QFETCH(QByteArray, want);
    QCOMPARE(got, want);
}

void TestLinkCodec::floatToIntChecks_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("limit");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("want");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("114.5") << double(114.5f) << 180.0 << true << 1145000000;
    QTest::newRow("-30.25") << double(-30.25f) << 90.0 << true << -302500000;
    // -0.00000019 is -1.9 in 1e-7 units and truncates to -1, not -2.
    QTest::newRow("truncates toward zero") << -0.00000019 << 90.0 << true << -1;
    QTest::newRow("NaN") << nan << 180.0 << false << 0;
    QTest::newRow("+inf") << inf << 180.0 << false << 0;
    QTest::newRow("-inf") << -inf << 180.0 << false << 0;
    QTest::newRow("lon 180.5") << 180.5 << 180.0 << false << 0;
    QTest::newRow("lat -91") << -91.0 << 90.0 << false << 0;
    // Inside the limit, but 3e45 in 1e-7 units does not fit int32, so it is refused too.
    QTest::newRow("3e38") << 3e38 << 1e39 << false << 0;
}

void TestLinkCodec::floatToIntChecks()
{
    QFETCH(double, value);
    QFETCH(double, limit);
    QFETCH(bool, ok);
    QFETCH(int, want);
    // 77 is a sentinel: a refused conversion must leave the output as it was.
    int32_t got = 77;
    QCOMPARE(DegreesToE7(value, limit, &got), ok);
    QCOMPARE(got, ok ? want : 77);
    int16_t s = 5;
    // 40000 and NaN are refused; -327.68 * 100 is exactly the int16 minimum and is accepted.
    QVERIFY(!ScaleToInt16(40000.0, 1.0, &s));
    QVERIFY(!ScaleToInt16(std::nan(""), 100.0, &s));
    QVERIFY(ScaleToInt16(-327.68, 100.0, &s));
    QCOMPARE(s, int16_t(-32768));
    uint8_t geo[12];
    QVERIFY(!BuildGeoPointPayload(std::numeric_limits<float>::quiet_NaN(), 0, 0, geo));
    QVERIFY(!BuildGeoPointPayload(0, 0, 3e8f, geo));  // 0.1 m units overflow int32
    // A scan speed whose tenths do not fit 15 bits is refused, never wrapped.
    uint16_t word = 0x1234;
    // Tenths must fit 15-bit signed, -16384..16383: 2000 gives 20000 and -1639 gives -16390, both
    // refused with word untouched; -1638 gives -16380, which in 15 bits is 32768 - 16380 = 0x4004.
    QVERIFY(!MakeScanWord(2000, 0, &word));
    QVERIFY(!MakeScanWord(-1639, 1, &word));
    QCOMPARE(int(word), 0x1234);
    QVERIFY(MakeScanWord(-1638, 0, &word));
    QCOMPARE(int(word), 0x4004);
}

void TestLinkCodec::carrierNavLayout()
{
    CarrierNavRecord n;
    n.pitch = -1234; n.roll = 9000; n.heading = 13500; n.year = 18; n.month = 5; n.day = 6;
    n.hour = 8; n.minute = 9; n.second = 10; n.centisecond = 99; n.longitude = 1144231691;
    n.latitude = -304538046; n.satellites = 44; n.altitude = -10; n.northSpeed = 360;
    n.eastSpeed = -1; n.groundSpeed = 32767;
    uint8_t b[30];
    n.Write(b);
    // Pitch, roll and heading as int16 (heading in hundredths, 13500 is bc 34), year to
    // centisecond one byte each, longitude at 13, latitude at 17, satellites at 21, then altitude
    // and north, east and ground speed as int16, all little-endian.
    QCOMPARE(Hex(b, 30), QByteArray("2e fb 28 23 bc 34 12 05 06 08 09 0a 63 0b 97 33 44 42 1e d9 ed "
                                    "2c f6 ff 68 01 ff ff ff 7f"));
    QVERIFY(CarrierNavRecord::Read(b) == n);
    // The fixed frame's form puts float32 degrees at the same offsets.
    n.WriteWithFloatPosition(b);
    QCOMPARE(GetF32(b + 13), float(114.4231691));
    QCOMPARE(GetF32(b + 17), float(-30.4538046));
}

void TestLinkCodec::telemetryLayout()
{
    PodTelemetryRecord r = SampleRecord(9);
    r.activity = 0x1234; r.imageFlags = 0xBEEF; r.trackX = -3; r.targetHeight = 0xFFFE;
    uint8_t b[60];
    // Spot checks of the 60-byte record's field offsets, all little-endian; cmdFeedback lands at
    // 46.
    r.Write(b);
    QCOMPARE(int(b[6]), 7);
    QCOMPARE(GetI16(b + 7), int16_t(-12345));
    QCOMPARE(GetU16(b + 2), uint16_t(0x1234));
    QCOMPARE(GetI32(b + 27), 1145000000);
    QCOMPARE(GetI32(b + 31), -302500000);
    QCOMPARE(int(b[46]), 9);
    QCOMPARE(GetI16(b + 48), int16_t(-3));
    QCOMPARE(GetU16(b + 54), uint16_t(0xFFFE));
    QCOMPARE(GetI16(b + 58), int16_t(-42));
    uint8_t c[60];
    // Read followed by Write must reproduce every byte, including fields not checked by offset
    // above.
    PodTelemetryRecord::Read(b).Write(c);
    QCOMPARE(Hex(c, 60), Hex(b, 60));
}

void TestLinkCodec::fixedCommandFrame()
{
    // Each builder writes a whole command: the command bytes it does not set are 0, never
    // what the command before left in the frame.
    FixedCommandFrame f;
    // The 44-byte frame holds the command code and four parameters at 2..6 and a sub-code with two
    // int16 speeds at 37..41; 300 is 2c 01 and -200 is 38 ff.
    f.SetCommand(0x62, 1, 0xa0, 0x0f, 0);
    f.SetSpeedCommand(0, CMD_SERVO_SPEED, 300, -200);
    QCOMPARE(Hex(f.bytes + 2, 5), QByteArray("00 00 00 00 00"));  // no parameters left over
    QCOMPARE(Hex(f.bytes + 37, 5), QByteArray("70 2c 01 38 ff"));
    f.SetCommand(0x71, 1, 2, 3, 4);
    QCOMPARE(Hex(f.bytes + 2, 5), QByteArray("71 01 02 03 04"));
    QCOMPARE(Hex(f.bytes + 37, 5), QByteArray("00 00 00 00 00"));  // no sub-code, no speeds
    QVERIFY(f.CarriesNav());
    f.SetCommand(0x62, 1, 0xa0, 0x0f, 0);
    const uint8_t restart[1] = {9};
    // SetData puts the code at 2 and the data from 3, so a one-byte payload leaves 4..6 zero.
    QVERIFY(f.SetData(0x39, restart, 1));
    QCOMPARE(Hex(f.bytes + 2, 5), QByteArray("39 09 00 00 00"));  // not 09 a0 0f 00

    uint8_t geo[12];
    QVERIFY(BuildGeoPointPayload(114.4231691f, 30.4538046f, 12.5f, geo));
    f.Clear();
    // Fills the nav area with 0xEE so the check below shows that writing a block clears it.
    std::memset(f.bytes + 15, 0xEE, 22);
    f.SetSpeedCommand(0, CMD_SERVO_SPEED, 300, -200);
    // A 12-byte block occupies 3..14, displacing the nav record, so CarriesNav turns false.
    QVERIFY(f.SetData(CMD_GEO_GUIDE, geo, 12));
    QVERIFY(!f.CarriesNav());
    QCOMPARE(Hex(f.bytes + 3, 12), Hex(geo, 12));
    // The rest of the block's area, the sub-code and the speeds: 0 (the navigation record does
    // not go into a frame that carries a block there).
    QCOMPARE(Hex(f.bytes + 15, 27), QByteArray("00 ").repeated(26) + "00");
    uint8_t big[35] = {};
    QVERIFY(!f.SetData(0x1B, big, 35));
    f.Seal();
    // Seal writes the XOR of the 40 bytes 2..41 at 42 and the closing f0 at 43.
    QCOMPARE(int(f.bytes[42]), XorChecksum(f.bytes + 2, 40));
    QCOMPARE(int(f.bytes[43]), 0xF0);
}

void TestLinkCodec::varFrameLimits()
{
    // Static so the captureless lambda can reach it; refused builds report through this logger.
    static QStringList logged;
    SetLinkLogFn([](const char* m) { logged << QString::fromUtf8(m); });
    std::vector<uint8_t> data(254, 1), v;
    // 253 data bytes is the largest: LEN = 253 + 2 = 255 and the frame is 3 + 1 + 2 + 253 + 1 =
    // 260 bytes, checked from LEN onward.
    QVERIFY(BuildVarCommandFrame(0x3001, data.data(), 253, &v));
    QCOMPARE(int(v.size()), 260);
    QCOMPARE(int(v[3]), 255);
    QCOMPARE(int(v[259]), XorChecksum(v.data() + 3, 256));
    QVERIFY(logged.isEmpty());
    // 254 would make LEN 256, which one byte holds as 0; the build fails, empties the output and
    // logs a message naming the length.
    QVERIFY(!BuildVarCommandFrame(0x3001, data.data(), 254, &v));  // would wrap LEN to 0
    QVERIFY(v.empty());
    QVERIFY(!BuildVarCommandFrame(0x3001, data.data(), -1, &v));
    QCOMPARE(logged.size(), 2);
    QVERIFY(logged[0].contains("254"));
    SetLinkLogFn(nullptr);
}

void TestLinkCodec::insDecode_data()
{
    QTest::addColumn<int>("week");
    QTest::addColumn<qulonglong>("tow");
    QTest::addColumn<float>("speed");
    QTest::addColumn<float>("pitch");
    QTest::addColumn<int>("sats1");
    QTest::addColumn<int>("sats2");
    QTest::addColumn<int>("altMm");
    QTest::addColumn<QString>("when");
    QTest::addColumn<int>("wantSpeed");
    QTest::addColumn<int>("wantPitch");
    QTest::addColumn<int>("wantSats");
    QTest::addColumn<int>("wantAlt");
    QTest::addColumn<int>("invalid");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Week 2000, time 0 shows as 2018-05-06 08:00, GPS time plus 8 hours; speeds are multiplied by
    // 36, pitch is in hundredths, satellites are the sum of both counts and altitude is whole
    // metres.
    QTest::newRow("week 2000 start") << 2000 << 0ull << 10.0f << 1.5f << 9 << 7 << 120500
                                     << "18-05-06 08:00:00.00" << 360 << 150 << 16 << 120 << 0;
    // 57600 s is 16:00 GPS time, 24:00 shown, so the date rolls to the 7th; 200 + 100 satellites
    // wraps to 300 - 256 = 44; -2500 mm truncates toward zero to -2 m.
    QTest::newRow("16:00 rolls the date") << 2000 << 57600000000ull << 0.0f << -12.34f << 200 << 100 << -2500
                                          << "18-05-07 00:00:00.00" << 0 << -1234 << 44 << -2 << 0;
    // 1234567 us is 1.234567 s, shown as 01.23: hundredths are truncated, not rounded.
    QTest::newRow("milliseconds to hundredths") << 2000 << 1234567ull << -1.0f << 0.0f << 0 << 0 << 0
                                                << "18-05-06 08:00:01.23" << -36 << 0 << 0 << 0 << 0;
    // Each non-finite value reads as 0 and counts once: three speeds plus pitch make 4.
    QTest::newRow("NaN speed and pitch") << 2300 << 0ull << nan << nan << 1 << 1 << 0
                                         << "24-02-04 08:00:00.00" << 0 << 0 << 2 << 0 << 4;
    // 1000 * 36 and 400 * 100 exceed int16, as does 2000000000 mm in metres: three speeds, pitch
    // and altitude make 5 invalid fields, each reading 0.
    QTest::newRow("out of range") << 2000 << 0ull << 1000.0f << 400.0f << 0 << 0 << 2000000000
                                  << "18-05-06 08:00:00.00" << 0 << 0 << 0 << 0 << 5;
}

void TestLinkCodec::heading_data()
{
    QTest::addColumn<float>("heading");
    QTest::addColumn<int>("want");
    QTest::addColumn<bool>("valid");
    const float inf = std::numeric_limits<float>::infinity();
    QTest::newRow("fits") << 45.5f << 4550 << true;
    QTest::newRow("largest that fits") << 327.67f << 32767 << true;
    // 327.68 does not fit int16 hundredths, so it goes as 327.68 - 360 = -32.32; likewise 350 as
    // -10 and 359.99 as -0.01.
    QTest::newRow("327.68 as -32.32") << 327.68f << -3232 << true;
    QTest::newRow("350 as -10") << 350.0f << -1000 << true;
    QTest::newRow("just short of a turn") << 359.99f << -1 << true;
    QTest::newRow("a whole turn") << 360.0f << 0 << true;
    QTest::newRow("negative fits") << -10.0f << -1000 << true;
    // 720.5 is 0.5 after two turns, giving 50; -350 is +10, giving 1000.
    QTest::newRow("two turns on") << 720.5f << 50 << true;
    QTest::newRow("below -327.67") << -350.0f << 1000 << true;
    QTest::newRow("infinite") << inf << 0 << false;
    QTest::newRow("not a number") << std::numeric_limits<float>::quiet_NaN() << 0 << false;
}

// The navigation unit's heading and the typed one go the same way: past +-327.67 degrees as the
// same direction within +-180. Not finite: the unit's record carries 0 and counts the field
// invalid; the typed record is refused and stays as it was.
void TestLinkCodec::heading()
{
    QFETCH(float, heading);
    QFETCH(int, want);
    QFETCH(bool, valid);
    InsRecord r;
    r.gpsWeek = 2000;
    r.heading = heading;
    uint8_t frame[58];
    BuildInsSerialFrame(r, 1, frame);
    // The INS record starts 4 bytes into the 58-byte frame.
    const InsDecoded d = DecodeInsRecordValues(frame + 4);
    QCOMPARE(int(d.nav.heading), want);
    QCOMPARE(d.invalidFields, valid ? 0 : 1);

    int16_t typed = 1234;  // the set-telemetry panel's heading takes the same conversion
    QCOMPARE(HeadingToInt16(heading, &typed), valid);
    QCOMPARE(int(typed), valid ? want : 1234);
}

void TestLinkCodec::insDecode()
{
    QFETCH(int, week); QFETCH(qulonglong, tow); QFETCH(float, speed); QFETCH(float, pitch);
    QFETCH(int, sats1); QFETCH(int, sats2); QFETCH(int, altMm); QFETCH(QString, when);
    QFETCH(int, wantSpeed); QFETCH(int, wantPitch); QFETCH(int, wantSats); QFETCH(int, wantAlt);
    QFETCH(int, invalid);
    InsRecord r;
    r.gpsWeek = uint16_t(week); r.timeOfWeekUs = tow; r.northSpeed = speed; r.eastSpeed = speed;
    r.groundSpeed = speed; r.pitch = pitch; r.satellites1 = uint8_t(sats1); r.satellites2 = uint8_t(sats2);
    r.altitudeMm = altMm; r.longitude = 1144231691; r.latitude = 304538046; r.heading = 45.5f;
    uint8_t frame[58];
    BuildInsSerialFrame(r, 3, frame);
    // The last frame byte is the low byte of the sum of the 57 before it.
    QCOMPARE(int(frame[57]), ByteSum(frame, 57) & 0xFF);
    const InsDecoded d = DecodeInsRecordValues(frame + 4);
    const CarrierNavRecord& n = d.nav;
    const QString got = QString::asprintf("%02d-%02d-%02d %02d:%02d:%02d.%02d", n.year, n.month, n.day,
                                          n.hour, n.minute, n.second, n.centisecond);
    QCOMPARE(got, when);
    QCOMPARE(int(n.northSpeed), wantSpeed);
    QCOMPARE(int(n.eastSpeed), wantSpeed);
    QCOMPARE(int(n.groundSpeed), wantSpeed);
    QCOMPARE(int(n.pitch), wantPitch);
    QCOMPARE(int(n.satellites), wantSats);
    QCOMPARE(int(n.altitude), wantAlt);
    QCOMPARE(d.invalidFields, invalid);
    QCOMPARE(n.longitude, 1144231691);
    QCOMPARE(int(n.heading), 4550);
    QCOMPARE(d.lonDeg, 114.4231691);
    QCOMPARE(d.headingDeg, 45.5f);
}

void TestLinkCodec::insTimeIgnoresTimeZone()
{
    // Same answer whatever the machine's zone says (DST zone, far east, far west).
    const QByteArray old = qgetenv("TZ");
    // tzset makes the C library reread TZ after each change; the expected string is fixed, so the
    // conversion must not depend on local time.
    for (const char* tz : {"UTC", "Europe/Berlin", "Pacific/Kiritimati", "America/Los_Angeles"}) {
        qputenv("TZ", tz);
        tzset();
        // One millisecond before 16:00 GPS time, the last instant of the shown day.
        const CivilTime t = InsDisplayTime(2000, 57600000000ull - 1000);
        QCOMPARE(QString::asprintf("%lld-%02d-%02d %02d:%02d:%02d.%03d", (long long)t.year, t.month, t.day,
                                   t.hour, t.minute, t.second, t.millisecond),
                 QString("2018-05-06 23:59:59.999"));
    }
    // Restores the earlier zone, or unsets TZ if there was none.
    if (old.isEmpty()) qunsetenv("TZ"); else qputenv("TZ", old);
    tzset();
}

// Damaged streams: every valid frame is recovered, nothing invalid is handed on, whether the
// stream comes whole, byte by byte or in random pieces.
void TestLinkCodec::reassembly_data()
{
    QTest::addColumn<char>("which");
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QStringList>("want");
    // Flipping one bit of the check byte at 62, and zeroing the closing byte at 63, each give a
    // frame with a single defect.
    QByteArray bad = Telemetry(5);
    bad[62] = char(bad[62] ^ 1);
    QByteArray badEnd = Telemetry(6);
    badEnd[63] = 0;
    QByteArray badReply = Reply(17, 3);
    badReply[badReply.size() - 1] = char(badReply[badReply.size() - 1] ^ 1);
    QByteArray oneK;
    for (int i = 0; i < 16; ++i) oneK += Telemetry(uint8_t(i));
    QStringList oneKWant;
    for (int i = 0; i < 16; ++i) oneKWant << QString("T%1").arg(i);

    QTest::newRow("reply then fixed") << 'C' << (Reply(16, 4) + Telemetry(1)) << QStringList{"R16:6", "T1"};
    QTest::newRow("reply id 20, 60-byte body") << 'C' << Reply(20, 60) << QStringList{"R20:62"};
    // 01 FC 02 2C are stray bytes resembling a header start; "abc" between frames must also be
    // skipped.
    QTest::newRow("noise between frames") << 'C' << (QByteArray("\x01\xFC\x02\x2C", 4) + Telemetry(1) + "abc" + Telemetry(2))
                                          << QStringList{"T1", "T2"};
    // FC 2C 01 begins like a header; the reassembler must resync inside it rather than discard the
    // frame that follows.
    QTest::newRow("false header swallows nothing") << 'C' << (QByteArray("\xFC\x2C\x01", 3) + Telemetry(1) + Telemetry(2))
                                                   << QStringList{"T1", "T2"};
    QTest::newRow("bad check, bad end") << 'C' << (bad + Telemetry(1) + badEnd + Telemetry(2)) << QStringList{"T1", "T2"};
    QTest::newRow("bad reply check") << 'C' << (badReply + Reply(18, 1)) << QStringList{"R18:3"};
    // FC 2C 55 FF claims a 255-byte body, a 260-byte frame; the 70 trailing bytes let that span
    // complete and fail its check, after which the three telemetry frames inside it must still be
    // found.
    QTest::newRow("false long reply header") << 'C'
        << (QByteArray("\xFC\x2C\x55\xFF", 4) + Telemetry(1) + Telemetry(2) + Telemetry(3) + QByteArray(70, 'x'))
        << QStringList{"T1", "T2", "T3"};
    // Both pass their check (LEN 0 with check 00; LEN 1, 07, check 01 ^ 07 = 06) yet are too short
    // to hold an id, so neither reaches onReply.
    QTest::newRow("reply LEN 0 and 1 dropped") << 'C'
        << (QByteArray("\xFC\x2C\x55\x00\x00", 5) + QByteArray("\xFC\x2C\x55\x01\x07\x06", 6) + Telemetry(4))
        << QStringList{"T4"};
    QTest::newRow("1025-byte chunk") << 'C' << (oneK + "z") << oneKWant;
    QTest::newRow("truncated frame") << 'C' << (Telemetry(1).left(40) + Telemetry(2)) << QStringList{"T2"};
    QTest::newRow("INS noise AA 55 00 00") << 'I' << (QByteArray("\xAA\x55\x00\x00", 4) + "noise" + Ins(2000, 0)) << QStringList{"I2000"};
    QByteArray insBad = Ins(1999, 0);
    // Bumping the sum byte makes a frame that fails only its checksum.
    insBad[57] = char(insBad[57] + 1);
    QTest::newRow("INS bad sum then good") << 'I' << (insBad + Ins(2001, 5)) << QStringList{"I2001"};
    QTest::newRow("INS 200-byte chunk") << 'I' << (Ins(1, 0) + Ins(2, 0) + Ins(3, 0) + QByteArray(26, 'n'))
                                        << QStringList{"I1", "I2", "I3"};
    QTest::newRow("nav two frames") << 'N' << (Nav(1) + Nav(2)) << QStringList{"N1", "N2"};
    QByteArray navBad = Nav(3);
    navBad[43] = 0;
    QTest::newRow("nav bad end, then good") << 'N' << (navBad + Nav(4)) << QStringList{"N4"};
    QByteArray navMany;
    QStringList navWant;
    for (int i = 0; i < 30; ++i) { navMany += Nav(uint8_t(i)); navWant << QString("N%1").arg(i); }
    QTest::newRow("nav 1320 bytes") << 'N' << navMany << navWant;
}

void TestLinkCodec::reassembly()
{
    QFETCH(char, which);
    QFETCH(QByteArray, stream);
    QFETCH(QStringList, want);
    // Each row runs three ways: the whole stream at once, one byte at a time, and pieces of 1 to
    // 97 bytes from a generator seeded per plan so runs repeat; every way must give the same
    // events.
    for (int plan = 0; plan < 3; ++plan) {
        Harness h;
        std::mt19937 rng(uint32_t(plan) * 7919u);
        int i = 0;
        while (i < stream.size()) {
            int n = plan == 0 ? int(stream.size()) : plan == 1 ? 1 : int(rng() % 97) + 1;
            n = qMin(n, int(stream.size()) - i);
            h.Feed(which, stream.mid(i, n));
            i += n;
        }
        QCOMPARE(h.events, want);
    }
}

void TestLinkCodec::splitFixedFrame()
{
    Harness h;
    const QByteArray f = Telemetry(1);
    h.Feed('C', f.left(30));
    QVERIFY(h.events.isEmpty());
    h.Feed('C', f.mid(30));
    QCOMPARE(h.events, QStringList{"T1"});
    QCOMPARE(h.ctrl.Held(), 0);

    // FC 2C 01 and fewer than 61 more bytes wait; once 64 are there they are passed over.
    h.Feed('C', QByteArray("\xFC\x2C\x01", 3) + QByteArray(40, 'q'));
    QCOMPARE(h.ctrl.Held(), 43);
    // At 64 bytes the span is resolved and passed over; fewer than 3 bytes may remain held.
    h.Feed('C', QByteArray(21, 'q'));
    QVERIFY(h.ctrl.Held() < 3);

    // A nav frame of which 43 bytes arrived waits for its last byte.
    const QByteArray n = Nav(9);
    // 43 of 44 bytes wait in the buffer; the 44th completes the frame.
    h.Feed('N', n.left(43));
    QCOMPARE(h.nav.Held(), 43);
    h.Feed('N', n.right(1));
    QCOMPARE(h.events.last(), QString("N9"));
}

void TestLinkCodec::floatPositionConverted()
{
    Harness h;
    // The frame carries the position as float32 degrees at record offsets 27 and 31; delivery
    // converts them to 1e-7 degree integers, 114.5 to 1145000000.
    h.Feed('C', Telemetry(1));
    QCOMPARE(h.records.size(), size_t(1));
    QCOMPARE(h.records[0].targetLon, 1145000000);
    QCOMPARE(h.records[0].targetLat, -302500000);
    QCOMPARE(h.records[0].frameAzimuth, int16_t(-12345));
    // NaN, infinity and out-of-range positions become 0; the rest of the record still arrives.
    const float bads[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 250.0f};
    for (float badLon : bads) {
        uint8_t p[64];
        BuildFixedTelemetryFrame(SampleRecord(2), p);
        // Latitude gets the negated value so both signs are tried; the check byte is then
        // recomputed, leaving the position as the frame's only defect.
        PutF32(p + 2 + 27, badLon);
        PutF32(p + 2 + 31, -badLon);
        p[62] = uint8_t(XorChecksum(p + 2, 60));
        h.records.clear();
        h.ctrl.Feed(p, 64);
        QCOMPARE(h.records.size(), size_t(1));
        QCOMPARE(h.records[0].targetLon, 0);
        QCOMPARE(h.records[0].targetLat, 0);
        // servoMode 7 shows the rest of the record is still decoded from the same frame.
        QCOMPARE(h.records[0].servoMode, uint8_t(7));
    }
}

QTEST_GUILESS_MAIN(TestLinkCodec)
#include "tst_link_codec.moc"
