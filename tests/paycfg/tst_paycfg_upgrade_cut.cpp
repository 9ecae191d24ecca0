// The firmware page when an upgrade cannot go on, in the station against the payload simulator:
// a TCP payload that goes away mid-upgrade, a UDP payload that falls silent and then a link the
// operator closes, and the page's buttons with no link open. Each time the page says that the
// upgrade stopped and why, and nothing is left pretending to run.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QJsonObject>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include "PlayerSettingsDlg.h"
#include "dialog_text.h"
#include "linkui_support.h"
#include "payload_link.h"
#include "vistrel.h"

class TestUpgradeCut : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Vistrel> w;
    ModalCloser* closer = nullptr;
    QString firmwarePath;

    Ui_dialogSettings& u() { return w->m_settingsDlg->ui; }
    Ui_ui_connection& c() { return w->m_uiConnection; }
    QString stateText() { return u().label_73->text(); }
    // The status bar's upgrade label while it shows, else null.
    QLabel* upgradeInStatusBar()
    {
        for (QLabel* l : w->statusBar()->findChildren<QLabel*>())
            if (l->objectName() == QLatin1String("m_statusLabelUpgrade") && l->isVisible())
                return l;
        return nullptr;
    }
    int counter() { return w->m_settingsDlg->firmwareUpgrade().Counter(); }

    bool openLink(bool udp, int port)
    {
        AimNetworkLinkAt(w.get(), udp, port);
        QTest::mouseClick(c().pushButton_26, Qt::LeftButton);
        const int want = udp ? 2 : 3;
        return SimPeer::waitUntil([&] { return w->link().m_linkState == want && !w->link().m_tcpConnect; }, 15000);
    }
    // Enters upgrade mode and starts the upgrade of the big file; true once the payload has
    // taken `blocks` blocks.
    bool startAndRunTo(int blocks)
    {
        u().comboBox_11->setCurrentIndex(0);
        u().pushButton_5->click();
        u().lineEdit_9->setText(firmwarePath);
        u().pushButton_20->click();
        return SimPeer::waitUntil([&] { return counter() >= blocks; }, 30000);
    }

