// The station's joystick control in-process: the window's 100 ms poll tick (driven through its
// timer hub) reads a virtual SDL joystick, announces it to the settings dialog, runs button
// actions and turns deflections into servo-speed commands that end on centre, unplug and
// switch-off. What the senders receive is observed through the joystick's sender observer.
//
// The configuration file lives next to the executable, so the test first copies itself into its
// scratch working folder and runs from there.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QVariantList>
#include <QScopeGuard>
#include <QSlider>
#include <QTimerEvent>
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
#include "label_part_bg.h"
#include "vistrel.h"
#include "vistrel_joystick.h"
#include "virtual_stick.h"

namespace fs = std::filesystem;

namespace {

const uint16_t kProduct = 0x2A5F;

QComboBox* axisRoleBox(PlayerSettingsDlg* dlg, int row)
{
    const QList<QWidget*> rows = dlg->joystickAxisRows();
    if (row >= rows.size())
        return nullptr;
    QLayout* l = rows[row]->layout();
    return l && l->count() > 1 ? qobject_cast<QComboBox*>(l->itemAt(1)->widget()) : nullptr;
}

} // namespace

class JoystickStation : public QObject
{
    Q_OBJECT

    Vistrel* w = nullptr;
    PlayerSettingsDlg* dlg = nullptr;
    VirtualStick stick;
    QStringList calls;

    // One run of the window's poll tick, through its timer hub.
    void tick()
    {
        QTimerEvent ev(w->m_pollTimerId);
        QCoreApplication::sendEvent(w, &ev);
    }
    QStringList take() { QStringList c = calls; calls.clear(); return c; }

