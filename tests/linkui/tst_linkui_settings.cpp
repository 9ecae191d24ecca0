// Settings dialog commands over a real link to the payload simulator: what the dialog records
// as sent was sent, and its OSD page buttons end only their own command.
#include <QComboBox>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include "PlayerSettingsDlg.h"
#include "linkui_support.h"
#include "sim_frames.h"
#include "vistrel.h"

class TestSettingsLink : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Vistrel> w;
    ModalCloser* closer = nullptr;
    SimPeer sim;
    // The texts the boxes of the running test must show, in order; any other box fails it.
    QStringList m_boxes;

    static bool IsPassThrough(const QJsonObject& f) { return IsVar(f, 19); }
    // Frames the station sent with `code`, as "code:data".
    QStringList varFrames(int code) const
    {
        return test_support::VarFrameTexts(sim.frames(), [code](const QJsonObject& f) { return IsVar(f, code); });
    }
    // A query frame as a fence: once it is recorded, every frame sent before it is too.
    bool fence()
    {
        const int before = sim.countFrames([](const QJsonObject& f) { return IsVar(f, 0x38); });
        w->m_settingsDlg->queryDeviceInfo();
        return sim.waitFrames([](const QJsonObject& f) { return IsVar(f, 0x38); }, before + 1, 5000);
    }

