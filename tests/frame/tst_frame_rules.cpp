// Tables for the frame's plain rules: edge hit test and cursor per zone, resize rectangles with
// the minimum-width rule, pane placement, the display-mode table, status texts and the style
// sheet reader.
#include <QTemporaryDir>
#include <QtTest>

#include "LinkState.h"
#include "frame_layout.h"

// Qt::CursorShape must be a registered metatype so that QTest::addColumn and QFETCH can hold it in
// the test data of cursor_data below.
Q_DECLARE_METATYPE(Qt::CursorShape)

class FrameRules : public QObject
{
    Q_OBJECT

private slots:
    // Window 1000 x 800 at (100, 50): right() = 1099, bottom() = 849.
    void hitTest_data()
    {
        QTest::addColumn<QPoint>("p");
        QTest::addColumn<int>("zone");
        // A point far from every edge gives zone 0, meaning no resize.
        QTest::newRow("inside") << QPoint(500, 400) << 0;
        // Each edge band is five pixels wide. On the left, x 100 to 104 counts and 105 does not.
        // On the right the band is measured back from right() = 1099, so 1095 to 1099 count and
        // 1094 does not.
        QTest::newRow("left 4 px") << QPoint(104, 400) << int(EDGE_LEFT);
        QTest::newRow("left 5 px") << QPoint(105, 400) << 0;
        QTest::newRow("left on edge") << QPoint(100, 400) << int(EDGE_LEFT);
        QTest::newRow("right last column") << QPoint(1099, 400) << int(EDGE_RIGHT);
        QTest::newRow("right 4 px in") << QPoint(1095, 400) << int(EDGE_RIGHT);
        QTest::newRow("right 5 px in") << QPoint(1094, 400) << 0;
        QTest::newRow("top") << QPoint(500, 54) << int(EDGE_TOP);
        QTest::newRow("top 5 px") << QPoint(500, 55) << 0;
        QTest::newRow("bottom") << QPoint(500, 849) << int(EDGE_BOTTOM);
        QTest::newRow("bottom 5 px in") << QPoint(500, 844) << 0;
        // A corner's zone is the sum of its two edges, as the cursor table reads them: top 1 +
        // left 2 = 3, top 1 + right 4 = 5, bottom 8 + left 2 = 10, bottom 8 + right 4 = 12.
        QTest::newRow("top-left") << QPoint(102, 52) << 3;
        QTest::newRow("top-right") << QPoint(1098, 51) << 5;
        QTest::newRow("bottom-left") << QPoint(101, 848) << 10;
        QTest::newRow("bottom-right") << QPoint(1099, 849) << 12;
        // The x tests ignore y: a point level with the window but far outside still counts.
        QTest::newRow("x ignores y") << QPoint(102, 5000) << int(EDGE_LEFT);
    }
    void hitTest()
    {
        QFETCH(QPoint, p);
        QFETCH(int, zone);
        // The rectangle is the one described above hitTest_data, so right() and bottom() fall on
        // 1099 and 849.
        QCOMPARE(frame::HitTestEdges(QRect(100, 50, 1000, 800), p), zone);
    }

    void cursor_data()
    {
        QTest::addColumn<int>("zone");
        QTest::addColumn<Qt::CursorShape>("shape");
        QTest::newRow("none") << 0 << Qt::ArrowCursor;
        QTest::newRow("top") << 1 << Qt::SizeVerCursor;
        QTest::newRow("bottom") << 8 << Qt::SizeVerCursor;
        QTest::newRow("left") << 2 << Qt::SizeHorCursor;
        QTest::newRow("right") << 4 << Qt::SizeHorCursor;
        QTest::newRow("top-left") << 3 << Qt::SizeFDiagCursor;
        QTest::newRow("bottom-right") << 12 << Qt::SizeFDiagCursor;
        QTest::newRow("top-right") << 5 << Qt::SizeBDiagCursor;
        QTest::newRow("bottom-left") << 10 << Qt::SizeBDiagCursor;
        // A zone that joins opposite edges (left 2 + right 4 = 6, top 1 + bottom 8 = 9, or all 15)
        // gets the plain arrow rather than any resize cursor.
        QTest::newRow("left+right (narrow)") << 6 << Qt::ArrowCursor;
        QTest::newRow("top+bottom") << 9 << Qt::ArrowCursor;
        QTest::newRow("all") << 15 << Qt::ArrowCursor;
    }
    void cursor()
    {
        QFETCH(int, zone);
        QFETCH(Qt::CursorShape, shape);
        QCOMPARE(frame::CursorForZone(zone), shape);
    }

