// The joystick library against SDL's virtual joystick: capabilities, the axis mapping, the button
// mask, plugging and unplugging with stable device ids, and the poller's events.
#include <QtTest>

#include <SDL.h>

#include "joystick/JoystickPoller.h"
#include "joystick/joy_api.h"
#include "virtual_stick.h"

namespace {

JOYINFOEX readPos(uint32_t id, uint32_t* result = nullptr)
{
    JOYINFOEX info;
    info.dwSize = sizeof(JOYINFOEX);
    info.dwFlags = JOY_RETURNALL;
    const uint32_t r = joyGetPosEx(id, &info);
    if (result)
        *result = r;
    return info;
}

uint32_t readCaps(uint32_t id, JOYCAPSA* caps)
{
    return joyGetDevCapsA(id, caps, sizeof(JOYCAPSA));
}

// The poller's events as text, in order.
struct EventLog {
    QStringList events;
    void poll(JoystickPoller& p)
    {
        p.poll([this](int b, bool held) { events << QStringLiteral("down %1 %2").arg(b).arg(held); },
               [this](int b, bool) { events << QStringLiteral("up %1").arg(b); },
               [this](int a, float pos) { events << QStringLiteral("dir %1 %2").arg(a).arg(double(pos), 0, 'f', 3); },
               [this](int a) { events << QStringLiteral("reset %1").arg(a); },
               [this](bool c, int buttons, int pid, int caps) {
                   events << (c ? QStringLiteral("conn %1 %2 %3").arg(buttons).arg(pid, 0, 16).arg(caps)
                                : QStringLiteral("disconn"));
               });
    }
    void release(JoystickPoller& p)
    {
        p.release([this](int b, bool) { events << QStringLiteral("up %1").arg(b); },
                  [this](int a) { events << QStringLiteral("reset %1").arg(a); });
    }
    QStringList take() { QStringList e = events; events.clear(); return e; }
};

} // namespace

