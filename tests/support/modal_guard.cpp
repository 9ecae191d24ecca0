// Linked into every test program (vistrel_add_test): the guard against modal boxes nobody
// answers (modal_guard.h). It starts with the program's application object (a startup
// function of QCoreApplication), so no test program has to ask for it.
#include "modal_guard.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <dlfcn.h>
#include <execinfo.h>

#include <cstring>

#include "dialog_text.h"
#include "test_support.h"

namespace {

int g_answered = 0;

// Whether the code running now was called from a dialog's own event loop (QDialog::exec is on
// this thread's stack): then whatever opened that dialog waits for its answer.
bool InsideDialogLoop()
{
    void* frames[256];
    const int n = backtrace(frames, 256);
    for (int i = 0; i < n; ++i) {
        Dl_info info;
        if (dladdr(frames[i], &info) && info.dli_sname && std::strcmp(info.dli_sname, "_ZN7QDialog4execEv") == 0)
            return true;
    }
    return false;
}

QString Describe(QDialog* dlg)
{
    QString text;
    if (auto* box = qobject_cast<QMessageBox*>(dlg))
        text = QStringList({box->text(), box->informativeText()}).join(QLatin1Char('|'));
    if (text.remove(QLatin1Char('|')).isEmpty())
        text = test_support::DialogLabelText(dlg);
    return QStringLiteral("%1%2 \"%3\": \"%4\"")
        .arg(QString::fromLatin1(dlg->metaObject()->className()),
             dlg->objectName().isEmpty() ? QString() : QLatin1Char(' ') + dlg->objectName(), dlg->windowTitle(),
             text);
}

class ModalGuard : public QObject {
public:
    explicit ModalGuard(QObject* parent) : QObject(parent)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { check(); });
        m_timer.start(100);
    }

private:
    void check()
    {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (g_answered > 0 || !dlg || !dlg->isVisible() || !InsideDialogLoop()) {
            m_box = nullptr;
            return;
        }
        if (m_box != dlg) {
            m_box = dlg;
            m_since.start();
            return;
        }
        if (m_since.elapsed() < test_support::ScaledMs(3000))
            return;
        const QString what = Describe(dlg);
        const qint64 ms = m_since.elapsed();
        m_box = nullptr;
        dlg->done(QDialog::Rejected);
        const QByteArray message = QStringLiteral("a modal box nobody answered held the test for %1 ms and was "
                                                  "closed: %2")
                                       .arg(ms)
                                       .arg(what)
                                       .toUtf8();
        if (QTest::currentTestFunction())
            QTest::qFail(message.constData(), __FILE__, __LINE__);
        else
            qCritical("%s (outside any test function)", message.constData());
    }

    QTimer m_timer;
    QPointer<QDialog> m_box;
    QElapsedTimer m_since;
};

void InstallModalGuard()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app && app->inherits("QApplication"))
        new ModalGuard(app);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallModalGuard)

namespace test_support {

ModalAnswered::ModalAnswered()
{
    ++g_answered;
}

ModalAnswered::~ModalAnswered()
{
    --g_answered;
}

} // namespace test_support
