// The guard every test program has against modal boxes nobody answers (support/modal_guard.h):
// a test program of the usual kind, run as a child, meets one box it does not answer, one it
// answers itself, and one a test keeps open on purpose past the grace; the child's own report
// is read.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include "event_waits.h"
#include "modal_guard.h"
#include "test_support.h"

namespace {

const char kChildVar[] = "VISTREL_MODAL_GUARD_CHILD";

// Runs the box `box` and returns what it answered.
int RunBox(QMessageBox& box)
{
    return box.exec();
}

} // namespace

// The child: a test program whose functions open boxes.
class ChildCase : public QObject {
    Q_OBJECT
private slots:
    void unanswered()
    {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("未回答"), QStringLiteral("没有人回答的提示框"),
                        QMessageBox::Ok);
        RunBox(box);
        QVERIFY(!box.isVisible());
    }
    void answered()
    {
        QMessageBox box(QMessageBox::Question, QStringLiteral("回答"), QStringLiteral("测试自己回答的提示框"),
                        QMessageBox::Yes | QMessageBox::No);
        QTimer::singleShot(50, &box, [&box] { box.button(QMessageBox::Yes)->click(); });
        QCOMPARE(RunBox(box), int(QMessageBox::Yes));
    }
    void keptOnPurpose()
    {
        // Answered only after the guard's grace, with the guard told so.
        test_support::ModalAnswered answering;
        QMessageBox box(QMessageBox::Information, QStringLiteral("保持"), QStringLiteral("测试有意保持的提示框"),
                        QMessageBox::Ok);
        QTimer::singleShot(test_support::ScaledMs(3000) + 1500, &box, [&box] { box.button(QMessageBox::Ok)->click(); });
        QCOMPARE(RunBox(box), int(QMessageBox::Ok));
    }
    void afterwards() { QVERIFY(!QApplication::activeModalWidget()); }
};

class TstModalGuard : public QObject {
    Q_OBJECT
private slots:
    void boxNobodyAnswersFailsItsTestOnly()
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kChildVar, "1");
        // The grace the child's guard gives a box: a loaded machine's, for a short run.
        env.insert("VISTREL_TEST_TIMEOUT_SCALE", "2");
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), QStringList());
        QVERIFY(child.waitForStarted());
        // The child ends by itself: its boxes hold it no longer than the guard's grace.
        const bool ended = test_support::WaitWithEvents([&] { return child.state() == QProcess::NotRunning; }, 30000);
        const QString out = QString::fromUtf8(child.readAll());
        if (!ended)
            test_support::EndProcess(child);
        QVERIFY2(ended, qPrintable("the child did not end (held in a box?): " + out));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QVERIFY2(child.exitCode() == 1, qPrintable(out));  // one function failed
        const QStringList lines = out.split('\n');
        auto lineOf = [&](const QString& start) {
            for (const QString& l : lines)
                if (l.startsWith(start))
                    return l;
            return QString();
        };
        const QString fail = lineOf("FAIL!  : ChildCase::unanswered()");
        QVERIFY2(fail.contains("a modal box nobody answered") && fail.contains("QMessageBox \"未回答\": \"没有人回答的提示框\""),
                 qPrintable(out));
        for (const char* f : {"answered", "keptOnPurpose", "afterwards"})
            QVERIFY2(!lineOf(QString("PASS   : ChildCase::%1()").arg(f)).isEmpty(), qPrintable(out));
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(kChildVar)) {
        ChildCase child;
        return QTest::qExec(&child, 1, argv);
    }
    TstModalGuard tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_modal_guard.moc"
