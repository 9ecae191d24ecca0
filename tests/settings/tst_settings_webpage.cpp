// The payload's web page on the settings dialog's encoder page: built on the first visit, kept
// (not rebuilt or reloaded) on later visits; a page process that dies is told on the page. A
// local page stands in for the payload's. The web engine is set up as the station sets it up
// (run as root on test machines, as the station is).
//
// The web engine's own threads keep allocations until exit that the leak checker cannot
// attribute (no stack), so this one process runs without leak detection; the dialog's own
// code is leak-checked by the settings_dialog test.
#include <QApplication>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#include "PlayerSettingsDlg.h"
#include "app_hooks.h"

namespace {

// Waits until the view's page text holds `needle` (true) or `ms` (the figure for a quiet
// machine, scaled) have passed (false). The text is asked for again whenever the last answer
// has come (a page whose process is gone answers nothing).
bool waitForPageText(QWebEngineView* view, const QString& needle, int ms)
{
    auto text = std::make_shared<QString>();
    auto asking = std::make_shared<bool>(false);
    const int bound = test_support::ScaledMs(ms);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < bound) {
        if (!*asking) {
            *asking = true;
            view->page()->toPlainText([text, asking](const QString& s) {
                *text = s;
                *asking = false;
            });
        }
        QTest::qWait(20);
        if (text->contains(needle))
            return true;
    }
    return false;
}

} // namespace

class SettingsWebPageTest : public QObject
{
    Q_OBJECT

private slots:
    void destructionBuildsNoWebView()
    {
        // Removing the page list's rows at destruction moves its current row; that must not
        // switch to the encoder page and build (and load) the web view on the way out.
        struct Watch : QObject {
            int added = 0;
            bool eventFilter(QObject* o, QEvent* e) override
            {
                if (e->type() == QEvent::ChildAdded && o->objectName() == QLatin1String("page_encoder"))
                    ++added;
                return false;
            }
        } watch;
        auto* dlg = new PlayerSettingsDlg(nullptr);
        dlg->setPayloadWebAddress(QStringLiteral("about:blank"));
        qApp->installEventFilter(&watch);
        delete dlg;
        qApp->removeEventFilter(&watch);
        QCOMPARE(watch.added, 0);
    }

    void webViewBuiltOnce()
    {
        PlayerSettingsDlg dlg(nullptr);
        QCOMPARE(dlg.payloadWebAddress(), QStringLiteral("http://192.168.144.25/"));
        dlg.setPayloadWebAddress(QStringLiteral("about:blank"));
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QVERIFY(dlg.ui.page_encoder->children().isEmpty());
        dlg.ui.widget_title->setCurrentRow(1);
        auto views = dlg.ui.page_encoder->findChildren<QWebEngineView*>(QString(), Qt::FindDirectChildrenOnly);
        QCOMPARE(views.size(), 1);
        QWebEngineView* view = views.first();
        QSignalSpy loads(view, &QWebEngineView::loadStarted);
        QTRY_COMPARE_WITH_TIMEOUT(view->url(), QUrl(QStringLiteral("about:blank")), 10000);
        QVERIFY(view->isVisible());
        QCOMPARE(view->size(), dlg.ui.page_encoder->size());
        const int before = loads.count();
        dlg.ui.widget_title->setCurrentRow(0);
        dlg.ui.widget_title->setCurrentRow(1);
        QTest::qWait(300);
        views = dlg.ui.page_encoder->findChildren<QWebEngineView*>(QString(), Qt::FindDirectChildrenOnly);
        QCOMPARE(views.size(), 1);
        QCOMPARE(views.first(), view);
        QCOMPARE(loads.count(), before);
        QVERIFY(dlg.grab().save(QStringLiteral("settings_1_encoder_webview.png")));
        dlg.hide();
    }

    // The web engine's page process dying (killed here) leaves the station running: the page
    // says so, and the next visit of the encoder page loads the address again.
    void pageProcessDeathShowsANotice()
    {
        PlayerSettingsDlg dlg(nullptr);
        const QString address = QStringLiteral("data:text/html,<p>payload page</p>");
        dlg.setPayloadWebAddress(address);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        dlg.ui.widget_title->setCurrentRow(1);
        auto* view = dlg.ui.page_encoder->findChild<QWebEngineView*>();
        QVERIFY(view);
        QVERIFY(waitForPageText(view, QStringLiteral("payload page"), 20000));
        const qint64 pid = view->page()->renderProcessPid();
        QVERIFY(pid > 0);
        QSignalSpy ended(view->page(), &QWebEnginePage::renderProcessTerminated);
        QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 20000);
        QVERIFY(waitForPageText(view, QStringLiteral("编码器页面已停止"), 20000));
        QVERIFY(dlg.grab().save(QStringLiteral("settings_1_encoder_page_lost.png")));
        dlg.ui.widget_title->setCurrentRow(0);
        dlg.ui.widget_title->setCurrentRow(1);
        QVERIFY(waitForPageText(view, QStringLiteral("payload page"), 20000));
        QCOMPARE(dlg.ui.page_encoder->findChildren<QWebEngineView*>().size(), 1);
        dlg.hide();
    }
};

int main(int argc, char** argv)
{
    if (!getenv("VISTREL_WEBPAGE_TEST_REEXEC")) {
        setenv("VISTREL_WEBPAGE_TEST_REEXEC", "1", 1);
        std::string asan = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
        asan += ":detect_leaks=0";
        setenv("ASAN_OPTIONS", asan.c_str(), 1);
        execv("/proc/self/exe", argv);
        perror("execv");
        return 1;
    }
    // What the station sets up for its web view before its application object exists.
    Prepare_Web_View();
    QApplication app(argc, argv);
    SettingsWebPageTest tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_settings_webpage.moc"