    void resized_data()
    {
        QTest::addColumn<int>("zone");
        QTest::addColumn<QPoint>("delta");
        QTest::addColumn<QRect>("expected");
        const QRect g(100, 50, 1000, 800);
        // Zone 0 leaves the rectangle as it was, whatever the delta.
        QTest::newRow("none") << 0 << QPoint(30, 40) << g;
        // Top and left drags move their edge by the delta and shrink the rectangle by the same
        // amount: top +40 gives y 90 and height 760. Right and bottom drags grow the width or
        // height instead.
        QTest::newRow("top") << 1 << QPoint(30, 40) << QRect(100, 90, 1000, 760);
        QTest::newRow("left") << 2 << QPoint(30, 40) << QRect(130, 50, 970, 800);
        QTest::newRow("top-left") << 3 << QPoint(30, 40) << QRect(130, 90, 970, 760);
        QTest::newRow("right") << 4 << QPoint(30, 40) << QRect(100, 50, 1030, 800);
        QTest::newRow("top-right") << 5 << QPoint(30, 40) << QRect(100, 90, 1030, 760);
        QTest::newRow("bottom") << 8 << QPoint(30, 40) << QRect(100, 50, 1000, 840);
        QTest::newRow("bottom-left") << 10 << QPoint(30, 40) << QRect(130, 50, 970, 840);
        // A negative delta on the bottom-right corner shrinks it with the top-left corner fixed:
        // 1000 - 30 = 970 and 800 - 40 = 760.
        QTest::newRow("bottom-right") << 12 << QPoint(-30, -40) << QRect(100, 50, 970, 760);
        // Zone 6, left and right together, is not a resize zone, so the rectangle comes back
        // unchanged.
        QTest::newRow("not a zone") << 6 << QPoint(30, 40) << g;
    }
    void resized()
    {
        QFETCH(int, zone);
        QFETCH(QPoint, delta);
        QFETCH(QRect, expected);
        QCOMPARE(frame::ResizedRect(QRect(100, 50, 1000, 800), zone, delta), expected);
    }

    // The window may never become exactly as narrow as its minimum width, and a corner drag that
    // is too narrow is dropped whole although its height part alone would do.
    void minimumWidth_data()
    {
        QTest::addColumn<int>("zone");
        QTest::addColumn<QPoint>("delta");
        QTest::addColumn<bool>("allowed");
        // Window 1000 wide, minimum 800.
        QTest::newRow("left +199") << 2 << QPoint(199, 0) << true;
        // A left drag of +200 leaves width 800, exactly the minimum, and is refused. The width
        // must stay strictly above the minimum.
        QTest::newRow("left +200 (exactly minimum)") << 2 << QPoint(200, 0) << false;
        QTest::newRow("left +300") << 2 << QPoint(300, 0) << false;
        QTest::newRow("right -200") << 4 << QPoint(-200, 0) << false;
        // A bottom-left drag of +250 leaves width 750 and is refused as a whole, even though its
        // height part alone would pass.
        QTest::newRow("corner narrow, taller") << 10 << QPoint(250, 300) << false;
        QTest::newRow("corner wide enough") << 10 << QPoint(150, 300) << true;
        // ResizeAllowed is given only a minimum width, so a bottom drag that leaves 10 px of
        // height still passes.
        QTest::newRow("bottom, any height") << 8 << QPoint(0, -790) << true;
    }
    void minimumWidth()
    {
        QFETCH(int, zone);
        QFETCH(QPoint, delta);
        QFETCH(bool, allowed);
        const QRect r = frame::ResizedRect(QRect(100, 50, 1000, 800), zone, delta);
        QCOMPARE(frame::ResizeAllowed(r, 800), allowed);
        if (zone == 2)
            QCOMPARE(r.right(), 1099);  // the right edge never moves in a left-edge drag
    }

