// Every number the operator types into the station's forms, found from the forms themselves:
// each line edit of the main window, its panels and the settings dialog (the maps' locate panels
// in the map station test, which builds the maps) is registered with the reader of typed
// numbers, and each number field, left empty,
// holding words or a number just past either end of its range (also one that rounded to a float
// or truncated would be the bound), is refused by every button that reads it with a "警告" box
// naming it and its range; nothing reaches the payload simulator (a fence: a marker the simulator
// echoes after everything sent before it), nothing opens, and the text stays as typed. Each end
// of each range is taken, and reaches the simulator as the field's wire value.
#include <QLineEdit>
#include <QTest>

#include "MyAppConfig.h"
#include "PlayerSettingsDlg.h"
#include "linkui_support.h"
#include "typed_fields.h"
#include "vistrel.h"

class TestFields : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Vistrel> w;
    SimPeer sim;
    ModalCloser* closer = nullptr;

private slots:
    void initTestCase()
    {
        closer = new ModalCloser(this);
        const QString failed = OpenStationOnSim(w, sim);  // the default configuration, linked, fenced
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QVERIFY(w->m_settingsDlg->isSendSingle());
    }

    void cleanupTestCase()
    {
        if (w->isVisible())
            w->close();
        w.reset();
        sim.stop();
    }

    // Every line edit of the station's windows is in one register, as a number field named by a
    // label of its own form and read by buttons of its own window, or as a line edit that holds
    // something else; a line edit added to a form without being registered fails here.
    void everyLineEditRegistered()
    {
        int lineEdits = 0, numbers = 0;
        const QStringList problems = UnregisteredLineEdits(w.get(), &lineEdits, &numbers);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("\n"))));
        qInfo("%d line edits, %d of them numbers", lineEdits, numbers);
        QVERIFY(numbers >= 40);
    }

    // The main form, the set-telemetry panel and the settings dialog with the control link open:
    // nothing reaches the simulator.
    void refusedWhileLinked()
    {
        Ui_VistrelClass& u = w->ui;
        // The buttons read their fields in these modes: frame mode (the servo speed's top),
        // scanning (the scan speeds), the illuminator on.
        u.radioButton_13->setChecked(true);
        u.comboBox_14->setCurrentIndex(0);
        u.comboBox_15->setCurrentIndex(0);
        u.lineEdit_211->setEnabled(true);
        u.pushButton_1571->setEnabled(true);
        w->m_settingsDlg->ui.textEdit_2->setPlainText(QStringLiteral("01 02"));
        const QByteArray nav(reinterpret_cast<const char*>(w->link().m_carrierNav), 30);
        const auto notConnectionPanel = [this](const QLineEdit* e) { return e->window() != &w->m_dlgConnection; };
        int tried = 0;
        for (TypedFields* reg : TypedFieldRegisters(w.get())) {
            const QString failed = RefuseEveryTypedField(w.get(), sim, closer, reg, notConnectionPanel, true, &tried);
            QVERIFY2(failed.isEmpty(), qPrintable(failed));
        }
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(w->link().m_carrierNav), 30), nav);
        qInfo("%d refusals while linked", tried);
        QVERIFY(tried > 100);
    }

    // Each field holding either end of its range is taken by every button that reads it, and
    // the payload gets each end's value in the field's wire type (the set-telemetry panel's in
    // the navigation record the frames carry).
    void acceptedWhileLinked()
    {
        const auto notConnectionPanel = [this](const QLineEdit* e) { return e->window() != &w->m_dlgConnection; };
        int tried = 0;
        for (TypedFields* reg : TypedFieldRegisters(w.get())) {
            const QString failed = AcceptEveryTypedField(w.get(), sim, closer, reg, notConnectionPanel, true, &tried);
            QVERIFY2(failed.isEmpty(), qPrintable(failed));
        }
        qInfo("%d fields and buttons took their bounds", tried);
        QVERIFY(tried > 40);
    }

    // The connection panel's ports with the link closed and the UDP stream type chosen (the
    // type that reads the video ports): no link and no video window opens.
    void refusedInConnectionPanel()
    {
        Ui_ui_connection& c = w->m_uiConnection;
        QTest::mouseClick(c.pushButton_26, Qt::LeftButton);  // closes the open link
        QCOMPARE(w->link().m_linkState, 0);
        AimNetworkLinkAt(w.get(), true, sim.port());
        c.cbb_stream_type->setCurrentIndex(1);  // "UDP Raw"
        int tried = 0;
        const QString failed = RefuseEveryTypedField(
            w.get(), sim, closer, w->m_typedFields, [this](const QLineEdit* e) { return e->window() == &w->m_dlgConnection; },
            false, &tried);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QCOMPARE(tried, 4 * 6);
        c.cbb_stream_type->setCurrentIndex(0);
        OpenUdpLinkTo(w.get(), sim.port());
        QCOMPARE(w->link().m_linkState, 2);
    }

    // At close (the last check here) a port or the servo speed's top that holds no value is not
    // written as 0: the configuration keeps what it held.
    void closeKeepsStoredValues()
    {
        MyAppConfig* cfg = w->AppConfig();
        Ui_ui_connection& c = w->m_uiConnection;
        cfg->video1_port = 5000;
        cfg->destination_port = 9000;
        cfg->max_speed = 30;
        c.le_ctrlVideoIpPort1->clear();
        c.cbb_ctrlConnIpPort->setText(QStringLiteral("abc"));
        w->ui.lineEdit_3->setText(QStringLiteral("0"));
        c.le_ctrlVideoIpPort2->setText(QStringLiteral("6000"));
        QVERIFY(w->close());
        QCOMPARE(cfg->video1_port, 5000);
        QCOMPARE(cfg->destination_port, 9000);
        QCOMPARE(cfg->max_speed, 30);
        QCOMPARE(cfg->video2_port, 6000);  // a sound value is taken
    }
};

QTEST_MAIN(TestFields)
#include "tst_linkui_fields.moc"
