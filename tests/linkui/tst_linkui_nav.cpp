// Carrier navigation input against the simulator: values typed into the set-telemetry panel,
// the inertial unit on a pseudo-terminal and navigation frames over UDP, into the outbound
// frames and the status pane's navigation labels.
#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <QScopeGuard>
#include <QTranslator>
#include <QApplication>

#include "MyAppConfig.h"
#include "linkui_support.h"
#include "vistrel.h"

// Test class whose private slots QTEST_MAIN runs in declaration order against one station window
// and one payload simulator that live across all of them, so each test restores what it changes
// (typed texts, recv_telemetry, the translator) before the next one runs.
class TestNav : public QObject {
    Q_OBJECT

private:
    // The station under test, owned here; cleanupTestCase closes and destroys it before stopping
    // the simulator it sends to.
    std::unique_ptr<Vistrel> w;
    // Parented to the test object; it gathers the texts of the boxes the station shows, and tests
    // clear texts before a click so that only that click's boxes are checked.
    ModalCloser* closer = nullptr;
    SimPeer payload;
    // Free UDP port the station is told to listen on for navigation frames; udpInput points its
    // sender here.
    int navPort = 0;

    // Walks the received frames from newest to oldest and returns the nav object of the latest
    // fixed frame, or an empty object when none has arrived, in which case toInt reads every field
    // as 0.
    QJsonObject lastNav() const
    {
        const QList<QJsonObject> fr = payload.frames();
        for (int i = fr.size() - 1; i >= 0; --i)
            if (IsFixed(fr[i]))
                return fr[i].value("nav").toObject();
        return {};
    }
    // Re-reads the newest fixed frame each time it checks, so pred sees frames that arrive while
    // it waits, up to 5000 ms.
    bool waitNav(const std::function<bool(const QJsonObject&)>& pred)
    {
        return SimPeer::waitUntil([&] { return pred(lastNav()); }, 5000);
    }

private slots:
    void initTestCase()
    {
        // The port is picked before the station is made so that recvPort binds it from the start.
        navPort = FreeUdpPort();
        StationOptions opt;
        opt.recvTelemetry = true;
        opt.recvPort = navPort;
        w = MakeStation(opt);
        closer = new ModalCloser(this);
        // The simulator must be up before the link is opened to its port; the two fixed frames
        // awaited after that show periodic sending is running before any test reads lastNav.
        QVERIFY(payload.start({"payload", "--transport", "udp", "--print"}));
        QVERIFY(ChooseSendSingle(w.get(), false));  // periodic frames carry the record
        OpenUdpLinkTo(w.get(), payload.port());
        QCOMPARE(w->link().m_linkState, 2);
        QVERIFY(payload.waitFrames(IsFixed, 2, 3000));
    }

    // Closing the window first stops its sends before the peer they go to is stopped.
    void cleanupTestCase()
    {
        w->close();
        w.reset();
        payload.stop();
    }

    // The panel's defaults were applied at start-up; typed values reach the frames.
    void typedValues()
    {
        // Raw navigation record: bytes 0 and 1 form a little-endian int16, so 4500 (0x1194) sits
        // as r[0]=0x94, r[1]=0x11.
        const uint8_t* r = w->link().m_carrierNav;
        QCOMPARE(int16_t(r[0] | (r[1] << 8)), int16_t(4500));
        QCOMPARE(int(r[21]), 2);
        Ui_ui_telemetry_info& f = w->m_uiTelemetryInfo;
        // Angles go out times 100 and speeds times 10: pitch -12.34 becomes -1234, heading 271.5
        // becomes 27150, ground 55.5 becomes 555, north -7 becomes -70, and east 8.25 lands at 82.
        f.lineEdit->setText("-12.34");
        f.lineEdit_2->setText("3");
        f.lineEdit_3->setText("271.5");
        f.lineEdit_4->setText("1500");
        f.lineEdit_5->setText("-122.25");
        f.lineEdit_6->setText("47.5");
        f.lineEdit_8->setText("55.5");
        f.lineEdit_9->setText("-7");
        f.lineEdit_7->setText("8.25");
        f.lineEdit_10->setText("11");
        QTest::mouseClick(f.pushButton, Qt::LeftButton);
        // All values are applied by the one click, so once pitch shows the change the rest are
        // read from that same frame.
        QVERIFY(waitNav([](const QJsonObject& n) { return n.value("pitch").toInt() == -1234; }));
        const QJsonObject n = lastNav();
        QCOMPARE(n.value("roll").toInt(), 300);
        QCOMPARE(n.value("heading").toInt(), 27150);
        QCOMPARE(n.value("altitude").toInt(), 1500);
        QCOMPARE(n.value("lon").toDouble(), -122.25);
        QCOMPARE(n.value("lat").toDouble(), 47.5);
        QCOMPARE(n.value("ground").toInt(), 555);
        QCOMPARE(n.value("north").toInt(), -70);
        QCOMPARE(n.value("east").toInt(), 82);
        QCOMPARE(n.value("satellites").toInt(), 11);
    }

