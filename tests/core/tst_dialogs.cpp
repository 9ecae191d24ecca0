// Frameless dialog dragged by its handle (on Xvfb, which has no window manager, the manual
// move runs) and the message box's results.
#include "MyMessageBox.h"
#include "common_dlg.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <platform/window_move.h>

namespace {

// Presses on `handle`, moves the pointer by `delta` in steps, releases.
void drag(QWidget* handle, const QPoint& delta, Qt::MouseButton button = Qt::LeftButton)
{
    const QPoint start(10, 5);
    QTest::mousePress(handle, button, Qt::NoModifier, start);
    const QPoint startGlobal = handle->mapToGlobal(start);
    for (int i = 1; i <= 4; ++i) {
        const QPoint global = startGlobal + delta * i / 4;
        QMouseEvent e(QEvent::MouseMove, handle->mapFromGlobal(global), global, Qt::NoButton,
                      button, Qt::NoModifier);
        QApplication::sendEvent(handle, &e);
        QCoreApplication::processEvents();
    }
    const QPoint endGlobal = startGlobal + delta;
    QMouseEvent up(QEvent::MouseButtonRelease, handle->mapFromGlobal(endGlobal), endGlobal, button,
                   Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &up);
    QCoreApplication::processEvents();
}

struct Dialog {
    common_dlg dlg;
    QWidget* title;
    QWidget* title2;
    QLabel* body;
    Dialog()
    {
        dlg.resize(300, 200);
        title = new QWidget(&dlg);
        title->setGeometry(0, 0, 300, 30);
        title2 = new QWidget(&dlg);
        title2->setGeometry(0, 170, 300, 30);
        body = new QLabel("body", &dlg);
        body->setGeometry(0, 40, 300, 100);
        dlg.move(200, 200);
        dlg.show();
    }
};

// Runs `act` on the active modal box as soon as it is shown.
void whenModal(const std::function<void(MyMessageBox*)>& act)
{
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto* box = qobject_cast<MyMessageBox*>(QApplication::activeModalWidget())) {
            if (!box->isVisible()) return;
            timer->stop();
            timer->deleteLater();
            act(box);
        }
    });
    timer->start();
}

QAbstractButton* buttonOf(MyMessageBox* box, QDialogButtonBox::StandardButton which)
{
    return box->findChild<QDialogButtonBox*>("buttonBox")->button(which);
}

} // namespace

class TestDialogs : public QObject {
    Q_OBJECT
private slots:
    void framelessAndDraggedByHandle()
    {
        Dialog d;
        QVERIFY(QTest::qWaitForWindowExposed(&d.dlg));
        QVERIFY(d.dlg.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(d.dlg.dragWidget(), nullptr);

        // No drag widget: nothing moves the dialog.
        QPoint before = d.dlg.pos();
        drag(d.title, QPoint(40, 30));
        QCOMPARE(d.dlg.pos(), before);

        d.dlg.setDragWidget(d.title);
        drag(d.title, QPoint(40, 30));
        QTRY_COMPARE(d.dlg.pos(), before + QPoint(40, 30));
        QVERIFY(!platform::manualWindowMoveActive());

        // Any button moves it (the button is not tested).
        before = d.dlg.pos();
        drag(d.title, QPoint(-25, 15), Qt::RightButton);
        QTRY_COMPARE(d.dlg.pos(), before + QPoint(-25, 15));

        // Presses elsewhere in the dialog do not.
        before = d.dlg.pos();
        drag(d.body, QPoint(50, 50));
        QCOMPARE(d.dlg.pos(), before);

        // A second drag widget replaces the first.
        d.dlg.setDragWidget(d.title2);
        drag(d.title, QPoint(30, 30));
        QCOMPARE(d.dlg.pos(), before);
        drag(d.title2, QPoint(-10, -20));
        QTRY_COMPARE(d.dlg.pos(), before + QPoint(-10, -20));
    }

    void messageBoxOk()
    {
        QWidget parent;
        parent.setGeometry(100, 100, 800, 600);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        QPoint boxPos;
        QString title, text;
        QSize size;
        whenModal([&](MyMessageBox* box) {
            boxPos = box->geometry().topLeft();
            size = box->size();
            title = box->windowTitle();
            text = box->findChild<QLabel*>("textLabel")->text();
            QVERIFY(!box->findChild<QLabel*>("iconLabel")->pixmap(Qt::ReturnByValue).isNull());
            QTest::mouseClick(buttonOf(box, QDialogButtonBox::Ok), Qt::LeftButton);
        });
        const auto result = MyMessageBox::information(&parent, "警告", "请先关闭串口", QDialogButtonBox::Ok);
        QCOMPARE(result, QDialogButtonBox::Ok);
        QCOMPARE(title, QString("警告"));
        QCOMPARE(text, QString("请先关闭串口"));
        QCOMPARE(size, QSize(450, 225));
        QCOMPARE(boxPos, QPoint(100 + (800 - 450) / 2, 100 + (600 - 225) / 2));
    }

    void messageBoxResults_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("action"); // 0 Escape, 1 click the first button, 2 close()
        QTest::addColumn<int>("expected");
        QTest::newRow("escape") << int(QDialogButtonBox::Ok) << 0 << int(QDialogButtonBox::NoButton);
        QTest::newRow("no buttons, closed") << int(QDialogButtonBox::NoButton) << 2 << int(QDialogButtonBox::NoButton);
        QTest::newRow("apply closes") << int(QDialogButtonBox::Apply) << 1 << int(QDialogButtonBox::Apply);
        QTest::newRow("cancel") << int(QDialogButtonBox::Cancel) << 1 << int(QDialogButtonBox::Cancel);
        QTest::newRow("help closes") << int(QDialogButtonBox::Help) << 1 << int(QDialogButtonBox::Help);
    }

