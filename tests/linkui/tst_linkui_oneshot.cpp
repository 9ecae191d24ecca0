// Periodic mode over a real UDP link to the payload simulator: every button of the settings
// dialog's pages and of the station's panels that sends something, found from the live forms
// (a button added later is pressed too), starts at most one command in the fixed frame and that
// command ends: one run of the command, then idle frames. A command's frame carries its own
// bytes only: nothing another command left in the frame.
#include <QAbstractButton>
#include <QCheckBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTextEdit>

#include <cmath>

#include "PlayerSettingsDlg.h"
#include "QMapWidget.h"
#include "linkui_support.h"
#include "typed_fields.h"
#include "vistrel.h"

namespace {

// Buttons of these forms whose action is no payload command, each with what it does instead.
struct NotACommand {
    const char* name;
    const char* does;
};
const NotACommand kSettingsNotCommands[] = {
    {"toolButton", "closes the dialog"},
    {"pushButton_7", "opens the record folder in the desktop's file manager"},
    {"pushButton_10", "opens the photo folder in the desktop's file manager"},
    {"pushButton_12", "opens the telemetry folder in the desktop's file manager"},
    {"pushButton_8", "chooses a folder (a file dialog)"},
    {"pushButton_9", "chooses a folder (a file dialog)"},
    {"pushButton_11", "chooses a folder (a file dialog)"},
    {"pushButton_18", "chooses a firmware file (a file dialog)"},
    {"pushButton_20", "runs a firmware upgrade, a protocol of its own (tests/paycfg)"},
    {"pushButton_5", "restarts the payload into its upgrade mode (tests/paycfg)"},
    {"pushButton_2", "clears the pass-through log"},
    {"pushButton_4", "clears the upgrade log"},
};
const NotACommand kPanelNotCommands[] = {
    {"toolButton", "closes the panel"},
};

QString Describe(const QJsonObject& f)
{
    return QStringLiteral("%1:%2 sub %3 a %4 b %5")
        .arg(f.value("code").toInt(), 2, 16, QLatin1Char('0'))
        .arg(FixedParams(f))
        .arg(f.value("sub").toInt())
        .arg(f.value("a").toInt())
        .arg(f.value("b").toInt());
}

}  // namespace

