// The widget-free code of the command controls and the set-telemetry panel: the reading of
// typed numbers by their fields' rules, and the drag throttle of the servo-speed frames.
#include <QTest>

#include "drag_throttle.h"
#include "typed_values.h"

Q_DECLARE_METATYPE(typed::Rule)
Q_DECLARE_METATYPE(typed::Verdict)

class TestTyped : public QObject {
    Q_OBJECT

private slots:
    // Every typed number of a command or a setting is read so: nothing typed is no value (never
    // 0), a text that is no number of the field's kind is refused, and so is a number out of
    // the field's range unless the field holds values to it.
    void read_data()
    {
        using typed::Rule;
        using V = typed::Verdict;
        QTest::addColumn<QString>("text");
        QTest::addColumn<Rule>("rule");
        QTest::addColumn<V>("verdict");
        QTest::addColumn<double>("value");
        const Rule byte = Rule::Byte();
        QTest::newRow("byte") << " 255 " << byte << V::Ok << 255.0;
        QTest::newRow("byte, empty") << "" << byte << V::Empty << 0.0;
        QTest::newRow("byte, blanks") << " \t" << byte << V::Empty << 0.0;
        QTest::newRow("byte, words") << "abc" << byte << V::NotNumber << 0.0;
        QTest::newRow("byte, a fraction") << "12.5" << byte << V::NotNumber << 0.0;
        QTest::newRow("byte, 256") << "256" << byte << V::OutOfRange << 0.0;
        QTest::newRow("byte, -1") << "-1" << byte << V::OutOfRange << 0.0;
        QTest::newRow("int16, past 64 bits") << "99999999999999999999" << Rule::Int16() << V::OutOfRange << 0.0;
        QTest::newRow("int16, lowest") << "-32768" << Rule::Int16() << V::Ok << -32768.0;
        // Plain decimals only: no exponent, no other base, no decimal comma, in either kind.
        QTest::newRow("byte, exponent") << "1e2" << byte << V::NotNumber << 0.0;
        QTest::newRow("byte, hex") << "0x10" << byte << V::NotNumber << 0.0;
        QTest::newRow("real, exponent") << "1e3" << Rule::Float(-1e6, 1e6) << V::NotNumber << 0.0;
        QTest::newRow("real, exponent E") << "1.5E2" << Rule::Float(-1e6, 1e6) << V::NotNumber << 0.0;
        QTest::newRow("real, hex") << "0x10" << Rule::Float(-1e6, 1e6) << V::NotNumber << 0.0;
        QTest::newRow("real, comma") << "12,5" << Rule::Float(-1e6, 1e6) << V::NotNumber << 0.0;
        QTest::newRow("real, point first") << "-.5" << Rule::Float(-1e6, 1e6) << V::Ok << -0.5;
        QTest::newRow("real, point last") << "7." << Rule::Float(-1e6, 1e6) << V::Ok << 7.0;
        QTest::newRow("double, exponent") << "1e2" << Rule::Double(-180, 180) << V::NotNumber << 0.0;
        // A number outside what the field means is refused, never held to a bound.
        const Rule size = Rule::Int(1, 255);
        QTest::newRow("size, 300") << "300" << size << V::OutOfRange << 0.0;
        QTest::newRow("size, -1") << "-1" << size << V::OutOfRange << 0.0;
        QTest::newRow("size, 0") << "0" << size << V::OutOfRange << 0.0;
        QTest::newRow("size, past 64 bits") << "-99999999999999999999" << size << V::OutOfRange << 0.0;
        const Rule focal = Rule::Scaled(10.0f, 1, 32767);
        QTest::newRow("focal, -1") << "-1" << focal << V::OutOfRange << 0.0;
        QTest::newRow("focal, 0.05") << "0.05" << focal << V::OutOfRange << 0.0;
        QTest::newRow("focal, 12.5") << "12.5" << focal << V::Ok << 125.0;
        // x 100 in single precision, truncated toward zero, into an int16.
        const Rule angle = Rule::ScaledInt16(100.0f);
        QTest::newRow("angle") << "12.5" << angle << V::Ok << 1250.0;
        QTest::newRow("angle truncates toward zero") << "-10.019" << angle << V::Ok << -1001.0;
        QTest::newRow("angle, largest") << "327.67" << angle << V::Ok << 32767.0;
        QTest::newRow("angle, past int16") << "327.69" << angle << V::OutOfRange << 0.0;
        QTest::newRow("angle, below int16") << "-400" << angle << V::OutOfRange << 0.0;
        QTest::newRow("angle, past float") << "1" + QString(39, QLatin1Char('0')) << angle << V::OutOfRange << 0.0;
        QTest::newRow("angle, past double") << "1" + QString(400, QLatin1Char('0')) << angle << V::OutOfRange << 0.0;
        QTest::newRow("angle, empty") << "" << angle << V::Empty << 0.0;
        QTest::newRow("angle, nan") << "nan" << angle << V::NotNumber << 0.0;
        QTest::newRow("angle, inf") << "inf" << angle << V::NotNumber << 0.0;
        QTest::newRow("angle, half typed") << "-" << angle << V::NotNumber << 0.0;
        // Degrees as floats, widened; as doubles for the set-telemetry panel's position.
        QTest::newRow("longitude") << "-179.9999999" << Rule::Longitude() << V::Ok << -180.0;
        QTest::newRow("longitude past 180") << "180.00002" << Rule::Longitude() << V::OutOfRange << 0.0;
        QTest::newRow("altitude, tenths fit") << "214748352" << Rule::Altitude() << V::Ok << 214748352.0;
        QTest::newRow("altitude, tenths do not") << "214748368" << Rule::Altitude() << V::OutOfRange << 0.0;
        QTest::newRow("double") << "114.4231691" << Rule::Double(-180, 180) << V::Ok << 114.4231691;
        QTest::newRow("double, past float") << "1" + QString(300, QLatin1Char('0')) << Rule::Double(-1e301, 1e301) << V::Ok << 1e300;
    }
    void read()
    {
        QFETCH(QString, text);
        QFETCH(typed::Rule, rule);
        QFETCH(typed::Verdict, verdict);
        QFETCH(double, value);
        double got = -7.5;
        QCOMPARE(int(typed::Read(text, rule, &got)), int(verdict));
        QCOMPARE(got, verdict == typed::Verdict::Ok ? value : -7.5);  // untouched when refused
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
