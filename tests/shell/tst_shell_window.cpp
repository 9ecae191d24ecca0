// The main window in-process, built with the same steps as main(): form census, retranslation,
// timer hub branches, start-up values, close handling and a screenshot of the whole window.
//
// Every file the test writes (its configuration file, the telemetry files it rotates, its
// screenshots) goes into a scratch folder of its own, made at its start and entered as its
// working folder, wherever the program was started from (a run by hand from the checkout's root
// once left them there). The folder is removed after a passing run and kept after a failure.
#include <QAbstractEventDispatcher>
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFormLayout>
#include <QFrame>
#include <QHostAddress>
#include <QJsonObject>
#include <QGroupBox>
#include <QLabel>
#include <QMetaMethod>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QSlider>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimerEvent>
#include <QToolBar>
#include <QToolButton>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include "sim_process.h"
#include "test_support.h"
#include "video_support.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "MyAppConfig.h"
#include "QMyEvent.h"
#include "MyTipDialog.h"
#include "MyTransDlg.h"
#include "PlayerSettingsDlg.h"
#include "QMyCmdBtn.h"
#include "QMyPlotDlg.h"
#include "QMyVideoWidget.h"
#include "SwitchControl.h"
#include "app_hooks.h"
#include "vistrel.h"

namespace fs = std::filesystem;

namespace {

QString iniPath()
{
    return MyAppConfig::defaultFileName();
}

// Writes "key=value;key=value" (keys with their group, "group/key") as the configuration file.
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

// The window as main() builds it.
Vistrel* startStation()
{
    auto* w = new Vistrel;
    Set_Main_Window(w);
    w->InitDialogs();
    w->InitConnections();
    qApp->installEventFilter(w);
    QCoreApplication::processEvents();
    return w;
}

void stopStation(Vistrel* w)
{
    if (w->isVisible())
        w->close();
    qApp->removeEventFilter(w);
    Set_Main_Window(nullptr);
    delete w;
}

QObject* formRoot(Vistrel* w, const QString& form)
{
    if (form == QLatin1String("main"))
        return w;
    if (form == QLatin1String("conn"))
        return &w->connectionPanel();
    if (form == QLatin1String("telem"))
        return &w->telemetryInfoPanel();
    if (form == QLatin1String("sei"))
        return &w->seiInfoPanel();
    return nullptr;
}

QObject* findIn(Vistrel* w, const QString& form, const QString& name)
{
    QObject* root = formRoot(w, form);
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    // The main form's objects: search the window but not inside the panels (names repeat).
    const auto all = root->findChildren<QObject*>(name);
    for (QObject* o : all) {
        bool inPanel = false;
        if (form == QLatin1String("main")) {
            for (QObject* p = o->parent(); p && p != w; p = p->parent())
                if (p == &w->connectionPanel() || p == &w->telemetryInfoPanel() || p == &w->seiInfoPanel()
                    || p == w->m_settingsDlg)
                    inPanel = true;
        }
        if (!inPanel)
            return o;
    }
    return nullptr;
}

// Reads "form/object/property" as text.
QString readValue(Vistrel* w, const QString& path)
{
    const QStringList parts = path.split(QLatin1Char('/'));
    if (parts.size() != 3)
        return QStringLiteral("<bad path>");
    QObject* o = parts[1] == QLatin1String("window") ? w : findIn(w, parts[0], parts[1]);
    if (!o)
        return QStringLiteral("<missing>");
    const QString prop = parts[2];
    if (prop == QLatin1String("toggled")) {
        auto* s = qobject_cast<SwitchControl*>(o);
        return s ? (s->isToggled() ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("<no switch>");
    }
    if (prop == QLatin1String("hidden")) {
        auto* wd = qobject_cast<QWidget*>(o);
        return wd ? (wd->isHidden() ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("<no widget>");
    }
    if (prop == QLatin1String("count")) {
        if (auto* sw = qobject_cast<QStackedWidget*>(o))
            return QString::number(sw->count());
        if (auto* cb = qobject_cast<QComboBox*>(o))
            return QString::number(cb->count());
    }
    if (prop == QLatin1String("orientation")) {
        auto* sp = qobject_cast<QSplitter*>(o);
        return sp ? QString::number(int(sp->orientation())) : QStringLiteral("<no splitter>");
    }
    const QVariant v = o->property(prop.toLatin1().constData());
    if (!v.isValid())
        return QStringLiteral("<no property>");
    if (v.type() == QVariant::Bool)
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return v.toString();
}

// Copies the runtime data the window reads from its working folder.
void stageRuntimeData()
{
    const QByteArray bin = qgetenv("VISTREL_BIN_DIR");
    if (bin.isEmpty())
        return;
    std::error_code ec;
    for (const char* d : {"res", "translations"}) {
        const fs::path from = fs::path(bin.constData()) / d;
        if (fs::exists(from, ec))
            fs::copy(from, fs::current_path() / d,
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    }
}

} // namespace

class ShellWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qApp->setQuitOnLastWindowClosed(false);
        stageRuntimeData();
    }

    // ---- pure functions ----------------------------------------------------------------------
    void ipPrefix_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("ipv4") << "192.168.1.25" << "192.168.1";
        QTest::newRow("no dot") << "localhost" << "localhost";
        QTest::newRow("trailing dot") << "10.0.0." << "10.0.0";
        QTest::newRow("empty") << "" << "";
    }
    void ipPrefix()
    {
        QFETCH(QString, text);
        QFETCH(QString, prefix);
        QCOMPARE(Vistrel::IpPrefix(text), prefix);
    }

