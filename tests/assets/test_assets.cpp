// Every image and style sheet the station opens exists, loads and has the size it is drawn for.

#include "app_resources.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTextCodec>
#include <QtTest>

namespace {

struct ImageCase {
    const char* path;  // as the program names it
    int size;          // square edge in pixels, 0 for any size
};

// Images compiled into the program.
const ImageCase kCompiled[] = {
    {":/pic/btnPagePrev.png", 20}, {":/pic/btnPagePrev_hover.png", 20},
    {":/pic/btnPageNext.png", 20}, {":/pic/btnPageNext_hover.png", 20},
    {":/pic/up_nor.png", 64},      {":/pic/up_hover.png", 64},
    {":/pic/down_nor.png", 64},    {":/pic/down_hover.png", 64},
    {":/pic/left_nor.png", 64},    {":/pic/left_hover.png", 64},
    {":/pic/right_nor.png", 64},   {":/pic/right_hover.png", 64},
    {":/pic/icon_settings_connect.png", 45}, {":/pic/icon_chart.png", 45},
    {":/pic/icon_telemetry_info.png", 45},   {":/pic/map.png", 45},
    {":/pic/icon_sei.png", 45},
};

// Tool-bar icons switched by the theme: "res/<name><suffix>.png", suffix "" or "_night".
const char* const kThemedIcons[] = {
    "icon_settings_connect", "icon_settings", "icon_singleSnap", "icon_record", "map",
    "icon_openAvi2", "icon_chart", "icon_telemetry_info", "icon_sei", "show_video",
};

// Other images read from the working directory.
const ImageCase kRunTime[] = {
    {"res/icon_app.png", 48},
    {"res/icon_record_checked.png", 45},
    {"res/icon_videoWin1.png", 32}, {"res/icon_videoWin1_checked.png", 32},
    {"res/icon_videoWin2.png", 32}, {"res/icon_videoWin2_checked.png", 32},
    {"res/icon_win_lr.png", 32},    {"res/icon_win_lr_checked.png", 32},
    {"res/icon_win_tb.png", 32},    {"res/icon_win_tb_checked.png", 32},
    {"res/icon_player_play.png", 50}, {"res/icon_player_pause.png", 50},
    {"res/icon_player_stop.png", 50},
    {"res/icon_tip_recording.png", 50}, {"res/icon_tip_snapping.png", 50},
    // Map symbols (a map data set may bring its own, of its own size).
    {"earth/placemark32.png", 0}, {"earth/target.png", 0}, {"earth/locate_target.png", 0},
};

const char* const kStyleSheets[] = {"common.qss", "night.qss", "setting_day.qss", "setting_night.qss"};

QStringList g_styleWarnings;

void captureWarnings(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_styleWarnings << msg;
}

}  // namespace

class TestAssets : public QObject {
    Q_OBJECT

private:
    QString m_binDir;

    QString runTimePath(const QString& relative) const { return m_binDir + "/" + relative; }

    static void checkImage(const QString& file, int size)
    {
        QImage img(file);
        QVERIFY2(!img.isNull(), qPrintable("cannot load " + file));
        if (size > 0)
            QCOMPARE(img.size(), QSize(size, size));
        QVERIFY2(img.hasAlphaChannel(), qPrintable(file + " has no transparency"));
        // Not blank: some pixel is visible.
        bool visible = false;
        for (int y = 0; y < img.height() && !visible; ++y)
            for (int x = 0; x < img.width() && !visible; ++x)
                visible = qAlpha(img.pixel(x, y)) > 0;
        QVERIFY2(visible, qPrintable(file + " is empty"));
    }

private slots:
    void initTestCase()
    {
        InitAppResources();
        m_binDir = qEnvironmentVariable("VISTREL_BIN_DIR");
        QVERIFY2(!m_binDir.isEmpty(), "VISTREL_BIN_DIR not set");
        QVERIFY(QFile::exists(runTimePath("res")));
    }

