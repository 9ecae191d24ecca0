// The joystick on a real control link: the station polls a virtual SDL joystick on its own
// 100 ms timer, sends send-once servo-speed frames over UDP to the payload simulator, and the
// simulator records a stop frame when the stick comes back to the centre, is unplugged or is
// switched off.
//
// The configuration file lives next to the executable, so the test first copies itself into its
// scratch working folder and runs from there.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QtTest>

#include "test_support.h"

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "MyAppConfig.h"
#include "PlayerSettingsDlg.h"
#include "app_hooks.h"
#include "app_resources.h"
#include "joystick/joy_api.h"
#include "vistrel.h"
#include "linkui_support.h"
#include "virtual_stick.h"

namespace fs = std::filesystem;

namespace {

const QString kFull = QStringLiteral("70:32000000");   // yaw +50, pitch 0
const QString kStop = QStringLiteral("70:00000000");

// Servo-speed frames ("70:<data hex>") the simulator received so far.
QStringList SpeedFrames(const SimPeer& sim)
{
    QStringList out;
    for (const QJsonObject& f : sim.frames())
        if (IsVar(f, 0x70))
            out << QStringLiteral("70:") + f.value("data").toString();
    return out;
}

QComboBox* axisRoleBox(PlayerSettingsDlg* dlg, int row)
{
    const QList<QWidget*> rows = dlg->joystickAxisRows();
    if (row >= rows.size())
        return nullptr;
    QLayout* l = rows[row]->layout();
    return l && l->count() > 1 ? qobject_cast<QComboBox*>(l->itemAt(1)->widget()) : nullptr;
}

} // namespace

class JoystickLink : public QObject
{
    Q_OBJECT

    Vistrel* w = nullptr;
    PlayerSettingsDlg* dlg = nullptr;
    SimPeer sim;
    VirtualStick stick;

    // Plugged in, enabled at full sensitivity, X azimuth; waits until the page shows it.
    void plugIn()
    {
        QVERIFY(stick.attach(2, 4, 0, 0x1209, 0x2A60));
        dlg->ui.checkBox_12->setChecked(true);
        QVERIFY(SimPeer::waitUntil([this] { return dlg->joystickAxisRows().size() == 2; }, 3000));
        QComboBox* x = axisRoleBox(dlg, 0);
        QVERIFY(x);
        x->setCurrentIndex(1);
    }
    // The stick held right until full-speed frames arrive; the stop frame after `end` is the
    // last servo-speed frame for good.
    void deflectThenEnd(const std::function<void()>& end)
    {
        sim.clear();
        stick.axis(0, 32767);
        QVERIFY(SimPeer::waitUntil([this] { return SpeedFrames(sim).count(kFull) >= 2; }, 3000));
        end();
        QVERIFY(SimPeer::waitUntil([this] { return SpeedFrames(sim).contains(kStop); }, 3000));
        QTest::qWait(400);  // four more polls
        const QStringList frames = SpeedFrames(sim);
        QCOMPARE(frames.last(), kStop);
        QCOMPARE(frames.count(kStop), 1);
        QCOMPARE(frames.count(kFull), frames.size() - 1);  // before it only full speed
    }

private slots:
    void initTestCase()
    {
        qApp->setQuitOnLastWindowClosed(false);
        InitAppResources();
        QCOMPARE(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
        SDL_JoystickUpdate();
        if (SDL_NumJoysticks() != 0)
            QSKIP("a real joystick is attached to this machine; the tests need the virtual ones alone");
        w = new Vistrel;
        Set_Main_Window(w);
        w->InitDialogs();
        dlg = w->m_settingsDlg;
        MyAppConfig* cfg = w->AppConfig();
        cfg->play_video_on_start = false;
        cfg->send_single = true;
        w->InitConnections();
        for (QRadioButton* r : dlg->findChildren<QRadioButton*>())
            if (r->text() == QStringLiteral("单次"))
                r->setChecked(true);
        dlg->ui.horizontalSlider->setValue(dlg->ui.horizontalSlider->maximum());
        QVERIFY(dlg->isSendSingle());

        QVERIFY(sim.start({"payload", "--transport", "udp", "--print"}));
        OpenUdpLinkTo(w, sim.port());
        QCOMPARE(w->link().m_linkState, int(LINK_UDP));
    }
    void cleanupTestCase()
    {
        stick.detach();
        if (w) {
            dlg->ui.checkBox_12->setChecked(false);
            w->close();
            Set_Main_Window(nullptr);
            delete w;
        }
        joyShutdown();
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }
    void init() { plugIn(); }
    void cleanup()
    {
        stick.detach();
        SimPeer::waitUntil([this] { return dlg->joystickAxisRows().isEmpty(); }, 3000);
    }

    void stopOnCentre()
    {
        deflectThenEnd([this] { stick.axis(0, 0); });
    }
    void stopOnUnplug()
    {
        deflectThenEnd([this] { stick.detach(); });
    }
    void stopOnSwitchOff()
    {
        deflectThenEnd([this] { dlg->ui.checkBox_12->setChecked(false); });
    }
};

int main(int argc, char** argv)
{
    test_support::UseWorkingFolderConfig();
    QApplication app(argc, argv);
    JoystickLink tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_joystick_link.moc"