    void matchLocalAddress_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QStringList>("locals");
        QTest::addColumn<int>("index");
        QTest::newRow("second entry") << "192.168.1.108" << QStringList{"10.0.0.2", "192.168.1.9"} << 1;
        QTest::newRow("first of two") << "10.0.0.7" << QStringList{"10.0.0.2", "10.0.0.3"} << 0;
        QTest::newRow("no match") << "172.16.0.1" << QStringList{"10.0.0.2", "192.168.1.9"} << -1;
        QTest::newRow("device without dot") << "payload" << QStringList{"10.0.0.2", "payload"} << 1;
        QTest::newRow("empty list") << "10.0.0.7" << QStringList{} << -1;
    }
    void matchLocalAddress()
    {
        QFETCH(QString, device);
        QFETCH(QStringList, locals);
        QFETCH(int, index);
        QCOMPARE(Vistrel::MatchLocalAddress(device, locals), index);
    }

    void localAddressChoices_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QStringList>("locals");
        QTest::addColumn<QStringList>("offered");
        const QStringList both{"127.0.0.1", "10.0.0.2"};
        QTest::newRow("loopback left out") << "192.168.144.108" << both << QStringList{"10.0.0.2"};
        QTest::newRow("no match, still out") << "172.16.0.1" << QStringList{"127.0.0.1", "10.0.0.2", "127.0.1.1"}
                                             << QStringList{"10.0.0.2"};
        QTest::newRow("only loopback") << "192.168.144.108" << QStringList{"127.0.0.1"} << QStringList{"127.0.0.1"};
        QTest::newRow("device on loopback") << "127.0.0.1" << both << both;
        QTest::newRow("empty") << "10.0.0.7" << QStringList{} << QStringList{};
    }
    void localAddressChoices()
    {
        QFETCH(QString, device);
        QFETCH(QStringList, locals);
        QFETCH(QStringList, offered);
        QCOMPARE(Vistrel::LocalAddressChoices(locals, device), offered);
    }

    void localAddressesFromInterfaces()
    {
        const QStringList a = Vistrel::LocalIpv4Addresses();
        QVERIFY(a.contains(QStringLiteral("127.0.0.1")));
        for (const QString& s : a)
            QCOMPARE(QHostAddress(s).protocol(), QAbstractSocket::IPv4Protocol);
    }

    // ---- form census -------------------------------------------------------------------------
    void formCensus_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("cls");
        const struct { const char* form; const char* names; const char* cls; } rows[] = {
            {"main", "centralWidget title test_4 test_2 widget_video widget_6 widget_5 widget_map widget_9", "QWidget"},
            {"main", "widget_stat", "QFrame"},
            {"main", "stackedWidget tabWidget", "QStackedWidget"},
            {"main", "splitter splitter_2 splitter_3", "QSplitter"},
            {"main", "videoWin1 videoWin2", "QMyVideoWidget"},
            {"main", "toolButton toolButton_2 toolButton_3", "QToolButton"},
            {"main", "mainToolBar toolBar_2", "QToolBar"},
            {"main", "statusBar", "QStatusBar"},
            {"main", "action_fileOpenAvi action_ctrlRec action_ctrlSingleSnap action_connection "
                     "action_fileSettings action_videoWin1 action_videoWin2 action_videoWinLR "
                     "action_videoWinTB action_chartAna action_telemetry_info action_map action_sei", "QAction"},
            {"main", "m_btnPagePrev m_btnPageNext", "QPushButton"},
            {"main", "page_3 page page_2 tab_test tab_ctl_ex", "QWidget"},
            {"main", "radioButton_13 radioButton_14 radioButton_15 radioButton_17", "QRadioButton"},
            {"main", "comboBox comboBox_2 comboBox_3 comboBox_4 comboBox_5 comboBox_6 comboBox_7 comboBox_8 "
                     "comboBox_9 comboBox_10 comboBox_11 comboBox_13 comboBox_14 comboBox_15", "QComboBox"},
            {"main", "widget widget_2 widget_3 widget_4 widget_8 widget_81", "SwitchControl"},
            {"main", "lineEdit lineEdit_2 lineEdit_3 lineEdit_4 lineEdit_5 lineEdit_6 lineEdit_7 lineEdit_8 "
                     "lineEdit_9 lineEdit_10 lineEdit_11 lineEdit_12 lineEdit_13 lineEdit_14 lineEdit_15 "
                     "lineEdit_16 lineEdit_19 lineEdit_21 lineEdit_211", "QLineEdit"},
            {"main", "horizontalSlider", "QSlider"},
            {"main", "groupBox_30 groupBox_33 groupBox_36", "QGroupBox"},
            {"main", "pushButton_24 pushButton_109 pushButton_1571", "QMyCmdBtn"},
            {"main", "label_102 label_logo label_140 m_fldTrackSource m_fldRecvFdbk m_fldRecvFdbk_17 "
                     "label_save_config_val label_2 label_71 label_hdzs_val label_qdq_temp", "QLabel"},
            {"main", "m_btnStatPane m_btnCtrlPane", "QPushButton"},
            {"main", "m_panePlayCtrl", "QLabel"},
            {"conn", "ui_connection", "common_dlg"},
            {"conn", "widget_30", "QWidget"},
            {"conn", "toolButton", "QToolButton"},
            {"conn", "cbb_stream_type comboBox_2 comboBox cbb_ctrlSerialNo cbb_ctrlSerialBaudRate "
                     "cbb_ctrlSerialNo_2 cbb_ctrlSerialBaudRate_2", "QComboBox"},
            {"conn", "le_ctrlVideoIpPort1 le_ctrlVideoIpAddr2 le_ctrlVideoIpPort2 cbb_ctrlConnIpAddr "
                     "cbb_ctrlConnIpPort cbb_ctrlConnLocalPort", "QLineEdit"},
            {"conn", "radioButton_13 radioButton_14", "QRadioButton"},
            {"conn", "pushButton_22 pushButton_23 pushButton_24 pushButton_25 pushButton_26 pushButton_27 "
                     "pushButton_28", "QPushButton"},
            {"telem", "ui_telemetry_info", "common_dlg"},
            {"telem", "widget_30", "QWidget"},
            {"telem", "toolButton", "QToolButton"},
            {"telem", "pushButton", "QPushButton"},
            {"sei", "ui_sei_info", "common_dlg"},
            {"sei", "widget_30", "QWidget"},
            {"sei", "toolButton", "QToolButton"},
            {"sei", "pushButton", "QPushButton"},
        };
        for (const auto& r : rows)
            for (const QString& n : QString::fromLatin1(r.names).split(QLatin1Char(' ')))
                QTest::newRow(qPrintable(QStringLiteral("%1/%2").arg(QLatin1String(r.form), n)))
                    << QString::fromLatin1(r.form) << n << QString::fromLatin1(r.cls);
    }
    void formCensus()
    {
        QFETCH(QString, form);
        QFETCH(QString, name);
        QFETCH(QString, cls);
        QObject* o = findIn(m_station, form, name);
        QVERIFY2(o, qPrintable(name + QStringLiteral(" missing")));
        if (cls == QLatin1String("QMyCmdBtn"))
            QVERIFY2(dynamic_cast<QMyCmdBtn*>(o), qPrintable(name + QStringLiteral(" is not a command button")));
        else if (cls == QLatin1String("QMyVideoWidget") || cls == QLatin1String("SwitchControl"))
            QCOMPARE(QString::fromLatin1(o->metaObject()->className()), cls);
        else
            QVERIFY2(o->inherits(cls.toLatin1().constData()),
                     qPrintable(name + QStringLiteral(" is a ") + QLatin1String(o->metaObject()->className())));
    }

    void slotList()
    {
        // 46 slots in their fixed order, no signals; the switch slots are reachable by signature.
        const QMetaObject& mo = Vistrel::staticMetaObject;
        QStringList names;
        for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
            const QMetaMethod m = mo.method(i);
            QVERIFY(m.methodType() != QMetaMethod::Signal);
            if (m.methodType() == QMetaMethod::Slot)
                names << QString::fromLatin1(m.methodSignature());
        }
        QCOMPARE(names.size(), 46);
        QCOMPARE(names.first(), QStringLiteral("OnFileSettings()"));
        QCOMPARE(names.at(23), QStringLiteral("on_action_connection()"));
        QCOMPARE(names.at(24), QStringLiteral("OnContSnapEnd(QString)"));
        QCOMPARE(names.mid(40), (QStringList{"on_toggled_ai(bool)", "on_toggled_li(bool)", "on_toggled_dzd(bool)",
                                             "on_toggled_dzwx(bool)", "on_toggled_auto_track(bool)",
                                             "on_toggled_cw(bool)"}));
    }

    void retranslationEmptiesExactlyTheNamedFields()
    {
        Vistrel* w = m_station;
        QStringList emptied{QStringLiteral("m_fldRecvFdbk"), QStringLiteral("label_save_config_val")};
        for (int i = 3; i <= 17; ++i)
            emptied << QStringLiteral("m_fldRecvFdbk_%1").arg(i);
        QCOMPARE(emptied.size(), 17);
        // Every value label of the three status pages gets a text; the title strip's fixed texts
        // are remembered.
        QList<QLabel*> values;
        for (QWidget* page : {w->ui.page_3, w->ui.page, w->ui.page_2})
            for (QFormLayout* f : page->findChildren<QFormLayout*>())
                for (int r = 0; r < f->rowCount(); ++r)
                    if (QLayoutItem* it = f->itemAt(r, QFormLayout::FieldRole))
                        if (auto* l = qobject_cast<QLabel*>(it->widget()))
                            values << l;
        QVERIFY(values.size() >= 17 + 27 + 28 - 17);
        for (QLabel* l : values)
            l->setText(QStringLiteral("v"));
        const QString program = w->ui.label_102->text();
        const QString tf = w->ui.label_140->text();
        w->Retranslate();
        for (QLabel* l : values)
            QCOMPARE(l->objectName() + QLatin1Char('=') + l->text(),
                     l->objectName() + QLatin1Char('=') + (emptied.contains(l->objectName()) ? QString() : QStringLiteral("v")));
        QCOMPARE(w->ui.label_102->text(), program);
        QCOMPARE(w->ui.label_140->text(), tf);
        QCOMPARE(w->ui.toolButton->text(), QStringLiteral("..."));
        // The control-page combos have their texts, display mode and OSD their start items.
        QCOMPARE(w->ui.comboBox_4->itemText(0), QStringLiteral("白热"));
        QCOMPARE(w->ui.comboBox_5->itemText(7), QStringLiteral("7"));
        QCOMPARE(w->ui.comboBox_10->currentIndex(), 1);
        QCOMPARE(w->ui.comboBox_11->currentIndex(), 2);
    }

    // ---- timer hub ---------------------------------------------------------------------------
    void timerHubBranches()
    {
        Vistrel* w = m_station;
        MyAppConfig* cfg = w->AppConfig();
        auto tick = [w](int id) {
            QTimerEvent ev(id);
            QCoreApplication::sendEvent(w, &ev);
        };
        // The link's send, navigation and stop timers are the link object's own.
        auto linkTick = [w](int id) {
            QTimerEvent ev(id);
            QCoreApplication::sendEvent(&w->link(), &ev);
        };
        const int far = 3600 * 1000;  // timers that never fire during the test

        // Recording split with no window recording: the timer ends.
        w->m_recSplitTimerId = w->startTimer(far);
        tick(w->m_recSplitTimerId);
        QCOMPARE(w->m_recSplitTimerId, 0);

        // Pacing queue with an empty queue: the rate falls by one step, never below the minimum,
        // and the timer is restarted at the new rate's interval (Qt may hand out the old id
        // again, so the window's registered timers are what shows the restart). Each video
        // window paces with its own queue and timer.
        for (VideoWindow& v : w->m_video) {
            auto paceInterval = [&v]() {
                int interval = -1, count = 0;
                for (const auto& t : QAbstractEventDispatcher::instance()->registeredTimers(&v))
                    if (t.timerId == v.m_paceTimerId) {
                        interval = t.interval;
                        ++count;
                    }
                return count == 1 ? interval : -1;
            };
            auto paceTick = [&v](int id) {
                QTimerEvent ev(id);
                QCoreApplication::sendEvent(&v, &ev);
            };
            v.frameQueue().setFps(cfg->show_fps_min + 1.5f * cfg->show_fps_modify);
            v.m_paceTimerId = v.startTimer(far);
            const int timersBefore = QAbstractEventDispatcher::instance()->registeredTimers(&v).size();
            QCOMPARE(paceInterval(), far);
            paceTick(v.m_paceTimerId);
            QCOMPARE(v.frameQueue().fps(), cfg->show_fps_min + 0.5f * cfg->show_fps_modify);
            QVERIFY(v.m_paceTimerId > 0);
            QCOMPARE(paceInterval(), v.frameQueue().intervalMs());
            QVERIFY(paceInterval() < far);
            QCOMPARE(QAbstractEventDispatcher::instance()->registeredTimers(&v).size(), timersBefore);
            for (int i = 0; i < 5; ++i)
                paceTick(v.m_paceTimerId);
            QCOMPARE(v.frameQueue().fps(), cfg->show_fps_min);
            QCOMPARE(paceInterval(), v.frameQueue().intervalMs());
            QCOMPARE(QAbstractEventDispatcher::instance()->registeredTimers(&v).size(), timersBefore);
            v.killTimer(v.m_paceTimerId);
            v.m_paceTimerId = 0;
        }

        // Poll: the side tabs follow the control area's visibility.
        w->ui.tabWidget->show();
        w->m_ctrlTabsHolder->hide();
        tick(w->m_pollTimerId);
        QVERIFY(w->m_ctrlTabsHolder->isVisible());
        w->ui.tabWidget->hide();
        tick(w->m_pollTimerId);
        QVERIFY(!w->m_ctrlTabsHolder->isVisible());

        // Telemetry rotation: the open files are closed, the timer keeps running.
        w->m_telemRotateTimerId = w->startTimer(far);
        w->m_telemDatFile = new QFile(QStringLiteral("rot.dat"));
        w->m_telemCsvFile = new QFile(QStringLiteral("rot_params.csv"));
        QVERIFY(w->m_telemDatFile->open(QIODevice::WriteOnly));
        tick(w->m_telemRotateTimerId);
        QVERIFY(!w->m_telemDatFile && !w->m_telemCsvFile);
        QVERIFY(w->m_telemRotateTimerId > 0);
        w->killTimer(w->m_telemRotateTimerId);
        w->m_telemRotateTimerId = 0;

        // Stop timer: one tick, then the member is none.
        w->StartCmdStopTimer();
        QVERIFY(w->link().m_cmdStopTimerId > 0);
        linkTick(w->link().m_cmdStopTimerId);
        QCOMPARE(w->link().m_cmdStopTimerId, 0);

        // Recording clock with nothing busy: counts once, hides the tips and ends.
        w->m_recSeconds = 41;
        w->m_recClockTimerId = w->startTimer(far);
        w->m_video[0].tip()->show();
        tick(w->m_recClockTimerId);
        QCOMPARE(w->m_recSeconds, 42);
        QCOMPARE(w->m_recClockTimerId, 0);
        QVERIFY(w->m_video[0].tip()->isHidden());
        // ... with window 1 recording: the tip blinks and shows the time; the clock keeps running.
        w->m_video[0].recording = true;
        w->m_recClockTimerId = w->startTimer(far);
        w->m_video[0].tip()->show();
        tick(w->m_recClockTimerId);  // the time is written while visible, then the tip blinks off
        QCOMPARE(w->m_video[0].tip()->timeText()->text(), QStringLiteral("record 00:00:43"));
        QVERIFY(w->m_video[0].tip()->isHidden());
        tick(w->m_recClockTimerId);
        QVERIFY(!w->m_video[0].tip()->isHidden());
        QVERIFY(w->m_recClockTimerId > 0);
        w->m_video[0].recording = false;
        tick(w->m_recClockTimerId);
        QCOMPARE(w->m_recClockTimerId, 0);

        // Pane placement: ends once the status-pane button holder is placed (y other than 0).
        w->m_statPaneBtnHolder->move(w->m_statPaneBtnHolder->x(), 300);
        w->m_paneSlideTimerId = w->startTimer(far);
        tick(w->m_paneSlideTimerId);
        QCOMPARE(w->m_paneSlideTimerId, 0);

        // Zoom stops: each tick removes its own id; the list empties with the last.
        const int z1 = w->link().startTimer(far), z2 = w->link().startTimer(far);
        w->link().m_zoomStopTimers = {z1, z2};
        linkTick(z1);
        QCOMPARE(w->link().m_zoomStopTimers, QList<int>{z2});
        linkTick(z2);
        QVERIFY(w->link().m_zoomStopTimers.isEmpty());
    }

    void timerHubTickRunsItsOwnTimerOnly()
    {
        // While window 1 records with telemetry saved, the telemetry rotation and the recording
        // clock run together, each on its own timer: a tick of one does its own work and leaves
        // the others, and the video windows' watchdogs (timers of their own), as they were.
        Vistrel* w = m_station;
        const int far = 3600 * 1000;
        auto tick = [w](int id) {
            QTimerEvent ev(id);
            QCoreApplication::sendEvent(w, &ev);
        };
        w->m_video[0].recording = true;
        w->m_telemRotateTimerId = w->startTimer(far);
        w->m_recClockTimerId = w->startTimer(far);
        w->m_recSeconds = 5;
        w->m_video[0].frameDrawn = 1;
        w->m_telemDatFile = new QFile(QStringLiteral("one.dat"));
        tick(w->m_telemRotateTimerId);
        QVERIFY(!w->m_telemDatFile);                 // rotation
        QCOMPARE(w->m_recSeconds, 5);                // no clock
        QCOMPARE(int(w->m_video[0].frameDrawn), 1);  // no watchdog
        w->m_telemDatFile = new QFile(QStringLiteral("two.dat"));
        tick(w->m_recClockTimerId);
        QCOMPARE(w->m_recSeconds, 6);                // clock, still running (window 1 records)
        QVERIFY(w->m_recClockTimerId > 0);
        QVERIFY(w->m_telemDatFile);                  // no rotation
        QCOMPARE(int(w->m_video[0].frameDrawn), 1);  // no watchdog
        QVERIFY(w->m_telemRotateTimerId > 0 && w->m_recClockTimerId > 0);
        delete w->m_telemDatFile;
        w->m_telemDatFile = nullptr;
        w->m_video[0].recording = false;
        w->m_video[0].frameDrawn = 0;
        for (int* id : {&w->m_telemRotateTimerId, &w->m_recClockTimerId}) {
            w->killTimer(*id);
            *id = 0;
        }
        w->m_video[0].tip()->hide();

        // The link's own timers likewise: a one-shot command's stop and a zoom's stop run beside
        // the send timer; the stop's tick ends the stop alone, the zoom's tick its own stop.
        PayloadLink& link = w->link();
        auto running = [&link] {
            QList<int> ids;
            for (const auto& t : QAbstractEventDispatcher::instance()->registeredTimers(&link))
                ids << t.timerId;
            return ids;
        };
        auto linkTick = [&link](int id) {
            QTimerEvent ev(id);
            QCoreApplication::sendEvent(&link, &ev);
        };
        const int sendBefore = link.m_sendTimerId;
        const int send = link.startTimer(far);  // the periodic frame's timer, as StartSendTimers runs it
        link.m_sendTimerId = send;
        w->StartCmdStopTimer();
        const int stop = link.m_cmdStopTimerId;
        const int zoom = link.startTimer(far);
        link.m_zoomStopTimers = {zoom};
        linkTick(stop);
        QCOMPARE(link.m_cmdStopTimerId, 0);
        QCOMPARE(link.m_zoomStopTimers, QList<int>{zoom});
        QCOMPARE(link.m_sendTimerId, send);
        QVERIFY(running().contains(send) && running().contains(zoom) && !running().contains(stop));
        w->StartCmdStopTimer();
        const int stop2 = link.m_cmdStopTimerId;
        linkTick(zoom);
        QVERIFY(link.m_zoomStopTimers.isEmpty());
        QCOMPARE(link.m_cmdStopTimerId, stop2);
        QCOMPARE(link.m_sendTimerId, send);
        QVERIFY(running().contains(send) && running().contains(stop2) && !running().contains(zoom));
        linkTick(stop2);
        QCOMPARE(link.m_cmdStopTimerId, 0);
        link.killTimer(send);
        link.m_sendTimerId = sendBefore;
    }

    void timerHubUnknownIdDoesNothing()
    {
        Vistrel* w = m_station;
        const int z = w->link().startTimer(3600 * 1000);
        w->link().m_zoomStopTimers = {z};
        w->m_recSeconds = 9;
        w->m_video[0].frameDrawn = 1;
        const int poll = w->m_pollTimerId, stop = w->link().m_cmdStopTimerId, send = w->link().m_sendTimerId;
        const float fps = w->m_video[0].frameQueue().fps();
        const int unknown = z + 1000;
        QTimerEvent ev(unknown);
        QCoreApplication::sendEvent(w, &ev);
        QCoreApplication::sendEvent(&w->link(), &ev);
        for (VideoWindow& v : w->m_video)
            QCoreApplication::sendEvent(&v, &ev);
        QCOMPARE(w->link().m_zoomStopTimers, QList<int>{z});
        QCOMPARE(w->m_recSeconds, 9);
        QCOMPARE(int(w->m_video[0].frameDrawn), 1);
        QCOMPARE(w->m_pollTimerId, poll);
        QCOMPARE(w->link().m_cmdStopTimerId, stop);
        QCOMPARE(w->link().m_sendTimerId, send);
        QCOMPARE(w->m_video[0].frameQueue().fps(), fps);
        w->link().killTimer(z);
        w->link().m_zoomStopTimers.clear();
    }

    void stopTimerCoalesces()
    {
        // Two one-shot commands 50 ms apart: the second moves the stop, so one 100 ms coarse
        // timer runs, and the stop comes 100 ms after the second (a coarse timer may be 5 %
        // early), not 100 ms after the first; no timer is left afterwards. No event is
        // processed between the two starts, so only the second start can have moved the stop.
        Vistrel* w = m_station;
        PayloadLink& link = w->link();
        auto stopTimers = [&link] {
            QList<QAbstractEventDispatcher::TimerInfo> out;
            for (const auto& t : QAbstractEventDispatcher::instance()->registeredTimers(&link))
                if (t.interval == 100)
                    out << t;
            return out;
        };
        QCOMPARE(link.m_cmdStopTimerId, 0);
        QCOMPARE(stopTimers().size(), 0);
        w->StartCmdStopTimer();
        QTest::qSleep(50);
        QElapsedTimer sinceSecond;
        sinceSecond.start();
        w->StartCmdStopTimer();
        const QList<QAbstractEventDispatcher::TimerInfo> pending = stopTimers();
        QCOMPARE(pending.size(), 1);
        QCOMPARE(pending.first().timerId, link.m_cmdStopTimerId);
        QCOMPARE(pending.first().timerType, Qt::CoarseTimer);
        qint64 stoppedAt = -1;
        while (sinceSecond.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (link.m_cmdStopTimerId == 0) {
                stoppedAt = sinceSecond.elapsed();
                break;
            }
            QTest::qSleep(1);
        }
        // 95 ms at the earliest for the timer; the whole-millisecond clocks on both sides can
        // make that read a millisecond or two less. A stop left 100 ms after the first start
        // would come about 50 ms after the second.
        QVERIFY2(stoppedAt >= 90, qPrintable(QString::number(stoppedAt)));
        QCOMPARE(stopTimers().size(), 0);
    }

    // ---- start-up values -----------------------------------------------------------------------
    void startupValues_data()
    {
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("checks");
        QTest::newRow("defaults")
            << ""
            << "conn/le_ctrlVideoIpPort1/text=8001;conn/le_ctrlVideoIpPort2/text=14001;"
               "conn/cbb_ctrlConnIpPort/text=8000;conn/cbb_ctrlConnLocalPort/text=12001;"
               "conn/cbb_ctrlSerialBaudRate/currentText=115200;conn/cbb_ctrlSerialBaudRate_2/currentText=460800;"
               "conn/cbb_stream_type/currentIndex=0;conn/le_ctrlVideoIpPort1/enabled=false;"
               "conn/radioButton_13/checked=true;conn/cbb_ctrlConnLocalPort/enabled=true;conn/comboBox/enabled=true;"
               "main/lineEdit/text=5;main/lineEdit_2/text=5;main/lineEdit_3/text=20;"
               "main/horizontalSlider/maximum=20;main/horizontalSlider/value=10;"
               "main/comboBox_4/currentIndex=0;main/comboBox_2/currentIndex=4;main/comboBox_6/currentIndex=0;"
               "main/comboBox_3/currentIndex=2;main/window/windowTitle=Halvent;main/window/maximized=true;"
               "main/tabWidget/hidden=true;main/radioButton_15/checked=true;main/radioButton_17/checked=true;"
               "main/widget_3/toggled=true;main/action_videoWin1/checked=true;main/stackedWidget/count=2;"
               "main/groupBox_36/hidden=false;main/groupBox_33/hidden=true;main/pushButton_109/hidden=false;"
               "main/comboBox/hidden=true;main/widget_5/hidden=true;main/groupBox_30/hidden=true;"
               "main/lineEdit_211/enabled=false;main/pushButton_1571/enabled=false;"
               "main/m_btnCtrlPane/text=<;main/action_ctrlRec/shortcut=F9;main/action_ctrlSingleSnap/shortcut=F10";
        QTest::newRow("connection values")
            << "connection/video1_port=8123;connection/video2_port=14123;"
               "connection/destination_address=10.1.2.3;connection/destination_port=9001;"
               "connection/local_bind_port=12345;system_function/baudrate=9600;system_function/net_type=1;"
               "system_function/video_type=2;connection/video2_play_address=rtsp://10.9.8.7:554/live/track1"
            << "conn/le_ctrlVideoIpPort1/text=8123;conn/le_ctrlVideoIpPort2/text=14123;"
               "conn/cbb_ctrlConnIpAddr/text=10.1.2.3;conn/cbb_ctrlConnIpPort/text=9001;"
               "conn/cbb_ctrlConnLocalPort/text=12345;conn/cbb_ctrlSerialBaudRate/currentText=9600;"
               "conn/radioButton_14/checked=true;conn/radioButton_13/checked=false;"
               "conn/cbb_ctrlConnLocalPort/enabled=false;conn/comboBox/enabled=false;"
               "conn/cbb_stream_type/currentIndex=2;conn/le_ctrlVideoIpPort1/enabled=true;"
               "conn/le_ctrlVideoIpPort2/enabled=true;conn/le_ctrlVideoIpAddr2/text=10.9.8.7";
        QTest::newRow("rtsp keeps the whole window-2 address")
            << "system_function/video_type=0;connection/video2_play_address=rtsp://10.9.8.7:554/live/track1"
            << "conn/le_ctrlVideoIpAddr2/text=rtsp://10.9.8.7:554/live/track1;conn/comboBox_2/currentIndex=0";
        QTest::newRow("control values")
            << "servo_control/azimuth_speed=7;servo_control/pitch_speed=3;servo_control/max_speed=16;"
               "load_control/ir_pseudo_color_band=3;load_control/vl_zoom_level=6;load_control/lrf_cycle=2;"
               "identify_tracking/template_type=1;common/app_title=测试站"
            << "main/lineEdit/text=7;main/lineEdit_2/text=3;main/lineEdit_3/text=16;"
               "main/horizontalSlider/maximum=16;main/horizontalSlider/value=8;"
               "main/comboBox_4/currentIndex=3;main/comboBox_2/currentIndex=6;main/comboBox_6/currentIndex=2;"
               "main/comboBox_3/currentIndex=1;main/window/windowTitle=测试站";
        QTest::newRow("out of range values")
            << "system_function/net_type=7;system_function/video_type=9;load_control/ir_pseudo_color_band=99;"
               "load_control/lrf_cycle=-1;common/platform_type=5;common/theme=4;common/language=3;"
               "common/video_display_mode=7;system_function/baudrate=1234"
            << "conn/radioButton_13/checked=true;conn/cbb_stream_type/currentIndex=0;"
               "main/comboBox_4/currentIndex=0;main/comboBox_6/currentIndex=0;"
               "main/groupBox_36/hidden=false;main/groupBox_33/hidden=true;main/action_videoWin1/checked=true;"
               "conn/cbb_ctrlSerialBaudRate/currentText=115200;main/comboBox_4/itemText=白热";
        QTest::newRow("two-axis platform, layout top and bottom, navigation input")
            << "common/platform_type=1;common/video_display_mode=3;interface/recv_telemetry=true"
            << "main/groupBox_33/hidden=false;main/groupBox_36/hidden=true;main/pushButton_109/hidden=true;"
               "main/action_videoWinTB/checked=true;main/action_videoWin1/checked=false;"
               "main/splitter/orientation=2;main/stackedWidget/count=3";
    }
    void startupValues()
    {
        QFETCH(QString, config);
        QFETCH(QString, checks);
        // The main station of the other tests is closed for this one.
        stopStation(m_station);
        m_station = nullptr;
        writeIni(config);
        Vistrel* w = startStation();
        QStringList failures;
        for (const QString& c : checks.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const int eq = c.indexOf(QLatin1Char('='));
            const QString path = c.left(eq), want = c.mid(eq + 1);
            QString got;
            if (path == QLatin1String("main/window/maximized"))
                got = w->width() == w->screen()->availableGeometry().width() ? QStringLiteral("true") : QStringLiteral("false");
            else if (path == QLatin1String("main/comboBox_4/itemText"))
                got = w->ui.comboBox_4->itemText(0);
            else
                got = readValue(w, path);
            if (got != want)
                failures << QStringLiteral("%1: got '%2', want '%3'").arg(path, got, want);
        }
        stopStation(w);
        writeIni(QString());
        m_station = startStation();
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }

    void splitterDividedAtMaximizedSize()
    {
        Vistrel* w = m_station;
        // Maximized in the window's own state too (the title strip's restore button reads it),
        // at the screen's work area.
        QVERIFY(w->isMaximized());
        QCOMPARE(w->geometry(), w->screen()->availableGeometry());
        QVERIFY(w->m_splitterSized);
        w->ui.tabWidget->show();
        QCoreApplication::processEvents();
        const QList<int> sizes = w->ui.splitter_2->sizes();
        QCOMPARE(sizes.size(), 2);
        // The control area keeps its 530 px share of the maximized width.
        QVERIFY2(qAbs(sizes.at(1) - 530) <= 5, qPrintable(QString::number(sizes.at(1))));
        w->ui.tabWidget->hide();
    }

    void refusalsWithoutALink()
    {
        // Without a control link the plot dialog and telemetry saving refuse with a warning box
        // (closed here by a timer that finds the modal box), and nothing starts.
        Vistrel* w = m_station;
        QStringList seen;
        QTimer closer;
        connect(&closer, &QTimer::timeout, [&seen] {
            if (QWidget* m = QApplication::activeModalWidget()) {
                seen << m->windowTitle();
                m->close();
            }
        });
        closer.start(50);
        w->ToggleTelemetrySaving();
        QVERIFY(!w->m_telemSaving);
        QCOMPARE(w->m_telemRotateTimerId, 0);
        w->OnActionChartAnaTriggered();
        QVERIFY(w->m_plotDlg && w->m_plotDlg->isVisible());
        QMyPlotDlg* first = w->m_plotDlg;
        w->OnActionChartAnaTriggered();
        QCOMPARE(w->m_plotDlg, first);
        w->m_plotDlg->OnStartPlot();
        QVERIFY(!w->m_plotDlg->isPlotting());
        w->m_plotDlg->hide();
        closer.stop();
        QCOMPARE(seen, (QStringList{QStringLiteral("警告"), QStringLiteral("警告")}));
    }

    void laterShowsBuildNothingAgain()
    {
        Vistrel* w = m_station;
        const int holders = w->findChildren<MyTransDlg*>().size();
        MyTransDlg* overlay = w->m_markerOverlay;
        QPushButton* statBtn = w->m_btnStatPane;
        w->hide();
        w->showMinimized();
        QCoreApplication::processEvents();
        w->showMaximized();
        QCoreApplication::processEvents();
        QCOMPARE(w->findChildren<MyTransDlg*>().size(), holders);
        QCOMPARE(w->m_markerOverlay, overlay);
        QCOMPARE(w->m_btnStatPane, statBtn);
    }

    // ---- automatic connection ------------------------------------------------------------------
    void autoConnectAfterFirstShow()
    {
        // With play_video_on_start set, nothing connects while the set-up runs; 2 s after the
        // first show video window 1 plays its stream and the network control link reaches the
        // payload.
        stopStation(m_station);
        m_station = nullptr;
        Sim sim({QStringLiteral("payload"), QStringLiteral("--transport"), QStringLiteral("udp"),
                 QStringLiteral("--print")});
        QVERIFY(sim.ok());
        const int simPort = sim.WaitEvent(QStringLiteral("ready")).value("port").toInt();
        QVERIFY(simPort > 0);
        const int videoPort = FreeUdpPort();
        // A prepared stream, repeated: it keeps its rate however busy the machine is (a live
        // encoder falls behind there).
        const QString file = MakeStreamFile(QStringLiteral("h264"), QDir::current().absoluteFilePath(QStringLiteral("auto.h264")), 10);
        QVERIFY(!file.isEmpty());
        StreamSender stream;
        QVERIFY(stream.startFile(file, videoPort));
        writeIni(QStringLiteral("common/play_video_on_start=true;common/send_single=true;"
                                "system_function/video_type=1;system_function/net_type=0;"
                                "connection/video1_play_address=127.0.0.1;connection/video1_port=%1;"
                                "connection/destination_address=127.0.0.1;connection/destination_port=%2;"
                                "connection/local_bind_port=%3")
                     .arg(videoPort).arg(simPort).arg(FreeUdpPort()));

        auto* w = new Vistrel;
        Set_Main_Window(w);
        w->InitDialogs();
        QElapsedTimer sinceShow;  // the first show runs inside the wiring step
        sinceShow.start();
        w->InitConnections();
        qApp->installEventFilter(w);
        m_station = w;
        QVERIFY(w->isVisible());
        QVERIFY(!w->VideoWindowActive(1));
        QCOMPARE(w->GetLinkState(), 0);

        qint64 linkAt = -1;
        QVERIFY(WaitUntil([&] {
            if (w->GetLinkState() != 0 && linkAt < 0)
                linkAt = sinceShow.elapsed();
            return linkAt >= 0;
        }, 20000));
        // A single-shot 2 s timer (coarse: up to 5 % early).
        QVERIFY2(linkAt >= 1900, qPrintable(QString::number(linkAt)));
        QCOMPARE(w->GetLinkState(), 2);  // the network link of the panel, UDP
        QVERIFY(w->VideoWindowActive(1));
        QVERIFY(WaitUntil([&] { return w->m_video[0].playing && w->m_video[0].stats().drawn >= 10; }, 20000));
        QCOMPARE(w->connectionForm().pushButton_22->text(), QStringLiteral("关闭"));

        // A command now reaches the payload.
        auto* videoSwitch = w->ui.tabWidget->findChild<QAbstractButton*>(QStringLiteral("pushButton_131"));
        QVERIFY(videoSwitch);
        QTest::mouseClick(videoSwitch, Qt::LeftButton);
        QJsonObject f;
        do
            f = sim.WaitEvent(QStringLiteral("frame"), 10000);
        while (!f.isEmpty() && f.value("code").toInt() != 0x31);
        QCOMPARE(f.value("kind").toString(), QStringLiteral("var"));
        QCOMPARE(f.value("data").toString(), QStringLiteral("00000000"));

        stopStation(w);
        m_station = nullptr;
        stream.stop();
        writeIni(QString());
        m_station = startStation();
    }

    // ---- close handling ------------------------------------------------------------------------
    void closeWritesBackAndReleasesThePointer()
    {
        Vistrel* w = m_station;
        m_station = nullptr;
        QCOMPARE(g_main_window.load(), static_cast<QObject*>(w));
        w->link().m_sendTimerId = w->link().startTimer(3600 * 1000);
        const int port1 = w->AppConfig()->video1_port;
        w->connectionForm().le_ctrlVideoIpPort1->setText(QStringLiteral("not a port"));
        w->connectionForm().cbb_ctrlConnIpPort->setText(QStringLiteral("9100"));
        w->connectionForm().radioButton_14->setChecked(true);
        w->ui.lineEdit_3->setText(QStringLiteral("33"));
        w->ui.comboBox_4->setCurrentIndex(7);
        // A UDP stream type shows only the host of window 2's address: that shown host does not
        // replace the configured address.
        const QString address2 = w->AppConfig()->video2_play_address;
        w->connectionForm().cbb_stream_type->setCurrentIndex(1);
        w->connectionForm().le_ctrlVideoIpAddr2->setText(QUrl(address2).host());
        w->close();
        QVERIFY(!g_main_window.load());
        QCOMPARE(w->link().m_sendTimerId, -1);
        QCOMPARE(w->link().m_navTimerId, -1);
        MyAppConfig* cfg = w->AppConfig();
        QCOMPARE(cfg->video1_port, port1);  // a field that holds no port keeps the stored one
        QCOMPARE(cfg->destination_port, 9100);
        QCOMPARE(cfg->net_type, 1);
        QCOMPARE(cfg->max_speed, 33);
        QCOMPARE(cfg->ir_pseudo_color_band, 7);
        QCOMPARE(cfg->video2_play_address, address2);
        QCOMPARE(cfg->video_type, 1);
        qApp->removeEventFilter(w);
        delete w;
        QSettings s(iniPath(), QSettings::IniFormat);
        QCOMPARE(s.allKeys().size(), 42);
        QCOMPARE(s.value("connection/destination_port").toInt(), 9100);
        QCOMPARE(s.value("system_function/net_type").toInt(), 1);
        QCOMPARE(s.value("servo_control/max_speed").toInt(), 33);
        writeIni(QString());
        m_station = startStation();
    }

    void postedEventsAfterCloseAreReleased()
    {
        // A library thread posting after the close finds no window and frees its block itself.
        Vistrel* w = m_station;
        m_station = nullptr;
        w->close();
        void* block = AllocEventBlock(60);
        QVERIFY(block);
        QVERIFY(!PostMainWindowEvent(EVT_POD_TELEMETRY, block, 0));
        qApp->removeEventFilter(w);
        delete w;
        writeIni(QString());
        m_station = startStation();
    }

    // ---- screenshot ----------------------------------------------------------------------------
    void screenshot()
    {
        Vistrel* w = m_station;
        // Status pane and control area shown, as an operator opens them.
        w->m_btnStatPane->click();
        w->m_btnCtrlPane->click();
        QTest::qWait(600);
        QVERIFY(!w->ui.widget_stat->isHidden());
        QVERIFY(w->ui.tabWidget->isVisible());
        const QPixmap shot = w->screen()->grabWindow(0);
        QCOMPARE(shot.size(), QSize(1920, 1080));
        QVERIFY(shot.save(QStringLiteral("shell_window.png")));
        const QByteArray out = qgetenv("VISTREL_SCREENSHOT");
        if (!out.isEmpty())
            QVERIFY(shot.save(QString::fromLocal8Bit(out)));
        // The three panels, each on its frameless dialog (shown modeless for the picture).
        const struct { common_dlg* dlg; const char* file; } panels[] = {
            {&w->connectionPanel(), "shell_connection.png"},
            {&w->telemetryInfoPanel(), "shell_telemetry_info.png"},
            {&w->seiInfoPanel(), "shell_sei_info.png"},
        };
        for (const auto& p : panels) {
            p.dlg->show();
            QTest::qWait(300);
            QVERIFY(p.dlg->isVisible());
            QVERIFY((p.dlg->windowFlags() & Qt::FramelessWindowHint) != 0);
            QVERIFY(w->screen()->grabWindow(0).save(QString::fromLatin1(p.file)));
            p.dlg->hide();
        }
    }

    void cleanupTestCase()
    {
        if (m_station)
            stopStation(m_station);
        m_station = nullptr;
    }

    void init()
    {
        if (!m_station) {
            QFile::remove(iniPath());
            writeIni(QString());
            m_station = startStation();
        }
    }

