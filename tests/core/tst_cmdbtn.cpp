// Command button: input sequences to the press / release pairs its receiver gets.
#include "QMyCmdBtn.h"
#include "QMyEvent.h"
#include "app_hooks.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QTouchDevice>
#include <QtTest>
#include <functional>

namespace {

// Sets the shared main-window pointer for the length of one test and clears it on destruction.
// Each test therefore starts with no main window, which noReceiverSendsNothing checks before it
// does anything.
struct MainWindowScope {
    explicit MainWindowScope(QObject* w) { Set_Main_Window(w); }
    ~MainWindowScope() { Set_Main_Window(nullptr); }
};


// Stands in for the main window or a command's receiver. It takes only the button's press and
// release events and consumes them. It writes one letter per event, so a test compares the whole
// input sequence as one string. Every other event goes on to QObject.
class Receiver : public QObject {
public:
    QString log; // "P" for a press, "R" for a release
    QObject* lastSender = nullptr;
    bool event(QEvent* e) override
    {
        if (e->type() == EVT_CMD_BTN_PRESS || e->type() == EVT_CMD_BTN_RELEASE) {
            auto* my = static_cast<QMyEvent*>(e);
            log += e->type() == EVT_CMD_BTN_PRESS ? 'P' : 'R';
            // Kept so that a test can check that the events came from the button under test and
            // not from another object.
            lastSender = my->m_sender;
            // A "!" in the log marks an event that carried data or a length, so an expected log
            // without "!" also proves that every event came with an empty payload.
            if (my->m_data || my->m_len) log += "!";
            return true;
        }
        return QObject::event(e);
    }
};

QTouchDevice* touchDevice()
{
    // The touch device is created on the first call and then shared by every touch helper in every
    // case, so the tests never make more than one.
    static QTouchDevice* dev = QTest::createTouchDevice();
    return dev;
}

// The point that every synthetic input hits. The buttons are 80 by 30 at the origin, so (20, 10)
// lies inside them.
const QPoint kAt(20, 10);

// Builds the mouse event by hand so that a case can choose its source, for example events
// synthesized by the system, and can send a double-click in the middle of a sequence.
void mouse(QWidget* w, QEvent::Type type, Qt::MouseButton b,
           Qt::MouseEventSource source = Qt::MouseEventNotSynthesized)
{
    // For example, a left press or double-click reports LeftButton as held, while a left release
    // reports NoButton, as a real release does.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(b);
    QMouseEvent e(type, kAt, w->mapToGlobal(kAt), w->mapToGlobal(kAt), b, held, Qt::NoModifier,
                  source);
    QApplication::sendEvent(w, &e);
}
void click(QWidget* w, Qt::MouseButton b = Qt::LeftButton)
{
    QTest::mousePress(w, b, Qt::NoModifier, kAt);
    QTest::mouseRelease(w, b, Qt::NoModifier, kAt);
}
// Touch points are handed to the button's own top-level window, as the X input driver does.
// Given a child widget, QTest passes no window, and Qt then asks the X server which top-level
// is at that screen point: on a display shared with other programs that is often their window
// stacked over ours, and the touch never reaches the button.
void touchPoint(QWidget* w, bool press)
{
    // The point is converted into the top-level window's coordinates. With the button at (0, 0) in
    // its window, it stays (20, 10).
    QWidget* top = w->window();
    const QPoint at = w->mapTo(top, kAt);
    if (press)
        QTest::touchEvent(top, touchDevice()).press(0, at, top);
    else
        QTest::touchEvent(top, touchDevice()).release(0, at, top);
}
void touchPress(QWidget* w) { touchPoint(w, true); }
void touchRelease(QWidget* w) { touchPoint(w, false); }
// Marks a point in the receiver's log, so a case can tell which input produced which event.
void mark()
{
    // This works only while a MainWindowScope holds a Receiver, because the cast does not check
    // the object's type.
    static_cast<Receiver*>(g_main_window.load())->log += '|';
}
// Sends a cancel with no touch points straight to the widget, as when the system withdraws a touch
// that is in progress.
void touchCancel(QWidget* w)
{
    QTouchEvent e(QEvent::TouchCancel, touchDevice());
    QApplication::sendEvent(w, &e);
}

using Steps = std::function<void(QMyCmdBtn*)>;
// One input sequence. The steps run on the button, expected is the receiver's whole log
// afterwards, and heldAfter is what isHeld() must report at the end.
struct Case {
    const char* name;
    Steps steps;
    const char* expected;
    bool heldAfter;
};

// Only the left mouse button and touch produce events; right and middle clicks leave the log
// empty. Touch and the mouse events the system synthesizes from it count once, so each tap gives a
// single press/release pair.
const Case kCases[] = {
    {"left click", [](QMyCmdBtn* b) { click(b); }, "PR", false},
    {"right click", [](QMyCmdBtn* b) { click(b, Qt::RightButton); }, "", false},
    {"middle click", [](QMyCmdBtn* b) { click(b, Qt::MiddleButton); }, "", false},
    {"double click",
     [](QMyCmdBtn* b) {
         // The double-click event is counted as a second press, which gives a second pair and the
         // log "PRPR".
         mouse(b, QEvent::MouseButtonPress, Qt::LeftButton);
         mouse(b, QEvent::MouseButtonRelease, Qt::LeftButton);
         mouse(b, QEvent::MouseButtonDblClick, Qt::LeftButton);
         mouse(b, QEvent::MouseButtonRelease, Qt::LeftButton);
     },
     "PRPR", false},
    {"touch tap", [](QMyCmdBtn* b) { touchPress(b); touchRelease(b); }, "PR", false},
    {"touch tap with system mouse events",
     [](QMyCmdBtn* b) {
         touchPress(b);
         // These mouse events are the ones the system makes from the touch. The expected log "PR"
         // shows that they add no second pair.
         mouse(b, QEvent::MouseButtonPress, Qt::LeftButton, Qt::MouseEventSynthesizedBySystem);
         touchRelease(b);
         mouse(b, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::MouseEventSynthesizedBySystem);
     },
     "PR", false},
    {"touch then click", [](QMyCmdBtn* b) { touchPress(b); touchRelease(b); click(b); }, "PRPR", false},
    {"touch cancel then click",
     [](QMyCmdBtn* b) { touchPress(b); touchCancel(b); click(b); }, "PRPR", false},
    {"mouse during touch ignored",
     [](QMyCmdBtn* b) { touchPress(b); click(b); mark(); touchRelease(b); }, "P|R", false},
    {"hide while held",
     [](QMyCmdBtn* b) {
         // Hiding the button between press and release must still leave exactly one release in the
         // log and the button not held.
         QTest::mousePress(b, Qt::LeftButton, Qt::NoModifier, kAt);
         b->hide();
         QTest::mouseRelease(b, Qt::LeftButton, Qt::NoModifier, kAt);
     },
     "PR", false},
    {"disable while held",
     [](QMyCmdBtn* b) {
         // The button is disabled and enabled again while it is held. The expected "PRPR" means
         // the held press gets its own release, and the later click then gives a complete pair.
         QTest::mousePress(b, Qt::LeftButton, Qt::NoModifier, kAt);
         b->setEnabled(false);
         b->setEnabled(true);
         click(b);
     },
     "PRPR", false},
    {"hide while touched",
     [](QMyCmdBtn* b) { touchPress(b); b->hide(); b->show(); click(b); }, "PRPR", false},
    {"press held", [](QMyCmdBtn* b) { QTest::mousePress(b, Qt::LeftButton, Qt::NoModifier, kAt); }, "P", true},
};

} // namespace

