// Pure parts of the map: great-circle destination points, the heading sector's corners and the
// bounded, thinned track line; the scale bar's round distances and span; the geo-point block from
// picked and typed values, the locate panel's field texts and marker radius, and the refusals.
#include <QtTest>

#include "ControlSpot.h"
#include "LocateInput.h"
#include "QMapWidget.h"
#include "ScaleBar.h"
#include "TrackLine.h"
#include "typed_values.h"

#include <climits>

Q_DECLARE_METATYPE(GeoField)

namespace {
// The three int32 fields of a geo-point block.
// The locate panel's reading of a typed point: each text by its field's rule, then the block.
GeoField typedGeoPoint(const QString& lng, const QString& lat, const QString& alt, uint8_t* out12)
{
    using typed::Rule;
    double lo = 0, la = 0, al = 0;
    if (typed::Read(lng, Rule::Longitude(), &lo) != typed::Verdict::Ok)
        return GeoField::Longitude;
    if (typed::Read(lat, Rule::Latitude(), &la) != typed::Verdict::Ok)
        return GeoField::Latitude;
    if (typed::Read(alt, Rule::Altitude(), &al) != typed::Verdict::Ok)
        return GeoField::Altitude;
    return BuildGeoPoint(lo, la, al, out12);
}

QList<qint32> fieldsOf(const uint8_t *b)
{
    QList<qint32> out;
    for (int i = 0; i < 3; ++i)
        out << qint32(uint32_t(b[4 * i]) | uint32_t(b[4 * i + 1]) << 8 | uint32_t(b[4 * i + 2]) << 16 |
                      uint32_t(b[4 * i + 3]) << 24);
    return out;
}
const double kNaN = std::nan("");
const double kInf = std::numeric_limits<double>::infinity();
} // namespace

class TstMapUnits : public QObject {
    Q_OBJECT
private slots:
    // Where an on-map control goes: its corner where nothing covers it, else beside what does
    // (right of it along the edge first, then below or above it), never past the map.
    void controlSpot_data()
    {
        QTest::addColumn<int>("corner");  // 0 top left, 1 bottom left
        QTest::addColumn<QVector<QRect>>("covered");
        QTest::addColumn<QPoint>("spot");
        const QRect pane(0, 0, 300, 500);          // a pane over the whole left side
        const QRect shortPane(0, 0, 300, 100);     // one over the top left corner only
        const QRect band(0, 0, 800, 60);           // a band over the whole top
        const QRect button(300, 200, 21, 80);      // an edge button beside the pane
        QTest::newRow("nothing over it") << 0 << QVector<QRect>{} << QPoint(28, 0);
        QTest::newRow("pane on the left") << 0 << QVector<QRect>{pane} << QPoint(304, 0);
        QTest::newRow("short pane") << 0 << QVector<QRect>{shortPane} << QPoint(304, 0);
        QTest::newRow("pane and its button") << 0 << QVector<QRect>{pane, button} << QPoint(304, 0);
        QTest::newRow("band over the top") << 0 << QVector<QRect>{band} << QPoint(28, 64);
        QTest::newRow("all covered") << 0 << QVector<QRect>{QRect(0, 0, 800, 500)} << QPoint(28, 0);
        QTest::newRow("bottom, nothing over it") << 1 << QVector<QRect>{} << QPoint(0, 470);
        QTest::newRow("bottom, pane on the left") << 1 << QVector<QRect>{pane} << QPoint(304, 470);
        QTest::newRow("bottom, short pane") << 1 << QVector<QRect>{shortPane} << QPoint(0, 470);
    }
    void controlSpot()
    {
        QFETCH(int, corner);
        QFETCH(QVector<QRect>, covered);
        QFETCH(QPoint, spot);
        const QSize canvas(800, 500), item(200, 30);
        const QPoint got = mapctl::ClearSpot(canvas, item, covered, corner == 0 ? 28 : 0,
                                             corner == 0 ? mapctl::Corner::TopLeft : mapctl::Corner::BottomLeft);
        QCOMPARE(got, spot);
    }