class JoystickLib : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCOMPARE(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK), 0);
        SDL_JoystickUpdate();
        if (SDL_NumJoysticks() != 0)
            QSKIP("a real joystick is attached to this machine; the tests need the virtual ones alone");
    }
    void cleanupTestCase()
    {
        joyShutdown();
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK);
    }

    void capabilities_data()
    {
        QTest::addColumn<int>("axes");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("hats");
        QTest::addColumn<uint>("caps");
        QTest::addColumn<uint>("numButtons");
        QTest::addColumn<uint>("numAxes");
        QTest::newRow("2 axes") << 2 << 8 << 0 << 0u << 8u << 2u;
        QTest::newRow("4 axes, hat") << 4 << 12 << 1 << uint(JOYCAPS_HASZ | JOYCAPS_HASR | JOYCAPS_HASPOV) << 12u << 4u;
        QTest::newRow("6 axes, 40 buttons") << 6 << 40 << 0
                                            << uint(JOYCAPS_HASZ | JOYCAPS_HASR | JOYCAPS_HASU | JOYCAPS_HASV) << 32u << 6u;
        QTest::newRow("8 axes") << 8 << 4 << 0 << uint(JOYCAPS_HASZ | JOYCAPS_HASR | JOYCAPS_HASU | JOYCAPS_HASV) << 4u << 6u;
    }
    void capabilities()
    {
        QFETCH(int, axes);
        QFETCH(int, buttons);
        QFETCH(int, hats);
        QFETCH(uint, caps);
        QFETCH(uint, numButtons);
        QFETCH(uint, numAxes);
        VirtualStick stick;
        QVERIFY(stick.attach(axes, buttons, hats, 0x0483, 0x5750, "Gimbal stick"));
        JOYCAPSA c;
        QCOMPARE(readCaps(0, &c), uint32_t(JOYERR_NOERROR));
        QCOMPARE(c.wMid, uint16_t(0x0483));
        QCOMPARE(c.wPid, uint16_t(0x5750));
        QCOMPARE(QString::fromLatin1(c.szPname), QStringLiteral("Gimbal stick"));
        QCOMPARE(c.wCaps, caps);
        QCOMPARE(c.wNumButtons, numButtons);
        QCOMPARE(c.wNumAxes, numAxes);
        const uint32_t maxes[6] = {c.wXmax, c.wYmax, c.wZmax, c.wRmax, c.wUmax, c.wVmax};
        const uint32_t mins[6] = {c.wXmin, c.wYmin, c.wZmin, c.wRmin, c.wUmin, c.wVmin};
        for (uint i = 0; i < 6; ++i) {
            QCOMPARE(mins[i], 0u);
            QCOMPARE(maxes[i], i < numAxes ? 65535u : 0u);  // an axis it lacks has no range
        }
        // At rest every present axis is at the middle; absent axes read 0.
        const JOYINFOEX p = readPos(0);
        const std::array<uint32_t, 6> pos = JoystickPoller::axisSamples(p);
        for (uint i = 0; i < 6; ++i)
            QCOMPARE(pos[i], i < numAxes ? 32768u : 0u);
        QCOMPARE(p.dwPOV, uint32_t(JOY_POVCENTERED));
    }

    void axisMapping_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<uint>("position");
        QTest::newRow("min") << -32768 << 0u;
        QTest::newRow("-16384") << -16384 << 16384u;
        QTest::newRow("-1") << -1 << 32767u;
        QTest::newRow("0") << 0 << 32768u;
        QTest::newRow("1") << 1 << 32769u;
        QTest::newRow("16384") << 16384 << 49152u;
        QTest::newRow("max") << 32767 << 65535u;
    }
    void axisMapping()
    {
        QFETCH(int, value);
        QFETCH(uint, position);
        VirtualStick stick;
        QVERIFY(stick.attach(6, 4, 0, 1, 2));
        // The value on one axis at a time, each slot in its own place; the others stay at rest.
        for (int axis = 0; axis < 6; ++axis) {
            for (int i = 0; i < 6; ++i)
                stick.axis(i, 0);
            readPos(0);
            stick.axis(axis, int16_t(value));
            uint32_t r = 99;
            const std::array<uint32_t, 6> pos = JoystickPoller::axisSamples(readPos(0, &r));
            QCOMPARE(r, uint32_t(JOYERR_NOERROR));
            for (int i = 0; i < 6; ++i)
                QCOMPARE(pos[size_t(i)], i == axis ? position : 32768u);
        }
    }

    void buttonMaskAndHat()
    {
        VirtualStick stick;
        QVERIFY(stick.attach(2, 40, 1, 1, 2));
        for (int k : {0, 5, 31, 35})
            stick.button(k, true);
        stick.hat(0, SDL_HAT_RIGHT);
        JOYINFOEX p = readPos(0);
        QCOMPARE(p.dwButtons, uint32_t(1u | 1u << 5 | 1u << 31));  // button 35 is beyond the mask
        QCOMPARE(p.dwButtonNumber, 3u);
        QCOMPARE(p.dwPOV, 9000u);
        for (int k : {0, 5, 31, 35})
            stick.button(k, false);
        stick.hat(0, SDL_HAT_CENTERED);
        p = readPos(0);
        QCOMPARE(p.dwButtons, 0u);
        QCOMPARE(p.dwButtonNumber, 0u);
        QCOMPARE(p.dwPOV, uint32_t(JOY_POVCENTERED));
    }

    void plugAndUnplug()
    {
        JOYCAPSA c;
        QCOMPARE(readCaps(0, &c), uint32_t(JOYERR_UNPLUGGED));
        uint32_t r = 0;
        readPos(0, &r);
        QCOMPARE(r, uint32_t(JOYERR_UNPLUGGED));

        VirtualStick a, b, d;
        QVERIFY(a.attach(2, 4, 0, 1, 0xA));
        QVERIFY(b.attach(2, 4, 0, 1, 0xB));
        QCOMPARE(readCaps(0, &c), uint32_t(JOYERR_NOERROR));
        QCOMPARE(c.wPid, uint16_t(0xA));
        QCOMPARE(readCaps(1, &c), uint32_t(JOYERR_NOERROR));
        QCOMPARE(c.wPid, uint16_t(0xB));
        // Unplugging the first keeps the second at its id; a new device takes the free id.
        a.detach();
        QCOMPARE(readCaps(0, &c), uint32_t(JOYERR_UNPLUGGED));
        QCOMPARE(readCaps(1, &c), uint32_t(JOYERR_NOERROR));
        QCOMPARE(c.wPid, uint16_t(0xB));
        b.button(1, true);
        QCOMPARE(readPos(1, &r).dwButtons, 2u);
        QCOMPARE(r, uint32_t(JOYERR_NOERROR));
        QVERIFY(d.attach(2, 4, 0, 1, 0xD));
        QCOMPARE(readCaps(0, &c), uint32_t(JOYERR_NOERROR));
        QCOMPARE(c.wPid, uint16_t(0xD));
        b.detach();
        d.detach();
        QCOMPARE(readCaps(0, &c), uint32_t(JOYERR_UNPLUGGED));
        QCOMPARE(readCaps(1, &c), uint32_t(JOYERR_UNPLUGGED));

        // Bad arguments.
        QVERIFY(a.attach(2, 4, 0, 1, 0xA));
        QCOMPARE(joyGetDevCapsA(0, &c, sizeof(JOYCAPSA) - 1), uint32_t(JOYERR_PARMS));
        QCOMPARE(joyGetDevCapsA(0, nullptr, sizeof(JOYCAPSA)), uint32_t(JOYERR_PARMS));
        QCOMPARE(joyGetDevCapsA(kJoyMaxDevices, &c, sizeof(JOYCAPSA)), uint32_t(JOYERR_PARMS));
        JOYINFOEX info;
        info.dwSize = 12;
        QCOMPARE(joyGetPosEx(0, &info), uint32_t(JOYERR_PARMS));
        QCOMPARE(joyGetPosEx(0, nullptr), uint32_t(JOYERR_PARMS));
        QCOMPARE(joyGetNumDevs(), uint32_t(kJoyMaxDevices));
    }

    void deflection_data()
    {
        QTest::addColumn<uint>("max");
        QTest::addColumn<uint>("value");
        QTest::addColumn<bool>("deflected");
        QTest::newRow("centre") << 65535u << 32767u << false;
        QTest::newRow("+3000") << 65535u << 35767u << false;
        QTest::newRow("-3000") << 65535u << 29767u << false;
        QTest::newRow("+4095") << 65535u << 36862u << false;
        QTest::newRow("+4096") << 65535u << 36863u << true;
        QTest::newRow("-4096") << 65535u << 28671u << true;
        QTest::newRow("ends") << 65535u << 0u << true;
        QTest::newRow("no range, 0") << 0u << 0u << false;
    }
    void deflection()
    {
        QFETCH(uint, max);
        QFETCH(uint, value);
        QFETCH(bool, deflected);
        JOYINFOEX s;
        for (int i = 0; i < 6; ++i) {
            s = JOYINFOEX();
            uint32_t* pos[6] = {&s.dwXpos, &s.dwYpos, &s.dwZpos, &s.dwRpos, &s.dwUpos, &s.dwVpos};
            *pos[i] = value;
            QCOMPARE(JoystickPoller::isAxisDeflected(AxisSample{0, max, value}, i, s), deflected);
        }
    }

    // An axis no game-controller mapping names rests where SDL's initial state puts it (SDL
    // takes it from the device as it opens it, before anything is read here): at the end SDL
    // found it at (a trigger SDL has no mapping for, or a stick held there: the middle is rest
    // as well), else in the middle. The first positions read here do not move it. Here a virtual pad whose own mapping names its sticks only: SDL
    // opens its triggers (U, V) at -32768; and a flight stick, which SDL opens in the middle,
    // moved to its ends before it is first read.
    void restFromInitialState()
    {
        VirtualStick pad;
        QVERIFY(pad.attachAs(SDL_JOYSTICK_TYPE_GAMECONTROLLER, "leftx:a0,lefty:a1,rightx:a2,righty:a3", 6, 4, 0,
                             0x1209, 0x7A11));
        pad.axis(1, 20000);
        JOYCAPSA c;
        QCOMPARE(readCaps(0, &c), uint32_t(JOYERR_NOERROR));
        QCOMPARE(QList<uint32_t>(c.wRest, c.wRest + 6), (QList<uint32_t>{32767, 32767, 32767, 32767, 0, 0}));

        JoystickPoller poller;
        EventLog log;
        log.poll(poller);
        QCOMPARE(log.take(), QStringList({"conn 4 7a11 15", "dir 1 0.805"}));
        pad.axis(4, 32767);   // pressed fully
        pad.axis(5, 16384);   // pressed three quarters of its way
        log.poll(poller);
        QCOMPARE(log.take(), QStringList({"dir 1 0.805", "dir 4 1.000", "dir 5 0.875"}));
        pad.axis(1, 0);
        pad.axis(4, -30000);  // let go, near its end: at rest
        pad.axis(5, 0);       // in the middle: at rest too (nothing tells it from a stick held at its end)
        log.poll(poller);
        QCOMPARE(log.take(), QStringList({"reset 1", "reset 4", "reset 5"}));
        pad.axis(5, 16384);   // away from both rests: steers from its end
        log.poll(poller);
        QCOMPARE(log.take(), QStringList({"dir 5 0.875"}));
        pad.axis(5, -32768);
        log.poll(poller);
        QCOMPARE(log.take(), QStringList({"reset 5"}));
        QCOMPARE(readCaps(0, &c), uint32_t(JOYERR_NOERROR));
        QCOMPARE(QList<uint32_t>(c.wRest, c.wRest + 6), (QList<uint32_t>{32767, 32767, 32767, 32767, 0, 0}));
        pad.detach();
        log.poll(poller);
        QCOMPARE(log.take(), QStringList({"disconn"}));

        VirtualStick stick;
        QVERIFY(stick.attach(6, 4, 0, 0x1209, 0x7A14));
        stick.axis(3, 32767);  // held at its ends when first read
        stick.axis(4, -32768);
        QCOMPARE(readCaps(0, &c), uint32_t(JOYERR_NOERROR));
        QCOMPARE(QList<uint32_t>(c.wRest, c.wRest + 6), (QList<uint32_t>{32767, 32767, 32767, 32767, 32767, 32767}));
        log.poll(poller);
        QCOMPARE(log.take(), QStringList({"conn 4 7a14 15", "dir 3 1.000", "dir 4 0.000"}));
        stick.axis(3, 0);  // let go
        stick.axis(4, 0);
        log.poll(poller);
        QCOMPARE(log.take(), QStringList({"reset 3", "reset 4"}));
        log.poll(poller);
        QCOMPARE(log.take(), QStringList());
        stick.detach();
        log.poll(poller);
        QCOMPARE(log.take(), QStringList({"disconn"}));
    }

    void restFromMapping()
    {
        // SDL's virtual game pad: left stick X, Y, right stick X, Y, left and right trigger.
        VirtualStick pad;
        QVERIFY(pad.attachAs(SDL_JOYSTICK_TYPE_GAMECONTROLLER, nullptr, 6, 4, 0, 0x1209, 0x7A12));
        pad.axis(0, -32768);  // the left stick held at its end when plugged in
        JOYCAPSA c;
        QCOMPARE(readCaps(0, &c), uint32_t(JOYERR_NOERROR));
        QCOMPARE(QList<uint32_t>(c.wRest, c.wRest + 6), (QList<uint32_t>{32767, 32767, 32767, 32767, 0, 0}));
        // A trigger read once in the middle of its way stays a trigger.
        pad.axis(4, 0);
        readPos(0);
        pad.axis(4, 32767);
        readPos(0);
        pad.axis(4, -32768);
        QCOMPARE(readCaps(0, &c), uint32_t(JOYERR_NOERROR));
        QCOMPARE(c.wRest[4], 0u);
        pad.detach();

        // A mapping of the device's own, with inverted and half-axis triggers.
        VirtualStick stick;
        QVERIFY(stick.attachAs(SDL_JOYSTICK_TYPE_FLIGHT_STICK, "leftx:a0,lefty:a1,lefttrigger:a2~,righttrigger:+a3",
                               4, 4, 0, 0x1209, 0x7A13));
        QCOMPARE(readCaps(0, &c), uint32_t(JOYERR_NOERROR));
        QCOMPARE(QList<uint32_t>(c.wRest, c.wRest + 4), (QList<uint32_t>{32767, 32767, 65535, 32768}));
    }

    // The poller over a plugged, operated and unplugged stick.
    void pollerEvents()
    {
        JoystickPoller poller;
        EventLog log;
        log.poll(poller);
        QCOMPARE(log.take(), QStringList());
        QVERIFY(!poller.connected());

        // Plugged in with button 0 down and X off the centre: announced, the axis reported at
        // once, no button event at that poll.
        VirtualStick stick;
        QVERIFY(stick.attach(4, 32, 0, 0x1, 0x1234));
        stick.button(0, true);
        stick.axis(0, 16384);
        log.poll(poller);
        QCOMPARE(log.take(), QStringList({"conn 32 1234 3", "dir 0 0.750"}));
        QVERIFY(poller.connected());

        stick.button(0, false);
        stick.axis(0, 32767);
        stick.axis(1, -32768);
        log.poll(poller);
        QCOMPARE(log.take(), QStringList({"up 0", "dir 0 1.000", "dir 1 0.000"}));
        // Near the centre is rest: one reset, then nothing.
        stick.axis(0, 3000);
        stick.axis(1, 0);
        log.poll(poller);
        QCOMPARE(log.take(), QStringList({"reset 0", "reset 1"}));
        log.poll(poller);
        QCOMPARE(log.take(), QStringList());

        // Button patterns between two polls: each button's press and release is its own,
        // whatever the others do; releases come before presses.
        struct Step { QList<int> press, release; QStringList events; };
        const QList<Step> steps = {
            {{1, 2}, {}, {"down 1 1", "down 2 1"}},       // two from rest: a press each
            {{3}, {}, {"down 3 1"}},                      // a third beside them
            {{13}, {}, {"down 13 1"}},
            {{}, {13}, {"up 13"}},
            {{}, {1}, {"up 1"}},                          // one of three let go
            {{}, {3}, {"up 3"}},                          // one of exactly two let go
            {{4}, {2}, {"up 2", "down 4 1"}},             // exchanged between two polls
            {{}, {4}, {"up 4"}},                          // the last one
            {{31}, {}, {}},                               // bit 31: never reported
            {{7}, {31}, {"down 7 1"}},
            {{5}, {7}, {"up 7", "down 5 1"}},
        };
        for (int n = 0; n < steps.size(); ++n) {
            const Step& s = steps[n];
            for (int k : s.press)
                stick.button(k, true);
            for (int k : s.release)
                stick.button(k, false);
            log.poll(poller);
            const QStringList got = log.take();
            QVERIFY2(got == s.events, qPrintable(QStringLiteral("step %1: %2").arg(n).arg(got.join(", "))));
        }

        // Unplugged while button 5 is held and Y is deflected: both end, then the disconnect.
        stick.axis(1, 20000);
        log.poll(poller);
        QCOMPARE(log.take(), QStringList({"dir 1 0.805"}));
        stick.detach();
        log.poll(poller);
        QCOMPARE(log.take(), QStringList({"reset 1", "up 5", "disconn"}));
        log.poll(poller);
        QCOMPARE(log.take(), QStringList());

        // Plugged in again: announced again.
        QVERIFY(stick.attach(2, 8, 0, 0x1, 0x77));
        log.poll(poller);
        QCOMPARE(log.take(), QStringList({"conn 8 77 0"}));
    }

    // A button already held when the process first reads the joystick is no press: another
    // button pressed beside it is a press from rest, and letting the held one go ends nothing;
    // pressed anew, it counts.
    void heldAtFirstPoll()
    {
        JoystickPoller poller;  // as the station's poller at program start
        EventLog log;
        VirtualStick stick;
        QVERIFY(stick.attach(2, 4, 0, 0x1, 0x2));
        stick.button(2, true);
        log.poll(poller);
        QCOMPARE(log.take(), QStringList({"conn 4 2 0"}));
        stick.button(1, true);
        log.poll(poller);
        QCOMPARE(log.take(), QStringList({"down 1 1"}));
        stick.button(1, false);
        log.poll(poller);
        QCOMPARE(log.take(), QStringList({"up 1"}));
        stick.button(2, false);
        log.poll(poller);
        QCOMPARE(log.take(), QStringList());
        stick.button(2, true);
        log.poll(poller);
        QCOMPARE(log.take(), QStringList({"down 2 1"}));
        stick.button(2, false);
        log.poll(poller);
        QCOMPARE(log.take(), QStringList({"up 2"}));
    }

    // Switched off while held: release ends the held inputs once. Read again, a deflected axis
    // is reported at once, but a button still held is no new press: it counts again once let go.
    void pollerRelease()
    {
        JoystickPoller poller;
        EventLog log;
        log.release(poller);  // nothing connected: nothing to end
        QCOMPARE(log.take(), QStringList());
        VirtualStick stick;
        QVERIFY(stick.attach(2, 4, 0, 0x1, 0x2));
        log.poll(poller);
        QCOMPARE(log.take(), QStringList({"conn 4 2 0"}));
        stick.button(2, true);
        stick.axis(0, -32768);
        log.poll(poller);
        QCOMPARE(log.take(), QStringList({"down 2 1", "dir 0 0.000"}));
        log.release(poller);
        QCOMPARE(log.take(), QStringList({"reset 0", "up 2"}));
        log.release(poller);
        QCOMPARE(log.take(), QStringList());
        QVERIFY(poller.connected());
        // Read again with the inputs still held.
        log.poll(poller);
        QCOMPARE(log.take(), QStringList({"dir 0 0.000"}));
        stick.axis(0, 0);
        stick.button(1, true);  // another button pressed beside the held one
        log.poll(poller);
        QCOMPARE(log.take(), QStringList({"down 1 1", "reset 0"}));
        stick.button(1, false);
        stick.button(2, false);  // the held one let go: nothing to end
        log.poll(poller);
        QCOMPARE(log.take(), QStringList({"up 1"}));
        stick.button(2, true);  // pressed anew: a press
        log.poll(poller);
        QCOMPARE(log.take(), QStringList({"down 2 1"}));
        stick.button(2, false);
        log.poll(poller);
        QCOMPARE(log.take(), QStringList({"up 2"}));
    }
};

QTEST_GUILESS_MAIN(JoystickLib)
#include "tst_joystick_lib.moc"
