// Names of recordings and snapshots, the clocks' texts, the split period, the notice's wrapping,
// modes and buttons, and the recording tip's time text.
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "MyCompNotifyDlg.h"
#include "MyTipDialog.h"
#include "record_paths.h"

// QtTest runs each private slot as a test, and a slot ending in _data supplies the rows that the
// slot of the same name fetches.
class TstRecordUnits : public QObject {
    Q_OBJECT
private slots:
    void names_data();
    void names();
    void uniquePathAddsSuffix();
    void clocks_data();
    void clocks();
    void splitPeriod_data();
    void splitPeriod();
    void wrapping();
    void noticeModes();
    void tipTime();
};

// Each row builds the path when the row is added and stores it next to the expected text. The date
// 2026-03-07 gives the folder 20260307, and 14:23:05 gives the name 142305.
void TstRecordUnits::names_data()
{
    QTest::addColumn<QString>("got");
    QTest::addColumn<QString>("want");
    const QDate d(2026, 3, 7);
    const QTime t(14, 23, 5);
    QTest::newRow("record day") << recpaths::RecordDayFolder("/r", d) << "/r/20260307";
    // A recording's number is the handle plus one, so handle 2 gives _3. An MP4 recording ends in
    // .mp4, while a raw one, with handle 1 giving _2, ends in .dat.
    QTest::newRow("mp4, handle 2") << recpaths::RecordFilePath("/r/20260307", t, 2, RECORD_MP4) << "/r/20260307/142305_3.mp4";
    QTest::newRow("raw, handle 1") << recpaths::RecordFilePath("/r/20260307", t, 1, RECORD_RAW) << "/r/20260307/142305_2.dat";
    QTest::newRow("snap day") << recpaths::SnapDayFolder("/s", d) << "/s/20260307";
    // A snapshot's number is kept as given, so 1 gives _1 and the file ends in .jpg.
    QTest::newRow("snap 1") << recpaths::SnapFilePath("/s/20260307", t, 1) << "/s/20260307/142305_1.jpg";
    // Each part of the time is padded to two digits, so 00:00:09 gives 000009.
    QTest::newRow("snap 2") << recpaths::SnapFilePath("/s/20260307", QTime(0, 0, 9), 2) << "/s/20260307/000009_2.jpg";
    QTest::newRow("non-latin folder") << recpaths::RecordDayFolder(QString::fromUtf8("/录像"), d)
                                      << QString::fromUtf8("/录像/20260307");
}

void TstRecordUnits::names()
{
    QFETCH(QString, got);
    QFETCH(QString, want);
    QCOMPARE(got, want);
}

// UniquePath returns the path unchanged while no file has it. Otherwise it puts _1, _2 and so on
// before the extension, taking the first name that is free.
void TstRecordUnits::uniquePathAddsSuffix()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString p = dir.filePath("142305_2.mp4");
    QCOMPARE(recpaths::UniquePath(p), p);
    // The temporary QFile creates an empty file and closes it at the end of the statement, and
    // that is enough to make the name taken.
    QFile(p).open(QIODevice::WriteOnly);
    QCOMPARE(recpaths::UniquePath(p), dir.filePath("142305_2_1.mp4"));
    QFile(dir.filePath("142305_2_1.mp4")).open(QIODevice::WriteOnly);
    QCOMPARE(recpaths::UniquePath(p), dir.filePath("142305_2_2.mp4"));
    // A dot in a folder name is not an extension.
    QVERIFY(QDir(dir.path()).mkpath("a.b"));
    const QString q = dir.filePath("a.b/name");
    QFile(q).open(QIODevice::WriteOnly);
    // The name has no extension, so the suffix goes at its very end.
    QCOMPARE(recpaths::UniquePath(q), dir.filePath("a.b/name_1"));
}

// Hours neither wrap at 24 nor stop at two digits: 360000 s is 100 h and gives 100:00:00. A value
// of 3725 is 1 h, 2 min and 5 s, and a negative count shows as zero.
void TstRecordUnits::clocks_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("clock");
    QTest::newRow("3661") << qint64(3661) << "01:01:01";
    QTest::newRow("59") << qint64(59) << "00:00:59";
    QTest::newRow("7200") << qint64(7200) << "02:00:00";
    QTest::newRow("3725") << qint64(3725) << "01:02:05";
    QTest::newRow("0") << qint64(0) << "00:00:00";
    QTest::newRow("negative") << qint64(-1) << "00:00:00";
    QTest::newRow("100 h") << qint64(360000) << "100:00:00";
}

void TstRecordUnits::clocks()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, clock);
    QCOMPARE(recpaths::FormatClock(seconds), clock);
    // FormatRecordTime takes an int, so only rows inside that range are checked. Its text is the
    // clock with "record " put in front.
    if (seconds >= 0 && seconds < INT_MAX)
        QCOMPARE(recpaths::FormatRecordTime(int(seconds)), "record " + clock);
}

// Minutes become milliseconds held between one minute and one day: 10 gives 600000, while 0 and -5
// give 60000, and 1000000 gives 86400000.
void TstRecordUnits::splitPeriod_data()
{
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("ms");
    QTest::newRow("1") << 1 << 60000;
    QTest::newRow("10") << 10 << 600000;
    QTest::newRow("30") << 30 << 1800000;
    QTest::newRow("0 held to one minute") << 0 << 60000;
    QTest::newRow("negative") << -5 << 60000;
    QTest::newRow("huge held to a day") << 1000000 << 24 * 3600000;
}