class TestCmdBtn : public QObject {
    Q_OBJECT
private slots:
    // Adds one data row per entry of kCases, named after the case, carrying only its index into
    // the table.
    void sequences_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(std::size(kCases)); ++i) QTest::newRow(kCases[i].name) << i;
    }

    // Each row gets a fresh receiver as the main window and a fresh button in its own top-level
    // window, so no state from a hold carries over between rows.
    void sequences()
    {
        QFETCH(int, index);
        const Case& c = kCases[index];
        Receiver window;
        MainWindowScope scope(&window);
        QWidget top;
        auto* button = new QMyCmdBtn(&top);
        button->setObjectName("pushButton_112");
        button->setGeometry(0, 0, 80, 30);
        top.show();
        // Waits until the window is exposed, so that synthesized mouse and touch input reaches a
        // mapped window.
        QVERIFY(QTest::qWaitForWindowExposed(&top));
        // Every touch case depends on the button accepting touch events; without this attribute
        // they would fail with an empty log instead of failing here.
        QVERIFY(button->testAttribute(Qt::WA_AcceptTouchEvents));

        c.steps(button);
        QCOMPARE(window.log, QString(c.expected));
        QCOMPARE(button->isHeld(), c.heldAfter);
        // The sender is checked only when something was logged, because lastSender stays null
        // otherwise.
        if (!window.log.isEmpty()) QCOMPARE(window.lastSender, button);
    }

    // Input taken away while held: the release can no longer come, the command ends anyway.
    void popupOrModalWhileHeld_data()
    {
        QTest::addColumn<int>("what");
        QTest::newRow("popup menu") << 0;
        QTest::newRow("modal dialog") << 1;
        QTest::newRow("other widget grabs the mouse") << 2;
    }

    // The second widget sits at x 100, outside the button's 80-pixel width, so it can grab the
    // mouse without covering the button.
    void popupOrModalWhileHeld()
    {
        QFETCH(int, what);
        Receiver window;
        MainWindowScope scope(&window);
        QWidget top;
        top.resize(200, 100);
        auto* button = new QMyCmdBtn(&top);
        button->setGeometry(0, 0, 80, 30);
        auto* other = new QWidget(&top);
        other->setGeometry(100, 0, 80, 30);
        top.show();
        QVERIFY(QTest::qWaitForWindowExposed(&top));
        QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, kAt);
        QCOMPARE(window.log, QString("P"));
        // Held with nothing in the way: the button's watch looks twice and releases nothing.
        struct TimerTicks : QObject {
            int n = 0;
            bool eventFilter(QObject*, QEvent* e) override
            {
                if (e->type() == QEvent::Timer)
                    ++n;
                return false;
            }
        } ticks;
        button->installEventFilter(&ticks);
        // Polls until the check has run at least twice or the log has changed. The next line then
        // requires that nothing was released.
        QTRY_VERIFY(ticks.n >= 2 || window.log != QLatin1String("P"));
        button->removeEventFilter(&ticks);
        QCOMPARE(window.log, QString("P"));

        QMenu menu;
        menu.addAction("x");
        QDialog dialog(&top);
        if (what == 0) menu.popup(top.mapToGlobal(QPoint(10, 40)));
        else if (what == 1) dialog.open();
        else other->grabMouse();
        // Waits with polling, because the release arrives from the button's timer and not from an
        // input event.
        QTRY_COMPARE(window.log, QString("PR"));
        QVERIFY(!button->isHeld());
        // Undoes whichever of the three was used, so the button receives mouse input again.
        menu.close();
        dialog.close();
        other->releaseMouse();
        // The late real release must add nothing, because the hold already ended with the
        // automatic release.
        QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, kAt);
        QCOMPARE(window.log, QString("PR"));
        // A complete pair after all this shows that the button is no longer stuck in its held
        // state.
        click(button);
        QCOMPARE(window.log, QString("PRPR"));
    }

    void ownReceiverNeverTheMainWindow()
    {
        Receiver window, map;
        MainWindowScope scope(&window);
        QMyCmdBtn button;
        button.resize(80, 30);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        // Gives the button command 0 with its own receiver. The events must then go only to that
        // receiver and never fall back to the main window.
        button.setCommand(0, &map);
        QCOMPARE(button.command(), 0);
        click(&button);
        QCOMPARE(map.log, QString("PR"));
        QCOMPARE(window.log, QString());
    }

    void noReceiverSendsNothing()
    {
        // Every event the application delivers passes its filters: with no receiver and no
        // main window, no press or release event goes to any object, while the click itself
        // still reaches the push button.
        QCOMPARE(g_main_window.load(), nullptr);
        // No command receiver is set and no main window exists, so the button has nowhere to send
        // its events.
        QMyCmdBtn button;
        button.resize(80, 30);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        Receiver spy;
        int delivered = 0;
        struct Tap : QObject {
            int* count;
            explicit Tap(int* c) : count(c) {}
            bool eventFilter(QObject*, QEvent* e) override
            {
                if (e->type() == EVT_CMD_BTN_PRESS || e->type() == EVT_CMD_BTN_RELEASE)
                    ++*count;
                return false;
            }
        } tap(&delivered);
        // The filter is installed on the application so that it sees the button's events whichever
        // object they are sent to.
        qApp->installEventFilter(&tap);
        int clicked = 0;
        connect(&button, &QPushButton::clicked, [&clicked] { ++clicked; });
        click(&button);
        touchPress(&button);
        touchRelease(&button);
        qApp->removeEventFilter(&tap);
        QCOMPARE(delivered, 0);
        // Only the mouse click emits clicked; the touch tap that follows adds no second signal.
        QCOMPARE(clicked, 1);
        QVERIFY(!button.isHeld());
        // The same tap sees the events once a main window is there.
        MainWindowScope scope(&spy);
        qApp->installEventFilter(&tap);
        click(&button);
        qApp->removeEventFilter(&tap);
        // One press and one release from the single click, now that a main window exists to
        // receive them.
        QCOMPARE(delivered, 2);
        QCOMPARE(spy.log, QString("PR"));
    }
};

QTEST_MAIN(TestCmdBtn)
#include "tst_cmdbtn.moc"