    // A typed heading goes as the navigation unit's: past 327.67 degrees as the same direction
    // within +-180. A heading is one of the circle, either way round (-180..360).
    void typedHeading_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("want");
        // Heading times 100 must fit an int16: 327.67 gives 32767, while 327.68 would give 32768,
        // so it goes as 327.68 - 360 = -32.32, i.e. -3232; 360 wraps to 0.
        QTest::newRow("largest that fits") << "327.67" << 32767;
        QTest::newRow("327.68 as -32.32") << "327.68" << -3232;
        QTest::newRow("350 as -10") << "350" << -1000;
        QTest::newRow("a whole turn") << "360" << 0;
        QTest::newRow("-180") << "-180" << -18000;
    }

    void typedHeading()
    {
        QFETCH(QString, text);
        QFETCH(int, want);
        Ui_ui_telemetry_info& f = w->m_uiTelemetryInfo;
        // The old text is put back right after the click, which has already taken the typed value,
        // so later rows start from the panel's own values.
        const QString old = f.lineEdit_3->text();
        f.lineEdit_3->setText(text);
        closer->texts.clear();
        QTest::mouseClick(f.pushButton, Qt::LeftButton);
        f.lineEdit_3->setText(old);
        QVERIFY(waitNav([want](const QJsonObject& n) { return n.value("heading").toInt() == want; }));
        // No box was shown, so each of these headings is accepted as in range.
        QVERIFY2(closer->texts.isEmpty(), qPrintable(closer->texts.join(' ')));
    }

    // Typed values that are none, or out of range, are refused with a box naming the field and
    // change nothing, not even the fields typed right beside them.
    void typedOutOfRange_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("box");
        // Each row gives the line edit's object name, the text typed into it, and the exact box
        // text expected.
        QTest::newRow("pitch") << "lineEdit" << "400" << "输入值超出范围：俯仰角（范围：-90 ~ 90°）";
        QTest::newRow("longitude") << "lineEdit_5" << "190" << "输入值超出范围：经度（范围：-180 ~ 180°）";
        QTest::newRow("latitude") << "lineEdit_6" << "nan" << "输入值无效：纬度（范围：-90 ~ 90°）";
        QTest::newRow("satellites") << "lineEdit_10" << "300" << "输入值超出范围：定位星数（范围：0 ~ 255）";
        QTest::newRow("altitude") << "lineEdit_4" << "40000" << "输入值超出范围：高度（范围：-500 ~ 32767 m）";
        QTest::newRow("east speed empty") << "lineEdit_7" << "" << "输入值为空：东向速度（范围：-3276.7 ~ 3276.7）";
        QTest::newRow("satellites a fraction") << "lineEdit_10" << "2.5" << "输入值无效：定位星数（范围：0 ~ 255）";
        // What the values mean, not what an int16 holds, judged on the decimal typed.
        QTest::newRow("pitch 300") << "lineEdit" << "300" << "输入值超出范围：俯仰角（范围：-90 ~ 90°）";
        // -90.004 times 100 is -9000.4, which an int16 holds, but the degrees themselves are below
        // -90, so it is refused.
        QTest::newRow("pitch -90.004") << "lineEdit" << "-90.004" << "输入值超出范围：俯仰角（范围：-90 ~ 90°）";
        // -32768 fits an int16 but is below the altitude floor of -500.
        QTest::newRow("altitude -32768") << "lineEdit_4" << "-32768" << "输入值超出范围：高度（范围：-500 ~ 32767 m）";
        QTest::newRow("ground speed -1") << "lineEdit_8" << "-1" << "输入值超出范围：地速（范围：0 ~ 3276.7）";
        QTest::newRow("heading -350") << "lineEdit_3" << "-350" << "输入值超出范围：航向角（范围：-180 ~ 360°）";
        QTest::newRow("heading two turns on") << "lineEdit_3" << "720.5" << "输入值超出范围：航向角（范围：-180 ~ 360°）";
        // The nearest double to this text is 180 itself, so the refusal can only come from reading
        // the decimal text.
        QTest::newRow("longitude a hair past") << "lineEdit_5" << "180.00000000000001" << "输入值超出范围：经度（范围：-180 ~ 180°）";
    }

    void typedOutOfRange()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, box);
        // Snapshot of the record's first 30 bytes, compared after the refused click.
        QByteArray before(reinterpret_cast<const char*>(w->link().m_carrierNav), 30);
        auto* edit = w->telemetryInfoPanel().findChild<QLineEdit*>(field);
        QVERIFY(edit);
        const QString old = edit->text();
        // Ground speed gets a valid, different value (55.5 becomes 62.5) to show that a valid
        // neighbour is not applied when another field is refused.
        QLineEdit* ground = w->m_uiTelemetryInfo.lineEdit_8;
        const QString oldGround = ground->text();
        ground->setText(QString::number(oldGround.toDouble() + 7));  // fits, and differs
        edit->setText(value);
        closer->texts.clear();
        QTest::mouseClick(w->m_uiTelemetryInfo.pushButton, Qt::LeftButton);
        edit->setText(old);
        ground->setText(oldGround);
        // The box may appear after the click returns, so this polls for up to 3000 ms.
        QVERIFY(SimPeer::waitUntil([&] { return !closer->texts.isEmpty(); }, 3000));
        QVERIFY2(closer->texts.first() == box, qPrintable(closer->texts.first()));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(w->link().m_carrierNav), 30), before);
    }

    // With the English translation the refusal says why in English and names the field as its
    // label reads then.
    void typedRefusalTranslated_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("box");
        // Box texts contain the degree sign, so they are read as UTF-8, while field names and
        // values are plain Latin-1.
        const struct { const char* field; const char* value; const char* box; } rows[] = {
            {"lineEdit", "400", "Value out of range: Pitch (range: -90 ~ 90°)"},
            {"lineEdit_2", "400", "Value out of range: Roll (range: -180 ~ 180°)"},
            {"lineEdit_3", "inf", "Not a number: Heading (range: -180 ~ 360°)"},
            {"lineEdit_4", "40000", "Value out of range: Altitude (range: -500 ~ 32767 m)"},
            {"lineEdit_5", "190", "Value out of range: Longitude (range: -180 ~ 180°)"},
            {"lineEdit_6", "nan", "Not a number: Latitude (range: -90 ~ 90°)"},
            {"lineEdit_8", "4000", "Value out of range: Ground speed (range: 0 ~ 3276.7)"},
            {"lineEdit_9", "4000", "Value out of range: N speed (range: -3276.7 ~ 3276.7)"},
            {"lineEdit_7", "", "Empty value: E speed (range: -3276.7 ~ 3276.7)"},
            {"lineEdit_10", "300", "Value out of range: Satellites (range: 0 ~ 255)"},
        };
        for (const auto& r : rows)
            QTest::newRow(r.field) << QString::fromLatin1(r.field) << QString::fromLatin1(r.value)
                                   << QString::fromUtf8(r.box);
    }
    void typedRefusalTranslated()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, box);
        // The translator lives on the stack, so it must be removed from the application before
        // this function returns; the scope guard below ensures that.
        QTranslator english;
        QVERIFY(english.load(QStringLiteral(VISTREL_BIN_DIR "/translations/Translation_en.qm")));
        qApp->installTranslator(&english);
        // The panel's texts in the language, as its opening sets them.
        auto retranslate = [this] { w->m_uiTelemetryInfo.retranslateUi(&w->telemetryInfoPanel()); };
        retranslate();
        // Runs on every exit, including a failed QVERIFY, removing the translator and
        // retranslating the panel back so later tests see the default texts.
        auto removeTranslator = qScopeGuard([&] {
            qApp->removeTranslator(&english);
            retranslate();
        });
        auto* edit = w->telemetryInfoPanel().findChild<QLineEdit*>(field);
        QVERIFY(edit);
        const QString old = edit->text();
        edit->setText(value);
        closer->texts.clear();
        QTest::mouseClick(w->m_uiTelemetryInfo.pushButton, Qt::LeftButton);
        QVERIFY(SimPeer::waitUntil([&] { return !closer->texts.isEmpty(); }, 3000));
        edit->setText(old);
        QCOMPARE(closer->texts.first(), box);
    }

    // The periodic frame's date and time (the navigation unit's port closed): the record's own
    // while recv_telemetry is on, the computer's local clock while it is off. The record itself
    // keeps its date either way.
    void periodicFrameClock()
    {
        // Overwrites 7 bytes at offset 6 of the record: 19, 3, 4, 5, 6, 7, 89 read as 2019-03-04
        // 05:06:07.89.
        uint8_t* r = w->link().m_carrierNav;
        const uint8_t stamp[7] = {19, 3, 4, 5, 6, 7, 89};
        std::copy(stamp, stamp + 7, r + 6);
        const QString own = QStringLiteral("2019-03-04 05:06:07.89");
        auto at = [](const QString& time) {
            return [time](const QJsonObject& n) { return n.value("time").toString() == time; };
        };
        QVERIFY(waitNav(at(own)));
        // With recv_telemetry off, the frame's time should switch to today's local date.
        w->AppConfig()->recv_telemetry = false;
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        QVERIFY2(waitNav([&](const QJsonObject& n) {
                     const QString t = n.value("time").toString();
                     // The date is taken a second time in case midnight passes during the wait.
                     return t.startsWith(today) || t.startsWith(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
                 }),
                 qPrintable(lastNav().value("time").toString()));
        // The record's own date bytes are left untouched by the switch.
        QVERIFY(std::equal(stamp, stamp + 7, r + 6));
        // Set back on, because udpInput expects the record's date in outbound frames.
        w->AppConfig()->recv_telemetry = true;
        QVERIFY(waitNav(at(own)));
    }

    // Navigation frames over UDP: the status labels and the outbound frames follow.
    void udpInput()
    {
        SimPeer nav;
        // Five navigation frames at rate 20 sent to the station's receive port, with a fixed clock
        // so the date in the outbound frame can be checked.
        QVERIFY(nav.start({"navudp", "--to", QStringLiteral("127.0.0.1:%1").arg(navPort), "--count", "5",
                           "--rate", "20", "--pitch", "2.5", "--roll", "-1", "--heading", "300",
                           "--lon", "10.5", "--lat", "-20.25", "--alt", "321", "--sats", "14",
                           "--north", "3", "--east", "-4", "--ground", "5",
                           "--clock", "2017-11-12 13:14:15"}));
        // Status labels show angles times 100 and speeds times 10: pitch 2.5 shows 250, heading
        // 300 shows 30000, ground 5 shows 50; longitude and latitude show seven decimals.
        QVERIFY(SimPeer::waitUntil([&] { return w->ui.label_2->text() == QLatin1String("250"); }, 5000));
        QCOMPARE(w->ui.label_8->text(), QStringLiteral("-100"));
        QCOMPARE(w->ui.label_12->text(), QStringLiteral("30000"));
        QCOMPARE(w->ui.label_59->text(), QStringLiteral("10.5000000"));
        QCOMPARE(w->ui.label_61->text(), QStringLiteral("-20.2500000"));
        QCOMPARE(w->ui.label_63->text(), QStringLiteral("14"));
        QCOMPARE(w->ui.label_65->text(), QStringLiteral("321"));
        QCOMPARE(w->ui.label_67->text(), QStringLiteral("50"));
        QCOMPARE(w->ui.label_69->text(), QStringLiteral("30"));
        QCOMPARE(w->ui.label_71->text(), QStringLiteral("-40"));
        // The same values then reach the outbound frames through the record.
        QVERIFY(waitNav([](const QJsonObject& n) { return n.value("pitch").toInt() == 250; }));
        const QJsonObject n = lastNav();
        QCOMPARE(n.value("lon").toDouble(), 10.5);
        QCOMPARE(n.value("lat").toDouble(), -20.25);
        QCOMPARE(n.value("altitude").toInt(), 321);
        // recv_telemetry is on: the frame keeps the record's own date, not the local clock
        QCOMPARE(n.value("time").toString(), QStringLiteral("2017-11-12 13:14:15.00"));
        QCOMPARE(w->ui.label_14->text(), QStringLiteral("17"));
    }

    // The inertial unit on a pseudo-terminal: open from the panel, decoded into the record.
    void insSerialPort()
    {
        SimPeer ins;
        // Inertial unit simulated on a pseudo-terminal; here north 10 arrives as 360 and east 5 as
        // 180, a factor of 36 rather than the 10 used for typed and UDP speeds.
        QVERIFY(ins.start({"ins", "--rate", "20", "--count", "60", "--week", "2000", "--tow-us", "0",
                           "--pitch", "1.5", "--roll", "-2.25", "--heading", "45", "--north", "10",
                           "--east", "5", "--ground", "11.2", "--sats1", "200", "--sats2", "100",
                           "--alt", "120", "--lon", "114.25", "--lat", "30.5"}));
        Ui_ui_connection& c = w->m_uiConnection;
        // The pty path is added as the last item and selected, so the connect button opens that
        // device.
        c.cbb_ctrlSerialNo_2->addItem(ins.ptyPath());
        c.cbb_ctrlSerialNo_2->setCurrentIndex(c.cbb_ctrlSerialNo_2->count() - 1);
        QTest::mouseClick(c.pushButton_28, Qt::LeftButton);
        // pushButton_28 toggles: the first click opens the port and sets a positive handle, the
        // second closes it and sets -1.
        QVERIFY(w->link().m_insSerialHandle > 0);
        QCOMPARE(c.pushButton_28->text(), QStringLiteral("断开"));
        QVERIFY(waitNav([](const QJsonObject& n) { return n.value("pitch").toInt() == 150; }));
        const QJsonObject n = lastNav();
        QCOMPARE(n.value("roll").toInt(), -225);
        QCOMPARE(n.value("heading").toInt(), 4500);
        QCOMPARE(n.value("north").toInt(), 360);
        QCOMPARE(n.value("east").toInt(), 180);
        QCOMPARE(n.value("satellites").toInt(), 44);
        QCOMPARE(n.value("altitude").toInt(), 120);
        QCOMPARE(n.value("lon").toDouble(), 114.25);
        // GPS week 2000 starts 2018-05-06 00:00; shown 8 h later; the unit's time, not the clock
        QVERIFY2(n.value("time").toString().startsWith(QStringLiteral("2018-05-06 08:00:0")),
                 qPrintable(n.value("time").toString()));

        QTest::mouseClick(c.pushButton_28, Qt::LeftButton);
        QCOMPARE(w->link().m_insSerialHandle, -1);
        QCOMPARE(c.pushButton_28->text(), QStringLiteral("连接"));
    }

    // A device path that cannot be opened: the box names the path, the handle stays negative, and
    // the button keeps its connect label.
    void insSerialPortFailure()
    {
        Ui_ui_connection& c = w->m_uiConnection;
        c.cbb_ctrlSerialNo_2->addItem(QStringLiteral("/dev/vistrel-no-ins"));
        c.cbb_ctrlSerialNo_2->setCurrentIndex(c.cbb_ctrlSerialNo_2->count() - 1);
        closer->texts.clear();
        QTest::mouseClick(c.pushButton_28, Qt::LeftButton);
        QVERIFY(SimPeer::waitUntil([&] { return !closer->texts.isEmpty(); }, 3000));
        QVERIFY(closer->texts.first().contains(QStringLiteral("打开/dev/vistrel-no-ins失败!")));
        QVERIFY(w->link().m_insSerialHandle < 0);
        QCOMPARE(c.pushButton_28->text(), QStringLiteral("连接"));
    }
};

// QTEST_MAIN creates the application the tests need, such as qApp in typedRefusalTranslated, and
// runs the slots in the order declared.
QTEST_MAIN(TestNav)
#include "tst_linkui_nav.moc"