void TstRecordUnits::splitPeriod()
{
    QFETCH(int, minutes);
    QFETCH(int, ms);
    QCOMPARE(recpaths::SplitPeriodMs(minutes), ms);
}

// A fixed bold 15-pixel font makes the widths measured here the same ones the wrapping sees.
void TstRecordUnits::wrapping()
{
    QFont f("Microsoft YaHei");
    f.setPixelSize(15);
    f.setBold(true);
    const QFontMetrics fm(f);
    const QString shortText = "/r/1.mp4";
    QCOMPARE(WrapTextToWidth(shortText, fm, 321), shortText);
    const QString longText = "/home/operator/vistrel/record/20260307/142305_3.mp4/" + QString(40, 'x');
    const QString wrapped = WrapTextToWidth(longText, fm, 321);
    const QStringList lines = wrapped.split('\n');
    QVERIFY(lines.size() >= 2);
    // Joining the lines gives back the input, so wrapping only adds '\n' and drops no character.
    QCOMPARE(lines.join(QString()), longText);
    // Every line fits; every line but the last would not fit with the next character.
    for (int i = 0; i < lines.size(); ++i) {
        QVERIFY2(fm.horizontalAdvance(lines[i]) <= 321, qPrintable(lines[i]));
        if (i + 1 < lines.size())
            QVERIFY(fm.horizontalAdvance(lines[i] + lines[i + 1].at(0)) > 321);
    }
    // Lines the text has are kept and wrapped each on its own: a short name after a line break
    // is not cut because the line before it was long.
    const QString twoNames = "/data/record/20260307\n030913_1.jpg\n030913_2.jpg";
    QCOMPARE(WrapTextToWidth(twoNames, fm, 321), twoNames);
    // A width narrower than any character still ends, one character a line.
    QCOMPARE(WrapTextToWidth("abc", fm, 0), QString("a\nb\nc"));
    // Empty text stays empty.
    QCOMPARE(WrapTextToWidth(QString(), fm, 100), QString());
}

// The snapshot notice shows the folder and file buttons but hides the recording-folder button. The
// recording notice hides the folder button instead.
void TstRecordUnits::noticeModes()
{
    MyCompNotifyDlg snap(nullptr, NOTIFY_SNAPSHOT);
    QCOMPARE(snap.size(), QSize(359, 201));
    QCOMPARE(snap.windowTitle(), QString::fromUtf8("通知"));
    QVERIFY(!(snap.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(snap.ui.pushButton_openRecDir->isHidden());
    QVERIFY(!snap.ui.pushButton_openDir->isHidden() && !snap.ui.pushButton_openFile->isHidden());
    MyCompNotifyDlg rec(nullptr, NOTIFY_RECORDING);
    QVERIFY(rec.ui.pushButton_openDir->isHidden());
    QVERIFY(!rec.ui.pushButton_openRecDir->isHidden() && !rec.ui.pushButton_openFile->isHidden());
    QCOMPARE(rec.ui.label_msg->text(), QString::fromUtf8("录像文件已经生成。"));
    const QString longPath = "/home/operator/vistrel/record/20260307/" + QString(60, 'y') + ".mp4";
    // setMessage breaks a long path with '\n' only, so removing the breaks gives the path back.
    rec.setMessage(longPath);
    QVERIFY(rec.ui.label_msg->text().contains('\n'));
    QCOMPARE(rec.ui.label_msg->text().remove('\n'), longPath);
}

// setRecordTime changes the text only while the recording icon is not hidden. showTip(false, true)
// hides the snapshot icon and shows the recording one.
void TstRecordUnits::tipTime()
{
    MyTipDialog tip;
    QVERIFY(tip.isHidden());
    QCOMPARE(tip.timeText()->text(), QString());
    tip.setRecordTime(3661);  // icons are not hidden until the first showTip
    QCOMPARE(tip.timeText()->text(), QString("record 01:01:01"));
    tip.showTip(false, false);
    tip.setRecordTime(59);    // without the recording icon the text stays
    QCOMPARE(tip.timeText()->text(), QString("record 01:01:01"));
    tip.showTip(false, true);
    tip.setRecordTime(7200);
    QCOMPARE(tip.timeText()->text(), QString("record 02:00:00"));
    QVERIFY(tip.snapIcon()->isHidden() && !tip.recIcon()->isHidden());
    // Shown, the tip covers its recording icon and its text, not the rest of its 300 x 51.
    tip.setGeometry(0, 0, 300, 51);
    tip.show();
    // Each child's geometry is moved by its parent widget's offset so that it is in the same
    // coordinates as the tip's mask.
    const QRect icon = tip.recIcon()->geometry().translated(tip.recIcon()->parentWidget()->pos());
    const QRect text = tip.timeText()->geometry().translated(tip.timeText()->parentWidget()->pos());
    // QTRY keeps processing events until the mask set after show appears.
    QTRY_VERIFY(tip.mask().contains(icon.center()));
    QVERIFY(tip.mask().contains(text.center()));
    QVERIFY(!tip.mask().contains(QPoint(295, 25)));
    // The mask is exactly the two rectangles joined, so (295, 25) lies outside it.
    QCOMPARE(tip.mask(), QRegion(icon) + QRegion(text));
}

// QTEST_MAIN supplies main, which creates the application and runs every slot.
QTEST_MAIN(TstRecordUnits)
#include "tst_record_units.moc"
