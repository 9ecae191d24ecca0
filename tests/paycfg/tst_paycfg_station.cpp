// The settings dialog's outbound commands in the station, on a real UDP link to the payload
// simulator, in both send modes: every configuration command as its button sends it, byte for
// byte; the language switch's OSD command and its stop; and the firmware page's start, which
// stops the send timers and runs the upgrade exchange itself.
#include <QComboBox>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextEdit>

#include <functional>

#include "PlayerSettingsDlg.h"
#include "SwitchControl.h"
#include "linkui_support.h"
#include "sim_frames.h"
#include "payload_link.h"
#include "vistrel.h"

namespace {

// One command of the dialog: what the operator does, and the frame it must give. `follows`: the
// command follows the send mode (in periodic mode it rides in the fixed frame from byte 2 on);
// otherwise it always goes at once as a variable frame.
struct Command {
    const char* name;
    std::function<void(Ui_dialogSettings&)> act;
    bool follows;
    int code;
    QByteArray data;   // hex
    std::function<void(Ui_dialogSettings&)> end; // a held command button's release
};

void Press(QWidget* button) { QTest::mousePress(button, Qt::LeftButton); }
void Release(QWidget* button) { QTest::mouseRelease(button, Qt::LeftButton); }

// The OSD page in a known state: every item switched on, geographic coordinates in decimals.
void OsdAllOn(Ui_dialogSettings& u)
{
    for (SwitchControl* s : u.page_osd->findChildren<SwitchControl*>())
        s->setToggle(true);
    u.radioButton->setChecked(true);
    u.radioButton_4->setChecked(true);
}

const QList<Command>& Commands()
{
    static const QList<Command> rows = {
        {"device information query", [](Ui_dialogSettings& u) { u.pushButton_16->click(); }, false, 0x38, "01", {}},
        {"firmware versions query", [](Ui_dialogSettings& u) { u.pushButton_17->click(); }, false, 0x38, "00", {}},
        {"SBUS channels query", [](Ui_dialogSettings& u) { u.pushButton_21->click(); }, false, 0x38, "02", {}},
        {"OSD state query", [](Ui_dialogSettings& u) { u.pushButton_22->click(); }, false, 0x38, "03", {}},
        {"SBUS channels set",
         [](Ui_dialogSettings& u) {
             // Channels 16, 3, 2, 4, 6, 5, 7, 10, 8, 9; reversed: the first and the fifth.
             const int channel[] = {16, 3, 2, 4, 6, 5, 7, 10, 8, 9};
             QComboBox* boxes[] = {u.comboBox,   u.comboBox_2, u.comboBox_3, u.comboBox_4, u.comboBox_5,
                                   u.comboBox_6, u.comboBox_7, u.comboBox_8, u.comboBox_9, u.comboBox_10};
             for (int i = 0; i < 10; ++i)
                 boxes[i]->setCurrentIndex(channel[i] - 1);
             for (QCheckBox* b : {u.checkBox_5, u.checkBox_6, u.checkBox_8, u.checkBox_10, u.checkBox_11})
                 b->setChecked(false);
             u.checkBox_7->setChecked(true);
             u.checkBox_9->setChecked(true);
             u.pushButton_19->click();
         },
         false, 0x11, "021f020103150406090708", {}},
        {"SBUS channels save", [](Ui_dialogSettings& u) { u.pushButton_3->click(); }, false, 0x36, "0006", {}},
        {"SBUS factory settings", [](Ui_dialogSettings& u) { u.pushButton_6->click(); }, false, 0x36, "0106", {}},
        {"folder naming by time",
         [](Ui_dialogSettings& u) {
             u.rbtn_scaleQualHigh_5->setChecked(true);
             u.lineEdit_11->setText(QStringLiteral("不发送"));
             u.pushButton_23->click();
         },
         false, 0x19, "01", {}},
        {"folder naming by name",
         [](Ui_dialogSettings& u) {
             u.rbtn_scaleQualLow_5->setChecked(true);
             u.lineEdit_11->setText(QStringLiteral("任务A"));
             u.pushButton_23->click();
         },
         false, 0x19, "02e4bbbbe58aa141", {}},
        {"folder naming, longest name",
         [](Ui_dialogSettings& u) {
             u.rbtn_scaleQualLow_5->setChecked(true);
             u.lineEdit_11->setText(QString(252, QLatin1Char('n')));
             u.pushButton_23->click();
         },
         false, 0x19, "02" + QByteArray(252, 'n').toHex(), {}},
        {"custom OSD text shown",
         [](Ui_dialogSettings& u) {
             u.lineEdit_12->setText(QStringLiteral("100"));
             u.lineEdit_13->setText(QStringLiteral("2159"));
             u.checkBox_17->setChecked(true);
             u.lineEdit_14->setText(QStringLiteral("AB"));
             u.pushButton_24->click();
         },
         false, 0x1a, "64006f0800" "4142", {}},
        // (A position or bit rate that is no number of its field is refused: tst_linkui_fields.)
        {"custom OSD text hidden, at the origin, empty",
         [](Ui_dialogSettings& u) {
             u.lineEdit_12->setText(QStringLiteral("0"));
             u.lineEdit_13->setText(QStringLiteral(" 0 "));
             u.checkBox_17->setChecked(false);
             u.lineEdit_14->clear();
             u.pushButton_24->click();
         },
         false, 0x1a, "0000000001", {}},
        {"encoder H.265",
         [](Ui_dialogSettings& u) {
             u.comboBox_48->setCurrentIndex(1);
             emit u.comboBox_48->activated(1);
         },
         true, 0x62, "0001", {}},
        {"encoder bit rate",
         [](Ui_dialogSettings& u) {
             u.lineEdit_15->setText(QStringLiteral("6000"));
             u.pushButton_53->click();
         },
         true, 0x62, "017017", {}},
        {"tracker factory settings", [](Ui_dialogSettings& u) { u.pushButton_25->click(); }, true, 0x36, "0100", {}},
        {"tracker restart", [](Ui_dialogSettings& u) { u.pushButton_26->click(); }, true, 0x39, "09", {}},
        {"upgrade mode, main control",
         [](Ui_dialogSettings& u) {
             u.comboBox_11->setCurrentIndex(0);
             u.pushButton_5->click();
         },
         false, 0x39, "05", {}},
        {"upgrade mode, servo",
         [](Ui_dialogSettings& u) {
             u.comboBox_11->setCurrentIndex(1);
             u.pushButton_5->click();
         },
         false, 0x39, "06", {}},
        // The OSD page's command buttons reach the main window's dispatcher; the release ends them.
        {"OSD items set",
         [](Ui_dialogSettings& u) {
             OsdAllOn(u);
             Press(u.pushButton_13);
         },
         true, 0x37, "03080007", [](Ui_dialogSettings& u) { Release(u.pushButton_13); }},
        {"OSD items save",
         [](Ui_dialogSettings& u) {
             OsdAllOn(u);
             u.radioButton_2->setChecked(true); // MGRS
             Press(u.pushButton_15);
         },
         true, 0x37, "03080907", [](Ui_dialogSettings& u) { Release(u.pushButton_15); }},
        {"OSD colour and language",
         [](Ui_dialogSettings& u) {
             u.comboBox_12->setCurrentIndex(2); // yellow
             u.comboBox_13->setCurrentIndex(1); // English
             Press(u.pushButton_14);
         },
         true, 0x37, "040a0000", [](Ui_dialogSettings& u) { Release(u.pushButton_14); }},
        {"pass-through",
         [](Ui_dialogSettings& u) {
             u.comboBox_17->setCurrentIndex(13);
             u.lineEdit_10->setText(QStringLiteral("7"));
             u.textEdit_2->setPlainText(QStringLiteral("AA  BB C"));
             u.pushButton->click();
         },
         false, 0x13, "1407aabb0c", {}},  // a run of blanks separates, it is no byte
        {"pass-through, longest data",
         [](Ui_dialogSettings& u) {
             u.comboBox_17->setCurrentIndex(0);
             u.lineEdit_10->setText(QStringLiteral("0"));
             QStringList bytes;
             for (int i = 0; i < 251; ++i)
                 bytes << QStringLiteral("5A");
             u.textEdit_2->setPlainText(bytes.join(QLatin1Char(' ')));
             u.pushButton->click();
         },
         false, 0x13, "0100" + QByteArray(251, 0x5A).toHex(), {}},
    };
    return rows;
}

// The bytes of a fixed frame from its command code on (byte 2), as hex.
QByteArray FixedFromCode(const QJsonObject& f, int count)
{
    return f.value("raw").toString().toLatin1().mid(4, 2 * count);
}

} // namespace

