// Command buttons and setting controls of the control pages against the payload simulator over
// UDP: the exact frames each one sends, the periodic and send-once modes, the stops, and the
// send timers.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QAbstractEventDispatcher>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSlider>
#include <QStackedWidget>
#include <QTest>
#include <QWheelEvent>

#include "MyAppConfig.h"
#include "MyTransDlg.h"
#include "QMyCmdBtn.h"
#include "PlayerSettingsDlg.h"
#include "SwitchControl.h"
#include "linkui_support.h"
#include "sim_frames.h"
#include "vistrel.h"

using test_support::VarFrameText;

class TestCommands : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Vistrel> w;
    SimPeer sim;
    ModalCloser* closer = nullptr;
    QStringList m_startupFrames;  // what the station sent while it started

    // Chooses an item of a combo box's list as the operator does: shows the control area at the
    // combo's page, opens the list and clicks the item. False when the list did not close on
    // the click. The scan-mode combos are on the two-axis platform's panel.
    bool choose(QComboBox* box, int item)
    {
        QStackedWidget* area = w->ui.tabWidget;
        QWidget* page = box;
        while (page->parentWidget() != area)
            page = page->parentWidget();
        area->setCurrentWidget(page);
        area->show();
        const bool twoAxis = w->ui.groupBox_33->isAncestorOf(box);
        if (twoAxis)
            w->ShowPlatformPanel(1);
        const auto restore = qScopeGuard([this, area, twoAxis] {
            area->hide();
            if (twoAxis)
                w->ShowPlatformPanel(w->AppConfig()->platform_type);
        });
        if (!box->isVisible())
            return false;
        box->showPopup();
        QAbstractItemView* view = box->view();
        const QModelIndex index = view->model()->index(item, box->modelColumn());
        view->scrollTo(index);
        // An item's rectangle may reach past the list's width: the part the operator sees.
        const QPoint at = view->visualRect(index).intersected(view->viewport()->rect()).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        return SimPeer::waitUntil([view] { return !view->isVisible(); }, 3000);
    }

    QAbstractButton* button(const QString& name)
    {
        auto* b = w->ui.tabWidget->findChild<QAbstractButton*>(name);
        if (!b)
            qFatal("no button %s", qPrintable(name));
        return b;
    }
    void setSendSingle(bool on)
    {
        // The mode as the settings dialog offers it ("单次" / "周期"), and in the record that
        // the dialog answers from while its page is not there.
        w->AppConfig()->send_single = on;
        for (QRadioButton* r : w->m_settingsDlg->findChildren<QRadioButton*>()) {
            if (r->text() == QStringLiteral("单次") && on)
                r->setChecked(true);
            else if (r->text() == QStringLiteral("周期") && !on)
                r->setChecked(true);
        }
        w->StartSendTimers();  // as the settings dialog does on a change
        QCOMPARE(w->m_settingsDlg->isSendSingle(), on);
    }
    void press(QAbstractButton* b) { QTest::mousePress(b, Qt::LeftButton); }
    void release(QAbstractButton* b) { QTest::mouseRelease(b, Qt::LeftButton); }
    void click(QAbstractButton* b)
    {
        press(b);
        release(b);
    }
    // Var frames other than the navigation record, as "code:data".
    QStringList varFrames() const
    {
        return test_support::VarFrameTexts(sim.frames(), [](const QJsonObject& f) {
            return f.value("code").toInt() != 0x402 && f.value("code").toInt() != kFenceCode;
        });
    }
    QList<QJsonObject> fixedFrames() const
    {
        QList<QJsonObject> out;
        for (const QJsonObject& f : sim.frames())
            if (IsFixed(f))
                out << f;
        return out;
    }
    // The fixed frames that arrived after a marker (SendFenceMarker), in order.
    QList<QJsonObject> fixedAfter(const QString& marker) const
    {
        const QList<QJsonObject> all = sim.frames();
        QList<QJsonObject> out;
        const int m = MarkerIndex(all, marker);
        if (m < 0)
            return out;
        for (int i = m + 1; i < all.size(); ++i)
            if (IsFixed(all[i]))
                out << all[i];
        return out;
    }
    // No stop is pending in the station, and everything it sent has reached the simulator.
    bool settled()
    {
        return SimPeer::waitUntil([&] { return w->link().m_cmdStopTimerId == 0 && w->link().m_zoomStopTimers.isEmpty(); }, 10000)
            && Fence(w.get(), sim);
    }
    // Ids of the window's timers that run at the send period (40 ms).
    QList<int> sendPeriodTimers() const
    {
        QList<int> ids;
        for (const auto& t : QAbstractEventDispatcher::instance()->registeredTimers(&w->link()))
            if (t.interval == 40)
                ids << t.timerId;
        return ids;
    }
    void openUdpLink()
    {
        OpenUdpLinkTo(w.get(), sim.port());
        QCOMPARE(w->link().m_linkState, 2);
    }

    // Every control a command button reads, as the button table's rows expect them: the mode
    // ("gyro" for the gyro steps, else frame), the combos, and each typed field a sound value.
    void fillControls(const QString& mode)
    {
        Ui_VistrelClass& u = w->ui;
        u.lineEdit_3->setText("100");  // the speed's top, which the slider then takes
        u.horizontalSlider->setMaximum(100);
        u.horizontalSlider->setValue(20);
        (mode == QLatin1String("gyro") ? u.radioButton_14 : u.radioButton_13)->setChecked(true);
        u.comboBox->setCurrentIndex(u.comboBox->findText("5"));
        u.comboBox_2->setCurrentIndex(3);
        u.comboBox_6->setCurrentIndex(1);
        u.lineEdit->setText("12.5");
        u.lineEdit_2->setText("-10");
        u.lineEdit_4->setText("192");
        u.lineEdit_5->setText("168");
        u.lineEdit_16->setText("1");
        u.lineEdit_19->setText("20");
        u.lineEdit_24->setText("7");
        u.lineEdit_6->setText("255");
        u.lineEdit_7->setText("4");
        u.radioButton_16->setChecked(true);
        u.radioButton_19->setChecked(true);
        u.lineEdit_9->setText("100");
        u.lineEdit_8->setText("2");
        u.lineEdit_12->setText("30");
        u.lineEdit_13->setText("60");
        u.lineEdit_11->setText("-20");
        u.lineEdit_10->setText("40");
        u.lineEdit_14->setText("5");
        u.comboBox_14->setCurrentIndex(0);
        u.lineEdit_15->setText("-5");
        u.comboBox_15->setCurrentIndex(1);
        u.lineEdit_22->setText("45");
        u.lineEdit_23->setText("10");
        u.lineEdit_18->setText("114.4231691");
        u.lineEdit_20->setText("30.4538046");
        u.lineEdit_17->setText("12.5");
        u.lineEdit_21->setText("12.5");
        u.lineEdit_211->setText("2.5");
        u.pushButton_1571->setEnabled(true);
        u.lineEdit_212->setText("35.5");
    }