    void destinationPoints_data()
    {
        QTest::addColumn<double>("lon");
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("bearing");
        QTest::addColumn<double>("distance");
        QTest::addColumn<double>("lon2");
        QTest::addColumn<double>("lat2");
        QTest::newRow("north 1 km from 0,0") << 0.0 << 0.0 << 0.0 << 1000.0 << 0.0 << 0.0089831528;
        QTest::newRow("east across the antimeridian") << 179.999 << 0.0 << 90.0 << 400.0 << -179.9974067 << 0.0;
        QTest::newRow("west across the antimeridian") << -179.999 << 0.0 << 270.0 << 400.0 << 179.9974067 << 0.0;
        QTest::newRow("south 1 km") << 10.0 << 0.0 << 180.0 << 1000.0 << 10.0 << -0.0089831528;
        QTest::newRow("zero distance") << 112.44 << 33.75 << 77.0 << 0.0 << 112.44 << 33.75;
    }
    void destinationPoints()
    {
        QFETCH(double, lon);
        QFETCH(double, lat);
        QFETCH(double, bearing);
        QFETCH(double, distance);
        QFETCH(double, lon2);
        QFETCH(double, lat2);
        const osg::Vec3d p = QMapWidget::destinationPoint(lon, lat, 123.0, bearing, distance);
        QVERIFY2(std::abs(p.x() - lon2) < 5e-8, qPrintable(QString::number(p.x(), 'f', 10)));
        QVERIFY2(std::abs(p.y() - lat2) < 5e-8, qPrintable(QString::number(p.y(), 'f', 10)));
        QCOMPARE(p.z(), 123.0); // the altitude passes through
    }

    // Heading 0: edges at -15 and +15 degrees, corners at 200 and 400 m, A B C D in order.
    void sectorCorners_data()
    {
        QTest::addColumn<double>("heading");
        QTest::newRow("north") << 0.0;
        QTest::newRow("east") << 90.0;
        QTest::newRow("south-west") << 225.0;
    }
    void sectorCorners()
    {
        QFETCH(double, heading);
        const osg::Vec3d c(112.44, 33.75, 50.0);
        const std::vector<osg::Vec3d> k = QMapWidget::sectorCorners(c, heading, 30.0, 200.0, 400.0);
        QCOMPARE(int(k.size()), 4);
        const globe::Ellipsoid sphere(6378137.0, 0.0);
        const double bearings[4] = {heading - 15, heading - 15, heading + 15, heading + 15};
        const double dists[4] = {200, 400, 400, 200};
        for (int i = 0; i < 4; ++i) {
            double az = 0;
            const double d = sphere.geodesicDistance(c.x(), c.y(), k[i].x(), k[i].y(), &az);
            QVERIFY2(std::abs(d - dists[i]) < 1e-3, qPrintable(QString("corner %1: %2 m").arg(i).arg(d)));
            const double dAz = std::remainder(az - bearings[i], 360.0);
            QVERIFY2(std::abs(dAz) < 1e-6, qPrintable(QString("corner %1: azimuth %2").arg(i).arg(az)));
            QCOMPARE(k[i].z(), 50.0);
        }
        // The centre line's end lies 300 m along the heading.
        const osg::Vec3d m = QMapWidget::destinationPoint(c.x(), c.y(), c.z(), heading, 300.0);
        QVERIFY(std::abs(sphere.geodesicDistance(c.x(), c.y(), m.x(), m.y()) - 300.0) < 1e-3);
    }