    // Plugs the stick in (4 axes, 12 buttons), enabled at full sensitivity, X azimuth, Y pitch.
    void plugIn()
    {
        QVERIFY(stick.attach(4, 12, 0, 0x1209, kProduct));
        dlg->ui.checkBox_12->setChecked(true);
        dlg->ui.checkBox_13->setChecked(false);
        dlg->ui.checkBox_14->setChecked(false);
        dlg->ui.horizontalSlider->setValue(dlg->ui.horizontalSlider->maximum());
        tick();
        QCOMPARE(dlg->joystickAxisRows().size(), 4);
        QCOMPARE(dlg->joystickButtonCombos().size(), 12);
        QVERIFY(axisRoleBox(dlg, 0) && axisRoleBox(dlg, 1) && axisRoleBox(dlg, 2));
        axisRoleBox(dlg, 0)->setCurrentIndex(1);  // X: azimuth
        axisRoleBox(dlg, 1)->setCurrentIndex(2);  // Y: pitch
        axisRoleBox(dlg, 2)->setCurrentIndex(0);  // Z: none
        take();
    }

private slots:
    void initTestCase()
    {
        qApp->setQuitOnLastWindowClosed(false);
        InitAppResources();
        QCOMPARE(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK), 0);
        SDL_JoystickUpdate();
        if (SDL_NumJoysticks() != 0)
            QSKIP("a real joystick is attached to this machine; the tests need the virtual ones alone");
        w = new Vistrel;
        Set_Main_Window(w);
        w->InitDialogs();
        dlg = w->m_settingsDlg;
        QVERIFY(dlg);
        QVERIFY(w->m_pollTimerId > 0);
        SetJoystickSenderObserver([this](const JoystickSenderCall& c) {
            if (c.kind == JoystickSenderCall::ServoSpeed)
                calls << QStringLiteral("speed %1 %2").arg(c.yaw).arg(c.pitch);
            else
                calls << QStringLiteral("stop %1").arg(c.code);
        });
    }
    void cleanupTestCase()
    {
        SetJoystickSenderObserver({});
        stick.detach();
        if (w) {
            if (w->m_settingsDlg)
                w->m_settingsDlg->ui.checkBox_12->setChecked(false);
            Set_Main_Window(nullptr);
            delete w;
        }
        joyShutdown();
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK);
    }
    void init()
    {
        w->m_tracking = false;
        plugIn();
    }
    void cleanup()
    {
        stick.detach();
        tick();
        take();
    }

    void deflection_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<bool>("yawReverse");
        QTest::addColumn<bool>("pitchReverse");
        QTest::addColumn<QStringList>("perPoll");
        QTest::newRow("X right") << 32767 << 0 << false << false << QStringList{"speed 50 0"};
        QTest::newRow("X left") << -32768 << 0 << false << false << QStringList{"speed -50 0"};
        QTest::newRow("X left, yaw reverse") << -32768 << 0 << true << false << QStringList{"speed 50 0"};
        QTest::newRow("X left, pitch reverse") << -32768 << 0 << false << true << QStringList{"speed -50 0"};
        QTest::newRow("X three quarters") << 16384 << 0 << false << false << QStringList{"speed 25 0"};
        QTest::newRow("Y down") << 0 << 32767 << false << false << QStringList{"speed 0 50"};
        QTest::newRow("Y down, pitch reverse") << 0 << 32767 << false << true << QStringList{"speed 0 -50"};
        // A diagonal stick steers both ways: one command per poll with both speeds.
        QTest::newRow("diagonal") << 32767 << -32768 << false << false << QStringList{"speed 50 -50"};
        QTest::newRow("diagonal, both reversed") << -32768 << 16384 << true << true << QStringList{"speed 50 -25"};
        QTest::newRow("3000 off centre is rest") << 3000 << -3000 << false << false << QStringList{};
    }
    // Deflection gives a servo-speed command at every poll; back at the centre, one stop of the
    // servo speed (0x70) once every deflected axis is at rest, then nothing.
    void deflection()
    {
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(bool, yawReverse);
        QFETCH(bool, pitchReverse);
        QFETCH(QStringList, perPoll);
        dlg->ui.checkBox_13->setChecked(yawReverse);
        dlg->ui.checkBox_14->setChecked(pitchReverse);
        stick.axis(0, int16_t(x));
        stick.axis(1, int16_t(y));
        tick();
        QCOMPARE(take(), perPoll);
        tick();
        QCOMPARE(take(), perPoll);
        stick.axis(0, 0);
        stick.axis(1, 0);
        tick();
        QCOMPARE(take(), perPoll.isEmpty() ? QStringList() : QStringList{"stop 112"});
        tick();
        QCOMPARE(take(), QStringList());
    }

    // A diagonal stick that comes back one axis at a time: the speeds of the axes still
    // deflected, in one command, then one stop when the last is at rest.
    void diagonalBackOneAxisAtATime()
    {
        stick.axis(0, 32767);
        stick.axis(1, 32767);
        tick();
        QCOMPARE(take(), QStringList({"speed 50 50"}));
        stick.axis(0, 0);
        tick();
        QCOMPARE(take(), QStringList({"speed 0 50"}));
        stick.axis(0, -32768);
        stick.axis(1, 0);
        tick();
        QCOMPARE(take(), QStringList({"speed -50 0"}));
        stick.axis(0, 0);
        tick();
        QCOMPARE(take(), QStringList({"stop 112"}));
    }

    // A game pad's triggers rest at an end of their range (U and V here): at rest they are
    // not deflected (no speed, no log line, the bar in the middle), pressed they steer from
    // their rest, and let go one stop. A centred axis beside them still rests in the middle.
    void triggersRestAtTheirEnd()
    {
        stick.detach();
        tick();
        // SDL's game pad: its mapping names U and V its triggers, which rest at -32768.
        QVERIFY(stick.attachAs(SDL_JOYSTICK_TYPE_GAMECONTROLLER, nullptr, 6, 16, 1, 0x1209, kProduct));
        static QAtomicInt axisLines;
        axisLines = 0;
        static QtMessageHandler previous = nullptr;
        previous = qInstallMessageHandler([](QtMsgType t, const QMessageLogContext& c, const QString& m) {
            if (m.contains(QLatin1String("vkdbg**index = ")))
                axisLines.ref();
            if (previous)
                previous(t, c, m);
        });
        auto restore = qScopeGuard([] { qInstallMessageHandler(previous); });
        tick();
        QCOMPARE(dlg->joystickAxisRows().size(), 6);
        QComboBox* u = axisRoleBox(dlg, 4);
        QComboBox* v = axisRoleBox(dlg, 5);
        QVERIFY(u && v && axisRoleBox(dlg, 0));
        u->setCurrentIndex(1);  // U: azimuth
        v->setCurrentIndex(2);  // V: pitch
        for (int row = 0; row < 4; ++row)
            axisRoleBox(dlg, row)->setCurrentIndex(0);
        take();
        for (int i = 0; i < 5; ++i)
            tick();
        QCOMPARE(take(), QStringList());
        QCOMPARE(int(axisLines), 0);
        for (int row : {4, 5}) {
            QLayout* l = dlg->joystickAxisRows()[row]->layout();
            auto* bar = dynamic_cast<label_part_bg*>(l->itemAt(0)->widget());
            QVERIFY(bar);
            QCOMPARE(bar->ratio(), 0.5);
        }
        // Pressed fully: full speed; half way: half speed, from the rest; let go: one stop.
        stick.axis(4, 32767);
        tick();
        QCOMPARE(take(), QStringList({"speed 50 0"}));
        stick.axis(4, 0);
        stick.axis(5, 32767);
        tick();
        QCOMPARE(take(), QStringList({"speed 25 50"}));
        stick.axis(4, -32768);
        stick.axis(5, -32768);
        tick();
        QCOMPARE(take(), QStringList({"stop 112"}));
        tick();
        QCOMPARE(take(), QStringList());
        // The centred X axis beside them: at rest in the middle, deflected either way.
        axisRoleBox(dlg, 0)->setCurrentIndex(1);
        stick.axis(0, -32768);
        tick();
        QCOMPARE(take(), QStringList({"speed -50 0"}));
        stick.axis(0, 0);
        tick();
        QCOMPARE(take(), QStringList({"stop 112"}));
    }

    // An axis without a role moves nothing, and its return to rest stops nothing: a slew of
    // the steering axes runs on.
    void axisWithoutRole()
    {
        stick.axis(0, 32767);
        stick.axis(2, 32767);
        tick();
        QCOMPARE(take(), QStringList({"speed 50 0"}));
        stick.axis(2, 0);
        tick();
        QCOMPARE(take(), QStringList({"speed 50 0"}));
        stick.axis(0, 0);
        tick();
        QCOMPARE(take(), QStringList({"stop 112"}));
    }

    // Unplugged while deflected: the speed command ends and the settings page hides its rows.
    void unplugWhileDeflected()
    {
        stick.axis(0, -32768);
        tick();
        QCOMPARE(take(), QStringList({"speed -50 0"}));
        stick.detach();
        tick();
        QCOMPARE(take(), QStringList({"stop 112"}));
        QVERIFY(dlg->joystickAxisRows().isEmpty());
        tick();
        QCOMPARE(take(), QStringList());
    }

    // Switched off while deflected: the speed command ends at the next tick, nothing is read
    // while off; switched on again with the stick still deflected, speeds resume.
    void disableWhileDeflected()
    {
        stick.axis(1, 32767);
        tick();
        QCOMPARE(take(), QStringList({"speed 0 50"}));
        dlg->ui.checkBox_12->setChecked(false);
        tick();
        QCOMPARE(take(), QStringList({"stop 112"}));
        tick();
        tick();
        QCOMPARE(take(), QStringList());
        dlg->ui.checkBox_12->setChecked(true);
        tick();
        QCOMPARE(take(), QStringList({"speed 0 50"}));
    }

    // A held button runs its action until its release, unplug or switch-off ends it.
    void heldButton_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("release") << "release";
        QTest::newRow("unplug") << "unplug";
        QTest::newRow("switch off") << "off";
    }
    void heldButton()
    {
        QFETCH(QString, ending);
        QComboBox* box = dlg->joystickButtonCombos().value(2);
        QVERIFY(box);
        box->setCurrentIndex(1);  // "归中": the centre command 0x71
        w->link().m_lastCmdCode = 0;
        w->link().m_cmdFrame[2] = 0;
        stick.button(2, true);
        tick();
        // The action reached the sender (the last command code, or the periodic frame's code).
        QVERIFY(w->link().m_lastCmdCode == 0x71 || w->link().m_cmdFrame[2] == 0x71);
        QCOMPARE(w->link().m_cmdStopTimerId, 0);  // held: no timed stop
        tick();
        QCOMPARE(take(), QStringList());
        if (ending == QLatin1String("release"))
            stick.button(2, false);
        else if (ending == QLatin1String("unplug"))
            stick.detach();
        else
            dlg->ui.checkBox_12->setChecked(false);
        tick();
        QCOMPARE(take(), QStringList({"stop 113"}));  // the centre command it started
        tick();
        QCOMPARE(take(), QStringList());
    }

    // Switched off and on again while a button stays held: the held button is no new press (no
    // second photo), and letting it go ends nothing; pressed anew, it runs its action again.
    void heldButtonAcrossSwitchOn()
    {
        QComboBox* box = dlg->joystickButtonCombos().value(2);
        QVERIFY(box);
        box->setCurrentIndex(3);  // "拍照": the photo command 0x32
        w->link().m_lastBuiltCode = 0;
        stick.button(2, true);
        tick();
        QCOMPARE(w->link().m_lastBuiltCode, 0x32);
        dlg->ui.checkBox_12->setChecked(false);
        tick();
        QCOMPARE(take(), QStringList({"stop 50"}));
        w->link().m_lastBuiltCode = 0;
        dlg->ui.checkBox_12->setChecked(true);
        tick();
        tick();
        QCOMPARE(w->link().m_lastBuiltCode, 0);
        QCOMPARE(take(), QStringList());
        stick.button(2, false);
        tick();
        QCOMPARE(take(), QStringList());
        stick.button(2, true);
        tick();
        QCOMPARE(w->link().m_lastBuiltCode, 0x32);
        stick.button(2, false);
        tick();
        QCOMPARE(take(), QStringList({"stop 50"}));
        box->setCurrentIndex(0);
    }

    // A button pressed while others are down holds its command until its own release, whatever
    // the others do meanwhile (no timed stop), and a release that leaves others down ends the
    // released button's command.
    void buttonBesideOthers()
    {
        QComboBox* zoom = dlg->joystickButtonCombos().value(1);
        QComboBox* photo = dlg->joystickButtonCombos().value(4);
        QVERIFY(zoom && photo);
        zoom->setCurrentIndex(9);   // "变倍+": the infrared lens (0x50, no image mode reported)
        photo->setCurrentIndex(3);  // "拍照": 0x32
        auto reset = qScopeGuard([zoom, photo] {
            zoom->setCurrentIndex(0);
            photo->setCurrentIndex(0);
        });
        QTRY_COMPARE_WITH_TIMEOUT(w->link().m_cmdStopTimerId, 0, 5000);
        stick.button(0, true);  // no action
        stick.button(1, true);
        tick();
        stick.button(4, true);
        tick();
        QCOMPARE(w->link().m_lastBuiltCode, 0x32);
        QCOMPARE(w->link().m_cmdStopTimerId, 0);
        QCOMPARE(take(), QStringList());
        stick.button(1, false);
        tick();
        QCOMPARE(take(), QStringList({"stop 80"}));
        stick.button(0, false);
        tick();
        QCOMPARE(take(), QStringList());
        stick.button(4, false);
        tick();
        QCOMPARE(take(), QStringList({"stop 50"}));
    }

    // A button pressed, held and let go while the stick steers: its release ends the command
    // its action started (nothing when it has none), and the slew runs on at every poll until
    // the stick is back at rest.
    void buttonWhileSteering_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QStringList>("onRelease");
        QTest::newRow("none") << 0 << QStringList{"speed 50 0"};
        QTest::newRow("centre") << 1 << QStringList{"stop 113", "speed 50 0"};
        QTest::newRow("photo") << 3 << QStringList{"stop 50", "speed 50 0"};
        // No image mode reported: the infrared lens (0x50).
        QTest::newRow("zoom in") << 9 << QStringList{"stop 80", "speed 50 0"};
    }
    void buttonWhileSteering()
    {
        QFETCH(int, action);
        QFETCH(QStringList, onRelease);
        QComboBox* box = dlg->joystickButtonCombos().value(2);
        QVERIFY(box);
        box->setCurrentIndex(action);
        auto reset = qScopeGuard([box] { box->setCurrentIndex(0); });
        stick.axis(0, 32767);
        tick();
        QCOMPARE(take(), QStringList({"speed 50 0"}));
        stick.button(2, true);
        for (int i = 0; i < 5; ++i) {
            tick();
            QCOMPARE(take(), QStringList({"speed 50 0"}));
        }
        stick.button(2, false);
        tick();
        QCOMPARE(take(), onRelease);
        tick();
        QCOMPARE(take(), QStringList({"speed 50 0"}));
        stick.axis(0, 0);
        tick();
        QCOMPARE(take(), QStringList({"stop 112"}));
    }

    // Where an axis rests is what SDL knows of the device, never the first positions read: a
    // game pad's trigger (SDL's mapping) rests where its mapping reads it released, a game pad's
    // stick in the middle, any other axis where SDL's initial state puts it. Each row plugs a
    // device in, its axis `axis` given the azimuth role (by its product's stored roles, so the
    // poll that finds it steers already), then one poll per step with the axis at the step's
    // value (the first before the station reads the device): the commands of that poll. Whatever the rule, the axis let go
    // sends no speed after the poll that sees it back. The log gets one line per position of
    // the axis, not one per poll; the page's bar shows the position from the rest. An axis
    // other than X: X full left afterwards steers alone (nothing of the axis is left in it).
    void restFromWhatSdlKnows_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("mapping");
        QTest::addColumn<int>("axis");
        QTest::addColumn<QList<int>>("values");
        QTest::addColumn<QStringList>("polls");
        const int pad = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        const int flight = SDL_JOYSTICK_TYPE_FLIGHT_STICK;
        // SDL's game pad: left stick X, Y, right stick X, Y, left trigger (U), right trigger (V).
        // A trigger read once in the middle of its way, then fully, then let go.
        QTest::newRow("pad trigger through the middle")
            << pad << QString() << 4 << QList<int>{-32768, -32768, 0, 32767, 32767, -32768, -32768, -32768}
            << QStringList{"", "", "speed 25 0", "speed 50 0", "speed 50 0", "stop 112", "", ""};
        QTest::newRow("pad trigger at once")
            << pad << QString() << 5 << QList<int>{-32768, 32767, -32768, -32768}
            << QStringList{"", "speed 50 0", "stop 112", ""};
        // A pad's stick held at an end when the station first reads it: SDL knows it for a
        // stick, held it steers from the middle, let go it rests.
        QTest::newRow("pad stick held at first read")
            << pad << QString() << 0 << QList<int>{-32768, -32768, 0, 0}
            << QStringList{"speed -50 0", "speed -50 0", "stop 112", ""};
        // A trigger the device's mapping inverts rests at the high end.
        QTest::newRow("mapped trigger at its high end")
            << flight << QStringLiteral("leftx:a0,lefty:a1,righttrigger:a2~") << 2 << QList<int>{32767, -1, -32768, 32767, 32767}
            << QStringList{"", "speed -25 0", "speed -50 0", "stop 112", ""};
        // No mapping names the axis: SDL's initial state. A stick SDL opened in the middle and
        // held at an end when the station first reads it steers; let go it rests.
        QTest::newRow("stick held at first read, no mapping")
            << flight << QString() << 0 << QList<int>{-32768, -32768, 0, 0}
            << QStringList{"speed -50 0", "speed -50 0", "stop 112", ""};
        // A pad whose mapping names its sticks only: SDL opened its trigger at -32768, and
        // nothing tells it from a stick held there then. It rests at that end and in the
        // middle: pulled, it steers from its end (not near the middle); let go to either, it
        // rests.
        QTest::newRow("axis SDL found at an end, no mapping of it")
            << pad << QStringLiteral("leftx:a0,lefty:a1,rightx:a2,righty:a3") << 4
            << QList<int>{-32768, -24576, 0, 32767, 32767, 32767, 0, 0, -32768, -32768}
            << QStringList{"", "speed 6 0", "stop 112", "speed 50 0", "speed 50 0", "speed 50 0", "stop 112", "", "", ""};
    }
    void restFromWhatSdlKnows()
    {
        QFETCH(int, type);
        QFETCH(QString, mapping);
        QFETCH(int, axis);
        QFETCH(QList<int>, values);
        QFETCH(QStringList, polls);
        stick.detach();
        tick();
        take();
        // A product of its own: its roles are this row's.
        static uint16_t product = 0x3B00;
        ++product;
        QVariantList roles;
        for (int i = 0; i < 6; ++i)
            roles << (i == axis ? 1 : 0);
        w->AppConfig()->js_rocker_cmd_map[product] = roles;
        const QByteArray map = mapping.toLatin1();
        QVERIFY(stick.attachAs(SDL_JoystickType(type), mapping.isEmpty() ? nullptr : map.constData(), 6, 4, 0,
                               0x1209, product));
        static QAtomicInt axisLines;
        axisLines = 0;
        static QtMessageHandler previous = nullptr;
        previous = qInstallMessageHandler([](QtMsgType t, const QMessageLogContext& c, const QString& m) {
            if (m.contains(QLatin1String("vkdbg**index = ")))
                axisLines.ref();
            if (previous)
                previous(t, c, m);
        });
        auto restore = qScopeGuard([] { qInstallMessageHandler(previous); });
        auto bar = [this, axis]() -> double {
            const QList<QWidget*> rows = dlg->joystickAxisRows();
            if (axis >= rows.size())
                return -1.0;
            auto* label = dynamic_cast<label_part_bg*>(rows[axis]->layout()->itemAt(0)->widget());
            return label ? label->ratio() : -1.0;
        };
        int lines = 0;
        for (int n = 0; n < values.size(); ++n) {
            stick.axis(axis, int16_t(values[n]));
            tick();
            if (n == 0)
                QCOMPARE(dlg->joystickAxisRows().size(), 6);
            const QString got = take().join(QLatin1Char('|'));
            QVERIFY2(got == polls[n], qPrintable(QStringLiteral("poll %1 at %2: \"%3\" instead of \"%4\"")
                                                     .arg(n).arg(values[n]).arg(got, polls[n])));
            // A line for a new position of a deflected axis only.
            const bool steering = polls[n].startsWith(QLatin1String("speed"));
            if (steering && (n == 0 || values[n] != values[n - 1] || !polls[n - 1].startsWith(QLatin1String("speed"))))
                ++lines;
            // The bar: in the middle at rest, the position from the rest while it steers.
            if (steering) {
                const double speed = polls[n].section(QLatin1Char(' '), 1, 1).toDouble();
                QVERIFY2(qAbs(bar() - (0.5 + 0.5 * speed / 50.0)) < 0.02,
                         qPrintable(QStringLiteral("poll %1: bar at %2 for %3").arg(n).arg(bar()).arg(polls[n])));
            } else {
                QCOMPARE(bar(), 0.5);
            }
        }
        QCOMPARE(int(axisLines), lines);
        if (axis != 0) {
            axisRoleBox(dlg, 0)->setCurrentIndex(1);
            stick.axis(0, -32768);
            tick();
            QCOMPARE(take(), QStringList({"speed -50 0"}));
            stick.axis(0, 0);
            tick();
            QCOMPARE(take(), QStringList({"stop 112"}));
        }
    }
};

int main(int argc, char** argv)
{
    test_support::UseWorkingFolderConfig();
    QApplication app(argc, argv);
    JoystickStation tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_joystick_station.moc"