    void restoredRect_data()
    {
        QTest::addColumn<QRect>("normal");
        QTest::addColumn<QRect>("expected");
        // Work area 1920 x 1050 below a 30 px panel, minimum size 800 x 700.
        QTest::newRow("own normal rectangle") << QRect(200, 150, 1200, 800) << QRect(200, 150, 1200, 800);
        // Without a normal rectangle the window gets four fifths of the work area, centred: 1920 *
        // 0.8 = 1536, 1050 * 0.8 = 840, x = (1920 - 1536) / 2 = 192, y = 30 + (1050 - 840) / 2 =
        // 135.
        QTest::newRow("started maximised (no normal rectangle)") << QRect() << QRect(192, 135, 1536, 840);
        // A normal rectangle that fills the work area in both directions is treated like a
        // maximised start and replaced by the centred default. The next two rows fill only one
        // direction and keep their own rectangle.
        QTest::newRow("normal fills the work area") << QRect(0, 30, 1920, 1050) << QRect(192, 135, 1536, 840);
        QTest::newRow("narrow, as tall as the work area") << QRect(300, 30, 900, 1050) << QRect(300, 30, 900, 1050);
        QTest::newRow("short, as wide as the work area") << QRect(0, 230, 1920, 750) << QRect(0, 230, 1920, 750);
        // A normal rectangle that covers the whole screen, panel included, also falls back to the
        // default.
        QTest::newRow("normal as large as the screen") << QRect(0, 0, 1920, 1080) << QRect(192, 135, 1536, 840);
    }
    void restoredRect()
    {
        QFETCH(QRect, normal);
        QFETCH(QRect, expected);
        QCOMPARE(frame::RestoredRect(normal, QRect(0, 30, 1920, 1050), QSize(800, 700)), expected);
    }
    void restoredRectSmallScreen()
    {
        // Four fifths of 1280 x 720 is below the minimum: the minimum, within the work area.
        const QRect r = frame::RestoredRect(QRect(), QRect(0, 0, 1280, 720), QSize(800, 700));
        // 1280 * 0.8 = 1024 keeps its width, but 720 * 0.8 = 576 is below 700, so the height is
        // raised to the minimum.
        QCOMPARE(r.size(), QSize(1024, 700));
        QVERIFY(QRect(0, 0, 1280, 720).contains(r));
        // A minimum larger than the work area is cut to it.
        QCOMPARE(frame::RestoredRect(QRect(), QRect(0, 0, 640, 360), QSize(800, 700)), QRect(0, 0, 640, 360));
    }

    void minimumForWorkArea_data()
    {
        QTest::addColumn<QSize>("workArea");
        QTest::addColumn<QSize>("expected");
        // The form asks for 800 x 700.
        QTest::newRow("1920 x 1080 keeps the form's minimum") << QSize(1920, 1050) << QSize(800, 700);
        QTest::newRow("1366 x 768") << QSize(1366, 768) << QSize(800, 700);
        // Each side is the smaller of the form's minimum and the work area: 691 < 700 cuts the
        // height, while 1228 > 800 leaves the width at 800.
        QTest::newRow("1280 x 720 at 100 dpi (factor 1.04)") << QSize(1228, 691) << QSize(800, 691);
        QTest::newRow("2560 x 1440 at factor 2.08") << QSize(1228, 691) << QSize(800, 691);
        QTest::newRow("narrow and short") << QSize(640, 360) << QSize(640, 360);
        // An empty work area, as when no screen is known, leaves the form's minimum untouched.
        QTest::newRow("no screen known") << QSize() << QSize(800, 700);
    }
    void minimumForWorkArea()
    {
        QFETCH(QSize, workArea);
        QFETCH(QSize, expected);
        QCOMPARE(frame::MinimumForWorkArea(QSize(800, 700), workArea), expected);
    }

