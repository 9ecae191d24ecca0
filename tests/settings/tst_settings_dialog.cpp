// The settings dialog against its own configuration file: record into widgets at construction,
// widgets into record at close (file written only at destruction), language and theme
// switching in the real main window, folder choosers through the real folder dialog, folder
// openers through the real desktop opener, the live accessors, the joystick page (its action
// names in the station's own translation), and a screenshot of every page.
//
// The configuration file lives next to the executable, so the test runs from a hard link (or a
// copy) of itself in its scratch working folder.
#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <platform/open_path.h>
#include <QScreen>
#include <QAbstractScrollArea>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTranslator>
#include <QtTest>

#include "desktop_handler.h"
#include "dialog_text.h"
#include "test_support.h"

#include <cstdlib>
#include <functional>
#include <filesystem>
#include <unistd.h>

#include "MyAppConfig.h"
#include "PlayerSettingsDlg.h"
#include "app_hooks.h"
#include "app_resources.h"
#include "label_part_bg.h"
#include "sbus_control.h"
#include "vistrel.h"


namespace fs = std::filesystem;

namespace {

QString iniPath()
{
    return MyAppConfig::defaultFileName();
}

// Writes the configuration file from "group/key=value;..." (play_video_on_start off).
void writeIni(const QString& overrides)
{
    QFile::remove(iniPath());
    QSettings s(iniPath(), QSettings::IniFormat);
    s.setIniCodec("utf-8");
    s.setValue("common/play_video_on_start", false);
    for (const QString& kv : overrides.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int eq = kv.indexOf(QLatin1Char('='));
        s.setValue(kv.left(eq), kv.mid(eq + 1));
    }
    s.sync();
}

QString iniValue(const QString& key)
{
    QSettings s(iniPath(), QSettings::IniFormat);
    s.setIniCodec("utf-8");
    return s.value(key).toString();
}

// Reads "object.property" of a dialog child as text ("checked", "currentText", ...).
QString widgetValue(QObject* root, const QString& path)
{
    const QStringList parts = path.split(QLatin1Char('.'));
    QObject* o = root->findChild<QObject*>(parts[0]);
    if (!o)
        return QStringLiteral("<missing>");
    const QVariant v = o->property(parts[1].toLatin1().constData());
    if (v.type() == QVariant::Bool)
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return v.toString();
}

// Copies res/ (style sheets, images) from the build output into the working folder.
void stageRes()
{
    const QByteArray bin = qgetenv("VISTREL_BIN_DIR");
    std::error_code ec;
    if (!bin.isEmpty())
        fs::copy(fs::path(bin.constData()) / "res", fs::current_path() / "res",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
}

Vistrel* startStation()
{
    auto* w = new Vistrel;
    Set_Main_Window(w);
    w->InitDialogs();
    w->InitConnections();
    QCoreApplication::processEvents();
    return w;
}

void stopStation(Vistrel* w)
{
    if (w->isVisible())
        w->close();
    Set_Main_Window(nullptr);
    delete w;
}

// Answers the next folder dialog: chooses `dir`, or cancels when it is empty.
void answerFolderDialog(const QString& dir, QString* title)
{
    QTimer::singleShot(200, [dir, title]() {
        auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dlg) {
            answerFolderDialog(dir, title);
            return;
        }
        *title = dlg->windowTitle();
        if (dir.isEmpty()) {
            dlg->reject();
        } else {
            dlg->setDirectory(dir);
            QMetaObject::invokeMethod(dlg, "accept");
        }
    });
}

// What Qt's own file dialog (the station's "打开录像" dialog is one) says: its "Look in" label
// and its cancel button.
QStringList qtFileDialogTexts()
{
    QFileDialog fd(nullptr);
    fd.setOption(QFileDialog::DontUseNativeDialog);
    auto* look = fd.findChild<QLabel*>(QStringLiteral("lookInLabel"));
    auto* box = fd.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QPushButton* cancel = box ? box->button(QDialogButtonBox::Cancel) : nullptr;
    return {look ? look->text() : QString(), cancel ? cancel->text().remove(QLatin1Char('&')) : QString()};
}

// A style sheet of the staged resources ("res/<name>").
QString sheet(const char* name)
{
    QFile f(QStringLiteral("res/") + QLatin1String(name));
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

// The size the dialog's form gives it.
QSize formSize()
{
    QDialog form;
    Ui_dialogSettings ui;
    ui.setupUi(&form);
    return form.size();
}

} // namespace

class SettingsDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qApp->setQuitOnLastWindowClosed(false);
        InitAppResources();
        stageRes();
        QVERIFY2(QFile::exists(QStringLiteral("translations/Translation_en.qm")), "test translation not staged");
        QVERIFY(QFile::exists(QStringLiteral("res/setting_night.qss")));
    }

    // ---- record into widgets and back --------------------------------------------------------
    void recordAndWidgets_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<QString>("shown");      // object.property=value;...
        QTest::addColumn<QString>("saved");      // group/key=value;... after close and exit
        QTest::newRow("defaults")
            << ""
            << "rbtn_videoWin1.checked=true;cb_playOnStart.checked=false;rbtn_scaleQualHigh_3.checked=true;"
               "checkBox_16.enabled=true;rbtn_scaleQualLow_4.checked=true;cbb_recSaveIntvl.currentText=10;"
               "checkBox_4.checked=true;horizontalSlider.value=10;horizontalSlider.maximum=20;"
               "cbb_selLang.currentIndex=0;comboBox_12.currentIndex=1;comboBox_3.currentIndex=1;comboBox_8.currentIndex=9"
            << "common/video_display_mode=0;dataSave/record_interval=10;dataSave/telemetry_saving_option=15;"
               "common/js_sensitivity=10;common/send_single=true;common/platform_type=0";
        QTest::newRow("display mode out of range")
            << "common/video_display_mode=4" << "rbtn_videoWin1.checked=true;rbtn_videoWinLR.checked=false"
            << "common/video_display_mode=0";
        QTest::newRow("display mode top-bottom")
            << "common/video_display_mode=3" << "rbtn_videoWinTB.checked=true" << "common/video_display_mode=3";
        QTest::newRow("intervals not offered")
            << "dataSave/record_interval=15;dataSave/telemetry_saving_interval=2"
            << "cbb_recSaveIntvl.currentText=30;cbb_telemSaveIntvl.currentText=2"
            << "dataSave/record_interval=30;dataSave/telemetry_saving_interval=2";
        QTest::newRow("saving option extra bits")
            << "dataSave/telemetry_saving_option=31"
            << "checkBox.checked=true;checkBox_2.checked=true;checkBox_3.checked=true;checkBox_4.checked=true"
            << "dataSave/telemetry_saving_option=15";
        QTest::newRow("saving option subset")
            << "dataSave/telemetry_saving_option=5" << "checkBox.checked=true;checkBox_2.checked=false;checkBox_3.checked=true"
            << "dataSave/telemetry_saving_option=5";
        QTest::newRow("sensitivity above range")
            << "common/js_sensitivity=50;common/js_enable=true;common/js_pitch_reverse=true"
            << "horizontalSlider.value=20;checkBox_12.checked=true;checkBox_13.checked=false;checkBox_14.checked=true"
            << "common/js_sensitivity=20;common/js_enable=true;common/js_pitch_reverse=true";
        QTest::newRow("platform out of range")
            << "common/platform_type=2" << "rbtn_scaleQualLow_4.checked=true" << "common/platform_type=0";
        QTest::newRow("two-axis platform")
            << "common/platform_type=1" << "rbtn_scaleQualHigh_4.checked=true" << "common/platform_type=1";
        QTest::newRow("periodic protocol")
            << "common/send_single=false"
            << "rbtn_scaleQualLow_3.checked=true;checkBox_16.enabled=false" << "common/send_single=false";
        QTest::newRow("unknown language")
            << "common/language=7" << "cbb_selLang.currentIndex=0" << "common/language=0";
        QTest::newRow("folders and fps")
            << "dataSave/default_video_saving_directory=/tmp/rec;decode/show_fps=true;common/play_video_on_start=true"
            << "le_recSaveDir.text=/tmp/rec;le_recSaveDir.readOnly=true;cb_dispFrmFreq.checked=true;cb_playOnStart.checked=true"
            << "dataSave/default_video_saving_directory=/tmp/rec;decode/show_fps=true;common/play_video_on_start=true";
    }

    void recordAndWidgets()
    {
        QFETCH(QString, ini);
        QFETCH(QString, shown);
        QFETCH(QString, saved);
        writeIni(ini);
        auto* dlg = new PlayerSettingsDlg(nullptr);
        for (const QString& check : shown.split(QLatin1Char(';'))) {
            const int eq = check.indexOf(QLatin1Char('='));
            QCOMPARE(widgetValue(dlg, check.left(eq)), check.mid(eq + 1));
        }
        dlg->close();
        delete dlg;
        for (const QString& check : saved.split(QLatin1Char(';'))) {
            const int eq = check.indexOf(QLatin1Char('='));
            QCOMPARE(iniValue(check.left(eq)), check.mid(eq + 1));
        }
    }

    void everyCloseCopiesWidgetsWithoutWriting()
    {
        writeIni(QString());
        auto* dlg = new PlayerSettingsDlg(nullptr);
        const QByteArray before = [] { QFile f(iniPath()); f.open(QIODevice::ReadOnly); return f.readAll(); }();
        dlg->ui.rbtn_videoWin2->setChecked(true);
        dlg->ui.cb_dispFrmFreq->setChecked(true);
        dlg->ui.cbb_recSaveIntvl->setCurrentIndex(0);
        dlg->ui.cbb_telemSaveIntvl->setCurrentIndex(2);
        dlg->ui.checkBox_2->setChecked(false);
        dlg->ui.checkBox_12->setChecked(true);
        dlg->ui.checkBox_13->setChecked(true);
        dlg->ui.horizontalSlider->setValue(7);
        dlg->ui.rbtn_scaleQualLow_3->setChecked(true);
        dlg->ui.cbb_selTheme->setCurrentIndex(1);
        // Every way of closing copies the widgets (and writes no file): Esc, the title strip's
        // close button, a close by the window manager; each twice gives the same record.
        const std::function<void()> closers[] = {
            [dlg] { QTest::keyClick(dlg, Qt::Key_Escape); },
            [dlg] { dlg->ui.toolButton->click(); },
            [dlg] { dlg->windowHandle()->close(); },
        };
        for (const auto& closeIt : closers) {
            for (int i = 0; i < 2; ++i) {
                dlg->m_config->video_display_mode = 0;
                dlg->m_config->theme = 0;
                dlg->show();
                QVERIFY(QTest::qWaitForWindowExposed(dlg));
                closeIt();
                QTRY_VERIFY(!dlg->isVisible());
                const MyAppConfig* c = dlg->m_config;
                QCOMPARE(c->video_display_mode, 1);
                QCOMPARE(c->show_fps, true);
                QCOMPARE(c->record_interval, 1);
                QCOMPARE(c->telemetry_saving_interval, 5);
                QCOMPARE(c->telemetry_saving_option, 13);
                QCOMPARE(c->js_enable, true);
                QCOMPARE(c->js_yaw_reverse, true);
                QCOMPARE(c->js_sensitivity, 7);
                QCOMPARE(c->send_single, false);
                QCOMPARE(c->theme, 1);
            }
        }
        const QByteArray after = [] { QFile f(iniPath()); f.open(QIODevice::ReadOnly); return f.readAll(); }();
        QCOMPARE(after, before);
        delete dlg;
        QCOMPARE(iniValue("common/video_display_mode"), QStringLiteral("1"));
        QCOMPARE(iniValue("common/js_sensitivity"), QStringLiteral("7"));
    }

    // ---- on the screen ---------------------------------------------------------------------------
    // On a large screen the dialog takes its full size and no page scrolls; on a field laptop
    // or at a large scale factor (1366 x 768 at 1.5 is 910 x 512) it lies whole in the work
    // area and every button of every page scrolls into view inside the dialog.
    void fitsTheWorkArea_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::newRow("1920 x 1080") << QRect(0, 0, 1920, 1080);
        QTest::newRow("1366 x 768") << QRect(0, 0, 1366, 768);
        QTest::newRow("1280 x 720 (2560 x 1440 at 2)") << QRect(0, 0, 1280, 720);
        QTest::newRow("910 x 512 below a panel") << QRect(0, 24, 910, 512);
    }
    void fitsTheWorkArea()
    {
        QFETCH(QRect, area);
        writeIni(QString());
        PlayerSettingsDlg dlg(nullptr);
        dlg.setStyleSheet(sheet("setting_day.qss"));  // as the station shows it: its pages styled
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        const QSize full = dlg.fullSize();
        QVERIFY2(full.width() >= 1400 && full.height() >= 700,
                 qPrintable(QStringLiteral("%1 x %2").arg(full.width()).arg(full.height())));
        dlg.fitToArea(area);
        QTRY_VERIFY2(area.contains(dlg.geometry()),
                     qPrintable(QStringLiteral("dialog at %1,%2 %3 x %4").arg(dlg.x()).arg(dlg.y())
                                    .arg(dlg.width()).arg(dlg.height())));
        const bool roomy = area.width() >= full.width() && area.height() >= full.height();
        // Where there is room, at least the full size (a page whose texts widen it at run time
        // gets its room when shown), and that is the form's own size.
        if (roomy) {
            QVERIFY(dlg.width() >= full.width() && dlg.height() >= full.height());
            QCOMPARE(full, formSize());
            QCOMPARE(dlg.size(), formSize());
        }
        // The title strip's close button is in the dialog.
        QVERIFY(dlg.rect().contains(QRect(dlg.ui.toolButton->mapTo(&dlg, QPoint(0, 0)), dlg.ui.toolButton->size())));
        // The pages scroll inside the dialog: the scroll area holds the page stack.
        QScrollArea* scroll = dlg.pageScroll();
        QCOMPARE(scroll->widget(), static_cast<QWidget*>(dlg.ui.stackedWidget));
        dlg.layout()->activate();
        QTRY_VERIFY(dlg.rect().contains(QRect(scroll->mapTo(&dlg, QPoint(0, 0)), scroll->size())));
        // Every button of every page scrolls into view (the firmware page's "清屏" and
        // "进入固件升级模式" among them); on a large screen no page scrolls.
        for (int row = 0; row < PlayerSettingsDlg::kPageCount; ++row) {
            QWidget* page = dlg.ui.stackedWidget->widget(row);
            if (page == dlg.ui.page_encoder)
                continue;
            dlg.ui.widget_title->setCurrentRow(row);
            QCoreApplication::processEvents();
            dlg.layout()->activate();
            QCoreApplication::processEvents();
            if (roomy)
                QTRY_VERIFY2(!scroll->horizontalScrollBar()->isVisible() && !scroll->verticalScrollBar()->isVisible(),
                             qPrintable(page->objectName() + QStringLiteral(" scrolls on a large screen: view %1 x %2, page needs %3 x %4")
                                            .arg(scroll->viewport()->width()).arg(scroll->viewport()->height())
                                            .arg(dlg.ui.stackedWidget->minimumSizeHint().width()).arg(dlg.ui.stackedWidget->minimumSizeHint().height())));
            for (QAbstractButton* b : page->findChildren<QAbstractButton*>()) {
                if (!b->isVisibleTo(page))
                    continue;
                // A button inside a scrolling part of its own page scrolls there.
                bool nested = false;
                for (QWidget* p = b->parentWidget(); p && p != page && !nested; p = p->parentWidget())
                    nested = qobject_cast<QAbstractScrollArea*>(p) != nullptr;
                if (nested)
                    continue;
                // What the button draws (a box stretched by its layout draws at its left).
                const QSize drawn = b->size().boundedTo(b->sizeHint());
                const QPoint at = b->mapTo(dlg.ui.stackedWidget, QPoint(drawn.width() / 2, drawn.height() / 2));
                scroll->ensureVisible(at.x(), at.y(), drawn.width() / 2 + 1, drawn.height() / 2 + 1);
                QCoreApplication::processEvents();
                const QRect inView(b->mapTo(scroll->viewport(), QPoint(0, 0)), drawn);
                QVERIFY2(scroll->viewport()->rect().contains(inView),
                         qPrintable(QStringLiteral("%1 on %2 not reachable: at %3,%4 in a view of %5 x %6")
                                        .arg(b->objectName(), page->objectName()).arg(inView.x()).arg(inView.y())
                                        .arg(scroll->viewport()->width()).arg(scroll->viewport()->height())));
            }
        }
    }

    // On a 1920 x 1080 screen the dialog has its form's size with every page, in either theme
    // and language, as the station shows it (its theme's sheet on the dialog), and no page
    // scrolls.
    void formSizeOnALargeScreen_data()
    {
        QTest::addColumn<int>("theme");
        QTest::addColumn<int>("language");
        QTest::newRow("day, Chinese") << 0 << 0;
        QTest::newRow("night, Chinese") << 1 << 0;
        QTest::newRow("day, English") << 0 << 1;
        QTest::newRow("night, English") << 1 << 1;
    }
    void formSizeOnALargeScreen()
    {
        QFETCH(int, theme);
        QFETCH(int, language);
        writeIni(QStringLiteral("common/theme=%1").arg(theme));
        Vistrel* w = startStation();
        PlayerSettingsDlg* dlg = w->m_settingsDlg;
        dlg->setPayloadWebAddress(QString());
        QVERIFY(!dlg->styleSheet().isEmpty());
        if (language)
            dlg->switchLanguage(1);
        dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(dlg));
        const QRect area(0, 0, 1920, 1080);
        dlg->fitToArea(area);
        QVERIFY(area.contains(dlg->geometry()));
        QScrollArea* scroll = dlg->pageScroll();
        for (int row = 0; row < PlayerSettingsDlg::kPageCount; ++row) {
            dlg->ui.widget_title->setCurrentRow(row);
            QCoreApplication::processEvents();
            dlg->layout()->activate();
            QCoreApplication::processEvents();
            const QString page = dlg->ui.stackedWidget->currentWidget()->objectName();
            QVERIFY2(dlg->size() == formSize(),
                     qPrintable(QStringLiteral("%1: dialog %2 x %3").arg(page).arg(dlg->width()).arg(dlg->height())));
            QVERIFY2(!scroll->horizontalScrollBar()->isVisible() && !scroll->verticalScrollBar()->isVisible(),
                     qPrintable(page + QStringLiteral(" scrolls")));
        }
        dlg->hide();
        stopStation(w);
    }

    // ---- live accessors ------------------------------------------------------------------------
    void decoderList_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("stored");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<int>("flag");
        QTest::addColumn<int>("savedIndex");
        QTest::newRow("software and QSV") << 5 << 1 << QStringList{"软解码", "QSV解码"} << 4 << 1;
        QTest::newRow("software only") << 1 << 1 << QStringList{"软解码"} << 1 << 0;
        QTest::newRow("all three") << 7 << 1 << QStringList{"软解码", "CUDA解码", "QSV解码"} << 2 << 1;
        QTest::newRow("none") << 0 << 1 << QStringList{} << 1 << -1;
    }

    void decoderList()
    {
        QFETCH(int, mask);
        QFETCH(int, stored);
        QFETCH(QStringList, items);
        QFETCH(int, flag);
        QFETCH(int, savedIndex);
        writeIni(QStringLiteral("decode/decode_method=%1").arg(stored));
        PlayerSettingsDlg dlg(nullptr);
        dlg.initDecoderList(mask);
        dlg.retranslate();
        QStringList shown;
        for (int i = 0; i < dlg.ui.cbb_decMethod->count(); ++i)
            shown << dlg.ui.cbb_decMethod->itemText(i);
        QCOMPARE(shown, items);
        QCOMPARE(dlg.decodeMethodMask(), flag);
        dlg.close();
        QCOMPARE(dlg.m_config->decode_method, savedIndex);
    }

    void stationDecodesWithTheShownDecoder()
    {
        // The stored decode_method is the row of the list; the station opens streams with the
        // decoder of that row, whatever decoders the machine lists.
        writeIni(QStringLiteral("decode/decode_method=1"));
        Vistrel* w = startStation();
        PlayerSettingsDlg* dlg = w->m_settingsDlg;
        const struct { int mask; int flag; } rows[] = {{5, 4}, {7, 2}, {1, 1}, {0, 1}};
        for (const auto& r : rows) {
            dlg->initDecoderList(r.mask);
            QCOMPARE(int(w->VideoDecodeFlag()), r.flag);
        }
        stopStation(w);
    }

    void payloadWebAddressFromTheFile()
    {
        writeIni(QStringLiteral("connection/payload_web_address=http://10.1.2.3:8080/cfg"));
        {
            PlayerSettingsDlg dlg(nullptr);
            QCOMPARE(dlg.payloadWebAddress(), QStringLiteral("http://10.1.2.3:8080/cfg"));
            QVERIFY(dlg.m_config->save());
        }
        QCOMPARE(iniValue("connection/payload_web_address"), QStringLiteral("http://10.1.2.3:8080/cfg"));
        writeIni(QString());
        {
            PlayerSettingsDlg dlg(nullptr);
            QCOMPARE(dlg.payloadWebAddress(), QStringLiteral("http://192.168.144.25/"));
            QVERIFY(dlg.m_config->save());
        }
        QVERIFY(iniValue("connection/payload_web_address").isEmpty()); // never written
    }

    void liveAccessors()
    {
        writeIni(QStringLiteral("common/js_sensitivity=5"));
        PlayerSettingsDlg dlg(nullptr);
        QVERIFY(dlg.isSendSingle());
        QVERIFY(!dlg.isTelemetrySendPeriodic());
        dlg.ui.checkBox_16->setChecked(true);
        QVERIFY(dlg.isTelemetrySendPeriodic());
        // Periodic protocol: the telemetry box is cleared and disabled at once.
        dlg.ui.rbtn_scaleQualLow_3->setChecked(true);
        QVERIFY(!dlg.isSendSingle());
        QVERIFY(!dlg.isTelemetrySendPeriodic());
        QVERIFY(!dlg.ui.checkBox_16->isEnabled());
        dlg.ui.rbtn_scaleQualHigh_3->setChecked(true);
        QVERIFY(dlg.ui.checkBox_16->isEnabled());
        JoystickSettings js = dlg.joystickSettings();
        QCOMPARE(js.enable, false);
        QCOMPARE(js.sensitivity, 0.25f);
        dlg.ui.checkBox_12->setChecked(true);
        dlg.ui.checkBox_13->setChecked(true);
        dlg.ui.horizontalSlider->setValue(99);
        js = dlg.joystickSettings();
        QVERIFY(js.enable && js.yawReverse && !js.pitchReverse);
        QCOMPARE(js.sensitivity, 1.0f);
        dlg.ui.cbb_selLang->setCurrentIndex(1);
        QCOMPARE(dlg.languageIndex(), 1);
        // The folder naming field follows its radio.
        QVERIFY(!dlg.ui.lineEdit_11->isEnabled());
        dlg.ui.rbtn_scaleQualLow_5->setChecked(true);
        QVERIFY(dlg.ui.lineEdit_11->isEnabled());
    }

    // ---- folders -------------------------------------------------------------------------------
    void folderChoosers()
    {
        writeIni(QStringLiteral("dataSave/default_telemetry_saving_directory=/nowhere/telem"));
        PlayerSettingsDlg dlg(nullptr);
        const QString chosen = QDir::current().absoluteFilePath(QStringLiteral("chosen_dir"));
        QVERIFY(QDir().mkpath(chosen));
        const struct {
            void (PlayerSettingsDlg::*choose)();
            QLineEdit* field;
            QString* key;
            const char* title;
        } rows[] = {
            {&PlayerSettingsDlg::chooseRecordDir, dlg.ui.le_recSaveDir, &dlg.m_config->default_video_saving_directory,
             "请选择录像默认保存路径"},
            {&PlayerSettingsDlg::choosePhotoDir, dlg.ui.le_recOpenDir, &dlg.m_config->default_record_open_directory,
             "请选择拍照默认保存路径"},
            {&PlayerSettingsDlg::chooseTelemetryDir, dlg.ui.le_telemSaveDir,
             &dlg.m_config->default_telemetry_saving_directory, "请选择遥测信息默认保存路径"},
        };
        for (const auto& r : rows) {
            const QString before = *r.key;
            QCOMPARE(r.field->text(), before);
            QString title;
            answerFolderDialog(QString(), &title);
            (dlg.*r.choose)();
            QCOMPARE(title, QString::fromUtf8(r.title));
            QCOMPARE(*r.key, before);
            QCOMPARE(r.field->text(), before);
            answerFolderDialog(chosen, &title);
            (dlg.*r.choose)();
            QCOMPARE(QDir(*r.key).canonicalPath(), QDir(chosen).canonicalPath());
            QCOMPARE(r.field->text(), *r.key);
        }
        // The button is wired to the chooser.
        QString title;
        answerFolderDialog(QString(), &title);
        dlg.ui.pushButton_11->click();
        QCOMPARE(title, QStringLiteral("请选择遥测信息默认保存路径"));
    }

    // The three "打开文件夹" buttons show their own folders through the desktop's handler (the
    // real opener, a handler script of the test's); a folder not made yet, or one the desktop
    // cannot open, gets a warning that names it.
    void folderOpeners()
    {
        test_support::DesktopHandler desktop;
        QVERIFY(desktop.ok());
        const QString base = QDir::current().absoluteFilePath(QStringLiteral("opened_dirs"));
        QDir(base).removeRecursively();
        writeIni(QStringLiteral("dataSave/default_video_saving_directory=%1/rec;"
                                "dataSave/default_record_open_directory=%1/photo;"
                                "dataSave/default_telemetry_saving_directory=%1/telem").arg(base));
        PlayerSettingsDlg dlg(nullptr);
        QStringList boxes;
        QTimer closer;
        connect(&closer, &QTimer::timeout, [&boxes]() {
            if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                boxes << box->windowTitle() + '|' + test_support::DialogLabelText(box).remove(QChar(0x200B));
                box->done(QDialog::Accepted);
            }
        });
        closer.start(50);
        const struct { QPushButton* button; QString folder; } rows[] = {
            {dlg.ui.pushButton_7, base + "/rec"}, {dlg.ui.pushButton_10, base + "/photo"},
            {dlg.ui.pushButton_12, base + "/telem"}};
        for (const auto& r : rows) {
            boxes.clear();
            r.button->click();
            QCOMPARE(boxes, QStringList{QStringLiteral("警告|文件夹尚未创建：\n") + r.folder});
        }
        for (const auto& r : rows) {
            QVERIFY(QDir().mkpath(r.folder));
            boxes.clear();
            r.button->click();
            QVERIFY2(desktop.waitFor(desktop.opened(r.folder)), qPrintable(desktop.log().join('|')));
            QVERIFY(desktop.waitFor(desktop.closed(r.folder)));
            // The opener has ended and the dialog has heard it: no warning.
            QTRY_COMPARE_WITH_TIMEOUT(platform::openersWatched(), 0, 20000);
            QCOMPARE(boxes, QStringList{});
        }
        QCOMPARE(desktop.log().size(), 6); // each button opened only its own folder
        desktop.setUnregistered(true);
        dlg.ui.pushButton_10->click();
        QTRY_COMPARE_WITH_TIMEOUT(boxes, QStringList{QStringLiteral("警告|无法打开：\n%1\n桌面没有能打开它的程序。")
                                                         .arg(base + "/photo")}, 20000);
    }

    // ---- joystick page ---------------------------------------------------------------------------
    void joystickRows()
    {
        writeIni(QString());
        Vistrel* w = startStation();
        PlayerSettingsDlg* dlg = w->m_settingsDlg;
        QVERIFY(dlg->joystickAxisRows().isEmpty());
        QVERIFY(dlg->joystickButtonCombos().isEmpty());
        dlg->on_js_connect_change(true, 12, 0x1234, 0x03);
        const QList<QWidget*> axes = dlg->joystickAxisRows();
        QCOMPARE(axes.size(), 4);
        QStringList names;
        for (QWidget* row : axes)
            names << qobject_cast<QLabel*>(row->layout()->itemAt(0)->widget())->text();
        QCOMPARE(names, (QStringList{"X", "Y", "Z", "R"}));
        QCOMPARE(axes[0]->parentWidget(), dlg->ui.widget_35);
        QCOMPARE(axes[2]->parentWidget(), dlg->ui.widget_36);
        const QList<QComboBox*> combos = dlg->joystickButtonCombos();
        QCOMPARE(combos.size(), 12);
        QCOMPARE(combos[5]->parentWidget()->parentWidget(), dlg->ui.widget_32);
        QCOMPARE(combos[6]->parentWidget()->parentWidget(), dlg->ui.widget_33);
        QCOMPARE(dlg->ui.pushButton_49->text(), QStringLiteral("按键 1"));
        QCOMPARE(dlg->ui.pushButton_29->text(), QStringLiteral("按键 6"));
        QCOMPARE(dlg->ui.pushButton_52->text(), QStringLiteral("按键 7"));
        QCOMPARE(dlg->ui.pushButton_30->text(), QStringLiteral("PushButton"));
        QCOMPARE(combos[0]->count(), 12);
        QCOMPARE(combos[0]->itemText(1), QStringLiteral("归中"));
        QCOMPARE(combos[0]->currentIndex(), 0);
        QCOMPARE(dlg->m_config->js_btn_cmd_map.value(0x1234).size(), 12);
        QCOMPARE(dlg->m_config->js_rocker_cmd_map.value(0x1234).size(), 4);

        // Assign and use: button 2 centres, axis Z steers the pitch.
        combos[2]->setCurrentIndex(1);
        qobject_cast<QComboBox*>(axes[2]->layout()->itemAt(1)->widget())->setCurrentIndex(2);
        QCOMPARE(dlg->m_config->js_btn_cmd_map.value(0x1234).at(2).toInt(), 1);
        w->link().m_lastCmdCode = 0;
        dlg->onJoystickButton(2);
        QCOMPARE(w->link().m_lastCmdCode, 0x71);
        w->link().m_lastCmdCode = 0;
        dlg->onJoystickButton(0);   // unassigned
        dlg->onJoystickButton(40);  // no such button
        QCOMPARE(w->link().m_lastCmdCode, 0);
        QCOMPARE(dlg->onJoystickAxis(2, 0.8f), 2);
        auto* bar = dynamic_cast<label_part_bg*>(axes[2]->layout()->itemAt(0)->widget());
        QVERIFY(bar);
        QCOMPARE(bar->ratio(), double(0.8f));
        QCOMPARE(dlg->onJoystickAxis(0, 0.5f), 0);
        QCOMPARE(dlg->onJoystickAxis(4, 0.5f), -1);
        QCOMPARE(dlg->onJoystickAxis(9, 0.5f), -1);

        // Blink while shown: the label goes and comes back.
        dlg->ui.widget_title->setCurrentRow(3);
        dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(dlg));
        dlg->onJoystickButton(1);
        QVERIFY(dlg->ui.pushButton_48->isHidden());
        QTRY_VERIFY_WITH_TIMEOUT(!dlg->ui.pushButton_48->isHidden(), 1000);
        dlg->hide();

        // Unplug and plug again: the same assignments, the same entry counts.
        dlg->on_js_connect_change(false, 12, 0x1234, 0x03);
        QVERIFY(dlg->joystickAxisRows().isEmpty());
        dlg->on_js_connect_change(true, 12, 0x1234, 0x03);
        QCOMPARE(dlg->joystickButtonCombos().at(2)->currentIndex(), 1);
        QCOMPARE(dlg->joystickButtonCombos().at(2)->count(), 12);
        QCOMPARE(qobject_cast<QComboBox*>(dlg->joystickAxisRows().at(2)->layout()->itemAt(1)->widget())->count(), 3);
        QCOMPARE(dlg->onJoystickAxis(2, 0.5f), 2);

        // Another model: two axes, X left and Y right, three buttons.
        dlg->on_js_connect_change(true, 3, 0x99, 0);
        QCOMPARE(dlg->joystickAxisRows().size(), 2);
        QCOMPARE(dlg->joystickAxisRows().at(1)->parentWidget(), dlg->ui.widget_36);
        QCOMPARE(dlg->joystickButtonCombos().size(), 3);
        QCOMPARE(dlg->joystickButtonCombos().at(0)->currentIndex(), 0);
        QCOMPARE(dlg->ui.pushButton_52->text(), QStringLiteral("按键 2"));
        QCOMPARE(dlg->ui.pushButton_51->text(), QStringLiteral("按键 3"));
        stopStation(w);
        // Both models' assignments are in the saved file.
        const QString saved = iniValue("common/js_btn_cmd_map");
        QSettings s(iniPath(), QSettings::IniFormat);
        const QByteArray json = QJsonDocument(s.value("common/js_btn_cmd_map").toJsonArray()).toJson();
        QVERIFY2(json.contains("4660") && json.contains("153"), json.constData());
    }

    // One action, one name: a joystick action that a button of the main form runs too reads as
    // that button in the station's own English translation.
    void joystickActionsNamedAsTheMainFormButtons()
    {
        writeIni(QString());
        Vistrel* w = startStation();
        PlayerSettingsDlg* dlg = w->m_settingsDlg;
        QTranslator english;
        QVERIFY(english.load(qEnvironmentVariable("VISTREL_BIN_DIR") + QStringLiteral("/translations/Translation_en.qm")));
        qApp->installTranslator(&english);
        w->Retranslate();
        dlg->on_js_connect_change(true, 1, 0x55, 0);
        const QComboBox* actions = dlg->joystickButtonCombos().value(0);
        QVERIFY(actions);
        const struct { int action; QPushButton* button; } rows[] = {
            {2, w->ui.pushButton_106}, // stow, 0x74
            {5, w->ui.pushButton_131}, // video switch, 0x31
            {6, w->ui.pushButton_107}, // look down, 0x73
        };
        for (const auto& r : rows) {
            QVERIFY(r.button->text() != QString::fromUtf8(dlg->joystickActions().at(r.action).name));
            QCOMPARE(actions->itemText(r.action), r.button->text());
        }
        qApp->removeTranslator(&english);
        stopStation(w);
    }

    void joystickEntriesOutsideTheTable()
    {
        // A damaged file: entries past the action table and the role list run nothing, show no
        // entry, and stay as stored.
        writeIni(QString());
        Vistrel* w = startStation();
        PlayerSettingsDlg* dlg = w->m_settingsDlg;
        dlg->m_config->js_btn_cmd_map[0x77] = QVariantList{99, -3, 1};
        dlg->m_config->js_rocker_cmd_map[0x77] = QVariantList{7, 2};
        dlg->on_js_connect_change(true, 3, 0x77, 0);
        const QList<QComboBox*> combos = dlg->joystickButtonCombos();
        QCOMPARE(combos.size(), 3);
        QCOMPARE(combos[0]->currentIndex(), -1);
        QCOMPARE(combos[1]->currentIndex(), -1);
        QCOMPARE(combos[2]->currentIndex(), 1);
        w->link().m_lastCmdCode = 0;
        dlg->onJoystickButton(0);
        dlg->onJoystickButton(1);
        QCOMPARE(w->link().m_lastCmdCode, 0);
        dlg->onJoystickButton(2);
        QCOMPARE(w->link().m_lastCmdCode, 0x71);
        const int role = dlg->onJoystickAxis(0, 0.9f);
        QVERIFY2(role != 1 && role != 2, qPrintable(QString::number(role)));
        QCOMPARE(dlg->onJoystickAxis(1, 0.9f), 2);
        QCOMPARE(dlg->m_config->js_btn_cmd_map.value(0x77), (QVariantList{99, -3, 1}));
        QCOMPARE(dlg->m_config->js_rocker_cmd_map.value(0x77), (QVariantList{7, 2}));
        // Picking an entry replaces the damaged one.
        combos[0]->setCurrentIndex(3);
        QCOMPARE(dlg->m_config->js_btn_cmd_map.value(0x77).at(0).toInt(), 3);
        stopStation(w);
    }

    // ---- language, theme, platform in the real main window -------------------------------------
    void languageThemePlatform()
    {
        writeIni(QStringLiteral("common/theme=0"));
        Vistrel* w = startStation();
        PlayerSettingsDlg* dlg = w->m_settingsDlg;
        // Start-up ran the Chinese switch: texts present, Qt's own dialogs in Chinese too.
        QCOMPARE(dlg->pageItem(0)->text(), QStringLiteral("设备管理"));
        QCOMPARE(qtFileDialogTexts(), (QStringList{QStringLiteral("查找范围："), QStringLiteral("取消")}));
        QCOMPARE(dlg->ui.cbb_selTheme->itemText(1), QStringLiteral("黑夜"));
        QCOMPARE(dlg->ui.comboBox_11->itemText(0), QStringLiteral("综控"));
        QCOMPARE(dlg->ui.comboBox_17->count(), 14);
        QCOMPARE(dlg->ui.comboBox_17->itemText(13), QStringLiteral("火控板"));
        QVERIFY(dlg->ui.label_73->text().isEmpty());
        QVERIFY(dlg->ui.textEdit_3->placeholderText().startsWith(QStringLiteral("1.选择升级模块;")));
        dlg->ui.cbb_selTheme->blockSignals(true);
        dlg->ui.cbb_selTheme->setCurrentIndex(1);
        dlg->ui.cbb_selTheme->blockSignals(false);
        dlg->ui.checkBox_3->setChecked(false);

        // The SBUS page labels its ranges when it is shown.
        auto rangeTexts = [](QWidget* range) {
            QStringList texts;
            for (QLabel* l : range->findChildren<QLabel*>())
                texts << l->text();
            return texts;
        };
        dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(dlg));
        dlg->ui.widget_title->setCurrentRow(2);  // the page change labels them at once
        QVERIFY(rangeTexts(dlg->ui.widget_9).contains(QStringLiteral("方位向左")));

        // English: form and dialog texts change, selections stay, the OSD language goes out.
        w->link().m_lastCmdCode = 0;
        dlg->switchLanguage(1);
        QCOMPARE(dlg->windowTitle(), QStringLiteral("Settings"));
        QCOMPARE(dlg->ui.label->text(), QStringLiteral("Language:"));
        QCOMPARE(dlg->pageItem(0)->text(), QStringLiteral("Device"));
        QCOMPARE(dlg->pageItem(9)->text(), QStringLiteral("Version"));
        QCOMPARE(dlg->ui.cbb_selLang->itemText(1), QStringLiteral("English"));
        QCOMPARE(dlg->ui.cbb_selTheme->itemText(0), QStringLiteral("Day"));
        QCOMPARE(dlg->ui.comboBox_11->itemText(0), QStringLiteral("Main control"));
        QCOMPARE(dlg->ui.cbb_selTheme->currentIndex(), 1);
        QVERIFY(!dlg->ui.checkBox_3->isChecked());
        QCOMPARE(dlg->ui.comboBox_13->currentIndex(), 1);
        QCOMPARE(dlg->osdColorLanguage(), 1 | 8);
        QCOMPARE(w->link().m_lastCmdCode, 0x37);
        QCOMPARE(qtFileDialogTexts(), (QStringList{QStringLiteral("Look in:"), QStringLiteral("Cancel")}));
        // The SBUS page texts, once shown, follow the language at once.
        QVERIFY(rangeTexts(dlg->ui.widget_9).contains(QStringLiteral("Left")));
        dlg->onPageChanged(2);
        QVERIFY(rangeTexts(dlg->ui.widget_9).contains(QStringLiteral("Left")));
        QVERIFY(rangeTexts(dlg->ui.widget_24).contains(QStringLiteral("拍照")));
        dlg->hide();
        // A second switch within 100 ms keeps one timer.
        const int first = dlg->languageTimerId();
        QVERIFY(first != 0);
        dlg->switchLanguage(1);
        QVERIFY(dlg->languageTimerId() != 0);
        QTRY_COMPARE_WITH_TIMEOUT(dlg->languageTimerId(), 0, 1000);

        // Joystick rows follow the language too.
        dlg->on_js_connect_change(true, 2, 7, 0);
        QCOMPARE(dlg->ui.pushButton_49->text(), QStringLiteral("Button 1"));
        QCOMPARE(dlg->ui.pushButton_52->text(), QStringLiteral("Button 2"));
        QCOMPARE(dlg->joystickButtonCombos().at(0)->itemText(1), QStringLiteral("Center"));
        QCOMPARE(qobject_cast<QComboBox*>(dlg->joystickAxisRows().at(0)->layout()->itemAt(1)->widget())->itemText(1),
                 QStringLiteral("Azimuth"));

        // Back to Chinese through the combo, as the operator does it.
        dlg->ui.cbb_selLang->setCurrentIndex(0);
        emit dlg->ui.cbb_selLang->activated(0);
        QCOMPARE(dlg->windowTitle(), QStringLiteral("设置"));
        QCOMPARE(dlg->pageItem(0)->text(), QStringLiteral("设备管理"));
        QCOMPARE(dlg->ui.cbb_selLang->itemText(1), QStringLiteral("英文"));
        QCOMPARE(dlg->ui.pushButton_49->text(), QStringLiteral("按键 1"));
        QCOMPARE(qtFileDialogTexts(), (QStringList{QStringLiteral("查找范围："), QStringLiteral("取消")}));
        QCOMPARE(dlg->ui.comboBox_13->currentIndex(), 0);
        QCOMPARE(dlg->languageIndex(), 0);

        // Theme: the dialog takes the night sheet and back.
        dlg->ui.cbb_selTheme->setCurrentIndex(0);
        QCOMPARE(dlg->styleSheet(), sheet("setting_day.qss"));
        dlg->ui.cbb_selTheme->setCurrentIndex(1);
        QCOMPARE(dlg->styleSheet(), sheet("setting_night.qss"));
        QVERIFY(!dlg->styleSheet().isEmpty());

        // Platform radios drive the main window's panels.
        dlg->ui.rbtn_scaleQualHigh_4->setChecked(true);
        QVERIFY(!w->ui.groupBox_33->isHidden());
        QVERIFY(w->ui.groupBox_36->isHidden());
        dlg->ui.rbtn_scaleQualLow_4->setChecked(true);
        QVERIFY(w->ui.groupBox_33->isHidden());
        QVERIFY(!w->ui.groupBox_36->isHidden());

        dlg->close();
        QCOMPARE(w->AppConfig()->theme, 1);
        QCOMPARE(w->AppConfig()->language, 0);
        QCOMPARE(w->AppConfig()->telemetry_saving_option, 11);
        stopStation(w);
        QCOMPARE(iniValue("common/theme"), QStringLiteral("1"));
    }

    // ---- pages -------------------------------------------------------------------------------------
    void pagesAndScreenshots()
    {
        writeIni(QString());
        Vistrel* w = startStation();
        PlayerSettingsDlg* dlg = w->m_settingsDlg;
        dlg->setPayloadWebAddress(QString());
        QCOMPARE(dlg->ui.widget_title->count(), 10);
        QCOMPARE(dlg->ui.stackedWidget->count(), 10);
        QCOMPARE(dlg->findChildren<SwitchControl*>().size(), 19);
        QCOMPARE(dlg->findChildren<sbus_control*>().size(), 10);
        QCOMPARE(dlg->findChildren<title_bar*>().size(), 9);
        QVERIFY((dlg->windowFlags() & Qt::FramelessWindowHint) != 0);
        dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(dlg));
        const char* const files[] = {"device", "encoder", "control", "joystick", "osd",
                                     "file",   "common",  "cmd",     "update",   "version"};
        dlg->on_js_connect_change(true, 12, 0x42, 0x03);
        // Each page shows something of its own, and the night theme is darker than the day one.
        auto lightness = [](const QImage& img) {
            qint64 sum = 0;
            for (int y = 0; y < img.height(); y += 4)
                for (int x = 0; x < img.width(); x += 4)
                    sum += qGray(img.pixel(x, y));
            return double(sum) / ((img.height() + 3) / 4 * ((img.width() + 3) / 4));
        };
        QVector<QImage> dayShots;
        for (int theme = 0; theme < 2; ++theme) {
            dlg->ui.cbb_selTheme->setCurrentIndex(theme);
            QImage previous;
            for (int row = 0; row < 10; ++row) {
                dlg->ui.widget_title->setCurrentRow(row);
                QCOMPARE(dlg->ui.stackedWidget->currentIndex(), row);
                QVERIFY(dlg->ui.stackedWidget->currentWidget()->isVisible());
                const QImage shot = dlg->grab().toImage().convertToFormat(QImage::Format_RGB32);
                QCOMPARE(shot.size(), dlg->size() * dlg->devicePixelRatioF());
                QVERIFY(dlg->width() >= 1450 && dlg->height() >= 730);
                QVERIFY2(shot != previous, files[row]);
                previous = shot;
                if (theme == 0) {
                    dayShots << shot;
                } else {
                    QVERIFY2(lightness(shot) + 30 < lightness(dayShots[row]),
                             qPrintable(QStringLiteral("%1: night %2, day %3").arg(QLatin1String(files[row]))
                                            .arg(lightness(shot)).arg(lightness(dayShots[row]))));
                }
                QVERIFY(shot.save(QStringLiteral("settings_%1_%2.png").arg(row).arg(QLatin1String(files[row]))
                                      .replace(QStringLiteral(".png"), theme ? QStringLiteral("_night.png") : QStringLiteral(".png"))));
            }
        }
        // The SBUS page labels its ranges each time it is shown.
        dlg->ui.widget_title->setCurrentRow(0);
        dlg->ui.widget_9->setTexts(QStringLiteral("x"), QStringLiteral("y"));
        dlg->ui.widget_24->setTexts(QStringLiteral("x"), QStringLiteral("y"));
        auto rangeTexts = [](QWidget* range) {
            QStringList texts;
            for (QLabel* l : range->findChildren<QLabel*>())
                texts << l->text();
            return texts;
        };
        QVERIFY(rangeTexts(dlg->ui.widget_9).contains(QStringLiteral("x")));
        dlg->ui.widget_title->setCurrentRow(2);
        QVERIFY(!rangeTexts(dlg->ui.widget_9).contains(QStringLiteral("x")));
        QVERIFY(rangeTexts(dlg->ui.widget_9).contains(QStringLiteral("方位向左")));
        QVERIFY(rangeTexts(dlg->ui.widget_9).contains(QStringLiteral("方位向右")));
        QVERIFY(rangeTexts(dlg->ui.widget_24).contains(QStringLiteral("录像")));
        QVERIFY(rangeTexts(dlg->ui.widget_24).contains(QStringLiteral("拍照")));
        // Without a web address the encoder page stays empty (the web view has its own test).
        dlg->ui.widget_title->setCurrentRow(1);
        QVERIFY(dlg->ui.page_encoder->children().isEmpty());
        // The close button closes (and copies).
        dlg->ui.rbtn_videoWinTB->setChecked(true);
        dlg->ui.toolButton->click();
        QVERIFY(!dlg->isVisible());
        QCOMPARE(w->AppConfig()->video_display_mode, 3);
        // Run modally from the main window's action, as the operator opens it; it reopens on the
        // last page and its close button ends the modal run.
        dlg->ui.cb_playOnStart->setChecked(true);
        bool wasModal = false;
        int shownRow = -1;
        QTimer::singleShot(300, [&]() {
            wasModal = QApplication::activeModalWidget() == dlg;
            shownRow = dlg->ui.stackedWidget->currentIndex();
            dlg->ui.toolButton->click();
        });
        w->OnFileSettings();
        QVERIFY(wasModal);
        QCOMPARE(shownRow, 1);
        QVERIFY(!dlg->isVisible());
        QCOMPARE(w->AppConfig()->play_video_on_start, true);
        stopStation(w);
    }

    void cleanupTestCase() { QFile::remove(iniPath()); }
};

int main(int argc, char** argv)
{
    test_support::UseWorkingFolderConfig();
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
    QApplication app(argc, argv);
    Install_Font_Substitutes();
    SettingsDialogTest tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_settings_dialog.moc"