    void messageBoxResults()
    {
        QFETCH(int, buttons);
        QFETCH(int, action);
        QFETCH(int, expected);
        QWidget parent;
        parent.setGeometry(50, 50, 600, 400);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        int shownButtons = -1;
        whenModal([&](MyMessageBox* box) {
            auto* bb = box->findChild<QDialogButtonBox*>("buttonBox");
            shownButtons = bb->buttons().size();
            for (QAbstractButton* b : bb->buttons()) QVERIFY(b->minimumSize() == QSize(100, 30));
            if (action == 0) QTest::keyClick(box, Qt::Key_Escape);
            else if (action == 1) QTest::mouseClick(bb->buttons().first(), Qt::LeftButton);
            else box->close();
        });
        const auto result = MyMessageBox::showMessageBox(&parent, MyMessageBox::Information, "提示",
                                                         "text", QDialogButtonBox::StandardButtons(buttons));
        QCOMPARE(int(result), expected);
        QCOMPARE(shownButtons, buttons == QDialogButtonBox::NoButton ? 0 : 1);
        QVERIFY(!QApplication::activeModalWidget());
    }

    void messageBoxWithoutParentCentresOnScreen()
    {
        QRect geometry;
        whenModal([&](MyMessageBox* box) {
            geometry = box->geometry();
            QTest::mouseClick(buttonOf(box, QDialogButtonBox::Ok), Qt::LeftButton);
        });
        QCOMPARE(MyMessageBox::information(nullptr, "提示", "升级成功，重启生效！"), QDialogButtonBox::Ok);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY2(qAbs(geometry.center().x() - screen.center().x()) <= 1
                     && qAbs(geometry.center().y() - screen.center().y()) <= 1,
                 qPrintable(QString("%1,%2").arg(geometry.center().x()).arg(geometry.center().y())));
    }

    void linkInTextIsClickable()
    {
        MyMessageBox box(MyMessageBox::Information, "t", "<a href='file:///tmp'>x</a>", QDialogButtonBox::Ok);
        auto* label = box.findChild<QLabel*>("textLabel");
        QCOMPARE(label->textInteractionFlags(), Qt::TextBrowserInteraction);
        QVERIFY(label->openExternalLinks());
        QCOMPARE(label->font().pointSize(), 12);
        QVERIFY(!(box.windowFlags() & Qt::FramelessWindowHint));
        QVERIFY(box.isModal());
    }
};

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
