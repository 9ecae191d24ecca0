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
    // the field's range, judged on the decimal typed.
    void read_data()
    {
        using typed::Rule;
        using typed::Wire;
        using V = typed::Verdict;
        QTest::addColumn<QString>("text");
        QTest::addColumn<Rule>("rule");
        QTest::addColumn<V>("verdict");
        QTest::addColumn<double>("value");
        const Rule byte = Rule::Byte();
        const Rule int16 = Rule::Int(-32768, 32767, Wire::I16);
        QTest::newRow("byte") << " 255 " << byte << V::Ok << 255.0;
        QTest::newRow("byte, empty") << "" << byte << V::Empty << 0.0;
        QTest::newRow("byte, blanks") << " \t" << byte << V::Empty << 0.0;
        QTest::newRow("byte, words") << "abc" << byte << V::NotNumber << 0.0;
        QTest::newRow("byte, a fraction") << "12.5" << byte << V::NotNumber << 0.0;
        QTest::newRow("byte, 256") << "256" << byte << V::OutOfRange << 0.0;
        QTest::newRow("byte, -1") << "-1" << byte << V::OutOfRange << 0.0;
        // A fraction past the range is out of it (before it is no whole number).
        QTest::newRow("byte, 255.4") << "255.4" << byte << V::OutOfRange << 0.0;
        QTest::newRow("byte, -0.4") << "-0.4" << byte << V::OutOfRange << 0.0;
        QTest::newRow("byte, -0") << "-0" << byte << V::Ok << 0.0;
        QTest::newRow("int16, past 64 bits") << "99999999999999999999" << int16 << V::OutOfRange << 0.0;
        QTest::newRow("int16, 30 digits below") << "-" + QString(30, QLatin1Char('9')) << int16 << V::OutOfRange << 0.0;
        QTest::newRow("int16, lowest") << "-32768" << int16 << V::Ok << -32768.0;
        // Plain decimals only: no exponent, no other base, no decimal comma, in either kind.
        const Rule real = Rule::Float(-1e6, 1e6, {Wire::I32, 1});
        QTest::newRow("byte, exponent") << "1e2" << byte << V::NotNumber << 0.0;
        QTest::newRow("byte, hex") << "0x10" << byte << V::NotNumber << 0.0;
        QTest::newRow("real, exponent") << "1e3" << real << V::NotNumber << 0.0;
        QTest::newRow("real, exponent E") << "1.5E2" << real << V::NotNumber << 0.0;
        QTest::newRow("real, hex") << "0x10" << real << V::NotNumber << 0.0;
        QTest::newRow("real, comma") << "12,5" << real << V::NotNumber << 0.0;
        QTest::newRow("real, full-width digits") << QString::fromUtf8("１２") << real << V::NotNumber << 0.0;
        QTest::newRow("real, point first") << "-.5" << real << V::Ok << -0.5;
        QTest::newRow("real, point last") << "7." << real << V::Ok << 7.0;
        QTest::newRow("real, point alone") << "." << real << V::NotNumber << 0.0;
        QTest::newRow("double, exponent") << "1e2" << Rule::Double(-180, 180, {Wire::I32, 1e7}) << V::NotNumber << 0.0;
        // A number outside what the field means is refused, never held to a bound.
        const Rule size = Rule::Int(1, 255, Wire::U8);
        QTest::newRow("size, 300") << "300" << size << V::OutOfRange << 0.0;
        QTest::newRow("size, -1") << "-1" << size << V::OutOfRange << 0.0;
        QTest::newRow("size, 0") << "0" << size << V::OutOfRange << 0.0;
        QTest::newRow("size, past 64 bits") << "-99999999999999999999" << size << V::OutOfRange << 0.0;
        const Rule focal = Rule::Scaled(10.0f, 0.1, 3276.7, Wire::I16, " mm");
        QTest::newRow("focal, -1") << "-1" << focal << V::OutOfRange << 0.0;
        QTest::newRow("focal, 0.05") << "0.05" << focal << V::OutOfRange << 0.0;
        QTest::newRow("focal, 0.1") << "0.1" << focal << V::Ok << 1.0;
        QTest::newRow("focal, 12.5") << "12.5" << focal << V::Ok << 125.0;
        // x 100 in single precision, truncated toward zero, into an int16; the range is the
        // circle's, judged on the decimal typed (180.004 is past 180 though its 0.01 degrees
        // are 18000).
        const Rule angle = Rule::Scaled(100.0f, -180, 180, Wire::I16, "°");
        QTest::newRow("angle") << "12.5" << angle << V::Ok << 1250.0;
        QTest::newRow("angle truncates toward zero") << "-10.019" << angle << V::Ok << -1001.0;
        QTest::newRow("angle, 180") << "180" << angle << V::Ok << 18000.0;
        QTest::newRow("angle, -180") << "-180.000" << angle << V::Ok << -18000.0;
        QTest::newRow("angle, 180.004") << "180.004" << angle << V::OutOfRange << 0.0;
        QTest::newRow("angle, -180.004") << "-180.004" << angle << V::OutOfRange << 0.0;
        QTest::newRow("angle, 300") << "300" << angle << V::OutOfRange << 0.0;
        QTest::newRow("angle, -327.68") << "-327.68" << angle << V::OutOfRange << 0.0;
        QTest::newRow("angle, past float") << "1" + QString(39, QLatin1Char('0')) << angle << V::OutOfRange << 0.0;
        QTest::newRow("angle, past double") << "1" + QString(400, QLatin1Char('0')) << angle << V::OutOfRange << 0.0;
        QTest::newRow("angle, empty") << "" << angle << V::Empty << 0.0;
        QTest::newRow("angle, nan") << "nan" << angle << V::NotNumber << 0.0;
        QTest::newRow("angle, inf") << "inf" << angle << V::NotNumber << 0.0;
        QTest::newRow("angle, half typed") << "-" << angle << V::NotNumber << 0.0;
        // Degrees as floats, widened; as doubles for the set-telemetry panel's position. A
        // decimal past the bound is refused though its float is the bound.
        QTest::newRow("longitude") << "-179.9999999" << Rule::Longitude() << V::Ok << -180.0;
        QTest::newRow("longitude 180") << "180" << Rule::Longitude() << V::Ok << 180.0;
        QTest::newRow("longitude past 180") << "180.00002" << Rule::Longitude() << V::OutOfRange << 0.0;
        QTest::newRow("longitude a hair past 180") << "180.0000076" << Rule::Longitude() << V::OutOfRange << 0.0;
        QTest::newRow("latitude a hair past 90") << "90.000002" << Rule::Latitude() << V::OutOfRange << 0.0;
        QTest::newRow("latitude a hair below -90") << "-90.00000000001" << Rule::Latitude() << V::OutOfRange << 0.0;
        QTest::newRow("altitude, the ceiling") << "50000" << Rule::Altitude() << V::Ok << 50000.0;
        QTest::newRow("altitude, above it") << "50000.001" << Rule::Altitude() << V::OutOfRange << 0.0;
        QTest::newRow("altitude, 99999999") << "99999999" << Rule::Altitude() << V::OutOfRange << 0.0;
        QTest::newRow("altitude, -200000000") << "-200000000" << Rule::Altitude() << V::OutOfRange << 0.0;
        QTest::newRow("altitude, the lowest shore") << "-500" << Rule::Altitude() << V::Ok << -500.0;
        const Rule cold = Rule::Scaled(10.0f, -273.1, 3276.7, Wire::I16, " °C");
        QTest::newRow("temperature, -3276.8") << "-3276.8" << cold << V::OutOfRange << 0.0;
        QTest::newRow("temperature, below absolute zero") << "-273.15" << cold << V::OutOfRange << 0.0;
        QTest::newRow("temperature, -273.1") << "-273.1" << cold << V::Ok << -2731.0;
        const Rule pos = Rule::Double(-180, 180, {Wire::I32, 1e7});
        QTest::newRow("double") << "114.4231691" << pos << V::Ok << 114.4231691;
        QTest::newRow("double, a hair past") << "180.00000000000001" << pos << V::OutOfRange << 0.0;
        // Every value of the range must fit the wire field: one that does not is refused.
        QTest::newRow("range past its wire") << "40000" << Rule::Int(0, 65535, Wire::I16) << V::OutOfRange << 0.0;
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

    // The decimals compared exactly, with the bounds as written.
    void compareDecimal_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("bound");
        QTest::addColumn<int>("order");
        QTest::newRow("equal") << "180" << 180.0 << 0;
        QTest::newRow("equal, zeros") << "0180.000" << 180.0 << 0;
        QTest::newRow("a hair above") << "180.0000000001" << 180.0 << 1;
        QTest::newRow("a hair below") << "179.9999999999" << 180.0 << -1;
        QTest::newRow("negative, nearer 0") << "-273.09" << -273.1 << 1;
        QTest::newRow("negative, past") << "-273.11" << -273.1 << -1;
        QTest::newRow("zero and -0") << "-0.0" << 0.0 << 0;
        QTest::newRow("long") << QString(30, QLatin1Char('9')) << 2147483647.0 << 1;
        QTest::newRow("fraction first") << ".5" << 0.5 << 0;
    }
    void compareDecimal()
    {
        QFETCH(QString, text);
        QFETCH(double, bound);
        QFETCH(int, order);
        QCOMPARE(typed::CompareDecimal(text, bound), order);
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