private slots:
    void initTestCase()
    {
        w = MakeStation();
        closer = new ModalCloser(this);
        QVERIFY(sim.start({"payload", "--transport", "udp", "--print"}));
        QVERIFY(ChooseSendSingle(w.get(), true));
        OpenUdpLinkTo(w.get(), sim.port());
        QCOMPARE(w->link().m_linkState, 2);
        QVERIFY(fence());
    }

    void init()
    {
        closer->texts.clear();
        m_boxes.clear();
    }
    // A box is modal and closed while the call that opened it runs: by now every one has come.
    void cleanup()
    {
        const QStringList got = closer->texts;
        bool expected = got.size() == m_boxes.size();
        for (int i = 0; expected && i < got.size(); ++i)
            expected = got[i].contains(m_boxes[i]);
        QVERIFY2(expected, qPrintable(QStringLiteral("boxes shown: [%1], expected: [%2]")
                                          .arg(got.join(QStringLiteral("; ")), m_boxes.join(QStringLiteral("; ")))));
    }

    void cleanupTestCase()
    {
        w->close();
        w.reset();
        sim.stop();
    }

    // A pass-through block too long for a variable frame is refused; it does not join the
    // "最近发送" history, which holds only what went out.
    void passThroughHistoryHoldsWhatWasSent()
    {
        PlayerSettingsDlg* dlg = w->m_settingsDlg;
        Ui_dialogSettings& u = dlg->ui;
        const int historyBefore = u.comboBox_16->count();
        QStringList tooLong;
        for (int i = 0; i < 252; ++i) // 2 header bytes + 252 = 254 bytes, one too many
            tooLong << QStringLiteral("A5");
        u.textEdit_2->setPlainText(tooLong.join(' '));
        m_boxes << QStringLiteral("透传数据过长：252字节，最多251字节，未发送。");
        dlg->sendPassThrough();
        u.textEdit_2->setPlainText(QStringLiteral("01 02 03"));
        dlg->sendPassThrough();
        QVERIFY(fence());
        QCOMPARE(sim.countFrames(IsPassThrough), 1);
        QCOMPARE(u.comboBox_16->count(), historyBefore + 1);
        QCOMPARE(u.comboBox_16->itemText(0), QStringLiteral("01 02 03"));
    }

    // A text that is not blank-separated hex bytes is refused whole with a box that names its
    // first bad token; nothing reaches the payload (the fence after a good text shows that text
    // alone arrived, byte for byte), and the history then shows the newest send.
    void passThroughRefusesWhatIsNotHex()
    {
        PlayerSettingsDlg* dlg = w->m_settingsDlg;
        Ui_dialogSettings& u = dlg->ui;
        u.comboBox_17->setCurrentIndex(13);  // fire control: module byte 20
        u.lineEdit_10->setText(QStringLiteral("7"));
        QVERIFY(fence());
        sim.clear();
        const int historyBefore = u.comboBox_16->count();
        const struct { const char* text; const char* bad; } refused[] = {
            {"zz 1g 300", "zz"}, {"0102ab", "0102ab"}, {"01 02 1g", "1g"}, {"0x1f", "0x1f"},
        };
        for (const auto& r : refused) {
            closer->texts.clear();
            u.textEdit_2->setPlainText(QString::fromLatin1(r.text));
            dlg->sendPassThrough();
            QTRY_COMPARE_WITH_TIMEOUT(closer->texts.size(), 1, 5000);
            QVERIFY2(closer->texts.first().contains(QString::fromUtf8("“%1”").arg(QLatin1String(r.bad))),
                     qPrintable(closer->texts.first()));
        }
        QCOMPARE(u.comboBox_16->count(), historyBefore);
        const QString good = QStringLiteral(" 01 a5\tFF\n3 ");
        u.textEdit_2->setPlainText(good);
        closer->texts.clear();
        dlg->sendPassThrough();
        QVERIFY(fence());
        QCOMPARE(closer->texts, QStringList{});
        QCOMPARE(varFrames(0x13), QStringList{QStringLiteral("13:140701a5ff03")});
        QCOMPARE(u.comboBox_16->count(), historyBefore + 1);
        QCOMPARE(u.comboBox_16->currentText(), good);
    }

    // What cannot go out as typed is refused with a box that names it, and nothing joins the
    // history: a payload number that is no byte (it was sent wrapped, or as 0), an empty text,
    // and any text while the control link is closed.
    void passThroughRefusesWhatCannotGo_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QString>("box");
        QTest::newRow("number 300") << "300" << "01 02" << false << "输入值超出范围：载荷编号";
        QTest::newRow("number words") << "abc" << "01 02" << false << "输入值无效：载荷编号";
        QTest::newRow("number negative") << "-1" << "01 02" << false << "输入值超出范围：载荷编号";
        QTest::newRow("number empty") << "" << "01 02" << false << "输入值为空：载荷编号";
        QTest::newRow("empty text") << "7" << "" << false << "透传数据为空，未发送。";
        QTest::newRow("blank text") << "7" << " \n\t " << false << "透传数据为空，未发送。";
        QTest::newRow("link closed") << "7" << "01 02" << true << "控制连接未打开，透传数据未发送。";
    }
    void passThroughRefusesWhatCannotGo()
    {
        QFETCH(QString, number);
        QFETCH(QString, text);
        QFETCH(bool, closed);
        QFETCH(QString, box);
        PlayerSettingsDlg* dlg = w->m_settingsDlg;
        Ui_dialogSettings& u = dlg->ui;
        QVERIFY(fence());
        sim.clear();
        const int historyBefore = u.comboBox_16->count();
        u.lineEdit_10->setText(number);
        u.textEdit_2->setPlainText(text);
        if (closed) {
            QTest::mouseClick(w->m_uiConnection.pushButton_26, Qt::LeftButton);
            QCOMPARE(w->link().m_linkState, 0);
        }
        m_boxes << box;
        dlg->sendPassThrough();
        if (closed) {
            OpenUdpLinkTo(w.get(), sim.port());
            QCOMPARE(w->link().m_linkState, 2);
        }
        QVERIFY(fence());
        QCOMPARE(sim.countFrames(IsPassThrough), 0);
        QCOMPARE(u.comboBox_16->count(), historyBefore);
        u.lineEdit_10->setText(QStringLiteral("0"));
    }

    // The history keeps every text sent, newest first, repeats included (it once stopped at
    // 20); choosing its oldest entry puts that text back into the send box.
    void passThroughHistoryKeepsEverySend()
    {
        PlayerSettingsDlg* dlg = w->m_settingsDlg;
        Ui_dialogSettings& u = dlg->ui;
        QVERIFY(fence());
        sim.clear();
        const int before = u.comboBox_16->count(), sent = 45;
        auto text = [](int i) { return QString::asprintf("%02X %02X", 0x5A, i % 30); };
        for (int i = 0; i < sent; ++i) {
            u.textEdit_2->setPlainText(text(i));
            dlg->sendPassThrough();
        }
        QVERIFY(fence());
        QCOMPARE(sim.countFrames(IsPassThrough), sent); // every text went out
        QCOMPARE(u.comboBox_16->count(), before + sent);
        for (int i = 0; i < sent; ++i)
            QCOMPARE(u.comboBox_16->itemText(i), text(sent - 1 - i));
        u.textEdit_2->clear();
        u.comboBox_16->setCurrentIndex(sent - 1);
        emit u.comboBox_16->activated(sent - 1);
        QCOMPARE(u.textEdit_2->toPlainText(), text(0));
    }

    // The OSD page's buttons end their own command (0x37) at the release, as every command
    // source does: a servo command another source (a joystick) sent while the button was held
    // gets no stop frame from that release.
    void osdButtonReleaseEndsItsOwnCommand()
    {
        PlayerSettingsDlg* dlg = w->m_settingsDlg;
        QVERIFY(fence());
        sim.clear();
        QTest::mousePress(dlg->ui.pushButton_13, Qt::LeftButton);
        static const char stick = 0;  // the joystick steers meanwhile, held by its stick
        w->link().Hold(&stick, [this]() { w->SendCommandEx(0, 0x70, 120, -40); });
        QTest::mouseRelease(dlg->ui.pushButton_13, Qt::LeftButton);
        QVERIFY(fence());
        QCOMPARE(varFrames(0x37).size(), 1);
        const QStringList servo = varFrames(0x70);
        QCOMPARE(servo.size(), 1);
        QVERIFY2(servo.first() != QStringLiteral("70:00000000"), qPrintable(servo.join(',')));
    }
};

QTEST_MAIN(TestSettingsLink)
#include "tst_linkui_settings.moc"