private:
    Vistrel* m_station = nullptr;
};

int main(int argc, char** argv)
{
    // Run from a copy in the working folder, so the configuration file is this test's own.
    // The X keyboard library reads past the end of a string it hands to strndup, which the
    // strict string checks of the address sanitizer report; they are turned off for this
    // process only (the station's own code keeps every other check).
    if (!getenv("VISTREL_TEST_RELOCATED")) {
        std::string asan = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
        asan += ":strict_string_checks=0";
        setenv("ASAN_OPTIONS", asan.c_str(), 1);
    }
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/vistrel-shell_window-XXXXXX"));
    if (!scratch.isValid() || !QDir::setCurrent(scratch.path())) {
        fprintf(stderr, "no scratch folder: %s\n", qPrintable(scratch.errorString()));
        return 1;
    }
    test_support::UseWorkingFolderConfig();
    Set_Application_Attributes();  // as main() does
    QApplication app(argc, argv);
    Install_Default_Font();
    Install_Font_Substitutes();
    ShellWindow tc;
    QTEST_SET_MAIN_SOURCE_PATH
    const int failed = QTest::qExec(&tc, argc, argv);
    if (failed) {
        scratch.setAutoRemove(false);
        fprintf(stderr, "scratch folder kept: %s\n", qPrintable(scratch.path()));
    }
    return failed;
}

#include "tst_shell_window.moc"
