// Frameless dialog dragged by its handle (on Xvfb, which has no window manager, the manual
// move runs), the message box's results, and every text of the station laid out in the box.
#include "MyMessageBox.h"
#include "common_dlg.h"

#include "MyAppConfig.h"
#include "config_guard.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QPushButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QXmlStreamReader>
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


// Every text of the station's translation file, in both languages: each source text and its
// English translation, with sample values in the places of %1, %2, ...
QStringList TranslationTexts()
{
    QFile f(QStringLiteral(VISTREL_TS_FILE));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList texts;
    QXmlStreamReader xml(&f);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && (xml.name() == QLatin1String("source") || xml.name() == QLatin1String("translation"))) {
            QString t = xml.readElementText();
            // A long path in the first place (where a file is named), a number in the others.
            t.replace(QStringLiteral("%1"), QStringLiteral("/tmp/vistrel-q8f2k1/record/20261216/121530_1.mp4"));
            t.replace(QRegularExpression(QStringLiteral("%[2-9]")), QStringLiteral("70000"));
            if (!t.trimmed().isEmpty())
                texts << t;
        }
    }
    texts.removeDuplicates();
    return texts;
}

// What is wrong with the way the box lays out its text (empty when nothing): a line that ends
// where the next word (up to where a line may break) still had room on it (a short word broken
// over two lines, a narrow column), a line that runs past the text's width, lines cut off below.
QString LayoutFault(MyMessageBox& box, const QString& text)
{
    auto* label = box.findChild<QLabel*>(QStringLiteral("textLabel"));
    auto* icon = box.findChild<QLabel*>(QStringLiteral("iconLabel"));
    box.setText(text);
    QCoreApplication::processEvents();
    label->grab();  // painted: laid out at the label's width
    QTextDocument* doc = label->findChild<QTextDocument*>();
    if (!doc)
        return QStringLiteral("no text document");
    // The room the box has for its text: its row beside the icon, less the document's margins.
    QLayout* top = box.layout()->itemAt(0)->layout();
    const qreal room = box.layout()->contentsRect().width() - icon->width() - qMax(0, top->spacing())
                       - 2 * doc->documentMargin();
    const QFontMetricsF fm(label->font());
    const QString shown = QString(text).replace(QLatin1Char('\n'), QStringLiteral(" / "));
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        QTextLayout* tl = b.layout();
        const QString t = b.text();
        for (int i = 0; i < tl->lineCount(); ++i) {
            const QTextLine line = tl->lineAt(i);
            if (line.naturalTextWidth() > doc->textWidth() + 1)
                return QStringLiteral("a line runs past the text's width: ") + shown;
            if (i + 1 == tl->lineCount())
                continue;
            const int end = line.textStart() + line.textLength();
            QTextBoundaryFinder next(QTextBoundaryFinder::Line, t);
            next.setPosition(end);
            int to = next.toNextBoundary();
            if (to < 0)
                to = t.size();
            const QString word = t.mid(end, to - end).trimmed();
            const qreal width = fm.horizontalAdvance(word);
            if (line.naturalTextWidth() + width < room - 2)
                return QStringLiteral("line %1 ends at %2 px before \"%3\" (%4 px) with %5 px of room: %6")
                    .arg(i + 1).arg(line.naturalTextWidth()).arg(word).arg(width).arg(room).arg(shown);
        }
    }
    if (doc->size().height() > label->height() + 1)
        return QStringLiteral("%1 px of text in a label %2 px high: ").arg(doc->size().height()).arg(label->height()) + shown;
    return QString();
}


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

    // Every text the station may show in a box, in both languages, laid out in the box as it
    // shows it: the texts of the translation file (each source and its translation), the
    // refusals of typed values with the name of every field, the damaged-configuration notice.
    // No line ends where the next word still had room (the box once put its text in a narrow
    // column: "输入值为空：方 / 位："), none runs past the text's width, and every line shows (the
    // box grows downwards for a long text).
    void boxTextsLaidOutWhole()
    {
        QStringList texts = TranslationTexts();
        QVERIFY(texts.size() > 500);
        // The refusals of typed values: why, then the name of a field (a label's text).
        QStringList names;
        for (const QString& t : texts)
            if (t.size() < 20 && (t.endsWith(QChar(0xFF1A)) || t.endsWith(QLatin1Char(':'))))
                names << t.left(t.size() - 1);
        for (const char* why : {"输入值为空：", "输入值无效：", "输入值超出范围：", "Empty value: ", "Not a number: ",
                                "Value out of range: "})
            for (const QString& name : names) {
                texts << QString::fromUtf8(why) + name;
                // with the field's range, as the boxes give it
                texts << QString::fromUtf8(why) + name + QStringLiteral("（范围：-2147483.648 ~ 2147483.647 °/s）");
                texts << QString::fromUtf8(why) + name + QStringLiteral(" (range: -2147483.648 ~ 2147483.647 °/s)");
            }
        // The notice of a damaged configuration file at a long path.
        QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/vistrel-dialogs-configuration-XXXXXX"));
        const QString path = dir.filePath(QStringLiteral("appCfg.ini"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[common]\nlanguage=7\ntheme=-1\n\x01\x7f junk\n[\x05\xee\xa0" "bad]\n\x1bq=\x02\n"
                "[servo_control]\nmax_speed=9999\n");
        f.close();
        MyAppConfig cfg(path);
        cfg.load();
        const QString notice = ConfigProblemText(cfg);
        QVERIFY(notice.contains(QStringLiteral("language=7")));
        texts << notice;

        MyMessageBox box(MyMessageBox::Information, QStringLiteral("警告"), QString(), QDialogButtonBox::Ok);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QStringList faults;
        for (const QString& t : texts) {
            const QString fault = LayoutFault(box, t);
            if (!fault.isEmpty())
                faults << fault;
        }
        qInfo("%d texts laid out", int(texts.size()));
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 of %2 texts:\n").arg(faults.size()).arg(texts.size())
                                              + faults.mid(0, 15).join(QLatin1Char('\n'))));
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

    // A screen reader is told a message box is an alert (as Qt's own message box is), with the
    // box's title as its name and its text and buttons inside it; a dialog is still a dialog.
    void messageBoxIsAnAlert()
    {
        MyMessageBox box(MyMessageBox::Information, QStringLiteral("警告"), QStringLiteral("无法打开端口"),
                         QDialogButtonBox::Ok);
        box.show();
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&box);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::AlertMessage);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("警告"));
        QStringList inside;
        for (int i = 0; i < iface->childCount(); ++i)
            inside << iface->child(i)->text(QAccessible::Name);
        QVERIFY2(inside.contains(QStringLiteral("无法打开端口")), qPrintable(inside.join(QLatin1Char('|'))));
        box.close();
        common_dlg dialog;
        QAccessibleInterface* plain = QAccessible::queryAccessibleInterface(&dialog);
        QVERIFY(plain);
        QCOMPARE(plain->role(), QAccessible::Dialog);
    }
};

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