private slots:
    void initTestCase()
    {
        // The station's English translation where the settings dialog looks for it.
        QDir().mkpath(QStringLiteral("translations"));
        const QString qm = QStringLiteral("translations/Translation_en.qm");
        QFile::remove(qm);
        QVERIFY(QFile::copy(qEnvironmentVariable("VISTREL_BIN_DIR") + QLatin1Char('/') + qm, qm));
        QApplication::setEffectEnabled(Qt::UI_AnimateCombo, false);
        closer = new ModalCloser(this);
        QVERIFY(sim.start({"payload", "--transport", "udp", "--print"}));
        // The control link is open while the station starts: what the start-up sends arrives.
        // It starts from the default configuration (send-once mode), not from what an earlier
        // run of this test left.
        QFile::remove(QStringLiteral("appCfg.ini"));
        StationOptions opt;
        opt.linkPort = sim.port();
        w = MakeStation(opt);
        QCOMPARE(w->link().m_linkState, 2);
        QVERIFY(w->m_settingsDlg->isSendSingle());
        QVERIFY(Fence(w.get(), sim));
        m_startupFrames = varFrames();
    }

    void cleanupTestCase()
    {
        w->close();
        w.reset();
        sim.stop();
    }

    void init()
    {
        setSendSingle(true);
        QVERIFY(settled());
        sim.clear();
        closer->texts.clear();
    }

    // Every command button once in send-once mode: exactly the frames it must send.
    void buttonTable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mode");  // "frame" / "gyro" for the direction buttons
        QTest::addColumn<QStringList>("expected");

        auto row = [](const char* name, const char* mode, QStringList exp) {
            QTest::newRow(qPrintable(QString::fromLatin1(name) + QLatin1Char('/') + QLatin1String(mode)))
                << QString::fromLatin1(name) << QString::fromLatin1(mode) << exp;
        };
        // servo speed (frame mode, slider 20) and its stop
        row("pushButton_115", "frame", {"70:00001400", "70:00000000"});
        row("pushButton_114", "frame", {"70:0000ecff", "70:00000000"});
        row("pushButton_113", "frame", {"70:ecff0000", "70:00000000"});
        row("pushButton_112", "frame", {"70:14000000", "70:00000000"});
        row("pushButton_24", "frame", {"71:00000000"});
        // gyro steps (step combo at 5)
        row("pushButton_115", "gyro", {"76:03000500"});
        row("pushButton_114", "gyro", {"76:0300fb00"});
        row("pushButton_113", "gyro", {"76:03fb0000"});
        row("pushButton_112", "gyro", {"76:03050000"});
        row("pushButton_24", "gyro", {"76:01000000"});
        row("pushButton_105", "", {"7a:00000000"});
        row("pushButton_104", "", {"7b:00000000"});
        row("pushButton_107", "", {"73:00000000"});
        row("pushButton_106", "", {"74:00000000"});
        row("pushButton_108", "", {"75:00000000"});
        row("pushButton_109", "", {"79:00000000"});
        row("pushButton_26", "", {"72:e20418fc"});
        row("pushButton_25", "", {"7c:e20418fc"});
        row("pushButton_131", "", {"31:00000000"});
        row("pushButton_132", "", {"33:00000000"});
        row("pushButton_133", "", {"32:00000000"});
        row("pushButton_134", "", {"24:00000000"});
        // visible lens (speed 3) with its stop
        row("pushButton_118", "", {"45:01030000", "45:00000000"});
        row("pushButton_121", "", {"45:02030000", "45:00000000"});
        row("pushButton_119", "", {"45:03030000", "45:00000000"});
        row("pushButton_120", "", {"45:04030000", "45:00000000"});
        row("pushButton_140", "", {"45:05000000", "45:00000000"});
        row("pushButton_136", "", {"41:01010000"});
        row("pushButton_135", "", {"41:01020000"});
        row("pushButton_138", "", {"41:02010000"});
        row("pushButton_137", "", {"41:02020000"});
        row("pushButton_141", "", {"41:05010000"});
        row("pushButton_143", "", {"41:05020000"});
        row("pushButton_142", "", {"41:05030000"});
        row("pushButton_139", "", {"41:06000000"});
        // infrared lens with its stop
        row("pushButton_122", "", {"50:0f000000", "50:00000000"});
        row("pushButton_125", "", {"50:10000000", "50:00000000"});
        row("pushButton_144", "", {"50:01000000", "50:00000000"});
        row("pushButton_147", "", {"50:02000000", "50:00000000"});
        row("pushButton_149", "", {"50:03000000", "50:00000000"});
        row("pushButton_145", "", {"5a:00000000"});
        row("pushButton_146", "", {"5a:01000000"});
        row("pushButton_123", "", {"59:00000000"});
        row("pushButton_124", "", {"59:01000000"});
        row("pushButton_127", "", {"54:00000000"});
        row("pushButton_148", "", {"55:00000000"});
        row("pushButton_151", "", {"56:00000000"});
        row("pushButton_126", "", {"58:02000000"});
        row("pushButton_128", "", {"3d:00000000"});
        row("pushButton_130", "", {"3e:02000000"});
        row("pushButton_129", "", {"3f:00000000"});
        row("pushButton_110", "", {"29:c0a80114"});
        row("pushButton_161", "", {"93:01070000"});
        row("pushButton_160", "", {"93:00000000"});
        row("pushButton_116", "", {"90:00000000"});
        row("pushButton_117", "", {"90:01000000"});
        row("pushButton_153", "", {"23:0000ff04"});
        row("pushButton_154", "", {"9a:01020000"});
        row("pushButton_150", "", {"9b:64000200"});
        row("pushButton_155", "", {"77:1e003c00"});
        row("pushButton_152", "", {"78:ecff2800"});
        row("pushButton_156", "", {"79:3200ceff"});
        row("pushButton_162", "", {"77:2d000a00"});
        row("pushButton_158", "", {"1b:27973344b8e126127d000000"});
        row("pushButton_159", "", {"1c:27973344b8e126127d000000"});
        row("pushButton_157", "", {"4c:7d000000"});
        row("pushButton_1571", "", {"35:02fa0000"});
        row("pushButton_1572", "", {"5c:00630100"});
    }

    void buttonTable()
    {
        QFETCH(QString, name);
        QFETCH(QString, mode);
        QFETCH(QStringList, expected);
        fillControls(mode);

        QAbstractButton* b = button(name);
        click(b);
        QVERIFY2(SimPeer::waitUntil([&] { return varFrames().size() >= expected.size(); }, 3000),
                 qPrintable(varFrames().join(' ')));
        QVERIFY(Fence(w.get(), sim));  // everything the click sent is in
        QCOMPARE(varFrames(), expected);
        QVERIFY(closer->texts.isEmpty());
    }

    // One stop per command, whatever else ends a command meanwhile: each input that starts a
    // command with a stop frame (direction and lens buttons, a drag on video window 1) gets
    // exactly one stop, at its own end. A language switch just before it sends the OSD language
    // setting, which its own timer ends 100 ms later: that end is the setting's, and sends no
    // second stop for the command that went out since.
    void oneStopPerCommand_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("expected");  // "70:speed" stands for any non-zero speed
        QTest::newRow("up button") << "pushButton_115" << QStringList{"70:00001400", "70:00000000"};
        QTest::newRow("right button") << "pushButton_112" << QStringList{"70:14000000", "70:00000000"};
        QTest::newRow("visible zoom in") << "pushButton_118" << QStringList{"45:01030000", "45:00000000"};
        QTest::newRow("infrared zoom in") << "pushButton_122" << QStringList{"50:0f000000", "50:00000000"};
        QTest::newRow("drag on video 1") << "drag" << QStringList{"70:speed", "70:00000000"};
    }
    void oneStopPerCommand()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, expected);
        Ui_VistrelClass& u = w->ui;
        u.radioButton_13->setChecked(true);  // frame mode
        u.horizontalSlider->setMaximum(100);
        u.horizontalSlider->setValue(20);
        u.comboBox_2->setCurrentIndex(3);
        PlayerSettingsDlg* dlg = w->m_settingsDlg;
        dlg->switchLanguage(0);
        QVERIFY(dlg->languageTimerId() != 0);  // its stop is still to come
        if (source == QLatin1String("drag")) {
            QWidget* v = u.videoWin1;
            const QPoint c(v->width() / 2, v->height() / 2);
            auto move = [v](QPoint at) {
                QMouseEvent e(QEvent::MouseMove, at, v->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(v, &e);
            };
            QMouseEvent press(QEvent::MouseButtonPress, c, v->mapToGlobal(c), Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            QApplication::sendEvent(v, &press);
            for (int dx : {0, 30, 60})
                move(c + QPoint(dx, 0));
            QMouseEvent release(QEvent::MouseButtonRelease, c + QPoint(60, 0), v->mapToGlobal(c + QPoint(60, 0)),
                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(v, &release);
        } else {
            click(button(source));
        }
        // The language setting's timed stop has run, and all it sent is in.
        QVERIFY(SimPeer::waitUntil([dlg] { return dlg->languageTimerId() == 0; }, 10000));
        QVERIFY(Fence(w.get(), sim));
        QStringList got;
        for (const QString& f : varFrames())
            if (!f.startsWith(QLatin1String("37:")))
                got << (source == QLatin1String("drag") && f.startsWith(QLatin1String("70:")) && f != expected.last()
                            ? QStringLiteral("70:speed")
                            : f);
        got.removeDuplicates();  // a drag may send several speeds
        QCOMPARE(got, expected);
        QCOMPARE(varFrames().count(expected.last()), 1);
    }

    // Time synchronisation: nine bytes of the local clock.
    void timeSync()
    {
        click(button("pushButton_22"));
        QVERIFY(sim.waitFrames([](const QJsonObject& f) { return IsVar(f, 0x20); }, 1, 3000));
        const QJsonObject f = sim.frames().constLast();
        QCOMPARE(f.value("len").toInt(), 9);
        const QByteArray d = QByteArray::fromHex(f.value("data").toString().toLatin1());
        const int year = uint8_t(d[0]) | (uint8_t(d[1]) << 8);
        QCOMPARE(year, QDate::currentDate().year());
        QVERIFY(uint8_t(d[7]) < 100 && d[8] == 0);
    }

    // The settings dialog's button that shares the name of the time synchronisation button is
    // not the time synchronisation button.
    void dispatchByObject()
    {
        auto* twin = new QMyCmdBtn(w->m_settingsDlg);
        twin->setObjectName(QStringLiteral("pushButton_22"));
        click(twin);
        QVERIFY(settled());
        QCOMPARE(varFrames(), QStringList());
        delete twin;
    }

    // Typed values that do not fit their parameter are refused with a message.
    void outOfRangeRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::newRow("ip octet") << "pushButton_110" << "lineEdit_5" << "300";
        QTest::newRow("scan speed") << "pushButton_156" << "lineEdit_14" << "2000";
        QTest::newRow("guide azimuth") << "pushButton_26" << "lineEdit" << "400";
        QTest::newRow("longitude") << "pushButton_158" << "lineEdit_18" << "181";
        QTest::newRow("latitude") << "pushButton_159" << "lineEdit_20" << "-95";
        QTest::newRow("roi x") << "pushButton_150" << "lineEdit_9" << "40000";
        QTest::newRow("focal") << "pushButton_157" << "lineEdit_21" << "3276.8";
        // Values the number holds but the field does not mean: no negative focal length or
        // template size, no template wider than a byte (none is held to a bound).
        QTest::newRow("focal negative") << "pushButton_157" << "lineEdit_21" << "-1";
        QTest::newRow("focal zero") << "pushButton_157" << "lineEdit_21" << "0";
        QTest::newRow("template width -1") << "pushButton_153" << "lineEdit_6" << "-1";
        QTest::newRow("template width 300") << "pushButton_153" << "lineEdit_6" << "300";
        QTest::newRow("template height 0") << "pushButton_153" << "lineEdit_7" << "0";
        QTest::newRow("illumination negative") << "pushButton_1571" << "lineEdit_211" << "-2.5";
        QTest::newRow("target number") << "pushButton_161" << "lineEdit_24" << "256";
        // What the values mean, not what their wire types hold: heights of the air, angles of
        // their circle, temperatures above absolute zero, pixels of a picture; judged on the
        // decimal typed, before it is rounded to a float.
        QTest::newRow("geo altitude 99999999") << "pushButton_158" << "lineEdit_17" << "99999999";
        QTest::newRow("geo altitude -200000000") << "pushButton_159" << "lineEdit_17" << "-200000000";
        QTest::newRow("guide pitch 300") << "pushButton_26" << "lineEdit_2" << "300";
        QTest::newRow("guide pitch -327.68") << "pushButton_25" << "lineEdit_2" << "-327.68";
        QTest::newRow("scan centre 32767") << "pushButton_155" << "lineEdit_12" << "32767";
        QTest::newRow("scan range -5") << "pushButton_152" << "lineEdit_10" << "-5";
        QTest::newRow("alarm threshold -3276.8") << "pushButton_1572" << "lineEdit_212" << "-3276.8";
        QTest::newRow("roi y -2") << "pushButton_150" << "lineEdit_8" << "-2";
        QTest::newRow("longitude 180.0000076") << "pushButton_158" << "lineEdit_18" << "180.0000076";
        QTest::newRow("latitude 90.000002") << "pushButton_159" << "lineEdit_20" << "90.000002";
    }

    void outOfRangeRefused()
    {
        QFETCH(QString, name);
        QFETCH(QString, field);
        QFETCH(QString, value);
        fillControls(QString());  // every other field the button reads holds a sound value
        auto* edit = w->ui.tabWidget->findChild<QLineEdit*>(field);
        QVERIFY(edit);
        const QString old = edit->text();
        edit->setText(value);
        click(button(name));
        QVERIFY(SimPeer::waitUntil([&] { return !closer->texts.isEmpty(); }, 3000));
        QVERIFY2(closer->texts.first().contains(QStringLiteral("超出范围")), qPrintable(closer->texts.first()));
        QVERIFY(settled());
        QCOMPARE(varFrames(), QStringList());
        edit->setText(old);
    }

    // The geo buttons' block: each text read as a 32-bit float (an empty or unreadable one is
    // refused), widened,
    // scaled (1e-7 degree, 0.1 m) and truncated toward zero, little-endian int32s. A value
    // outside +-180 / +-90 degrees or the int32 range is refused: a "警告" box names the first
    // such field and nothing is sent.
    void geoButtons_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("lon");
        QTest::addColumn<QString>("lat");
        QTest::addColumn<QString>("alt");
        QTest::addColumn<QString>("expected");  // "code:block", or empty when refused
        QTest::addColumn<QString>("refused");   // the box's text: why, and the field
        QTest::newRow("negative") << "pushButton_158" << "-70.25" << "-12.125" << "-3.5"
                                  << "1b:60b320d630dfc5f8ddffffff" << "";
        QTest::newRow("limits") << "pushButton_159" << "180" << "-90" << "50000"
                                << "1c:00d2496b00175bca20a10700" << "";
        QTest::newRow("rounded onto limits") << "pushButton_158" << "-179.9999999" << "89.9999999" << "0"
                                             << "1b:002eb69400e9a43500000000" << "";
        QTest::newRow("zeros typed") << "pushButton_159" << "0" << "-0" << "0.0"
                                     << "1c:000000000000000000000000" << "";
        // Empty (as at every start) or unreadable: refused, never a point at 0, 0, 0.
        QTest::newRow("all empty, guide") << "pushButton_158" << "" << "" << "" << "" << "输入值为空：经度";
        QTest::newRow("all empty, track") << "pushButton_159" << "" << "" << "" << "" << "输入值为空：经度";
        QTest::newRow("latitude blank") << "pushButton_158" << "112.44" << " " << "100" << "" << "输入值为空：纬度";
        QTest::newRow("altitude empty") << "pushButton_159" << "112.44" << "33.75" << "" << "" << "输入值为空：海拔";
        QTest::newRow("longitude unreadable") << "pushButton_158" << "abc" << "33.75" << "100" << "" << "输入值无效：经度";
        QTest::newRow("longitude over") << "pushButton_158" << "180.00002" << "0" << "0" << "" << "输入值超出范围：经度";
        QTest::newRow("latitude nan") << "pushButton_159" << "0" << "nan" << "0" << "" << "输入值无效：纬度";
        QTest::newRow("altitude overflow") << "pushButton_158" << "0" << "0" << "214748368" << "" << "输入值超出范围：海拔";
        QTest::newRow("first bad field") << "pushButton_159" << "-200" << "0" << "3e8" << "" << "输入值超出范围：经度";
    }

    void geoButtons()
    {
        QFETCH(QString, name);
        QFETCH(QString, lon);
        QFETCH(QString, lat);
        QFETCH(QString, alt);
        QFETCH(QString, expected);
        QFETCH(QString, refused);
        Ui_VistrelClass& u = w->ui;
        const QStringList old{u.lineEdit_18->text(), u.lineEdit_20->text(), u.lineEdit_17->text()};
        u.lineEdit_18->setText(lon);
        u.lineEdit_20->setText(lat);
        u.lineEdit_17->setText(alt);
        click(button(name));
        if (refused.isEmpty()) {
            QVERIFY2(SimPeer::waitUntil([&] { return !varFrames().isEmpty(); }, 3000), "no geo frame");
            QVERIFY(settled());
            QCOMPARE(varFrames(), QStringList{expected});
            QVERIFY(closer->texts.isEmpty());
        } else {
            QVERIFY(SimPeer::waitUntil([&] { return !closer->texts.isEmpty(); }, 3000));
            QCOMPARE(closer->titles.constLast(), QStringLiteral("警告"));
            QVERIFY2(closer->texts.first().contains(refused),
                     qPrintable(closer->texts.first()));
            QVERIFY(settled());
            QCOMPARE(varFrames(), QStringList());
            QCOMPARE(closer->texts.size(), 1);
        }
        u.lineEdit_18->setText(old[0]);
        u.lineEdit_20->setText(old[1]);
        u.lineEdit_17->setText(old[2]);
    }

    // The guide buttons with an angle empty or unreadable: a "警告" box says why and names the
    // field, and nothing is sent (an empty field was sent as 0).
    void guideFieldsRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("azimuth");
        QTest::addColumn<QString>("pitch");
        QTest::addColumn<QString>("box");
        QTest::newRow("both empty") << "pushButton_26" << "" << "" << "输入值为空：方位";
        QTest::newRow("pitch blank") << "pushButton_26" << "12.5" << " " << "输入值为空：俯仰";
        QTest::newRow("pitch empty, 0x7C") << "pushButton_25" << "12.5" << "" << "输入值为空：俯仰";
        QTest::newRow("azimuth words") << "pushButton_26" << "abc" << "-10" << "输入值无效：方位";
        QTest::newRow("azimuth over") << "pushButton_26" << "400" << "-10" << "输入值超出范围：方位";
    }
    void guideFieldsRefused()
    {
        QFETCH(QString, name);
        QFETCH(QString, azimuth);
        QFETCH(QString, pitch);
        QFETCH(QString, box);
        Ui_VistrelClass& u = w->ui;
        const QStringList old{u.lineEdit->text(), u.lineEdit_2->text()};
        u.lineEdit->setText(azimuth);
        u.lineEdit_2->setText(pitch);
        click(button(name));
        QVERIFY(SimPeer::waitUntil([&] { return !closer->texts.isEmpty(); }, 3000));
        QCOMPARE(closer->titles.constLast(), QStringLiteral("警告"));
        QVERIFY2(closer->texts.first().contains(box), qPrintable(closer->texts.first()));
        QVERIFY(settled());
        QCOMPARE(varFrames(), QStringList());
        QCOMPARE(closer->texts.size(), 1);
        u.lineEdit->setText(old[0]);
        u.lineEdit_2->setText(old[1]);
    }

    // What the operator typed in the guide and geo fields stays through a language switch, and
    // is what the guide button then sends.
    void typedValuesKeptAcrossLanguage()
    {
        Ui_VistrelClass& u = w->ui;
        QLineEdit* const edits[] = {u.lineEdit, u.lineEdit_2, u.lineEdit_18, u.lineEdit_20, u.lineEdit_17};
        const QStringList typed{"12.5", "-3", "112.44", "33.75", "100"};
        QStringList old;
        for (int i = 0; i < 5; ++i) {
            old << edits[i]->text();
            edits[i]->setText(typed[i]);
        }
        PlayerSettingsDlg* dlg = w->m_settingsDlg;
        for (int lang : {1, 0}) {
            dlg->ui.cbb_selLang->setCurrentIndex(lang);
            dlg->switchLanguage(lang);
            QCoreApplication::processEvents();
            // The form was retranslated (its button reads in the language chosen) ...
            QCOMPARE(u.pushButton_26->text() == QStringLiteral("数字引导"), lang == 0);
            // ... and the fields kept what was typed.
            for (int i = 0; i < 5; ++i)
                QCOMPARE(edits[i]->text(), typed[i]);
        }
        QVERIFY(settled());  // what the switch itself sends is not the guide's
        sim.clear();
        click(button("pushButton_26"));
        QVERIFY2(SimPeer::waitUntil([&] { return !varFrames().isEmpty(); }, 3000), "no guide frame");
        QVERIFY(settled());
        QCOMPARE(varFrames(), QStringList{"72:e204d4fe"});
        QVERIFY(closer->texts.isEmpty());
        for (int i = 0; i < 5; ++i)
            edits[i]->setText(old[i]);
    }

    // Periodic mode: a held command repeats every tick, goes exactly once more on the tick after
    // the release, then the idle frames follow; a lens command also gets its zero-parameter frame.
    // A marker sent right after the release (no send tick can run between the two) splits the
    // stream into what was sent before and after the release, whatever the load.
    void periodicHoldAndRelease_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("params");
        QTest::addColumn<bool>("lensStop");
        QTest::newRow("centre") << "pushButton_24" << 0x71 << "00000000" << false;
        QTest::newRow("visible zoom") << "pushButton_118" << 0x45 << "01030000" << true;
        QTest::newRow("infrared zoom") << "pushButton_122" << 0x50 << "0f000000" << true;
    }

    void periodicHoldAndRelease()
    {
        QFETCH(QString, name);
        QFETCH(int, code);
        QFETCH(QString, params);
        QFETCH(bool, lensStop);
        w->ui.radioButton_13->setChecked(true);
        w->ui.comboBox_2->setCurrentIndex(3);
        setSendSingle(false);
        QVERIFY(sim.waitFrames(IsFixed, 2, 2000));
        QAbstractButton* b = button(name);
        press(b);
        auto isHeld = [&](const QJsonObject& f) {
            return IsFixed(f) && f.value("code").toInt() == code && FixedParams(f) == params;
        };
        QVERIFY(sim.waitFrames(isHeld, 4, 3000));
        release(b);
        const QString atRelease = SendFenceMarker(w.get());
        const int stopFrames = lensStop ? 2 : 1;
        QVERIFY(SimPeer::waitUntil([&] { return fixedAfter(atRelease).size() >= stopFrames + 3; }, 5000));
        QVERIFY(Fence(w.get(), sim));

        // Before the release: idle frames, then the command on every tick.
        const QList<QJsonObject> all = sim.frames();
        const int m = MarkerIndex(all, atRelease);
        QList<QJsonObject> before;
        for (int i = 0; i < m; ++i)
            if (IsFixed(all[i]))
                before << all[i];
        int i = 0;
        while (i < before.size() && before[i].value("code").toInt() == 0)
            ++i;
        int held = 0;
        for (; i < before.size(); ++i) {
            QVERIFY2(isHeld(before[i]), qPrintable(FixedParams(before[i])));
            ++held;
        }
        QVERIFY2(held >= 4, qPrintable(QString::number(held)));

        // After it: the command once more, (lens) one zero frame, and idle frames only.
        const QList<QJsonObject> after = fixedAfter(atRelease);
        QVERIFY(isHeld(after[0]));
        if (lensStop) {
            QCOMPARE(after[1].value("code").toInt(), code);
            QCOMPARE(FixedParams(after[1]), QStringLiteral("00000000"));
        }
        for (int j = stopFrames; j < after.size(); ++j) {
            QCOMPARE(after[j].value("code").toInt(), 0);
            QCOMPARE(after[j].value("sub").toInt(), 0);
        }
    }

    // Periodic servo speed: sub-code 0x70 with the speeds; the tick after the release carries
    // them once more, then idle frames keep the sub-code with zero speeds.
    void periodicServoSpeed()
    {
        w->ui.radioButton_13->setChecked(true);
        w->ui.horizontalSlider->setMaximum(100);
        w->ui.horizontalSlider->setValue(30);
        setSendSingle(false);
        QVERIFY(sim.waitFrames(IsFixed, 2, 2000));
        QAbstractButton* b = button("pushButton_112");
        press(b);
        QVERIFY(sim.waitFrames([](const QJsonObject& f) { return IsFixed(f) && f.value("a").toInt() == 30; }, 3, 3000));
        release(b);
        const QString atRelease = SendFenceMarker(w.get());  // no send tick between the two
        QVERIFY(SimPeer::waitUntil([&] { return fixedAfter(atRelease).size() >= 6; }, 5000));
        QVERIFY(Fence(w.get(), sim));
        QList<QJsonObject> fx = fixedAfter(atRelease);
        for (int i = 0; i < fx.size(); ++i) {
            QCOMPARE(fx[i].value("code").toInt(), 0);
            QCOMPARE(fx[i].value("sub").toInt(), 0x70);
            QCOMPARE(fx[i].value("a").toInt(), i == 0 ? 30 : 0);
            QCOMPARE(fx[i].value("b").toInt(), 0);
        }
        // Any four-byte command clears the sub-code again: its own frame and the idle ones after.
        click(button("pushButton_131"));
        const QString atClick = SendFenceMarker(w.get());
        QVERIFY(SimPeer::waitUntil([&] { return fixedAfter(atClick).size() >= 3; }, 5000));
        fx = fixedAfter(atClick);
        QCOMPARE(fx[0].value("code").toInt(), 0x31);
        for (int i = 0; i < fx.size(); ++i) {
            QCOMPARE(fx[i].value("code").toInt(), i == 0 ? 0x31 : 0);
            QCOMPARE(fx[i].value("sub").toInt(), 0);
        }
    }

    // Periodic: a track-point command (left click in video window 1) goes out in exactly one
    // fixed frame, with no stop after it; the frames after it are idle.
    void periodicTrackPointOnce()
    {
        setSendSingle(false);
        QVERIFY(sim.waitFrames(IsFixed, 2, 2000));
        const QString before = SendFenceMarker(w.get());
        w->TrackAtPoint(120, -45);
        QVERIFY(SimPeer::waitUntil([&] { return fixedAfter(before).size() >= 4; }, 5000));
        QVERIFY(Fence(w.get(), sim));
        const QList<QJsonObject> fx = fixedAfter(before);
        QCOMPARE(fx[0].value("code").toInt(), 0x3A);
        QCOMPARE(FixedParams(fx[0]), QStringLiteral("7800d3ff"));
        for (int i = 1; i < fx.size(); ++i)
            QCOMPARE(fx[i].value("code").toInt(), 0);
        QCOMPARE(w->link().m_cmdStopTimerId, 0);
    }

    // Switching the send mode twice leaves exactly one send timer (40 ms), which sends; back
    // in send-once mode none is left and the fixed frames end.
    void oneSendTimerAfterToggling()
    {
        QCOMPARE(w->AppConfig()->send_period_ms, 40);
        setSendSingle(false);
        setSendSingle(true);
        setSendSingle(false);
        setSendSingle(true);
        setSendSingle(false);
        QVERIFY(w->link().m_sendTimerId > 0);
        QCOMPARE(w->link().m_navTimerId, -1);
        QCOMPARE(sendPeriodTimers(), QList<int>{w->link().m_sendTimerId});
        sim.clear();
        QVERIFY(sim.waitFrames(IsFixed, 3, 10000));
        setSendSingle(true);
        QCOMPARE(w->link().m_sendTimerId, -1);
        QCOMPARE(sendPeriodTimers(), w->link().m_navTimerId > 0 ? QList<int>{w->link().m_navTimerId} : QList<int>());
        QVERIFY(Fence(w.get(), sim));
        sim.clear();
        // Two round trips later (the event loop ran meanwhile), still no fixed frame.
        QVERIFY(Fence(w.get(), sim));
        QVERIFY(Fence(w.get(), sim));
        QCOMPARE(fixedFrames().size(), 0);
    }

    // A zoom followed at once by another command still gets its own stop (send-once).
    void zoomStopsItsOwnCode()
    {
        w->m_podTelemetry[45] = 1;  // visible main image
        w->setZoom(1, 1);
        w->on_clr_changed(2);       // another command right after, with its own stop timer
        QVERIFY(sim.waitFrames([](const QJsonObject& f) { return IsVar(f, 0x45) && f.value("data").toString() == "00000000"; },
                               1, 3000));
        QVERIFY(settled());
        QCOMPARE(varFrames(), (QStringList{"45:01070000", "53:01020000", "45:00000000"}));
        QCOMPARE(w->link().m_cmdStopTimerId, 0);
        QVERIFY(w->link().m_zoomStopTimers.isEmpty());
        w->m_podTelemetry[45] = 0;
    }

    // Periodic mode: a zoom that another command took the frame from still gets its zero
    // frame, and the other command is not cut short by the zoom's stop. One send tick carries
    // the zoom and the setting takes the frame in the same turn of the event loop, so the
    // zoom's stop (200 ms) is still pending then however late it lands.
    void periodicZoomThenSetting()
    {
        setSendSingle(false);
        QVERIFY(sim.waitFrames(IsFixed, 2, 2000));
        w->m_podTelemetry[45] = 1;
        sim.clear();
        w->setZoom(1, 2);
        w->link().OnSendTimer();
        w->on_fog_changed(2);
        QVERIFY(SimPeer::waitUntil([&] { return w->link().m_cmdStopTimerId == 0 && w->link().m_zoomStopTimers.isEmpty(); }, 10000));
        // Both stops are done: what is left goes on the next tick, idle frames after it.
        const QString afterStops = SendFenceMarker(w.get());
        QVERIFY(SimPeer::waitUntil([&] { return fixedAfter(afterStops).size() >= 4; }, 5000));
        QVERIFY(Fence(w.get(), sim));
        const QList<QJsonObject> tail = fixedAfter(afterStops);
        for (int i = tail.size() - 2; i < tail.size(); ++i)
            QCOMPARE(tail[i].value("code").toInt(), 0);
        // The commands in order (repeats and idle frames left out). The setting's own stop
        // (100 ms) normally ends it before the zoom's stop; should the zoom's stop land first,
        // the setting goes on after the zoom's zero frame until its own stop.
        const QStringList seq = test_support::FixedCommands(sim.frames());
        const QStringList expected{"45:02070000", "4a:02000000", "45:00000000"};
        QVERIFY2(seq == expected || seq == expected + QStringList{"4a:02000000"}, qPrintable(seq.join(' ')));
        QCOMPARE(sim.countFrames([](const QJsonObject& f) { return f.value("code").toInt() == 0x45 && FixedParams(f) == "00000000"; }), 1);
        w->m_podTelemetry[45] = 0;
    }

    // Five wheel steps 50 ms apart: five commands and one stop about 200 ms after the last.
    void zoomRunOneStop()
    {
        w->m_podTelemetry[45] = 3;  // infrared main image
        for (int i = 0; i < 5; ++i) {
            w->setZoom(1, 2);
            QTest::qWait(50);
        }
        QVERIFY(sim.waitFrames([](const QJsonObject& f) { return IsVar(f, 0x50) && f.value("data").toString() == "00000000"; },
                               1, 3000));
        QVERIFY(settled());
        QStringList exp;
        for (int i = 0; i < 5; ++i)
            exp << QStringLiteral("50:10000000");
        exp << QStringLiteral("50:00000000");
        QCOMPARE(varFrames(), exp);
        w->m_podTelemetry[45] = 0;
    }

    // Nothing the start-up does to the combo boxes and switches sends a command: the only frame
    // before the fence is the OSD language setting of the language step.
    void nothingSentAtStartUp()
    {
        QCOMPARE(m_startupFrames.size(), 1);
        QVERIFY2(m_startupFrames.first().startsWith(QStringLiteral("37:04")), qPrintable(m_startupFrames.first()));
    }

    // The setting controls of the control pages as the operator uses them: an item chosen in a
    // combo box's list (also the item already shown), a click on a switch. Every command starts
    // the stop timer, which ends it (no stop frame for these codes in send-once mode).
    void settingControls_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("action");  // choose, choose-undata (an added item without
                                              // data), signal (activated with another index), click
        QTest::addColumn<int>("shown");       // combo: current item before; switch: 1 on, 0 off
        QTest::addColumn<int>("item");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("enabled");  // "widget=true|false;..." afterwards
        auto combo = [](const char* row, const char* box, int shown, int item, QStringList exp, const char* enabled = "") {
            QTest::newRow(row) << box << "choose" << shown << item << exp << enabled;
        };
        auto sw = [](const char* row, const char* name, bool on, QStringList exp, const char* enabled = "") {
            QTest::newRow(row) << name << "click" << (on ? 0 : 1) << -1 << exp << enabled;
        };
        combo("palette", "comboBox_4", 0, 11, {"53:010b0000"});
        combo("palette, the item shown", "comboBox_4", 5, 5, {"53:01050000"});
        combo("template 16", "comboBox_3", 2, 0, {"23:01000000"});
        combo("template 128", "comboBox_3", 0, 3, {"23:04000000"});
        QTest::newRow("template item without data") << "comboBox_3" << "choose-undata" << 0 << -1
                                                    << QStringList{"23:00000000"} << "";
        combo("defog", "comboBox_7", 0, 3, {"4a:03000000"});
        combo("enhancement", "comboBox_5", 0, 4, {"57:01040000"});
        QTest::newRow("enhancement reads the shown item") << "comboBox_5" << "signal" << 6 << 2
                                                          << QStringList{"57:01060000"} << "";
        combo("power on", "comboBox_8", 0, 6, {"21:06000000"});
        combo("power off", "comboBox_9", 0, 2, {"22:02000000"});
        combo("display mode", "comboBox_10", 1, 5, {"25:05000000"});
        combo("OSD", "comboBox_11", 2, 0, {"37:00000000"});
        combo("geo mode", "comboBox_13", 0, 1, {"84:01000000"});
        combo("azimuth lock", "comboBox_14", 0, 1, {}, "lineEdit_14=false");
        combo("azimuth scan", "comboBox_14", 1, 0, {}, "lineEdit_14=true");
        combo("pitch lock", "comboBox_15", 0, 1, {}, "lineEdit_15=false");
        combo("pitch scan", "comboBox_15", 1, 0, {}, "lineEdit_15=true");
        sw("detection box on", "widget_3", true, {"91:01000000"});
        sw("detection box off", "widget_3", false, {"91:00000000"});
        sw("illuminator on", "widget_81", true, {"35:01000000"}, "lineEdit_211=true;pushButton_1571=true");
        sw("illuminator off", "widget_81", false, {"35:00000000"}, "lineEdit_211=false;pushButton_1571=false");
        sw("night on", "widget", true, {"4b:01000000"});
        sw("night off", "widget", false, {"4b:00000000"});
        sw("stabilisation on", "widget_2", true, {"41:04010000"});
        sw("stabilisation off", "widget_2", false, {"41:04020000"});
        sw("auto track on", "widget_4", true, {"95:01000000"});
        sw("auto track off", "widget_4", false, {"95:00000000"});
        sw("window defog on", "widget_8", true, {"28:01010000"});
        sw("window defog off", "widget_8", false, {"28:01000000"});
        sw("tracking link sends nothing", "widget_7", true, {});
    }

    void settingControls()
    {
        QFETCH(QString, control);
        QFETCH(QString, action);
        QFETCH(int, shown);
        QFETCH(int, item);
        QFETCH(QStringList, expected);
        QFETCH(QString, enabled);
        QWidget* target = w->ui.tabWidget->findChild<QWidget*>(control);
        QVERIFY(target);
        // The state before, set by the program: that sends nothing.
        auto* sc = qobject_cast<SwitchControl*>(target);
        auto* box = qobject_cast<QComboBox*>(target);
        QVERIFY(sc || box);
        if (sc)
            sc->setToggle(shown != 0);
        else
            box->setCurrentIndex(shown);
        QVERIFY(settled());
        QCOMPARE(varFrames(), QStringList());
        if (sc) {
            QTest::mouseClick(sc, Qt::LeftButton);
            QCOMPARE(sc->isToggled(), shown == 0);
        } else {
            if (action == QLatin1String("choose")) {
                QVERIFY(choose(box, item));
                QCOMPARE(box->currentIndex(), item);
            } else if (action == QLatin1String("choose-undata")) {
                box->addItem(QStringLiteral("no data"));
                const bool chosen = choose(box, box->count() - 1);
                box->removeItem(box->count() - 1);
                QVERIFY(chosen);
            } else {
                emit box->activated(item);
            }
        }
        // A command starts the stop timer at once; a control that sends nothing starts none.
        QCOMPARE(w->link().m_cmdStopTimerId != 0, !expected.isEmpty());
        QVERIFY(settled());
        QCOMPARE(varFrames(), expected);
        for (const QString& check : enabled.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QStringList kv = check.split(QLatin1Char('='));
            QWidget* field = w->ui.tabWidget->findChild<QWidget*>(kv[0]);
            QVERIFY(field);
            QCOMPARE(field->isEnabled() ? QStringLiteral("true") : QStringLiteral("false"), kv[1]);
        }
    }

    // The centre button's caption and the step combo follow the frame / gyro choice, also
    // after a language switch, and the button does what its caption says.
    void frameGyroCaption_data()
    {
        QTest::addColumn<bool>("gyro");
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("expected");
        QTest::newRow("frame") << false << 0 << "归中" << "71:00000000";
        QTest::newRow("gyro") << true << 0 << "自动校准" << "76:01000000";
        QTest::newRow("frame, English") << false << 1 << "Center" << "71:00000000";
        QTest::newRow("gyro, English") << true << 1 << "Auto Calibrate" << "76:01000000";
    }

    void frameGyroCaption()
    {
        QFETCH(bool, gyro);
        QFETCH(int, language);
        QFETCH(QString, caption);
        QFETCH(QString, expected);
        // A language switch sends the OSD language setting and ends it 100 ms later: the next
        // command goes once that stop is done.
        PlayerSettingsDlg* dlg = w->m_settingsDlg;
        auto switchLanguage = [dlg](int index) {
            dlg->switchLanguage(index);
            return SimPeer::waitUntil([dlg] { return dlg->languageTimerId() == 0; }, 10000);
        };
        const auto chinese = qScopeGuard([switchLanguage] { switchLanguage(0); });
        Ui_VistrelClass& u = w->ui;
        (gyro ? u.radioButton_14 : u.radioButton_13)->setChecked(true);
        QCOMPARE(u.comboBox->isHidden(), !gyro);
        QVERIFY(switchLanguage(language));  // the mode was chosen before the switch
        QCOMPARE(u.pushButton_24->text(), caption);
        QCOMPARE(u.comboBox->isHidden(), !gyro);
        QVERIFY(settled());
        sim.clear();
        click(button("pushButton_24"));
        QVERIFY(settled());
        QCOMPARE(varFrames(), QStringList{expected});
        u.radioButton_13->setChecked(true);
    }

    // Pointer shortcuts of the application filter: the middle button on video window 1 sends
    // the video switch (ended by its release), the wheel over the drag-marker overlay zooms the
    // camera of window 1's image.
    void pointerShortcuts_data()
    {
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<int>("imageMode");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("middle button, window 1") << "middle1" << 0 << QStringList{"31:00000000"};
        QTest::newRow("middle button, window 2") << "middle2" << 0 << QStringList{};
        QTest::newRow("wheel up over the overlay, visible image") << "wheelUp" << 1
                                                                   << QStringList{"45:01070000", "45:00000000"};
        QTest::newRow("wheel down over the overlay, infrared image") << "wheelDown" << 3
                                                                      << QStringList{"50:10000000", "50:00000000"};
    }

    void pointerShortcuts()
    {
        QFETCH(QString, gesture);
        QFETCH(int, imageMode);
        QFETCH(QStringList, expected);
        qApp->installEventFilter(w.get());  // as main() does
        const auto filter = qScopeGuard([this] { qApp->removeEventFilter(w.get()); });
        w->m_podTelemetry[45] = uint8_t(imageMode);
        if (gesture.startsWith(QLatin1String("middle"))) {
            QWidget* v = gesture.endsWith(QLatin1Char('1')) ? static_cast<QWidget*>(w->ui.videoWin1)
                                                            : static_cast<QWidget*>(w->ui.videoWin2);
            const QPoint at(v->width() / 2, v->height() / 2);
            QMouseEvent press(QEvent::MouseButtonPress, at, v->mapToGlobal(at), Qt::MiddleButton,
                              Qt::MiddleButton, Qt::NoModifier);
            QApplication::sendEvent(v, &press);
            QMouseEvent release(QEvent::MouseButtonRelease, at, v->mapToGlobal(at), Qt::MiddleButton,
                                Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(v, &release);
        } else {
            QWidget* overlay = w->m_markerOverlay;
            QVERIFY(overlay);
            const QPointF at(overlay->width() / 2, overlay->height() / 2);
            QWheelEvent e(at, overlay->mapToGlobal(at.toPoint()), QPoint(),
                          QPoint(0, gesture == QLatin1String("wheelUp") ? 120 : -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(overlay, &e);
        }
        QVERIFY(settled());
        QCOMPARE(varFrames(), expected);
        w->m_podTelemetry[45] = 0;
    }

    // OSD shortcut cycles 0, 1, 2 and leaves the combo alone.
    void cycleOsd()
    {
        const int shown = w->ui.comboBox_11->currentIndex();
        w->CycleOsd();
        w->CycleOsd();
        w->CycleOsd();
        QVERIFY(SimPeer::waitUntil([&] { return varFrames().size() >= 3; }, 2000));
        QCOMPARE(varFrames(), (QStringList{"37:00000000", "37:01000000", "37:02000000"}));
        QCOMPARE(w->ui.comboBox_11->currentIndex(), shown);
    }

    // A held button that disappears before its release still ends its command.
    void heldButtonLost()
    {
        fillControls(QString());  // the zoom speed and the frame mode the frames below carry
        QAbstractButton* b = button("pushButton_121");  // visible zoom out, stopped by a frame
        press(b);
        QVERIFY(sim.waitFrames([](const QJsonObject& f) { return IsVar(f, 0x45); }, 1, 3000));
        b->setEnabled(false);
        QVERIFY(sim.waitFrames([](const QJsonObject& f) { return IsVar(f, 0x45); }, 2, 3000));
        b->setEnabled(true);
        release(b);  // the late release ends nothing more
        QVERIFY(settled());
        QCOMPARE(varFrames(), (QStringList{"45:02030000", "45:00000000"}));

        sim.clear();
        QAbstractButton* up = button("pushButton_115");  // servo speed up, frame mode
        w->ui.radioButton_13->setChecked(true);
        press(up);
        QVERIFY(sim.waitFrames([](const QJsonObject& f) { return IsVar(f, 0x70); }, 1, 3000));
        up->hide();
        QVERIFY(sim.waitFrames([](const QJsonObject& f) { return IsVar(f, 0x70); }, 2, 3000));
        up->show();
        QVERIFY(settled());
        QCOMPARE(varFrames().constLast(), QStringLiteral("70:00000000"));
        QCOMPARE(varFrames().size(), 2);
    }

    // The navigation tick of send-once mode: one 0x402 frame with the record unchanged and the
    // local clock in it (no navigation unit open).
    void navRecordFrame()
    {
        w->link().m_carrierNav[0] = 0x34;
        w->link().m_carrierNav[1] = 0x12;
        const QDateTime before = QDateTime::currentDateTime();
        w->OnNavTimer();
        QVERIFY(sim.waitFrames([](const QJsonObject& f) { return IsVar(f, 0x402); }, 1, 3000));
        const QJsonObject f = sim.frames().constLast();
        QCOMPARE(f.value("len").toInt(), 30);
        const QJsonObject nav = f.value("nav").toObject();
        QCOMPARE(nav.value("pitch").toInt(), 0x1234);
        QCOMPARE(nav.value("lon").toDouble(), 114.4231691);  // int32 1e-7 degree, unchanged
        QVERIFY2(nav.value("time").toString().startsWith(before.toString("yyyy-MM-dd")), qPrintable(nav.value("time").toString()));
        QCOMPARE(varFrames(), QStringList());  // the record is not a command: no stop follows
        QCOMPARE(w->link().m_lastCmdCode == 0x402, false);
    }

    // A command built while no link is open never goes out when a link opens later.
    void idleFrameOnLinkOpen()
    {
        setSendSingle(false);
        QVERIFY(Fence(w.get(), sim));  // the frames sent so far are in; none follow once closed
        QTest::mouseClick(w->m_uiConnection.pushButton_26, Qt::LeftButton);  // close
        QCOMPARE(w->link().m_linkState, 0);
        QCOMPARE(w->link().m_sendTimerId, -1);
        QAbstractButton* b = button("pushButton_131");
        press(b);
        release(b);
        QCOMPARE(int(w->link().m_cmdFrame[2]), 0x31);
        sim.clear();
        openUdpLink();
        QVERIFY(sim.waitFrames(IsFixed, 5, 3000));
        QCOMPARE(sim.countFrames([](const QJsonObject& f) { return f.value("code").toInt() != 0; }), 0);
    }
};

QTEST_MAIN(TestCommands)
#include "tst_linkui_commands.moc"