    void panes()
    {
        const QRect win(200, 100, 1600, 900);
        // Status pane holder: x + 2, below the tool bar, pane width, central height - 52.
        QCOMPARE(frame::StatPaneHolderRect(win, 55, 330, 850), QRect(202, 155, 330, 798));
        // Status pane button: centred on the central widget; beside the pane or at the edge.
        QCOMPARE(frame::StatPaneButtonPos(win, 55, 850, 40, true, 330), QPoint(532, 560));
        QCOMPARE(frame::StatPaneButtonPos(win, 55, 850, 40, false, 330), QPoint(202, 560));
        // Integer halving gives (851 - 41) / 2 = 405, the same y of 560 as the even sizes.
        QCOMPARE(frame::StatPaneButtonPos(win, 55, 851, 41, false, 330), QPoint(202, 560));
        // Control pane button: right edge on the video area's, at the status button's screen y.
        QCOMPARE(frame::CtrlPaneButtonPos(1299, 20, 560), QPoint(1279, 560));
        // Replay pane: centred under video window 1 (integer halves), 2 px above its bottom.
        QCOMPARE(frame::PlayCtrlPanePos(win, QRect(0, 0, 1600, 870), QSize(1101, 700), QSize(240, 40)),
                 QPoint(200 + 430, 100 + 658));
        // Here the central rectangle's top of 30 is added: y = 30 + 300 - 40 - 2 = 288. A window
        // 39 px narrower than the pane puts the pane left of the window's x.
        QCOMPARE(frame::PlayCtrlPanePos(QRect(-50, 0, 900, 700), QRect(0, 30, 900, 670), QSize(201, 300),
                                        QSize(240, 40)),
                 QPoint(-50 - 19, 30 + 258));  // (201 - 240) / 2 truncates toward zero
        // Bottom-map button: left edge at the middle, resting on the bottom edge.
        QCOMPARE(frame::BottomMapButtonPos(QSize(1101, 600), 20), QPoint(550, 580));
        // Markers are centred on the point.
        QCOMPARE(frame::MarkerTopLeft(QPoint(100, 100), QSize(40, 40)), QPoint(80, 80));
        QCOMPARE(frame::MarkerTopLeft(QPoint(100, 100), QSize(24, 24)), QPoint(88, 88));
    }