private slots:
    void initTestCase()
    {
        firmwarePath = WriteLargeFirmware();
        QVERIFY(!firmwarePath.isEmpty());
        w = MakeStation();
        closer = new ModalCloser(this);
        QVERIFY(ChooseSendSingle(w.get(), true));
    }

    void cleanupTestCase()
    {
        if (w->isVisible())
            w->close();
        w.reset();
    }

    // No link: "进入固件升级模式" and "开始" say that the link is closed, on the page and in a box,
    // and nothing starts.
    void withoutLinkTheButtonsSaySo()
    {
        QCOMPARE(w->link().m_linkState, 0);
        u().textEdit_3->clear();
        u().lineEdit_9->setText(firmwarePath);
        const QString closed = QStringLiteral("控制链路已关闭，请先连接载荷");
        for (QPushButton* b : {u().pushButton_5, u().pushButton_20}) {
            closer->texts.clear();
            u().label_73->clear();
            b->click();
            QTRY_COMPARE_WITH_TIMEOUT(closer->texts, QStringList{closed}, 10000);
            QCOMPARE(stateText(), closed);
        }
        QCOMPARE(u().textEdit_3->toPlainText(), closed + "\n" + closed + "\n");
        QVERIFY(!w->m_settingsDlg->firmwareUpgrade().Active());
        QVERIFY(!w->m_settingsDlg->upgradeRunning());
    }

    // A TCP payload that goes away mid-upgrade: the page says the upgrade stopped because the
    // connection to the payload was lost, at which block, and the file is let go.
    void payloadGoneOverTcp()
    {
        SimPeer sim;
        QVERIFY(sim.start({"payload", "--transport", "tcp"}));
        QVERIFY(openLink(false, sim.port()));
        u().textEdit_3->clear();
        QVERIFY(startAndRunTo(100));
        QCOMPARE(stateText(), QStringLiteral("正在写flash"));
        sim.stop();
        QVERIFY(SimPeer::waitUntil([&] { return w->link().m_linkState == 0; }, 15000));
        // The block it stopped at: what the payload had taken, no block more.
        QVERIFY(counter() >= 100 && counter() < 62500);
        QCOMPARE(stateText(),
                 QStringLiteral("升级已中断：与载荷的连接已断开（%1/62500），请重新连接后重新升级").arg(counter()));
        QVERIFY(u().textEdit_3->toPlainText().endsWith(stateText() + "\n"));
        QVERIFY(!w->m_settingsDlg->firmwareUpgrade().Active());
        QVERIFY(!w->m_settingsDlg->upgradeRunning());
        QVERIFY(counter() < 62500);
        QTRY_VERIFY_WITH_TIMEOUT(closer->texts.contains(QStringLiteral("TCP连接已断开")), 10000);
        closer->texts.clear();
    }

    // A UDP payload that falls silent: after the silence the page says the upgrade stopped
    // because the payload does not answer. The operator then closes the link: the page says
    // that the link was closed and the upgrade ends.
    void payloadSilentOverUdpThenLinkClosed()
    {
        SimPeer sim;
        QVERIFY(sim.start({"payload", "--transport", "udp"}));
        QVERIFY(openLink(true, sim.port()));
        u().textEdit_3->clear();
        QVERIFY(startAndRunTo(100));
        // The station waits 30 s for an answer while the upgrade runs: its silence timer is
        // armed so. The test shortens it.
        QCOMPARE(w->m_settingsDlg->upgradeSilenceMs(), 30000);
        int armed = 0;
        for (const QTimer* t : w->m_settingsDlg->findChildren<QTimer*>())
            armed += t->isActive() && t->isSingleShot() && t->interval() == 30000;
        QCOMPARE(armed, 1);
        w->m_settingsDlg->setUpgradeSilenceMs(3000);
        sim.stop();
        QVERIFY(SimPeer::waitUntil([&] { return stateText().startsWith(QStringLiteral("升级停止：载荷3秒无应答（")); },
                                   20000));
        const int at = counter();
        QVERIFY(at >= 100 && at < 62500);
        QCOMPARE(stateText(), QStringLiteral("升级停止：载荷3秒无应答（%1/62500），请检查连接；载荷恢复应答后继续").arg(at));
        QVERIFY(w->m_settingsDlg->upgradeRunning());
        // The status bar no longer says that the upgrade runs: it says that it stopped, and why.
        QLabel* bar = nullptr;
        QVERIFY2(SimPeer::waitUntil([&] {
                     bar = upgradeInStatusBar();
                     return bar && bar->text().startsWith(QStringLiteral("固件升级停止 "));
                 }, 10000),
                 qPrintable(bar ? bar->text() : QStringLiteral("no upgrade in the status bar")));
        QCOMPARE(bar->text(), QStringLiteral("固件升级停止 %1/62500：载荷无应答").arg(at));

        QTest::mouseClick(c().pushButton_26, Qt::LeftButton);  // the operator closes the link
        QCOMPARE(w->link().m_linkState, 0);
        QCOMPARE(stateText(), QStringLiteral("升级已中断：控制链路已关闭（%1/62500），请重新连接后重新升级").arg(at));
        QVERIFY(!w->m_settingsDlg->firmwareUpgrade().Active());
        QVERIFY(!w->m_settingsDlg->upgradeRunning());
        QVERIFY(SimPeer::waitUntil([&] { return upgradeInStatusBar() == nullptr; }, 10000));
        w->m_settingsDlg->setUpgradeSilenceMs(30000);
    }
    // A UDP payload that restarts mid-upgrade: it falls silent, then its telemetry comes back
    // but it asks for no block any more. The page first says that the payload does not answer,
    // then that the upgrade stopped (never "continues when the payload answers" for ever).
    void payloadRestartsOverUdp()
    {
        SimPeer sim;
        QVERIFY(sim.start({"payload", "--transport", "udp", "--rate", "10"}));
        QVERIFY(openLink(true, sim.port()));
        w->m_settingsDlg->setUpgradeSilenceMs(2000);
        u().textEdit_3->clear();
        QVERIFY(startAndRunTo(100));
        sim.command({{"cmd", "reboot"}, {"seconds", 4}});
        QVERIFY(SimPeer::waitUntil([&] { return stateText().startsWith(QStringLiteral("升级停止：载荷2秒无应答（")); },
                                   20000));
        QVERIFY(SimPeer::waitUntil([&] {
            for (const QJsonObject& e : sim.events())
                if (e.value("event").toString() == "booted")
                    return true;
            return false;
        }, 20000));
        QVERIFY2(SimPeer::waitUntil([&] { return !w->m_settingsDlg->upgradeRunning(); }, 20000),
                 qPrintable(stateText()));
        QVERIFY2(stateText().startsWith(QStringLiteral("升级已中断：载荷已恢复应答但未继续升级（")), qPrintable(stateText()));
        QVERIFY(stateText().contains(QStringLiteral("/62500）")));
        QVERIFY(!w->m_settingsDlg->firmwareUpgrade().Active());
        QTest::mouseClick(c().pushButton_26, Qt::LeftButton);
        QCOMPARE(w->link().m_linkState, 0);
    }

    // The same restart with the station's own silence time (30 s): the payload's telemetry
    // comes back after 4 s without a request, and the page says at once that the payload
    // answers again but does not go on, never first that it is silent for 30 s.
    void payloadRestartToldWhenItAnswersAgain()
    {
        w->m_settingsDlg->setUpgradeSilenceMs(30000);
        SimPeer sim;
        QVERIFY(sim.start({"payload", "--transport", "udp", "--rate", "10"}));
        QVERIFY(openLink(true, sim.port()));
        u().textEdit_3->clear();
        QVERIFY(startAndRunTo(100));
        sim.command({{"cmd", "reboot"}, {"seconds", 4}});
        auto event = [&](const char* name) {
            for (const QJsonObject& e : sim.events())
                if (e.value("event").toString() == QLatin1String(name))
                    return true;
            return false;
        };
        QVERIFY(SimPeer::waitUntil([&] { return event("booted"); }, 20000));
        // The upgrade ends, before the silence time could run out (the page would say so first).
        QVERIFY2(SimPeer::waitUntil([&] { return !w->m_settingsDlg->upgradeRunning(); }, 40000),
                 qPrintable(stateText()));
        QVERIFY2(stateText().startsWith(QStringLiteral("升级已中断：载荷已恢复应答但未继续升级（")), qPrintable(stateText()));
        QVERIFY2(!u().textEdit_3->toPlainText().contains(QStringLiteral("无应答")), qPrintable(u().textEdit_3->toPlainText()));
        QVERIFY(!w->m_settingsDlg->firmwareUpgrade().Active());
        QVERIFY(SimPeer::waitUntil([&] { return upgradeInStatusBar() == nullptr; }, 10000));
        QTest::mouseClick(c().pushButton_26, Qt::LeftButton);
        QCOMPARE(w->link().m_linkState, 0);
    }

    // A payload that answers a block with a status the station cannot act on: a request it
    // cannot serve (a block beyond the file, a block report without its number) ends the upgrade
    // at once and the page says what the payload asked, not that it fell silent; a status that
    // asks for nothing (no state, an unknown state) is told at once and the upgrade waits on.
    void invalidAnswerToldAtOnce_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("told");
        QTest::addColumn<bool>("ends");
        QTest::newRow("block beyond the file")
            << "badblock" << "升级已中断：载荷请求无效，请求的帧号62505超出总帧数62500，请重新进入升级模式后重新升级" << true;
        QTest::newRow("block report short") << "shortblock" << "升级已中断：载荷应答无效（状态6缺少帧号，" << true;
        QTest::newRow("status short") << "short" << "载荷应答无效（状态帧过短），已忽略" << false;
        QTest::newRow("unknown state") << "unknown" << "载荷应答无效（未知状态20），已忽略" << false;
    }
    void invalidAnswerToldAtOnce()
    {
        QFETCH(QString, fault);
        QFETCH(QString, told);
        QFETCH(bool, ends);
        w->m_settingsDlg->setUpgradeSilenceMs(30000);
        SimPeer sim;
        QVERIFY(sim.start({"payload", "--transport", "udp", "--rate", "10"}));
        sim.command({{"cmd", "upgrade_fault"}, {"fault", fault}, {"at", 40}});
        sim.command({{"cmd", "config"}});  // answered after the fault is set
        QVERIFY(SimPeer::waitUntil([&] {
            for (const QJsonObject& e : sim.events())
                if (e.value("event").toString() == QLatin1String("config"))
                    return true;
            return false;
        }, 10000));
        QVERIFY(openLink(true, sim.port()));
        u().textEdit_3->clear();
        u().comboBox_11->setCurrentIndex(0);
        u().pushButton_5->click();
        u().lineEdit_9->setText(firmwarePath);
        u().pushButton_20->click();
        QVERIFY(w->m_settingsDlg->upgradeRunning());
        // Told within the payload's exchange, long before the silence time (which the page would
        // say first).
        QVERIFY2(SimPeer::waitUntil([&] { return stateText().startsWith(told) || !w->m_settingsDlg->upgradeRunning(); },
                                    20000),
                 qPrintable(QStringLiteral("at %1: %2").arg(counter()).arg(stateText())));
        QVERIFY2(stateText().startsWith(told), qPrintable(stateText()));
        QVERIFY(counter() < 62500);
        QVERIFY(!u().textEdit_3->toPlainText().contains(QStringLiteral("无应答")));
        QCOMPARE(w->m_settingsDlg->upgradeRunning(), !ends);
        QCOMPARE(w->m_settingsDlg->firmwareUpgrade().Active(), !ends);
        if (ends)
            QVERIFY(SimPeer::waitUntil([&] { return upgradeInStatusBar() == nullptr; }, 10000));
        QTest::mouseClick(c().pushButton_26, Qt::LeftButton);
        QCOMPARE(w->link().m_linkState, 0);
    }

    // Closing the station while an upgrade runs: the status bar shows the upgrade with the
    // settings dialog closed; the close asks first. "等待升级完成" keeps the window and the
    // transfer; "中止升级并关闭" ends the upgrade (the page says so) and the window closes.
    // Last: the station is closed at its end.
    void closeDuringUpgradeAsks()
    {
        SimPeer sim;
        QVERIFY(sim.start({"payload", "--transport", "udp"}));
        QVERIFY(openLink(true, sim.port()));
        u().textEdit_3->clear();
        QVERIFY(startAndRunTo(50));
        QVERIFY(!w->m_settingsDlg->isVisible());
        QLabel* shown = nullptr;
        QVERIFY(SimPeer::waitUntil([&] {
            for (QLabel* l : w->statusBar()->findChildren<QLabel*>())
                if (l->isVisible() && l->text().startsWith(QStringLiteral("固件升级中 ")) && l->text().endsWith("/62500"))
                    shown = l;
            return shown != nullptr;
        }, 10000));

        // Answers the close question with the button named `answer`; notes the question.
        QString asked;
        auto answerWith = [&](const QString& answer) {
            QTimer::singleShot(0, this, [&, answer] {
                QVERIFY(SimPeer::waitUntil([&] { return QApplication::activeModalWidget() != nullptr; }, 10000));
                QWidget* box = QApplication::activeModalWidget();
                asked = test_support::DialogLabelText(box);
                for (QAbstractButton* b : box->findChildren<QAbstractButton*>())
                    if (b->text() == answer)
                        b->click();
            });
        };
        delete closer;  // the question is answered here, not closed unread
        closer = nullptr;
        answerWith(QStringLiteral("等待升级完成"));
        const int before = counter();
        w->close();
        QVERIFY2(asked.contains(QStringLiteral("固件升级正在进行")), qPrintable(asked));
        QVERIFY(w->isVisible());
        QVERIFY(w->m_settingsDlg->upgradeRunning());
        QVERIFY(SimPeer::waitUntil([&] { return counter() > before + 50; }, 20000));

        answerWith(QStringLiteral("中止升级并关闭"));
        w->close();
        QVERIFY(!w->isVisible());
        QVERIFY(!w->m_settingsDlg->upgradeRunning());
        QVERIFY(!w->m_settingsDlg->firmwareUpgrade().Active());
        QVERIFY2(stateText().startsWith(QStringLiteral("升级已中止：程序关闭（")), qPrintable(stateText()));
    }
};

QTEST_MAIN(TestUpgradeCut)
#include "tst_paycfg_upgrade_cut.moc"
