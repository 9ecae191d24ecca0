// The window manager's close of the main window while the settings dialog is open (the dialog
// blocks the main window, so Qt itself drops the close): the close is not lost. Without an
// upgrade the dialog closes and the station closes; with an upgrade running the close question
// comes first: "等待升级完成" leaves the dialog and the transfer as they were, "中止升级并关闭"
// ends the upgrade and closes the station. The close is sent as a window manager sends it: a
// WM_DELETE_WINDOW client message to the main window.
#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QComboBox>
#include <QTest>
#include <QTimer>
#include <QX11Info>

#include <xcb/xcb.h>

#include <functional>

#include "modal_guard.h"
#include "PlayerSettingsDlg.h"
#include "dialog_text.h"
#include "linkui_support.h"
#include "payload_link.h"
#include "test_support.h"
#include "vistrel.h"

namespace {

xcb_atom_t Atom(const char* name)
{
    xcb_connection_t* c = QX11Info::connection();
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(qstrlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
    free(r);
    return a;
}

// What a window manager sends when the operator closes the window.
void SendWmClose(QWidget* window)
{
    xcb_client_message_event_t ev = {};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = xcb_window_t(window->winId());
    ev.type = Atom("WM_PROTOCOLS");
    ev.data.data32[0] = Atom("WM_DELETE_WINDOW");
    ev.data.data32[1] = XCB_CURRENT_TIME;
    xcb_connection_t* c = QX11Info::connection();
    xcb_send_event(c, 0, ev.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
    xcb_flush(c);
}

} // namespace

class TestCloseBlocked : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Vistrel> w;
    QString firmwarePath;

    PlayerSettingsDlg* dlg() { return w->m_settingsDlg; }
    int counter() { return dlg()->firmwareUpgrade().Counter(); }

    // Opens the settings dialog as the tool bar does (its modal loop) and calls `step` every
    // 50 ms while the loop runs, until it returns true. A dialog still open after the bound is
    // closed here: false.
    bool withSettingsOpen(const std::function<bool()>& step)
    {
        // The dialog's loop is this test's own: it answers it for as long as it takes.
        test_support::ModalAnswered answering;
        bool done = false;
        bool cut = false;
        QTimer tick;
        connect(&tick, &QTimer::timeout, this, [&] {
            if (!done)
                done = step();
        });
        tick.start(50);
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, this, [&] {
            if (dlg()->isVisible()) {
                cut = true;
                dlg()->close();
            }
        });
        guard.start(test_support::ScaledMs(30000));
        w->OnFileSettings();
        return !cut;
    }

private slots:
    void initTestCase()
    {
        firmwarePath = WriteLargeFirmware();
        QVERIFY(!firmwarePath.isEmpty());
    }

    void init()
    {
        w = MakeStation();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }

    void cleanup()
    {
        if (w && w->isVisible())
            w->close();
        w.reset();
    }

    // No upgrade: the dialog closes and so does the station.
    void closeWithoutUpgrade()
    {
        QVERIFY(withSettingsOpen([&] {
            if (QApplication::activeModalWidget() != dlg())
                return false;
            SendWmClose(w.get());
            return true;
        }));
        QVERIFY(!dlg()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!w->isVisible(), test_support::ScaledMs(10000));
    }

    // An upgrade runs: the close asks; waiting keeps everything; aborting closes.
    void closeDuringUpgradeAsks()
    {
        SimPeer sim;
        QVERIFY(sim.start({"payload", "--transport", "udp"}));
        QVERIFY(ChooseSendSingle(w.get(), true));
        AimNetworkLinkAt(w.get(), true, sim.port());
        QTest::mouseClick(w->m_uiConnection.pushButton_26, Qt::LeftButton);
        QVERIFY(SimPeer::waitUntil([&] { return w->link().m_linkState == 2; }, 15000));
        Ui_dialogSettings& u = dlg()->ui;
        u.comboBox_11->setCurrentIndex(0);
        u.pushButton_5->click();
        u.lineEdit_9->setText(firmwarePath);
        u.pushButton_20->click();
        QVERIFY(SimPeer::waitUntil([&] { return counter() >= 50; }, 30000));

        QStringList asked;
        int state = 0;
        int before = 0;
        bool keptWhileWaiting = false;
        auto answer = [&](const QString& text) {
            QWidget* box = QApplication::activeModalWidget();
            if (!box || box->objectName() != QLatin1String("closeDuringUpgrade"))
                return false;
            asked << test_support::DialogLabelText(box);
            for (QAbstractButton* b : box->findChildren<QAbstractButton*>())
                if (b->text() == text)
                    QTimer::singleShot(0, b, &QAbstractButton::click);
            return true;
        };
        QVERIFY(withSettingsOpen([&] {
            switch (state) {
            case 0:
                if (QApplication::activeModalWidget() == dlg()) {
                    SendWmClose(w.get());
                    state = 1;
                }
                return false;
            case 1:
                if (answer(QStringLiteral("等待升级完成"))) {
                    before = counter();
                    state = 2;
                }
                return false;
            case 2:
                // The question gone: the dialog is open again over the window and the transfer
                // goes on.
                if (QApplication::activeModalWidget() != dlg() || counter() < before + 50)
                    return false;
                keptWhileWaiting = dlg()->isVisible() && w->isVisible() && dlg()->upgradeRunning();
                SendWmClose(w.get());
                state = 3;
                return false;
            default:
                return answer(QStringLiteral("中止升级并关闭"));
            }
        }));
        QCOMPARE(asked.size(), 2);
        QVERIFY2(asked[0].contains(QStringLiteral("固件升级正在进行")), qPrintable(asked[0]));
        QVERIFY(keptWhileWaiting);
        QTRY_VERIFY_WITH_TIMEOUT(!w->isVisible(), test_support::ScaledMs(10000));
        QVERIFY(!dlg()->isVisible());
        QVERIFY(!dlg()->upgradeRunning());
        QVERIFY(!dlg()->firmwareUpgrade().Active());
    }
};

QTEST_MAIN(TestCloseBlocked)
#include "tst_paycfg_close_blocked.moc"