    void displayModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("handle");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<int>("size1");
        QTest::addColumn<int>("size2");
        // Modes 0 and 1 show one window alone, sizes 1:0 or 0:1 with no handle. Modes 2 and 3
        // split the area equally with a 5 px handle, side by side or one above the other.
        QTest::newRow("window 1") << 0 << true << 0 << 0 << 1 << 0;
        QTest::newRow("window 2") << 1 << true << 0 << 0 << 0 << 1;
        QTest::newRow("side by side") << 2 << true << 5 << int(Qt::Horizontal) << 1 << 1;
        QTest::newRow("top bottom") << 3 << true << 5 << int(Qt::Vertical) << 1 << 1;
        QTest::newRow("-1") << -1 << false << 0 << 0 << 0 << 0;
        QTest::newRow("4") << 4 << false << 0 << 0 << 0 << 0;
    }
    void displayModes()
    {
        QFETCH(int, mode);
        QFETCH(bool, valid);
        QFETCH(int, handle);
        QFETCH(int, orientation);
        QFETCH(int, size1);
        QFETCH(int, size2);
        const frame::VideoLayout l = frame::VideoLayoutFor(mode);
        QCOMPARE(l.valid, valid);
        // Only the valid flag is defined for an unknown mode, so its other fields are not
        // compared.
        if (!valid)
            return;
        QCOMPARE(l.handleWidth, handle);
        QCOMPARE(l.orientation, orientation);
        QCOMPARE(l.sizes[0], size1);
        QCOMPARE(l.sizes[1], size2);
    }

    void statusLeft_data()
    {
        QTest::addColumn<bool>("play1");
        QTest::addColumn<bool>("rec1");
        QTest::addColumn<bool>("play2");
        QTest::addColumn<bool>("rec2");
        QTest::addColumn<int>("replay");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << false << false << false << false << 0 << QString::fromUtf8("视频未连接");
        QTest::newRow("1 playing+recording, 2 playing")
            << true << true << true << false << 0
            << QString::fromUtf8("视频1已连接  视频1录制中  视频2已连接  ");
        // Replay state 1 is playing and 2 is paused, while state 7 in the last row adds no piece.
        QTest::newRow("paused replay") << false << false << false << false << 2
                                       << QString::fromUtf8("录像重放暂停  ");
        QTest::newRow("replay playing, 1 connected") << true << false << false << false << 1
                                                     << QString::fromUtf8("视频1已连接  录像重放中  ");
        // Pieces come in a fixed order: video 1 connected, replay, video 1 recording, video 2
        // connected, video 2 recording. Every piece but the last ends in two spaces.
        QTest::newRow("everything") << true << true << true << true << 1
                                    << QString::fromUtf8("视频1已连接  录像重放中  视频1录制中  视频2已连接  视频2录制中");
        QTest::newRow("unknown replay state") << false << false << false << false << 7
                                              << QString::fromUtf8("视频未连接");
    }
    void statusLeft()
    {
        QFETCH(bool, play1);
        QFETCH(bool, rec1);
        QFETCH(bool, play2);
        QFETCH(bool, rec2);
        QFETCH(int, replay);
        QFETCH(QString, text);
        QString left;
        for (const char* piece : frame::StatusLeftPieces(play1, rec1, play2, rec2, replay))
            left += QString::fromUtf8(piece);
        // No pieces at all falls back to the separate empty text, never to an empty status.
        if (left.isEmpty())
            left = QString::fromUtf8(frame::StatusLeftEmptyText());
        QCOMPARE(left, text);
    }

    void statusRight_data()
    {
        QTest::addColumn<int>("link");
        QTest::addColumn<QString>("text");
        QTest::newRow("closed") << int(LINK_NONE) << QString::fromUtf8("控制连接关闭");
        QTest::newRow("serial") << int(LINK_SERIAL) << QString::fromUtf8("串口已连接");
        QTest::newRow("udp") << int(LINK_UDP) << QString::fromUtf8("UDP已连接");
        QTest::newRow("tcp") << int(LINK_TCP) << QString::fromUtf8("TCP已连接");
        // A link value outside the known ones reads as a closed link.
        QTest::newRow("unknown") << 9 << QString::fromUtf8("控制连接关闭");
    }
    void statusRight()
    {
        QFETCH(int, link);
        QFETCH(QString, text);
        QCOMPARE(QString::fromUtf8(frame::StatusRightText(link)), text);
    }

    // Style sheets are UTF-8 text up to the first NUL byte; a missing file says so.
    void styleSheetReader()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("x.qss"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The degree sign and the Chinese comment check that the bytes are read back as UTF-8, not
        // as Latin-1.
        QByteArray bytes = QString::fromUtf8("/* 夜间 ° */ QWidget{color:red;}").toUtf8();
        // The NUL byte ends the sheet, so the QLabel rule written after it must not appear in what
        // is read.
        bytes.append('\0');
        bytes.append("QLabel{color:blue;}");
        f.write(bytes);
        f.close();
        bool ok = false;
        QCOMPARE(frame::ReadStyleSheet(path, &ok), QString::fromUtf8("/* 夜间 ° */ QWidget{color:red;}"));
        QVERIFY(ok);
        // A missing file gives an empty string and sets ok back to false, after the earlier call
        // set it to true.
        QCOMPARE(frame::ReadStyleSheet(dir.filePath(QStringLiteral("missing.qss")), &ok), QString());
        QVERIFY(!ok);
    }
};

// These rules are plain functions, so a core application is enough and no window is ever shown.
QTEST_GUILESS_MAIN(FrameRules)
#include "tst_frame_rules.moc"
