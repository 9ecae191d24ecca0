// Small widgets, checked by their state and their pixels.
#include "MyTransDlg.h"
#include "SwitchControl.h"
#include "label_part_bg.h"
#include "log_view.h"
#include "sbus_control.h"
#include "title_bar.h"

#include <QLabel>
#include <platform/open_path.h>
#include <QSignalSpy>
#include <QTextEdit>
#include <QtTest>

namespace {
bool isRed(QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; }
bool isBlue(QRgb c) { return qRed(c) == 70 && qGreen(c) == 114 && qBlue(c) == 196; }
bool isWhite(QRgb c) { return qRed(c) == 255 && qGreen(c) == 255 && qBlue(c) == 255; }
bool isGreenish(QRgb c) { return qGreen(c) > qRed(c) + 40 && qGreen(c) > qBlue(c) + 40; }
bool isGreyish(QRgb c) { return qAbs(qRed(c) - qGreen(c)) < 8 && qAbs(qGreen(c) - qBlue(c)) < 8; }

// Returns the first and last x of red pixels on row y, or (-1,-1).
QPair<int, int> redSpan(const QImage& img, int y)
{
    int first = -1, last = -1;
    for (int x = 0; x < img.width(); ++x)
        if (isRed(img.pixel(x, y))) {
            if (first < 0) first = x;
            last = x;
        }
    return {first, last};
}
} // namespace

