// The payload's web page on the settings dialog's encoder page: built on the first visit, kept
// (not rebuilt or reloaded) on later visits. A local blank page stands in for the payload's.
//
// The web engine's own threads keep allocations until exit that the leak checker cannot
// attribute (no stack), so this one process runs without leak detection; the dialog's own
// code is leak-checked by the settings_dialog test.
#include <QApplication>
#include <QWebEngineView>
#include <QtTest>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "PlayerSettingsDlg.h"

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
};

int main(int argc, char** argv)
{
    if (!getenv("VISTREL_WEBPAGE_TEST_REEXEC")) {
        setenv("VISTREL_WEBPAGE_TEST_REEXEC", "1", 1);
        std::string asan = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
        asan += ":detect_leaks=0";
        setenv("ASAN_OPTIONS", asan.c_str(), 1);
        // The renderer refuses to start sandboxed as root (test machines).
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
        execv("/proc/self/exe", argv);
        perror("execv");
        return 1;
    }
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
    QApplication app(argc, argv);
    SettingsWebPageTest tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_settings_webpage.moc"