class TestPaycfgStation : public QObject {
    Q_OBJECT

    std::unique_ptr<Vistrel> w;
    ModalCloser* closer = nullptr;
    SimPeer sim;

    // The frames the station sent after `marker` (that marker excluded) and before the next
    // fence, which this waits for. When the fence or the marker is not seen, the test fails and
    // the list holds a frame no station sends, so that no comparison after it passes either.
    QList<QJsonObject> framesSince(const QString& marker)
    {
        const QList<QJsonObject> unknown{QJsonObject{{"kind", "var"}, {"code", -1}, {"data", "no fence after " + marker}}};
        if (!Fence(w.get(), sim)) {
            QTest::qFail("the simulator did not echo the fence after the frames looked at", __FILE__, __LINE__);
            return unknown;
        }
        const QList<QJsonObject> all = sim.frames();
        const int from = MarkerIndex(all, marker);
        if (from < 0) {
            QTest::qFail(qPrintable("the simulator never got the marker " + marker), __FILE__, __LINE__);
            return unknown;
        }
        QList<QJsonObject> out;
        for (int i = from + 1; from >= 0 && i < all.size(); ++i) {
            if (IsVar(all[i], kFenceCode))
                break;
            out << all[i];
        }
        return out;
    }
    static QStringList varFrames(const QList<QJsonObject>& frames)
    {
        return test_support::VarFrameTexts(frames);
    }
    // Waits for a fixed frame recorded after index `from` that satisfies pred; its index, or -1.
    int waitFixed(int from, const std::function<bool(const QJsonObject&)>& pred, int timeoutMs = 5000)
    {
        int found = -1;
        SimPeer::waitUntil(
            [&] {
                const QList<QJsonObject> all = sim.frames();
                for (int i = from + 1; i < all.size(); ++i)
                    if (IsFixed(all[i]) && pred(all[i])) {
                        found = i;
                        return true;
                    }
                return false;
            },
            timeoutMs);
        return found;
    }
    bool fixedIdle(const QJsonObject& f) { return f.value("code").toInt() == 0; }

private slots:
    void initTestCase()
    {
        w = MakeStation();
        closer = new ModalCloser(this);
        QVERIFY(sim.start({"payload", "--transport", "udp", "--print"}));
        QVERIFY(ChooseSendSingle(w.get(), true));
        OpenUdpLinkTo(w.get(), sim.port());
        QCOMPARE(w->link().m_linkState, 2);
        QVERIFY(Fence(w.get(), sim));
    }

