// The widget-free code of the command controls and the set-telemetry panel: typed-value
// conversions with their range checks, and the drag throttle of the servo-speed frames.
#include <QTest>

#include <cmath>
#include <limits>

#include "drag_throttle.h"
#include "typed_values.h"

class TestTyped : public QObject {
    Q_OBJECT

private slots:
    void scaledInt16_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<float>("scale");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("value");
        QTest::newRow("azimuth") << "12.5" << 100.0f << true << 1250;
        QTest::newRow("negative truncates toward zero") << "-10.019" << 100.0f << true << -1001;
        QTest::newRow("not a number counts 0") << "abc" << 100.0f << true << 0;
        QTest::newRow("empty counts 0") << "" << 10.0f << true << 0;
        QTest::newRow("largest") << "327.67" << 100.0f << true << 32767;
        QTest::newRow("past int16") << "327.69" << 100.0f << false << 0;
        QTest::newRow("below int16") << "-400" << 100.0f << false << 0;
        QTest::newRow("infinity") << "inf" << 10.0f << false << 0;
        QTest::newRow("nan") << "nan" << 10.0f << false << 0;
    }
    void scaledInt16()
    {
        QFETCH(QString, text);
        QFETCH(float, scale);
        QFETCH(bool, ok);
        QFETCH(int, value);
        int16_t out = 77;
        QCOMPARE(typed::ScaledInt16Of(text, scale, &out), ok);
        QCOMPARE(int(out), ok ? value : 77);
    }

    void integerFields()
    {
        int16_t s = 0;
        uint8_t b = 0;
        QVERIFY(typed::Int16Of("-32768", &s) && s == -32768);
        QVERIFY(!typed::Int16Of("32768", &s));
        QVERIFY(!typed::Int16Of("99999999999999999999", &s));
        QVERIFY(typed::Int16Of("x", &s) && s == 0);
        QVERIFY(typed::ByteOf("255", &b) && b == 255);
        QVERIFY(!typed::ByteOf("256", &b));
        QVERIFY(!typed::ByteOf("-1", &b));
        QVERIFY(typed::ByteOf("", &b) && b == 0);
    }

    void scanWord_data()
    {
        QTest::addColumn<QString>("speed");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("word");
        QTest::newRow("azimuth scan 5") << "5" << 0 << true << 0x0032;
        QTest::newRow("pitch lock -5") << "-5" << 1 << true << 0xFFCE;
        QTest::newRow("most negative") << "-1638" << 0 << true << 0x4004;
        QTest::newRow("largest") << "1638" << 1 << true << 0xBFFC;
        QTest::newRow("2000 does not fit 15 bits") << "2000" << 0 << false << 0;
        QTest::newRow("-1639 does not fit") << "-1639" << 0 << false << 0;
    }
    void scanWord()
    {
        QFETCH(QString, speed);
        QFETCH(int, mode);
        QFETCH(bool, ok);
        QFETCH(int, word);
        uint16_t w = 0;
        QCOMPARE(typed::ScanWordOf(speed, mode, &w), ok);
        if (ok)
            QCOMPARE(int(w), word);
    }

    // The set-telemetry panel's texts: integers of 64 bits with the numbers past them at the
    // ends (any field refuses them), positions as doubles; what does not parse counts 0.
    void panelNumbers()
    {
        const qlonglong most = std::numeric_limits<qlonglong>::max();
        const qlonglong least = std::numeric_limits<qlonglong>::min();
        QCOMPARE(typed::WideIntOf(" 40000 "), 40000LL);
        QCOMPARE(typed::WideIntOf("-7"), -7LL);
        QCOMPARE(typed::WideIntOf("99999999999999999999"), most);
        QCOMPARE(typed::WideIntOf("-99999999999999999999"), least);
        QCOMPARE(typed::WideIntOf("inf"), most);
        QCOMPARE(typed::WideIntOf("12.5"), 0LL);
        QCOMPARE(typed::WideIntOf("x"), 0LL);
        QCOMPARE(typed::DoubleOf("114.4231691"), 114.4231691);
        QCOMPARE(typed::DoubleOf("abc"), 0.0);
        QVERIFY(std::isinf(typed::DoubleOf("inf")));
    }

    // Only the drag's own servo-speed frames are thinned, and only while dragging.
    void dragThrottle()
    {
        DragThrottle t;
        QVERIFY(t.Admit(0x70, true, 1000));
        QVERIFY(!t.Admit(0x70, true, 1010));
        QVERIFY(!t.Admit(0x70, true, 1039));
        // other frames during the drag pass: settings, navigation records, other stops
        QVERIFY(t.Admit(0x402, true, 1011));
        QVERIFY(t.Admit(0x37, true, 1012));
        QVERIFY(t.Admit(0x45, true, 1013));
        QVERIFY(t.Admit(0x3000, true, 1014));
        QVERIFY(t.Admit(0x70, true, 1040));
        // not dragging: every servo-speed frame passes and the clock is left alone
        QVERIFY(t.Admit(0x70, false, 1041));
        QVERIFY(t.Admit(0x70, false, 1042));
        QVERIFY(!t.Admit(0x70, true, 1050));
        QVERIFY(t.Admit(0x70, true, 1080));
    }
};

QTEST_GUILESS_MAIN(TestTyped)
#include "tst_linkui_typed.moc"