    // Every position kept, the drawn line bounded, the newest chunk exact, order and end kept.
    void trackThinning_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("one point") << 1;
        QTest::newRow("one chunk") << 200;
        QTest::newRow("just past the bound") << 16 * 256 + 10;
        QTest::newRow("100 000 points") << 100000;
    }
    void trackThinning()
    {
        QFETCH(int, count);
        TrackLine t(256, 16);
        std::size_t maxChanged = 0, compactions = 0;
        for (int i = 0; i < count; ++i) {
            const std::size_t before = t.chunks().size();
            t.append(osg::Vec3d(i * 1e-5, 0.0, double(i)));
            // One new position touches the last chunk (or a new one) unless the line was compacted.
            if (t.firstChanged() == 0 && before > 1)
                ++compactions;
            else
                QVERIFY(t.firstChanged() + 1 >= t.chunks().size());
            maxChanged = std::max(maxChanged, t.chunks().size() - t.firstChanged());
            t.markDrawn();
            QVERIFY(t.drawnPoints() <= (16 + 1) * 256);
        }
        QCOMPARE(int(t.acceptedPoints()), count);
        // The pieces join (each starts where the previous ended) and keep arrival order.
        double last = -1;
        for (std::size_t c = 0; c < t.chunks().size(); ++c) {
            const auto &pts = t.chunks()[c];
            if (c > 0)
                QCOMPARE(pts.front(), t.chunks()[c - 1].back());
            for (std::size_t k = (c == 0 ? 0 : 1); k < pts.size(); ++k) {
                QVERIFY(pts[k].z() > last);
                last = pts[k].z();
            }
        }
        QCOMPARE(t.chunks().front().front().z(), 0.0);   // the start stays
        QCOMPARE(last, double(count - 1));                 // the newest position is the end
        // The newest piece is exact: consecutive positions.
        const auto &tail = t.chunks().back();
        for (std::size_t k = 1; k < tail.size(); ++k)
            QCOMPARE(tail[k].z(), tail[k - 1].z() + 1.0);
        if (count > 16 * 256)
            QVERIFY(compactions > 0);
        else
            QCOMPARE(int(t.drawnPoints()), count + int(t.chunks().size()) - 1);
    }

    void scaleRoundDistances_data()
    {
        QTest::addColumn<double>("measured");
        QTest::addColumn<QString>("text");
        const struct { double d; const char *t; } rows[] = {
            {0.2, "1 m"}, {3, "1 m"}, {3.01, "5 m"}, {7.5, "5 m"}, {7.6, "10 m"}, {15, "10 m"}, {35, "20 m"},
            {75, "50 m"}, {150, "100 m"}, {350, "200 m"}, {750, "500 m"}, {1500, "1 km"}, {1500.5, "2 km"},
            {3500, "2 km"}, {7500, "5 km"}, {15000, "10 km"}, {35000, "20 km"}, {55000, "50 km"},
            {60000, "100 km"}, {150000, "100 km"}, {350000, "200 km"}, {750000, "500 km"},
            {1500000, "1000 km"}, {1500001, "2000 km"}, {4e7, "2000 km"}, {std::nan(""), "2000 km"}};
        for (const auto &r : rows)
            QTest::newRow(qPrintable(QString::number(r.d))) << r.d << QString(r.t);
    }
    void scaleRoundDistances()
    {
        QFETCH(double, measured);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(ScaleBar::labelFor(ScaleBar::niceMeters(measured))), text);
    }
    // Picked points (doubles): each value times its scale, truncated toward zero; a value that is
    // not finite or does not fit refuses the whole block and names itself.
    void geoPointPicked_data()
    {
        QTest::addColumn<double>("lon");
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("alt");
        QTest::addColumn<GeoField>("refused");
        QTest::addColumn<QList<qint32>>("fields");
        const QList<qint32> none;
        QTest::newRow("the target") << 112.44 << 33.75 << 100.0 << GeoField::None
                                    << QList<qint32>{1124400000, 337500000, 1000};
        QTest::newRow("negatives toward zero") << -0.00000005 << -33.75 << -33.75 << GeoField::None
                                               << QList<qint32>{0, -337500000, -337};
        QTest::newRow("the edges") << -180.0 << 90.0 << 0.04 << GeoField::None
                                   << QList<qint32>{-1800000000, 900000000, 0};
        QTest::newRow("not picked yet") << kNaN << kNaN << kNaN << GeoField::Longitude << none;
        QTest::newRow("latitude infinite") << 10.0 << kInf << 0.0 << GeoField::Latitude << none;
        QTest::newRow("altitude NaN") << 10.0 << 10.0 << kNaN << GeoField::Altitude << none;
        QTest::newRow("longitude past 180") << 180.0000001 << 0.0 << 0.0 << GeoField::Longitude << none;
        QTest::newRow("latitude past -90") << 0.0 << -90.5 << 0.0 << GeoField::Latitude << none;
        QTest::newRow("altitude past int32") << 0.0 << 0.0 << 3.0e8 << GeoField::Altitude << none;
    }
    void geoPointPicked()
    {
        QFETCH(double, lon);
        QFETCH(double, lat);
        QFETCH(double, alt);
        QFETCH(GeoField, refused);
        QFETCH(QList<qint32>, fields);
        uint8_t block[12];
        std::fill(block, block + 12, 0xA5);
        QCOMPARE(BuildGeoPoint(lon, lat, alt, block), refused);
        if (refused == GeoField::None)
            QCOMPARE(fieldsOf(block), fields);
        else
            QVERIFY(std::all_of(block, block + 12, [](uint8_t b) { return b == 0xA5; })); // untouched
    }

    // Typed in the locate panel, each field read by its rule: single precision, every field must
    // hold a number (an empty one is no value, not 0) whose value fits.
    void geoPointTyped_data()
    {
        QTest::addColumn<QString>("lng");
        QTest::addColumn<QString>("lat");
        QTest::addColumn<QString>("alt");
        QTest::addColumn<GeoField>("refused");
        QTest::addColumn<QList<qint32>>("fields");
        const QList<qint32> none;
        // 112.44 in single precision is 112.44000244140625: a little above 112.44 x 10^7.
        QTest::newRow("112.44 / 33.75 / 100") << "112.44" << "33.75" << "100" << GeoField::None
                                              << QList<qint32>{1124400024, 337500000, 1000};
        QTest::newRow("zeros typed") << "0" << "-0" << "0.0" << GeoField::None << QList<qint32>{0, 0, 0};
        QTest::newRow("empty longitude") << "" << "33.75" << "100" << GeoField::Longitude << none;
        QTest::newRow("blank latitude") << "112.44" << " " << "100" << GeoField::Latitude << none;
        QTest::newRow("empty altitude") << "112.44" << "33.75" << "" << GeoField::Altitude << none;
        QTest::newRow("negatives toward zero") << "-0.00000005" << "-33.75" << "-33.75" << GeoField::None
                                               << QList<qint32>{0, -337500000, -337};
        QTest::newRow("longitude not a number") << "abc" << "33.75" << "100" << GeoField::Longitude << none;
        QTest::newRow("latitude half typed") << "112.44" << "-" << "100" << GeoField::Latitude << none;
        QTest::newRow("altitude beyond float") << "112.44" << "33.75" << "1e40" << GeoField::Altitude << none;
        QTest::newRow("longitude past 180") << "181" << "0" << "0" << GeoField::Longitude << none;
        QTest::newRow("latitude past 90") << "0" << "90.5" << "0" << GeoField::Latitude << none;
        QTest::newRow("altitude past int32") << "0" << "0" << "300000000" << GeoField::Altitude << none;
        // The range is judged on the decimal typed: past 180 although its float is 180.
        QTest::newRow("longitude a hair past 180") << "180.0000076" << "0" << "0" << GeoField::Longitude << none;
        QTest::newRow("latitude a hair past 90") << "0" << "90.000002" << "0" << GeoField::Latitude << none;
        QTest::newRow("altitude above what flies") << "0" << "0" << "50000.1" << GeoField::Altitude << none;
        QTest::newRow("altitude below the lowest shore") << "0" << "0" << "-500.01" << GeoField::Altitude << none;
        QTest::newRow("the bounds") << "-180" << "90" << "50000" << GeoField::None
                                    << QList<qint32>{-1800000000, 900000000, 500000};
        QTest::newRow("nan typed") << "nan" << "0" << "0" << GeoField::Longitude << none;
    }
    void geoPointTyped()
    {
        QFETCH(QString, lng);
        QFETCH(QString, lat);
        QFETCH(QString, alt);
        QFETCH(GeoField, refused);
        QFETCH(QList<qint32>, fields);
        uint8_t block[12];
        std::fill(block, block + 12, 0xA5);
        QCOMPARE(typedGeoPoint(lng, lat, alt, block), refused);
        if (refused == GeoField::None)
            QCOMPARE(fieldsOf(block), fields);
        else
            QVERIFY(std::all_of(block, block + 12, [](uint8_t b) { return b == 0xA5; }));
    }

    // The panel's fields from a picked point: a value, 0 included, is written out (an empty field
    // would be refused when sent); no point yet leaves a field empty.
    void editTexts_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("text");
        QTest::newRow("longitude") << 112.44 << 7 << "112.4400000";
        QTest::newRow("latitude") << 33.75 << 7 << "33.7500000";
        QTest::newRow("height") << -33.75 << 1 << "-33.8";
        QTest::newRow("exact 0") << 0.0 << 7 << "0.0000000";
        QTest::newRow("negative 0") << -0.0 << 1 << "0.0";
        QTest::newRow("nearly 0 is a value") << 1e-9 << 7 << "0.0000000";
        QTest::newRow("not picked yet") << kNaN << 7 << "";
        QTest::newRow("infinite") << kInf << 1 << "";
    }
    void editTexts()
    {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(QString, text);
        QCOMPARE(locate::EditText(value, decimals), text);
    }
    void readoutText()
    {
        QCOMPARE(locate::ReadoutText(112.44, 33.75, 0.0),
                 QString("Lon:112.440000        Lat:33.750000        Alt:0.000000"));
        QCOMPARE(locate::ReadoutText(-90.25, -0.5, 12.5),
                 QString("Lon:-90.250000        Lat:-0.500000        Alt:12.500000"));
    }

    // The marker: a positive whole number of metres.
    void markerRadius_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("radius"); // 0: refused
        QTest::newRow("default") << "300" << 300;
        QTest::newRow("blanks around") << " 42 " << 42;
        QTest::newRow("one metre") << "1" << 1;
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("negative") << "-5" << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("words") << "abc" << 0;
        QTest::newRow("fraction") << "12.5" << 0;
        QTest::newRow("past half the globe") << "20000001" << 0;
        QTest::newRow("past int") << "99999999999" << 0;
    }
    void markerRadius()
    {
        QFETCH(QString, text);
        QFETCH(int, radius);
        double got = -7;
        QCOMPARE(typed::Read(text, typed::Rule::Setting(1, 20000000, " m"), &got) == typed::Verdict::Ok, radius > 0);
        QCOMPARE(got, radius > 0 ? double(radius) : -7.0);
    }

    void scaleSpan()
    {
        QCOMPARE(ScaleBar::spanFor(1280), 150.0);
        QCOMPARE(ScaleBar::spanFor(40), 10.0);
        QCOMPARE(ScaleBar::spanFor(640), 128.0);
    }
};

QTEST_GUILESS_MAIN(TstMapUnits)
#include "tst_map_units.moc"