class TestWidgets : public QObject {
    Q_OBJECT
private slots:
    void labelBar_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::newRow("0.25") << 0.25 << 50 << 99;
        QTest::newRow("0.75") << 0.75 << 100 << 149;
        QTest::newRow("0 fills the left half") << 0.0 << 0 << 99;
        QTest::newRow("1 fills the right half") << 1.0 << 100 << 199;
        QTest::newRow("0.5 draws nothing") << 0.5 << -1 << -1;
        QTest::newRow("beyond the edge is clipped") << 3.0 << 100 << 199;
        QTest::newRow("huge ratio") << 1e300 << 100 << 199;
    }

    void labelBar()
    {
        QFETCH(double, ratio);
        QFETCH(int, first);
        QFETCH(int, last);
        label_part_bg label;
        label.resize(200, 40);
        QCOMPARE(label.ratio(), 0.5);
        label.setRatio(ratio);
        const QImage img = label.grab().toImage();
        const auto span = redSpan(img, 20);
        QCOMPARE(span.first, first);
        QCOMPARE(span.second, last);
        // One text line high, centred: nothing at the top and bottom rows.
        const int inset = (40 - label.fontMetrics().height()) / 2;
        if (first >= 0) {
            QVERIFY(isRed(img.pixel(first, inset)));
            QVERIFY(!isRed(img.pixel(first, inset - 1)));
            QVERIFY(!isRed(img.pixel(first, 40 - inset)));
        }
    }

    void switchAnimationAndPixels()
    {
        SwitchControl sw;
        sw.resize(60, 20);
        QSignalSpy spy(&sw, &SwitchControl::toggled);
        QCOMPARE(sw.thumbDiameter(), 16);
        QCOMPARE(sw.thumbX(), 2.0);
        QVERIFY(!sw.isToggled());
        QCOMPARE(sw.cursor().shape(), Qt::PointingHandCursor);

        sw.setToggle(true);
        QVERIFY(sw.isToggled());
        sw.onTimeout();
        QCOMPARE(sw.thumbX(), 12.0); // 10 pixels per step
        QTRY_COMPARE(sw.thumbX(), 42.0); // width - margin - diameter
        QTRY_VERIFY(!sw.isAnimating());
        QCOMPARE(spy.count(), 0); // setToggle emits nothing
        sw.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sw));
        sw.resize(100, 20); // laid out later: the thumb stays at the end
        QCOMPARE(sw.thumbX(), 82.0);
        sw.resize(60, 20);
        QCOMPARE(sw.thumbX(), 42.0);

        QImage img = sw.grab().toImage();
        QVERIFY(isGreenish(img.pixel(10, 10)));          // checked track
        QVERIFY(isWhite(img.pixel(42 + 8, 10)));          // thumb centre
        sw.setEnabled(false);
        img = sw.grab().toImage();
        QVERIFY(isGreyish(img.pixel(10, 10)));            // disabled: grey track whatever the state
    }

    void switchClicks()
    {
        SwitchControl sw;
        sw.resize(60, 20);
        sw.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sw));
        QSignalSpy spy(&sw, &SwitchControl::toggled);
        QTest::mouseClick(&sw, Qt::RightButton);
        QCOMPARE(spy.count(), 0);
        QTest::mouseClick(&sw, Qt::LeftButton);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toBool(), true);
        QVERIFY(sw.isToggled());
        // A toggle during the animation reverses it from where the thumb is.
        QTest::mouseClick(&sw, Qt::LeftButton);
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(1).at(0).toBool(), false);
        QTRY_COMPARE(sw.thumbX(), 2.0);
        sw.setEnabled(false);
        QTest::mouseClick(&sw, Qt::LeftButton);
        QCOMPARE(spy.count(), 2);
        QVERIFY(!sw.isToggled());
    }

    void sbusHalves()
    {
        sbus_control sbus;
        sbus.setTexts("Record", "Stop"); // before the children exist: only stored
        sbus.setChecked(true);
        sbus.resize(400, 30);
        sbus.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sbus));

        auto check = [&](bool rightHighlighted) {
            const QImage img = sbus.grab().toImage();
            QVERIFY(isBlue(img.pixel(rightHighlighted ? 300 : 100, 1)));
            QVERIFY(isWhite(img.pixel(rightHighlighted ? 100 : 300, 1)));
            QStringList shown;
            int marks = 0;
            for (QLabel* l : sbus.findChildren<QLabel*>()) {
                if (!l->isVisible()) continue;
                const int x = l->mapTo(&sbus, QPoint(0, 0)).x();
                if (l->text() == "1000") {
                    ++marks;
                    QCOMPARE(x >= 200, rightHighlighted); // mark only in the highlighted half
                }
                if (l->text() == "Record") QCOMPARE(x >= 200, rightHighlighted);
                if (l->text() == "Stop") QCOMPARE(x >= 200, !rightHighlighted);
                shown << l->text();
            }
            QCOMPARE(marks, 1);
            QVERIFY(shown.contains("200") && shown.contains("1800"));
            QVERIFY(shown.contains("Record") && shown.contains("Stop"));
        };
        check(true);
        sbus.setChecked(false);
        check(false);

        // Not clickable: a click changes nothing. Clickable: it toggles.
        QTest::mouseClick(&sbus, Qt::LeftButton, Qt::NoModifier, QPoint(100, 15));
        QVERIFY(!sbus.isChecked());
        sbus.setClickable(true);
        QCOMPARE(sbus.cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseClick(&sbus, Qt::LeftButton, Qt::NoModifier, QPoint(100, 15));
        QVERIFY(sbus.isChecked());
        check(true);
    }

    void transDlgAndTitleBar()
    {
        QWidget owner;
        MyTransDlg dlg(&owner);
        QCOMPARE(dlg.windowFlags(), Qt::WindowFlags(Qt::FramelessWindowHint | Qt::Tool));
        QVERIFY(dlg.testAttribute(Qt::WA_TranslucentBackground));
        QVERIFY(dlg.isWindow());
        QCOMPARE(dlg.parentWidget(), &owner);
        title_bar bar(&owner);
        QVERIFY(!bar.isWindow());
        QCOMPARE(QString(bar.metaObject()->className()), QString("title_bar"));
    }

    void openPathRefusesWhatIsNotThere()
    {
        // Nothing is started for an empty or missing path (an existing one goes to the desktop).
        QVERIFY(!platform::openLocalPath(QString()));
        QVERIFY(!platform::openLocalPath("/no/such/folder/录像"));
        QVERIFY(!platform::openLocalPath("`reboot`;"));
    }

    // A log view keeps its newest lines: a chunk of several lines may push out part of an
    // older chunk; what stays reads as it was appended, and a cleared view starts again.
    void logViewKeepsTheNewestLines()
    {
        QTextEdit view;
        AppendLogText(&view, "a\n", 3);
        AppendLogText(&view, "b\nc\n", 3);
        QCOMPARE(view.toPlainText(), QString("a\nb\nc\n"));
        AppendLogText(&view, "d\ne\n", 3);
        QCOMPARE(view.toPlainText(), QString("c\nd\ne\n"));
        QCOMPARE(view.document()->blockCount(), 4);
        QCOMPARE(view.textCursor().position(), view.document()->characterCount() - 1); // at the end
        view.clear();
        for (int i = 0; i < 10; ++i)
            AppendLogText(&view, QString("line %1\n").arg(i), 3);
        QCOMPARE(view.toPlainText(), QString("line 7\nline 8\nline 9\n"));
    }
};

QTEST_MAIN(TestWidgets)
#include "tst_widgets.moc"