    void cleanupTestCase()
    {
        w->close();
        w.reset();
        sim.stop();
    }

    // Each command of the dialog, in both send modes, gives exactly the frame it must: once at
    // once in send-once mode; in periodic mode the commands that follow the mode ride in the
    // fixed frame (code in byte 2, data from byte 3) until they are ended, the others still go
    // at once as variable frames.
    void outboundCommands_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("single");
        for (int i = 0; i < Commands().size(); ++i)
            for (bool single : {true, false})
                QTest::newRow(qPrintable(QString::fromLatin1(Commands()[i].name) + (single ? ", send once" : ", periodic")))
                    << i << single;
    }
    void outboundCommands()
    {
        QFETCH(int, row);
        QFETCH(bool, single);
        const Command& c = Commands()[row];
        Ui_dialogSettings& u = w->m_settingsDlg->ui;
        QVERIFY(ChooseSendSingle(w.get(), single));
        sim.clear();
        const QString marker = SendFenceMarker(w.get());
        c.act(u);
        const QString expected = QString::asprintf("%02x:", c.code) + QString::fromLatin1(c.data);
        if (single || !c.follows) {
            if (c.end)
                c.end(u);
            const QList<QJsonObject> frames = framesSince(marker);
            QCOMPARE(varFrames(frames), QStringList{expected});
            for (const QJsonObject& f : frames)
                QVERIFY2(!IsFixed(f) || fixedIdle(f), qPrintable(f.value("raw").toString()));
            QVERIFY(closer->texts.isEmpty());
            return;
        }
        // Periodic: the fixed frame carries the command, frame after frame, and no variable
        // frame does.
        QVERIFY(SimPeer::waitUntil([&] { return MarkerIndex(sim.frames(), marker) >= 0; }, 5000));
        const QByteArray want = QByteArray::number(c.code, 16).rightJustified(2, '0') + c.data;
        auto carries = [&](const QJsonObject& f) { return FixedFromCode(f, 1 + c.data.size() / 2) == want; };
        const int first = waitFixed(MarkerIndex(sim.frames(), marker), carries);
        QVERIFY2(first >= 0, qPrintable(want));
        QVERIFY(waitFixed(first, carries) > first);
        // Ended (the button's release, or the stop every command source gives), the frame goes
        // back to idle.
        if (c.end)
            c.end(u);
        else
            w->StopCommand(0);
        QVERIFY(waitFixed(first, [&](const QJsonObject& f) { return fixedIdle(f); }) > first);
        QCOMPARE(varFrames(framesSince(marker)), QStringList{});
        QVERIFY(closer->texts.isEmpty());
    }

    // A pass-through of more than 251 data bytes, or a folder name of more than 252 bytes, does
    // not fit a variable frame: nothing is sent, and the operator is told why.
    void tooLongIsRefusedWithAReason_data()
    {
        QTest::addColumn<QString>("passThrough"); // hex text to pass through, or none
        QTest::addColumn<QString>("folderName");
        QTest::addColumn<QString>("box");
        QStringList bytes;
        for (int i = 0; i < 252; ++i)
            bytes << QStringLiteral("A5");
        QTest::newRow("pass-through of 252 bytes") << bytes.join(' ') << QString()
                                                   << QStringLiteral("透传数据过长：252字节，最多251字节，未发送。");
        QTest::newRow("folder name of 253 bytes") << QString() << QString(253, QLatin1Char('n'))
                                                  << QStringLiteral("文件夹名称过长：253字节，最多252字节，未发送。");
        QTest::newRow("folder name of 85 characters") << QString() << QString(85, QChar(0x4EFB)) // 3 bytes each
                                                      << QStringLiteral("文件夹名称过长：255字节，最多252字节，未发送。");
    }
    void tooLongIsRefusedWithAReason()
    {
        QFETCH(QString, passThrough);
        QFETCH(QString, folderName);
        QFETCH(QString, box);
        Ui_dialogSettings& u = w->m_settingsDlg->ui;
        QVERIFY(ChooseSendSingle(w.get(), true));
        closer->texts.clear();
        const int history = u.comboBox_16->count();
        const QString marker = SendFenceMarker(w.get());
        if (!passThrough.isEmpty()) {
            u.textEdit_2->setPlainText(passThrough);
            u.pushButton->click();
        } else {
            u.rbtn_scaleQualLow_5->setChecked(true);
            u.lineEdit_11->setText(folderName);
            u.pushButton_23->click();
        }
        QCOMPARE(closer->texts, QStringList{box});
        QCOMPARE(varFrames(framesSince(marker)), QStringList{});
        QCOMPARE(u.comboBox_16->count(), history);
        closer->texts.clear();
    }

    // A language switch sends the OSD colour and language (0x37 kind 4) and ends that command
    // 100 ms later: in periodic mode the fixed frame carries it until then, and is idle after.
    void languageSwitchSendsTheOsdLanguage()
    {
        PlayerSettingsDlg* dlg = w->m_settingsDlg;
        dlg->ui.comboBox_12->setCurrentIndex(1); // green
        QVERIFY(ChooseSendSingle(w.get(), true));
        QString marker = SendFenceMarker(w.get());
        dlg->switchLanguage(1);
        QTRY_COMPARE_WITH_TIMEOUT(dlg->languageTimerId(), 0, 5000);
        QCOMPARE(varFrames(framesSince(marker)), QStringList{QStringLiteral("37:04090000")});

        QVERIFY(ChooseSendSingle(w.get(), false));
        marker = SendFenceMarker(w.get());
        QVERIFY(SimPeer::waitUntil([&] { return MarkerIndex(sim.frames(), marker) >= 0; }, 5000));
        dlg->switchLanguage(0);
        const int rides = waitFixed(MarkerIndex(sim.frames(), marker),
                                    [](const QJsonObject& f) { return FixedFromCode(f, 5) == "3704010000"; });
        QVERIFY(rides >= 0);
        // Ended by the language timer: no fixed frame carries it any more.
        QVERIFY(waitFixed(rides, [this](const QJsonObject& f) { return fixedIdle(f); }) > rides);
        QCOMPARE(dlg->languageTimerId(), 0);
        const QList<QJsonObject> after = framesSince(marker);
        int lastCarrying = -1, firstIdle = -1;
        for (int i = 0; i < after.size(); ++i) {
            if (!IsFixed(after[i]))
                continue;
            if (FixedFromCode(after[i], 1) == "37")
                lastCarrying = i;
            else if (firstIdle < 0 && lastCarrying >= 0)
                firstIdle = i;
        }
        QVERIFY(lastCarrying >= 0 && firstIdle > lastCarrying);
        QCOMPARE(varFrames(after), QStringList{});
        QVERIFY(ChooseSendSingle(w.get(), true));
    }

    // "开始" on the firmware page: with no file chosen it does nothing, and the send timers keep
    // running; with one, it stops them (only the upgrade's frames use the link from then on) and
    // the dialog itself answers the payload, step 1, step 2 and every block, to the end.
    void firmwareStartStopsTheSendTimers()
    {
        PlayerSettingsDlg* dlg = w->m_settingsDlg;
        Ui_dialogSettings& u = dlg->ui;
        QVERIFY(ChooseSendSingle(w.get(), false));
        QVERIFY(w->link().m_sendTimerId != -1);
        u.lineEdit_9->clear();
        QString marker = SendFenceMarker(w.get());
        u.pushButton_20->click();
        QVERIFY(w->link().m_sendTimerId != -1);
        QVERIFY(SimPeer::waitUntil([&] { return MarkerIndex(sim.frames(), marker) >= 0; }, 5000));
        const int from = MarkerIndex(sim.frames(), marker);
        QVERIFY(waitFixed(waitFixed(from, [](const QJsonObject&) { return true; }),
                          [](const QJsonObject&) { return true; }) > from);
        QCOMPARE(varFrames(framesSince(marker)), QStringList{});

        // 300 bytes: blocks of 128, 128 and 44.
        QByteArray firmware(300, 0);
        for (int i = 0; i < firmware.size(); ++i)
            firmware[i] = char(i * 7 + 3);
        QFile f(QStringLiteral("servo_v2.bin"));
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(firmware) == firmware.size());
        f.close();
        u.comboBox_11->setCurrentIndex(1); // servo
        u.lineEdit_9->setText(QFileInfo(f).absoluteFilePath());
        closer->texts.clear();
        marker = SendFenceMarker(w.get());
        u.pushButton_20->click();
        QCOMPARE(w->link().m_sendTimerId, -1);
        QCOMPARE(w->link().m_navTimerId, -1);
        QTRY_COMPARE_WITH_TIMEOUT(closer->texts, QStringList{QStringLiteral("升级成功，重启生效！")}, 20000);
        closer->texts.clear();
        const QList<QJsonObject> frames = framesSince(marker);
        const QString block = QStringLiteral("3000:0103%1") ;
        QCOMPARE(varFrames(frames),
                 (QStringList{QStringLiteral("3000:0101") + QString::fromLatin1(QByteArray("servo_v2.bin").toHex()),
                              QStringLiteral("3000:010203002c010000"),
                              block.arg("0000") + QString::fromLatin1(firmware.mid(0, 128).toHex()),
                              block.arg("0100") + QString::fromLatin1(firmware.mid(128, 128).toHex()),
                              block.arg("0200") + QString::fromLatin1(firmware.mid(256).toHex())}));
        for (const QJsonObject& f : frames)
            QVERIFY2(!IsFixed(f), "a periodic frame went out during the upgrade");
        QVERIFY(ChooseSendSingle(w.get(), true));
    }
};

QTEST_MAIN(TestPaycfgStation)
#include "tst_paycfg_station.moc"
