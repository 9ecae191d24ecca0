// The joystick on a real control link: the station polls a virtual SDL joystick on its own
// 100 ms timer and sends over UDP to the payload simulator: send-once servo-speed frames with a
// stop frame when the stick comes back to the centre, is unplugged or is switched off, and the
// frames of every button action in both send modes.
//
// The configuration file lives next to the executable, so the test first copies itself into its
// scratch working folder and runs from there.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSlider>
#include <QTimerEvent>
#include <QtTest>

#include "sim_frames.h"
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
    return test_support::VarFrameTexts(sim.frames(), [](const QJsonObject& f) { return IsVar(f, 0x70); });
}

// Var frames other than the navigation record and fences, as "code:data".
QStringList VarFrames(const SimPeer& sim)
{
    return test_support::VarFrameTexts(sim.frames(), [](const QJsonObject& f) {
        return f.value("code").toInt() != 0x402 && f.value("code").toInt() != kFenceCode;
    });
}

// Counts the window's poll ticks (its 100 ms timer), so that a test can wait for polls to have
// run instead of sleeping.
class PollCounter : public QObject
{
public:
    int timerId = -1;
    int ticks = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Timer && static_cast<QTimerEvent*>(e)->timerId() == timerId)
            ++ticks;
        return false;
    }
};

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
    PollCounter polls;
    // The OSD shortcut's presses so far: its step counter is the whole process's.
    int osdPresses = 0;
    // Periodic model: the lens ran at the end of the previous step.
    bool lensWasRunning = false;

    // Waits until the window has run n more polls of the joystick.
    bool waitPolls(int n)
    {
        const int until = polls.ticks + n;
        return SimPeer::waitUntil([this, until] { return polls.ticks >= until; }, 10000);
    }

    // Plugged in, enabled at full sensitivity, X azimuth. Starts from no joystick (cleanup):
    // the page shows its rows once a poll has found it, and that poll has taken its sample at
    // rest, so that the next input is compared with rest whenever it comes.
    void plugIn()
    {
        QVERIFY(dlg->joystickAxisRows().isEmpty());
        QVERIFY(stick.attach(2, 4, 0, 0x1209, 0x2A60));
        dlg->ui.checkBox_12->setChecked(true);
        QVERIFY(SimPeer::waitUntil([this] { return dlg->joystickAxisRows().size() == 2; }, 10000));
        QComboBox* x = axisRoleBox(dlg, 0);
        QVERIFY(x);
        x->setCurrentIndex(1);
        QVERIFY(waitPolls(1));
    }
    // The link at rest: no stop pending, everything sent so far arrived (a fence), and the
    // simulator's record cleared.
    bool fromRest()
    {
        if (!SimPeer::waitUntil([this] {
                return w->link().m_cmdStopTimerId == 0 && w->link().m_zoomStopTimers.isEmpty();
            }, 10000))
            return false;
        if (!Fence(w, sim))
            return false;
        sim.clear();
        return true;
    }
    // The stick held right until full-speed frames arrive; the stop frame after `end` is the
    // last servo-speed frame for good: four more polls run, and a marker the station sends after
    // them comes back from the simulator behind everything they sent.
    void deflectThenEnd(const std::function<void()>& end)
    {
        QVERIFY(Fence(w, sim));
        sim.clear();
        stick.axis(0, 32767);
        QVERIFY(SimPeer::waitUntil([this] { return SpeedFrames(sim).count(kFull) >= 2; }, 10000));
        end();
        QVERIFY(SimPeer::waitUntil([this] { return SpeedFrames(sim).contains(kStop); }, 10000));
        QVERIFY(waitPolls(4));
        QVERIFY(Fence(w, sim));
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
        polls.timerId = w->m_pollTimerId;
        w->installEventFilter(&polls);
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
    // Unplugged and polled (switched on again if a test switched it off), so that the poller
    // has seen the joystick go: the next test starts from no joystick.
    void cleanup()
    {
        stick.detach();
        dlg->ui.checkBox_12->setChecked(true);
        QVERIFY(SimPeer::waitUntil([this] { return dlg->joystickAxisRows().isEmpty(); }, 10000));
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

    // The stick while the payload reports tracking: a deflection asks the tracking to stop and
    // moves nothing. Once that report is no longer current, the stick steers: the telemetry
    // lost (no record for the status bar's age, the status bar says so), or the link it came on
    // closed and opened again (no record since). Send-once: the frames on the wire.
    void trackingOnlyWhileReported_data()
    {
        QTest::addColumn<bool>("closeLink");
        QTest::newRow("telemetry lost") << false;
        QTest::newRow("link closed and opened again") << true;
    }
    void trackingOnlyWhileReported()
    {
        QFETCH(bool, closeLink);
        auto quiet = qScopeGuard([this] {
            sim.command({{"cmd", "rate"}, {"hz", 0}});
            sim.command({{"cmd", "set"}, {"fields", QJsonObject{{"servo_mode", 0}}}});
        });
        QVERIFY(ChooseSendSingle(w, true));
        // The payload reports tracking, ten records a second.
        sim.command({{"cmd", "set"}, {"fields", QJsonObject{{"servo_mode", 7}}}});
        sim.command({{"cmd", "rate"}, {"hz", 10}});
        QVERIFY(SimPeer::waitUntil([this] { return w->PayloadTracking(); }, 10000));
        QVERIFY(fromRest());
        stick.axis(0, 32767);
        QVERIFY(SimPeer::waitUntil([this] { return VarFrames(sim).contains(QStringLiteral("3b:00000000")); }, 10000));
        stick.axis(0, 0);
        QVERIFY(waitPolls(2));
        QVERIFY(Fence(w, sim));
        QVERIFY2(SpeedFrames(sim).isEmpty(), qPrintable(VarFrames(sim).join(' ')));

        // The reports stop (the simulator has sent its last one when it answers).
        sim.command({{"cmd", "rate"}, {"hz", 0}});
        QVERIFY(SimPeer::waitUntil([this] {
            for (const QJsonObject& e : sim.events())
                if (e.value("event").toString() == QLatin1String("rate") && e.value("hz").toDouble() == 0)
                    return true;
            return false;
        }, 10000));
        if (closeLink) {
            QTest::mouseClick(w->m_uiConnection.pushButton_26, Qt::LeftButton);
            QCOMPARE(w->link().m_linkState, int(LINK_NONE));
            OpenUdpLinkTo(w, sim.port());
            QCOMPARE(w->link().m_linkState, int(LINK_UDP));
        } else {
            // Lost as the status bar says it.
            QVERIFY(SimPeer::waitUntil([this] { return w->TelemetryStale(); }, 20000));
        }
        QVERIFY(w->m_tracking);  // what the last record said
        QVERIFY(fromRest());
        stick.axis(0, 32767);
        QVERIFY(waitPolls(3));
        QVERIFY(Fence(w, sim));
        QVERIFY2(SpeedFrames(sim).count(kFull) >= 2, qPrintable(VarFrames(sim).join(' ')));
        stick.axis(0, 0);
        QVERIFY(SimPeer::waitUntil([this] { return SpeedFrames(sim).contains(kStop); }, 10000));
        QVERIFY(waitPolls(2));
        QVERIFY(Fence(w, sim));
        QVERIFY2(!VarFrames(sim).contains(QStringLiteral("3b:00000000")), qPrintable(VarFrames(sim).join(' ')));
        QCOMPARE(SpeedFrames(sim).last(), kStop);
    }

    // Every joystick action, assigned to button 0, pressed from rest and let go: its frames on
    // the wire in send-once mode, and in periodic mode the commands the fixed frames carry (each
    // run of repeats once).
    void actionsOnTheWire_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QStringList>("once");
        QTest::addColumn<QStringList>("periodic");
        auto row = [](const char* name, int action, const QStringList& frames) {
            QTest::newRow(name) << action << frames << frames;
        };
        row("0 none", 0, {});
        row("1 centre", 1, {"71:00000000"});
        row("2 stow", 2, {"74:00000000"});
        row("3 photo", 3, {"32:00000000"});
        row("4 record", 4, {"33:00000000"});
        row("5 video switch", 5, {"31:00000000"});
        row("6 look down", 6, {"73:00000000"});
        row("7 tracking at the centre", 7, {"3a:00000000"});
        row("8 laser ranging", 8, {"3d:00000000"});
        // The payload reports no image mode (0, infrared): the infrared lens, stopped by a frame.
        row("9 zoom in", 9, {"50:0f000000", "50:00000000"});
        row("10 zoom out", 10, {"50:10000000", "50:00000000"});
        // The OSD shortcut steps through the OSD settings with a counter that runs through the
        // whole process: each press the next one (the row works them out from its own count).
        QTest::newRow("11 OSD") << 11 << QStringList{"37:step"} << QStringList{"37:step"};
    }
    void actionsOnTheWire()
    {
        QFETCH(int, action);
        QFETCH(QStringList, once);
        QFETCH(QStringList, periodic);
        QComboBox* box = dlg->joystickButtonCombos().value(0);
        QVERIFY(box);
        box->setCurrentIndex(action);
        w->m_tracking = false;
        for (bool single : {true, false}) {
            QVERIFY(ChooseSendSingle(w, single));
            // Every row starts from a link at rest: no stop pending and everything sent before
            // arrived (fence). The last command the rows before left stays: a release ends
            // only what its own press started.
            QVERIFY(fromRest());
            stick.button(0, true);
            QVERIFY(waitPolls(2));
            if (!single)  // held over a few send ticks
                QVERIFY(sim.waitFrames(IsFixed, 3, 10000));
            stick.button(0, false);
            QVERIFY(waitPolls(2));
            QVERIFY(SimPeer::waitUntil([this] {
                return w->link().m_cmdStopTimerId == 0 && w->link().m_zoomStopTimers.isEmpty();
            }, 5000));
            // Periodic: the ticks after the stop carry the command once more, then idle frames.
            const int fixedSoFar = sim.countFrames(IsFixed);
            if (!single)
                QVERIFY(sim.waitFrames(IsFixed, fixedSoFar + 3, 10000));
            QVERIFY(Fence(w, sim));
            QStringList want = single ? once : periodic;
            if (action == 11) {
                const int settings = w->ui.comboBox_11->count();
                QVERIFY(settings > 1);
                want = QStringList{QString::asprintf("37:%02x000000", osdPresses++ % settings)};
            }
            const QStringList got = single ? VarFrames(sim) : test_support::FixedCommands(sim.frames());
            QVERIFY2(got == want, qPrintable((single ? "send-once: " : "periodic: ") + got.join(' ')));
            if (!single) {
                const QList<QJsonObject> frames = sim.frames();
                QList<QJsonObject> fixed;
                for (const QJsonObject& f : frames)
                    if (IsFixed(f))
                        fixed << f;
                QCOMPARE(fixed.constLast().value("code").toInt(), 0);
                // A track-point command goes out in exactly one fixed frame.
                if (action == 7)
                    QCOMPARE(sim.countFrames([](const QJsonObject& f) { return IsFixed(f) && f.value("code").toInt() == 0x3A; }), 1);
            }
        }
        QVERIFY(ChooseSendSingle(w, true));
        box->setCurrentIndex(0);
    }

    // The table again with the stick steering: the button is pressed, held for five polls and
    // let go while the stick stays at full deflection, then the stick comes back. On the wire
    // (send-once): the action's frames, its own stop included, and full-speed frames throughout
    // with one servo stop, the last frame, after the stick's return. The station's last command
    // is whatever the rows before left.
    void actionsWhileSteering_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QStringList>("frames");
        QTest::newRow("0 none") << 0 << QStringList{};
        QTest::newRow("1 centre") << 1 << QStringList{"71:00000000"};
        QTest::newRow("3 photo") << 3 << QStringList{"32:00000000"};
        QTest::newRow("9 zoom in") << 9 << QStringList{"50:0f000000", "50:00000000"};
        QTest::newRow("10 zoom out") << 10 << QStringList{"50:10000000", "50:00000000"};
    }
    void actionsWhileSteering()
    {
        QFETCH(int, action);
        QFETCH(QStringList, frames);
        QComboBox* box = dlg->joystickButtonCombos().value(0);
        QVERIFY(box);
        box->setCurrentIndex(action);
        auto reset = qScopeGuard([box] { box->setCurrentIndex(0); });
        w->m_tracking = false;
        QVERIFY(ChooseSendSingle(w, true));
        QVERIFY(fromRest());
        stick.axis(0, 32767);
        QVERIFY(SimPeer::waitUntil([this] { return SpeedFrames(sim).count(kFull) >= 1; }, 10000));
        stick.button(0, true);
        QVERIFY(waitPolls(5));
        stick.button(0, false);
        QVERIFY(waitPolls(2));
        QVERIFY(Fence(w, sim));
        // Until here the stick steers: nothing stopped its slew.
        QVERIFY2(!SpeedFrames(sim).contains(kStop), qPrintable(VarFrames(sim).join(' ')));
        stick.axis(0, 0);
        QVERIFY(SimPeer::waitUntil([this] { return SpeedFrames(sim).contains(kStop); }, 10000));
        QVERIFY(waitPolls(2));
        QVERIFY(Fence(w, sim));
        const QStringList all = VarFrames(sim);
        QStringList others;
        for (const QString& f : all)
            if (!f.startsWith(QLatin1String("70:")))
                others << f;
        QVERIFY2(others == frames, qPrintable(all.join(' ')));
        const QStringList speeds = SpeedFrames(sim);
        QCOMPARE(speeds.count(kStop), 1);
        QCOMPARE(speeds.last(), kStop);
        QCOMPARE(speeds.count(kFull), speeds.size() - 1);
        QCOMPARE(all.last(), kStop);
    }

    // Zoom in held, zoom out pressed and let go over it: the zoom in goes on (its command comes
    // back when the zoom out ends), and stops when its own button is let go. Send-once: the
    // frames on the wire; periodic: the lens command the fixed frames carry after each step.
    void zoomHeldUnderZoom()
    {
        dlg->joystickButtonCombos().value(0)->setCurrentIndex(9);   // 变倍+
        dlg->joystickButtonCombos().value(1)->setCurrentIndex(10);  // 变倍-
        auto reset = qScopeGuard([this] {
            for (int k = 0; k < 2; ++k) {
                stick.button(k, false);
                dlg->joystickButtonCombos().value(k)->setCurrentIndex(0);
            }
            ChooseSendSingle(w, true);
        });
        w->m_tracking = false;
        for (bool single : {true, false}) {
            QVERIFY(ChooseSendSingle(w, single));
            QVERIFY(fromRest());
            // The last lens frame the fixed frames carried once three more ticks went by.
            auto lensNow = [this]() -> QString {
                const int fixedSoFar = sim.countFrames(IsFixed);
                if (!sim.waitFrames(IsFixed, fixedSoFar + 3, 10000) || !Fence(w, sim))
                    return QStringLiteral("no ticks");
                QString last = QStringLiteral("none");
                for (const QJsonObject& f : sim.frames())
                    if (IsFixed(f) && f.value("code").toInt() == 0x50)
                        last = QStringLiteral("50:") + FixedParams(f);
                return last;
            };
            QStringList lens;
            stick.button(0, true);
            QVERIFY(waitPolls(2));
            if (!single)
                lens << lensNow();
            stick.button(1, true);
            QVERIFY(waitPolls(2));
            if (!single)
                lens << lensNow();
            stick.button(1, false);
            QVERIFY(waitPolls(2));
            if (!single)
                lens << lensNow();
            stick.button(0, false);
            QVERIFY(waitPolls(2));
            if (!single)
                lens << lensNow();
            QVERIFY(Fence(w, sim));
            if (single) {
                QCOMPARE(VarFrames(sim), (QStringList{"50:0f000000", "50:10000000", "50:0f000000", "50:00000000"}));
            } else {
                QCOMPARE(lens, (QStringList{"50:0f000000", "50:10000000", "50:0f000000", "50:00000000"}));
                QCOMPARE(test_support::FixedCommands(sim.frames()),
                         (QStringList{"50:0f000000", "50:10000000", "50:0f000000", "50:00000000"}));
            }
        }
    }

    // Buttons held together, pressed and let go in every order, while the stick steers and
    // comes back: seeded random sequences of three buttons (0 "变倍+", 1 "拍照", 2 "变倍-") and
    // the stick, one or two changes between two polls, each step's frames on the wire compared
    // with the rule. The zoom buttons held form a stack in the order they took the lens over:
    // the top one's zoom runs. Letting go of the top one gives the lens back to the one under
    // it (its start frame again, no stop in between), or stops it when none is held; letting go
    // of one under the top sends nothing. The photo has no stop frame; the slew runs while the
    // stick is deflected and gets one stop when it comes back. Periodic mode: the lens runs
    // (its last fixed frame carries a speed) exactly while a zoom button is held.
    void heldButtonsModel_data()
    {
        QTest::addColumn<bool>("single");
        QTest::addColumn<int>("seed");
        QTest::addColumn<int>("steps");
        QTest::newRow("send-once, seed 1") << true << 1 << 30;
        QTest::newRow("send-once, seed 2") << true << 2 << 30;
        QTest::newRow("send-once, seed 3") << true << 3 << 30;
        QTest::newRow("periodic, seed 4") << false << 4 << 20;
    }
    void heldButtonsModel()
    {
        QFETCH(bool, single);
        QFETCH(int, seed);
        QFETCH(int, steps);
        const int actions[3] = {9, 3, 10};
        const char* const starts[3] = {"50:0f000000", "32:00000000", "50:10000000"};
        for (int k = 0; k < 3; ++k)
            dlg->joystickButtonCombos().value(k)->setCurrentIndex(actions[k]);
        auto reset = qScopeGuard([this] {
            for (int k = 0; k < 3; ++k) {
                stick.button(k, false);
                dlg->joystickButtonCombos().value(k)->setCurrentIndex(0);
            }
            stick.axis(0, 0);
            ChooseSendSingle(w, true);
        });
        w->m_tracking = false;
        QVERIFY(ChooseSendSingle(w, single));
        QVERIFY(fromRest());

        // The model: buttons held, the zoom buttons held in take-over order (the last one's zoom
        // runs), the stick (-1, 0, 1).
        bool held[3] = {false, false, false};
        QList<int> zoomStack;
        int stickAt = 0;
        const QString speed[3] = {QStringLiteral("70:ceff0000"), kStop, kFull};
        QRandomGenerator gen{quint32(seed)};
        QStringList sequence;
        for (int step = 0; step < steps; ++step) {
            // One or two changes, made between two polls.
            QList<int> changes;
            const int n = 1 + int(gen.bounded(2));
            while (changes.size() < n) {
                const int c = int(gen.bounded(4));  // 0..2 a button, 3 the stick
                if (!changes.contains(c))
                    changes << c;
            }
            bool after[3] = {held[0], held[1], held[2]};
            int stickTo = stickAt;
            QStringList said;
            for (int c : changes) {
                if (c < 3) {
                    after[c] = !after[c];
                    said << QStringLiteral("%1%2").arg(after[c] ? '+' : '-').arg(c);
                } else {
                    const int choices[2] = {stickAt == 0 ? -1 : 0, stickAt == 1 ? -1 : 1};
                    stickTo = choices[gen.bounded(2)];
                    said << QStringLiteral("s%1").arg(stickTo);
                }
            }
            sequence << said.join(QLatin1Char(','));
            // What the rule says goes out: releases first, then presses, lowest button first.
            QStringList want;
            for (int k = 0; k < 3; ++k)
                if (held[k] && !after[k] && k != 1) {
                    const bool top = zoomStack.last() == k;
                    zoomStack.removeAll(k);
                    if (top)
                        want << (zoomStack.isEmpty() ? QStringLiteral("50:00000000")
                                                     : QString::fromLatin1(starts[zoomStack.last()]));
                }
            for (int k = 0; k < 3; ++k)
                if (!held[k] && after[k]) {
                    want << QString::fromLatin1(starts[k]);
                    if (k != 1)
                        zoomStack << k;
                }

            for (int k = 0; k < 3; ++k)
                stick.button(k, after[k]);
            stick.axis(0, stickTo < 0 ? -32768 : (stickTo > 0 ? 32767 : 0));
            QVERIFY(waitPolls(2));
            if (!single)  // the send ticks after the change
                QVERIFY(sim.waitFrames(IsFixed, sim.countFrames(IsFixed) + 3, 10000));
            QVERIFY(Fence(w, sim));
            const QString where = QStringLiteral("seed %1 step %2 (%3): ").arg(seed).arg(step).arg(sequence.join(' '));

            if (single) {
                QStringList others;
                for (const QString& f : VarFrames(sim))
                    if (!f.startsWith(QLatin1String("70:")))
                        others << f;
                QVERIFY2(others == want, qPrintable(where + others.join(' ') + " instead of " + want.join(' ')));
                // The slew: the old speed until the change, then the new one; back at rest,
                // one stop and nothing after it.
                const QStringList speeds = SpeedFrames(sim);
                const QString before = speed[stickAt + 1], now = speed[stickTo + 1];
                int i = 0;
                if (stickAt != 0 && stickTo != stickAt)
                    while (i < speeds.size() && speeds[i] == before)
                        ++i;
                const QStringList rest = speeds.mid(i);
                bool ok;
                if (stickTo == 0)
                    ok = stickAt == 0 ? speeds.isEmpty() : rest == QStringList{kStop};
                else
                    ok = !rest.isEmpty() && rest.count(now) == rest.size();
                QVERIFY2(ok, qPrintable(where + QStringLiteral("stick %1 to %2: ").arg(stickAt).arg(stickTo) + speeds.join(' ')));
            } else {
                // The lens runs when the last fixed frame that carried it had a zoom in it.
                int lens = -1;
                for (const QJsonObject& f : sim.frames())
                    if (IsFixed(f) && f.value("code").toInt() == 0x50)
                        lens = f.value("params").toArray().at(0).toInt();
                const bool running = lens >= 0 ? lens != 0 : lensWasRunning;
                QVERIFY2(running == !zoomStack.isEmpty(), qPrintable(where + QStringLiteral("lens %1").arg(lens)));
                lensWasRunning = running;
            }
            for (int k = 0; k < 3; ++k)
                held[k] = after[k];
            stickAt = stickTo;
            sim.clear();
        }
        qInfo("%s, seed %d: %s", single ? "send-once" : "periodic", seed, qPrintable(sequence.join(' ')));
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