class TestOneShot : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Vistrel> w;
    ModalCloser* closer = nullptr;
    SimPeer sim;

    // The frames that arrived after a marker (SendFenceMarker), in order.
    QList<QJsonObject> after(const QString& marker) const
    {
        const QList<QJsonObject> all = sim.frames();
        const int m = MarkerIndex(all, marker);
        return m < 0 ? QList<QJsonObject>() : all.mid(m + 1);
    }
    static QList<QJsonObject> fixedOf(const QList<QJsonObject>& frames)
    {
        QList<QJsonObject> out;
        for (const QJsonObject& f : frames)
            if (IsFixed(f))
                out << f;
        return out;
    }

    // Every number field of the station's forms a value it takes, the payload's bit rate 4000
    // (its bytes a0 0f are those another command must not carry on).
    void fillSoundValues()
    {
        for (TypedFields* reg : TypedFieldRegisters(w.get()))
            for (const TypedFields::Field& f : reg->fields()) {
                // 0 where the field takes it, else the middle of its range.
                const typed::Rule& r = f.rule;
                const double v = (r.lo > 0 || r.hi < 0) ? std::trunc((r.lo + r.hi) / 2) : 0.0;
                if (r.kind == typed::Rule::Integer)
                    f.edit->setText(QString::number(qlonglong(v)));
                else
                    f.edit->setText(QString::number(v, 'f', 3));
            }
        Ui_dialogSettings& u = w->m_settingsDlg->ui;
        u.lineEdit_15->setText(QStringLiteral("4000"));
        u.textEdit_2->setPlainText(QStringLiteral("01 02 03"));
        u.lineEdit_14->setText(QStringLiteral("OSD"));
    }

    // The buttons of the settings dialog and of the panels, but those that send no command.
    QList<QAbstractButton*> sendingButtons(QStringList* skipped) const
    {
        QList<QPair<QWidget*, QList<NotACommand>>> forms;
        forms.append({w->m_settingsDlg, QList<NotACommand>(std::begin(kSettingsNotCommands), std::end(kSettingsNotCommands))});
        const QList<NotACommand> panel(std::begin(kPanelNotCommands), std::end(kPanelNotCommands));
        forms.append({&w->m_dlgTelemetryInfo, panel});
        for (QMapWidget* m : {w->m_mapMain, w->m_mapBottom})
            if (m && m->locatePanel())
                forms.append({m->locatePanel(), panel});
        QList<QAbstractButton*> out;
        for (const auto& form : forms) {
            for (QAbstractButton* b : form.first->findChildren<QAbstractButton*>()) {
                // Check boxes and radio buttons choose a state; the switches and combos that
                // send a setting are the control pages' (tst_linkui_commands).
                if (qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b))
                    continue;
                bool command = true;
                for (const NotACommand& n : form.second)
                    if (b->objectName() == QLatin1String(n.name))
                        command = false;
                if (!command)
                    *skipped << b->objectName();
                else
                    out << b;
            }
        }
        return out;
    }

    // The operator's click: press and release where the button is.
    static void press(QAbstractButton* b)
    {
        QTest::mousePress(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
        QTest::mouseRelease(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
    }

    // Waits until no one-shot stop is pending and the fixed frame is idle, then until two send
    // ticks went by after that (the stop's own tick may still carry the command once more).
    bool settled(QString* tail)
    {
        if (!SimPeer::waitUntil([&] { return w->link().m_cmdStopTimerId == 0 && w->link().m_cmdIdle == 1; }, 10000)) {
            *tail = QStringLiteral("the command still waits for its stop (fixed frame code %1)")
                        .arg(w->link().m_cmdFrame.Code(), 2, 16, QLatin1Char('0'));
            return false;
        }
        const QString marker = SendFenceMarker(w.get());
        if (!SimPeer::waitUntil([&] { return fixedOf(after(marker)).size() >= 2; }, 10000)) {
            *tail = QStringLiteral("no send ticks");
            return false;
        }
        return Fence(w.get(), sim);
    }

private slots:
    void initTestCase()
    {
        w = MakeStation();
        closer = new ModalCloser(this);
        QVERIFY(sim.start({"payload", "--transport", "udp", "--print"}));
        QVERIFY(ChooseSendSingle(w.get(), false));
        OpenUdpLinkTo(w.get(), sim.port());
        QCOMPARE(w->link().m_linkState, 2);
        QVERIFY(sim.waitFrames(IsFixed, 2, 10000));
        QVERIFY(Fence(w.get(), sim));
    }

    void cleanupTestCase()
    {
        w->close();
        w.reset();
        sim.stop();
    }

    // Each button in turn: its fixed-frame command (if any) goes out as one run of the same
    // frame, then the frames are idle; a variable frame goes out once. The bit rate, the
    // tracker's restart and factory reset and the OSD page's buttons are among those that send
    // through the fixed frame, with their own bytes only.
    void everySendingButtonEndsItsCommand()
    {
        fillSoundValues();
        QStringList skipped;
        const QList<QAbstractButton*> buttons = sendingButtons(&skipped);
        QVERIFY2(buttons.size() >= 15, qPrintable(QString::number(buttons.size())));
        QMap<QString, QString> fixedSent;  // button -> its command as sent
        int varSenders = 0;
        for (QAbstractButton* b : buttons) {
            const QString name = b->window()->objectName() + QLatin1Char('/') + b->objectName();
            if (!b->isEnabled())
                continue;  // the operator cannot press it either
            closer->texts.clear();
            const QString start = SendFenceMarker(w.get());
            press(b);
            QString why;
            QVERIFY2(settled(&why), qPrintable(name + QStringLiteral(": ") + why));
            QVERIFY2(closer->texts.isEmpty(), qPrintable(name + QStringLiteral(" showed: ") + closer->texts.join("; ")));

            const QList<QJsonObject> frames = after(start);
            // Variable frames: each code once.
            QMap<int, int> varCount;
            for (const QJsonObject& f : frames) {
                const int code = f.value("code").toInt();
                if (IsVar(f) && code != kFenceCode && code != 0x402)
                    ++varCount[code];
            }
            for (auto it = varCount.constBegin(); it != varCount.constEnd(); ++it)
                QVERIFY2(it.value() == 1, qPrintable(QStringLiteral("%1: variable frame %2 sent %3 times").arg(name).arg(it.key(), 0, 16).arg(it.value())));
            if (!varCount.isEmpty())
                ++varSenders;

            // Fixed frames: idle, at most one run of one command, idle again at the end.
            const QList<QJsonObject> fixed = fixedOf(frames);
            QStringList seq;
            for (const QJsonObject& f : fixed)
                seq << Describe(f);
            QVERIFY2(fixed.size() >= 2 && fixed.last().value("code").toInt() == 0,
                     qPrintable(name + QStringLiteral(": ") + seq.join(", ")));
            int runs = 0;
            QString run;
            for (int i = 0; i < fixed.size(); ++i) {
                const int code = fixed[i].value("code").toInt();
                if (code == 0)
                    continue;
                const QString d = Describe(fixed[i]);
                if (i == 0 || fixed[i - 1].value("code").toInt() == 0) {
                    ++runs;
                    run = d;
                }
                // The lens stop's zero frame may follow a lens command; any other change of
                // the frame within the run is a second command.
                const bool lensStop = (code == 0x45 || code == 0x50) && FixedParams(fixed[i]) == QLatin1String("00000000");
                QVERIFY2(d == run || lensStop, qPrintable(name + QStringLiteral(": ") + seq.join(", ")));
            }
            QVERIFY2(runs <= 1, qPrintable(name + QStringLiteral(": ") + seq.join(", ")));
            if (runs == 1)
                fixedSent.insert(b->objectName(), run);
        }
        const QString all = QStringList(fixedSent.keys()).join(' ') + QStringLiteral(" | skipped: ") + skipped.join(' ');
        // Found from the forms, not listed here: these are among them, with their bytes.
        QCOMPARE(fixedSent.value("pushButton_53"), QStringLiteral("62:01a00f00 sub 0 a 0 b 0"));
        QCOMPARE(fixedSent.value("pushButton_26"), QStringLiteral("39:09000000 sub 0 a 0 b 0"));
        QCOMPARE(fixedSent.value("pushButton_25"), QStringLiteral("36:01000000 sub 0 a 0 b 0"));
        for (const char* osd : {"pushButton_13", "pushButton_14", "pushButton_15"})
            QVERIFY2(fixedSent.contains(QLatin1String(osd)), qPrintable(all));
        QVERIFY2(varSenders >= 5, qPrintable(QString::number(varSenders)));
    }

    // A command put into the fixed frame while another is still there carries only its own
    // bytes: the tracker's restart right after the bit rate is 09 00 00 00, not 09 a0 0f 00;
    // each ends, and the frames are idle after both.
    void aCommandCarriesOnlyItsOwnBytes()
    {
        fillSoundValues();
        Ui_dialogSettings& u = w->m_settingsDlg->ui;
        const QString start = SendFenceMarker(w.get());
        press(u.pushButton_53);
        press(u.pushButton_26);  // no send tick can run between the two
        QString why;
        QVERIFY2(settled(&why), qPrintable(why));
        QStringList seq;
        for (const QJsonObject& f : fixedOf(after(start)))
            if (f.value("code").toInt() != 0)
                seq << Describe(f);
        seq.removeDuplicates();
        QCOMPARE(seq, QStringList{QStringLiteral("39:09000000 sub 0 a 0 b 0")});
    }
};

QTEST_MAIN(TestOneShot)
#include "tst_linkui_oneshot.moc"
