// Small widgets, checked by their state and their pixels.
#include "MyTransDlg.h"
#include "SwitchControl.h"
#include "label_part_bg.h"
#include "log_view.h"
#include "sbus_control.h"
#include "title_bar.h"

#include "desktop_handler.h"
#include "MyMessageBox.h"
#include "app_hooks.h"
#include "open_local_path.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <platform/open_path.h>
#include <QProcess>
#include <QSignalSpy>
#include <QTextEdit>
#include <QtTest>
#include <csignal>
#include <sys/types.h>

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
        // The halves take their colours from the settings dialog's day sheet, as in the station.
        QFile sheet(qEnvironmentVariable("VISTREL_BIN_DIR") + QStringLiteral("/res/setting_day.qss"));
        QVERIFY2(sheet.open(QIODevice::ReadOnly), qPrintable(sheet.fileName()));
        sbus.setStyleSheet(QString::fromUtf8(sheet.readAll()));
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

    // The holder's window is shaped to what it shows, so that without a compositing manager
    // (which draws a translucent window opaque) nothing else of what lies beneath is hidden.
    void transDlgShapedToContent()
    {
        QWidget owner;
        MyTransDlg dlg(&owner);
        dlg.setGeometry(0, 0, 300, 200);
        auto* ring = new QLabel(&dlg);
        ring->setGeometry(10, 10, 40, 40);
        const QRegion ringShape = QRegion(2, 2, 36, 36, QRegion::Ellipse) - QRegion(6, 6, 28, 28, QRegion::Ellipse);
        ring->setMask(ringShape);
        auto* disc = new QLabel(&dlg);
        disc->setGeometry(100, 100, 24, 24);
        disc->hide();
        dlg.show();
        QCOMPARE(dlg.mask(), ringShape.translated(10, 10));
        QVERIFY(!dlg.mask().contains(QPoint(30, 30)));  // the ring's middle shows what is beneath
        disc->show();
        QCOMPARE(dlg.mask(), ringShape.translated(10, 10) + QRegion(100, 100, 24, 24));
        disc->move(200, 150);  // the shape follows the content
        QCOMPARE(dlg.mask(), ringShape.translated(10, 10) + QRegion(200, 150, 24, 24));
        ring->hide();
        disc->hide();
        QCOMPARE(dlg.mask(), QRegion(0, 0, 1, 1));  // nothing shown: one pixel, never the whole window

        // Side tabs: the tabs, not the rest of the tab widget's area.
        MyTransDlg tabsHolder(&owner);
        tabsHolder.setGeometry(0, 0, 20, 400);
        auto* tabs = new QTabWidget(&tabsHolder);
        tabs->setGeometry(tabsHolder.rect());
        tabs->setTabPosition(QTabWidget::East);
        tabs->addTab(new QPushButton, QStringLiteral("Control"));
        tabsHolder.show();
        QTRY_VERIFY(!tabs->tabBar()->tabRect(0).isEmpty());
        const QRect tab = tabs->tabBar()->tabRect(0).translated(tabs->tabBar()->mapTo(&tabsHolder, QPoint(0, 0)));
        QTRY_COMPARE(tabsHolder.mask().boundingRect(), tab & tabsHolder.rect());
        QVERIFY(tab.bottom() < 390);
    }

    // Nothing is started for an empty or missing path, nor without the desktop's opener; the
    // reason is told at once.
    void openPathRefusesWhatIsNotThere_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("searchPath"); // PATH while opening; empty: as it is
        QTest::addColumn<int>("why");
        QDir().mkpath("there");
        QDir().mkpath("no_programs");
        QTest::newRow("empty") << QString() << QByteArray() << int(platform::OpenFailure::EmptyPath);
        QTest::newRow("missing folder") << "/no/such/folder/录像" << QByteArray() << int(platform::OpenFailure::Missing);
        QTest::newRow("shell text") << "`reboot`;" << QByteArray() << int(platform::OpenFailure::Missing);
        QTest::newRow("no opener") << "there" << QDir::current().absoluteFilePath("no_programs").toUtf8()
                                   << int(platform::OpenFailure::NoOpener);
    }
    void openPathRefusesWhatIsNotThere()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, searchPath);
        QFETCH(int, why);
        const QByteArray oldPath = qgetenv("PATH");
        if (!searchPath.isEmpty())
            qputenv("PATH", searchPath);
        QObject context;
        QList<int> reasons;
        const bool handed = platform::openLocalPath(path, &context, [&](platform::OpenFailure w) { reasons << int(w); });
        const bool handedUnwatched = platform::openLocalPath(path);
        qputenv("PATH", oldPath);
        QVERIFY(!handed && !handedUnwatched);
        QCOMPARE(reasons, QList<int>{why});
        QCOMPARE(platform::openersWatched(), 0);
    }

    // A folder and a file reach the desktop's handler through the real opener (xdg-open). The
    // call returns while the handler is still open; a handler that ends well reports nothing.
    void openPathHandsFolderAndFileToTheDesktop_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("folder");
        QTest::newRow("folder, relative") << QStringLiteral("to_open/录像 1") << true;
        QTest::newRow("snapshot file") << QStringLiteral("to_open/120000_1.jpg") << false;
    }
    void openPathHandsFolderAndFileToTheDesktop()
    {
        QFETCH(QString, path);
        QFETCH(bool, folder);
        if (folder) {
            QVERIFY(QDir().mkpath(path));
        } else {
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            QImage img(8, 8, QImage::Format_RGB32);
            img.fill(Qt::red);
            QVERIFY(img.save(path, "JPG"));
        }
        const QString absolute = QFileInfo(path).absoluteFilePath();
        test_support::DesktopHandler desktop;
        QVERIFY(desktop.ok());
        desktop.setHolding(true);
        QObject context;
        QList<int> reasons;
        QVERIFY(platform::openLocalPath(path, &context, [&](platform::OpenFailure w) { reasons << int(w); }));
        QVERIFY2(desktop.waitFor(desktop.opened(absolute)), qPrintable(desktop.log().join('\n')));
        QVERIFY2(!desktop.log().contains(desktop.closed(absolute)), "the call waited for the handler");
        desktop.release();
        QVERIFY(desktop.waitFor(desktop.closed(absolute)));
        // The opener has ended and the station has heard it: nothing to report.
        QTRY_COMPARE_WITH_TIMEOUT(platform::openersWatched(), 0, 20000);
        QCOMPARE(reasons, QList<int>{});
    }

    // Only an opener that could start nothing for the path reports, when it ends (the call has
    // returned): a path of a type no program is registered for. A viewer that was started and
    // then ended with a failure (killed by the operator, or one that could not read the file and
    // said so itself) is not the station's failure to open: nothing is reported.
    void openPathReportsOnlyWhatNothingCouldOpen_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("reported");
        QTest::newRow("no program for the type") << "none" << true;
        QTest::newRow("viewer killed") << "kill" << false;
        QTest::newRow("viewer fails itself") << "refuse" << false;
    }
    void openPathReportsOnlyWhatNothingCouldOpen()
    {
        QFETCH(QString, how);
        QFETCH(bool, reported);
        test_support::DesktopHandler desktop;
        QVERIFY(desktop.ok());
        desktop.setHolding(how == "kill");
        desktop.setRefusing(how == "refuse");
        desktop.setUnregistered(how == "none");
        const QString path = QDir::current().absoluteFilePath("refused");
        QVERIFY(QDir().mkpath(path));
        QObject context;
        QList<int> reasons;
        QVERIFY(platform::openLocalPath(path, &context, [&](platform::OpenFailure w) { reasons << int(w); }));
        QVERIFY(reasons.isEmpty());
        if (how != "none") {
            QVERIFY2(desktop.waitFor(desktop.opened(path)), qPrintable(desktop.log().join('\n')));
        }
        if (how == "kill") {
            // The viewer, the opener's child, is ended from outside while it shows the path.
            const qint64 opener = desktop.openerPid();
            QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(opener));
            QVERIFY(children.open(QIODevice::ReadOnly));
            const QList<QByteArray> pids = children.readAll().trimmed().split(' ');
            QVERIFY(!pids.isEmpty() && pids.first().toLongLong() > 0);
            QCOMPARE(::kill(pid_t(pids.first().toLongLong()), SIGTERM), 0);
        }
        QTRY_COMPARE_WITH_TIMEOUT(platform::openersWatched(), 0, 20000);
        QCoreApplication::processEvents();
        QCOMPARE(reasons, reported ? QList<int>{int(platform::OpenFailure::Refused)} : QList<int>{});
    }

    // The station's opener with its warning: a desktop that fails to show a path while the
    // station runs is told in a box; once the station's main window has closed (its close
    // handling ran) or the window that asked has gone, no box follows the operator.
    void openPathWarnsOnlyWhileTheStationRuns_data()
    {
        QTest::addColumn<int>("gone");  // 0 nothing, 1 the station closed, 2 the asking window
        QTest::addColumn<int>("boxes");
        QTest::newRow("station running") << 0 << 1;
        QTest::newRow("station closed") << 1 << 0;
        QTest::newRow("window gone") << 2 << 0;
    }
    void openPathWarnsOnlyWhileTheStationRuns()
    {
        QFETCH(int, gone);
        QFETCH(int, boxes);
        // A desktop with no program for a folder: the opener itself fails, which is reported.
        test_support::DesktopHandler desktop;
        QVERIFY(desktop.ok());
        desktop.setUnregistered(true);
        const QString dir = QDir::current().absoluteFilePath("warn_while_up");
        QVERIFY(QDir().mkpath(dir));
        QObject station;  // stands for the main window, published as main publishes it
        Set_Main_Window(&station);
        const auto unpublish = qScopeGuard([] { Set_Main_Window(nullptr); });
        auto* owner = new QWidget;
        const QPointer<QWidget> alive(owner);
        const auto drop = qScopeGuard([&] { delete alive.data(); });
        QStringList shown;
        QTimer closer;
        connect(&closer, &QTimer::timeout, [&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<MyMessageBox*>(top); box && box->isVisible()) {
                    QStringList texts;
                    for (QLabel* l : box->findChildren<QLabel*>())
                        texts << l->text();
                    shown << texts.join('|');
                    box->reject();
                }
        });
        closer.start(20);
        // The opener's end reaches the window through the event loop, so what goes here goes
        // before its report arrives.
        QVERIFY(OpenLocalPathOrWarn(owner, dir, LocalPathKind::Folder));
        if (gone == 1)
            Set_Main_Window(nullptr);
        else if (gone == 2)
            delete owner;
        // The opener's end is handled (and any box shown and closed) when it is no longer watched.
        QTRY_COMPARE_WITH_TIMEOUT(platform::openersWatched(), 0, 20000);
        QCOMPARE(shown.size(), boxes);
        if (boxes)
            QVERIFY2(shown.first().contains(QDir::toNativeSeparators(dir).section('/', -1)), qPrintable(shown.first()));
    }

    // An opener still running when its context goes (the window that opened the path closes,
    // or the station does) is let go: the desktop keeps showing the path, the opener is not
    // killed, and how it ends (a failure here) is reported to nobody.
    void openPathLetsTheOpenerGoWithItsContext()
    {
        test_support::DesktopHandler desktop;
        QVERIFY(desktop.ok());
        desktop.setHolding(true);
        desktop.setRefusing(true);
        const QString dir = QDir::current().absoluteFilePath("let_go");
        QVERIFY(QDir().mkpath(dir));
        auto* context = new QObject;
        QList<int> reasons;
        QVERIFY(platform::openLocalPath(dir, context, [&](platform::OpenFailure w) { reasons << int(w); }));
        QVERIFY(desktop.waitFor(desktop.opened(dir)));
        const qint64 opener = desktop.openerPid();
        QVERIFY(opener > 0);
        delete context;
        // Still running: neither ended nor waiting to be reaped.
        QFile stat(QStringLiteral("/proc/%1/stat").arg(opener));
        QVERIFY2(stat.open(QIODevice::ReadOnly), "the opener was ended with its context");
        const QByteArray fields = stat.readAll();
        const int state = fields.indexOf(") ") + 2;
        QVERIFY2(fields.at(state) != 'Z', "the opener was ended with its context");
        desktop.release();
        QTRY_COMPARE_WITH_TIMEOUT(platform::openersWatched(), 0, 20000);
        QCOMPARE(reasons, QList<int>{});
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