    void compiledImages_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("size");
        for (const ImageCase& c : kCompiled)
            QTest::newRow(c.path) << QString(c.path) << c.size;
    }
    void compiledImages()
    {
        QFETCH(QString, path);
        QFETCH(int, size);
        checkImage(path, size);
    }

    // The resource prefix holds exactly the names above, nothing stale.
    void compiledSetIsExact()
    {
        QSet<QString> expected;
        for (const ImageCase& c : kCompiled)
            expected << QString(c.path);
        QSet<QString> found;
        QDirIterator it(":/pic", QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
        QCOMPARE(found, expected);
    }

    void runTimeImages_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("size");
        for (const char* name : kThemedIcons)
            for (const char* suffix : {"", "_night"}) {
                const QString path = QString::asprintf("res/%s%s.png", name, suffix);
                QTest::newRow(qPrintable(path)) << path << 45;
            }
        for (const ImageCase& c : kRunTime)
            QTest::newRow(c.path) << QString(c.path) << c.size;
    }
    void runTimeImages()
    {
        QFETCH(QString, path);
        QFETCH(int, size);
        checkImage(runTimePath(path), size);
    }

    void styleSheets_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* name : kStyleSheets)
            QTest::newRow(name) << QString(name);
    }
    void styleSheets()
    {
        QFETCH(QString, name);
        QFile f(runTimePath("res/" + name));
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable("cannot open " + f.fileName()));
        const QByteArray bytes = f.readAll();
        QVERIFY(bytes.size() > 1000);
        QVERIFY2(!bytes.contains('\0'), "a NUL byte would cut the sheet short");

        QTextCodec::ConverterState state;
        const QString text = QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
        QCOMPARE(state.invalidChars, 0);
        // Read as Latin-1 it must mean the same.
        QCOMPARE(QString::fromLatin1(bytes), text);

        // Every image the sheet names is there and loads.
        QRegularExpression url("url\\(([^)]+)\\)");
        auto m = url.globalMatch(text);
        int images = 0;
        while (m.hasNext()) {
            const QString file = m.next().captured(1).trimmed();
            // Named through the station's search prefix, found next to the binary whatever
            // the working folder.
            QVERIFY2(file.startsWith("res:"), qPrintable(file));
            QVERIFY2(!QImage(runTimePath("res/" + file.mid(4))).isNull(), qPrintable("cannot load " + file));
            ++images;
        }
        // The station's sheets draw the check boxes, radios and arrows with our images.
        if (!name.startsWith("setting"))
            QVERIFY(images > 0);

        // Qt accepts the sheet: applying it reports no parse error.
        g_styleWarnings.clear();
        QtMessageHandler old = qInstallMessageHandler(captureWarnings);
        QWidget host;
        if (name.startsWith("setting"))
            host.setStyleSheet(text);
        else
            qApp->setStyleSheet(text);
        QPushButton button("设置", &host);
        button.ensurePolished();
        host.ensurePolished();
        qInstallMessageHandler(old);
        qApp->setStyleSheet(QString());
        QVERIFY2(g_styleWarnings.isEmpty(), qPrintable(g_styleWarnings.join('\n')));
    }

    // Day and night name the same widgets: a rule missing from one theme would leave the
    // previous theme's look in place for that widget.
    void themesCoverSameSelectors()
    {
        auto selectors = [this](const QString& file) {
            QFile f(runTimePath("res/" + file));
            f.open(QIODevice::ReadOnly);
            QString text = QString::fromUtf8(f.readAll());
            text.remove(QRegularExpression("/\\*.*?\\*/", QRegularExpression::DotMatchesEverythingOption));
            QStringList out;
            auto m = QRegularExpression("([^{}]+)\\{").globalMatch(text);
            while (m.hasNext())
                out << m.next().captured(1).simplified();
            return out;
        };
        QCOMPARE(selectors("night.qss"), selectors("common.qss"));
        QCOMPARE(selectors("setting_night.qss"), selectors("setting_day.qss"));
    }
};

// Nothing here is shown on a screen, so the test runs on the minimal platform plugin: the
// offscreen plugin of Qt 5.15 leaks its screen objects at exit, which the leak checker reports.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "minimal");
    QApplication app(argc, argv);
    TestAssets test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_assets.moc"
