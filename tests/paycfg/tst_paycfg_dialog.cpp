// The settings dialog's reactions to the payload's configuration replies and firmware upgrade
// status frames: fields filled, OSD and SBUS pages set, pass-through replies printed in one
// block, upgrade texts, progress, malformed frames ignored, and the success notice.
//
// The configuration file lives next to the executable, so the test runs from a hard link (or a
// copy) of itself in its scratch working folder.
#include <QApplication>
#include <QFileDialog>
#include <QListView>
#include <QStyleOptionComboBox>
#include <QRadioButton>
#include <QSet>
#include <QtTest>

#include "test_support.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "MyMessageBox.h"
#include "PlayerSettingsDlg.h"
#include "SwitchControl.h"
#include "app_resources.h"
#include "log_view.h"
#include "sbus_control.h"

namespace fs = std::filesystem;

namespace {

void Deliver(PlayerSettingsDlg* dlg, unsigned short id, const QByteArray& hex)
{
    // The body alone in a heap block of its size, as the main window hands it over.
    const QByteArray raw = QByteArray::fromHex(hex);
    std::vector<unsigned char> block(raw.begin(), raw.end());
    dlg->on_recv_single_frame(id, block.empty() ? nullptr : block.data(), int(block.size()));
}

// Closes the next modal box and records its text.
void CloseNextBox(QString* text)
{
    QTimer::singleShot(50, [text]() {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) {
            CloseNextBox(text);
            return;
        }
        for (QLabel* l : w->findChildren<QLabel*>())
            *text += l->text();
        qobject_cast<QDialog*>(w)->done(QDialog::Accepted);
    });
}

// The OSD item mask as the payload defines it: the bit, the page's item that owns it (a switch
// or a radio, by object name), and whether the bit is set while the item is on (a radio: while
// it is checked, clear while its partner is) or while it is off.
struct OsdBit {
    int bit;
    const char* item;
    bool setWhenOn;
    const char* partner;
};
const OsdBit kOsdBits[] = {
    {0, "widget", false, nullptr},     // 全屏OSD
    {1, "widget_2", false, nullptr},   // 中心十字丝
    {2, "widget_3", false, nullptr},   // 姿态角
    {3, "widget_4", true, nullptr},    // 脱靶量
    {4, "widget_5", false, nullptr},   // GPS
    {5, "widget_6", false, nullptr},   // 时间
    {6, "widget_7", false, nullptr},   // 视场角
    {7, "widget_8", false, nullptr},   // 可见光
    {9, "widget_10", false, nullptr},  // 红外
    {10, "widget_11", false, nullptr}, // 激光测距
    {11, "radioButton_2", true, "radioButton"}, // MGRS坐标 / 地理坐标
    {12, "widget_13", false, nullptr}, // TF卡
    {13, "widget_14", false, nullptr}, // 目标GPS
    {14, "widget_28", false, nullptr}, // 指北箭头
    {15, "radioButton_3", true, "radioButton_4"}, // GPS度分秒显示 / GPS以小数显示
    {16, "widget_16", true, nullptr},  // 热点追踪
    {17, "widget_17", true, nullptr},  // 激光照射
    {18, "widget_18", true, nullptr},  // 红外测温信息
    {19, "widget_29", false, nullptr}, // 标尺
    {21, "widget_19", false, nullptr}, // 滚转角
    {22, "widget_20", false, nullptr}, // 载荷信息
};

} // namespace

class PaycfgDialogTest : public QObject
{
    Q_OBJECT
    PlayerSettingsDlg* m_dlg = nullptr;

private slots:
    void initTestCase()
    {
        qApp->setQuitOnLastWindowClosed(false);
        InitAppResources();
        m_dlg = new PlayerSettingsDlg(nullptr);
    }
    void cleanupTestCase() { delete m_dlg; }

    void deviceFields()
    {
        Deliver(m_dlg, 16, "024142");
        QCOMPARE(m_dlg->ui.lineEdit_2->text(), QString("AB"));
        Deliver(m_dlg, 17, "05e9");   // Latin-1
        QCOMPARE(m_dlg->ui.lineEdit_7->text(), QString::fromLatin1("\xe9"));
        // Out of range, empty or unknown: nothing changes.
        Deliver(m_dlg, 16, "045858");
        Deliver(m_dlg, 17, "");
        Deliver(m_dlg, 16, "00");
        Deliver(m_dlg, 42, "0158");
        QCOMPARE(m_dlg->ui.lineEdit_2->text(), QString("AB"));
        QCOMPARE(m_dlg->ui.lineEdit->text(), QString());
    }

    // The OSD item mask, bit by bit as the payload defines it, both ways: what the page sends
    // and what a reply sets.
    void osdPage()
    {
        QSet<QString> switches;
        for (SwitchControl* s : m_dlg->ui.page_osd->findChildren<SwitchControl*>())
            switches << s->objectName();
        QSet<QString> listed;
        for (const OsdBit& b : kOsdBits)
            if (m_dlg->findChild<SwitchControl*>(b.item))
                listed << b.item;
        QCOMPARE(listed, switches); // every switch of the page owns a bit
        auto put = [this](const OsdBit& b, bool bitSet) {
            if (auto* sw = m_dlg->findChild<SwitchControl*>(b.item)) {
                sw->setToggle(bitSet == b.setWhenOn);
                return;
            }
            // A radio's bit is set while it is checked, clear while its partner is.
            auto* radio = m_dlg->findChild<QRadioButton*>(bitSet ? b.item : b.partner);
            QVERIFY(radio);
            radio->setChecked(true);
        };
        for (const OsdBit& b : kOsdBits)
            put(b, false);
        QCOMPARE(m_dlg->osdItemMask(false), 0);
        QCOMPARE(m_dlg->osdItemMask(true), 0x100); // "保存"
        for (const OsdBit& b : kOsdBits) {
            put(b, true);
            QVERIFY2(m_dlg->osdItemMask(false) == 1 << b.bit, b.item);
            put(b, false);
        }
        // A reply with one bit set sets exactly that item.
        for (const OsdBit& b : kOsdBits) {
            const QByteArray mask = QByteArray::number(1u << b.bit, 16).rightJustified(8, '0');
            Deliver(m_dlg, 18, "0103" + mask.mid(6, 2) + mask.mid(4, 2) + mask.mid(2, 2) + mask.mid(0, 2));
            if (auto* sw = m_dlg->findChild<SwitchControl*>(b.item))
                QVERIFY2(sw->isToggled() == b.setWhenOn, b.item);
            else
                QVERIFY2(m_dlg->findChild<QRadioButton*>(b.item)->isChecked(), b.item);
            QVERIFY2(m_dlg->osdItemMask(false) == 1 << b.bit, b.item);
        }
        // Bits that name no item (the save flag, 20, 23) come back clear.
        Deliver(m_dlg, 18, "0103ffffff00");
        QCOMPARE(m_dlg->osdItemMask(false), 0xFFFFFF & ~(1 << 8 | 1 << 20 | 1 << 23));
        Deliver(m_dlg, 18, "01040a00");
        QCOMPARE(m_dlg->ui.comboBox_12->currentIndex(), 2);
        QCOMPARE(m_dlg->ui.comboBox_13->currentIndex(), 1);
        QCOMPARE(m_dlg->osdColorLanguage(), 0x0A);
        Deliver(m_dlg, 18, "01030000");   // short: ignored
        QCOMPARE(m_dlg->osdItemMask(false), 0xFFFFFF & ~(1 << 8 | 1 << 20 | 1 << 23));
    }

    void sbusPage()
    {
        QVERIFY(!m_dlg->ui.checkBox_7->isChecked() && !m_dlg->ui.widget_9->isChecked());
        Deliver(m_dlg, 18, "02100201030514060907ff");
        QCOMPARE(m_dlg->ui.comboBox->currentIndex(), 0);
        QVERIFY(m_dlg->ui.checkBox_7->isChecked());
        QVERIFY(m_dlg->ui.widget_9->isChecked());   // the range widget follows the box
        QCOMPARE(m_dlg->ui.comboBox_2->currentIndex(), 2);
        QVERIFY(!m_dlg->ui.checkBox_8->isChecked());
        QCOMPARE(m_dlg->ui.comboBox_6->currentIndex(), 4);   // no reverse box: bit 4 ignored
        QCOMPARE(m_dlg->ui.comboBox_10->currentIndex(), 15);
        Deliver(m_dlg, 18, "0200");   // short: ignored
        QCOMPARE(m_dlg->ui.comboBox->currentIndex(), 0);
    }

    void passThroughPrinting()
    {
        m_dlg->ui.textEdit->clear();
        QCOMPARE(PlayerSettingsDlg::splitHexText("AA  BB "), (QStringList{"AA", "", "BB"}));
        Deliver(m_dlg, 19, "1402aabb");
        Deliver(m_dlg, 19, "0109");
        Deliver(m_dlg, 19, "01090c");
        Deliver(m_dlg, 19, "01");   // too short: not queued
        QCOMPARE(m_dlg->pendingPassThroughReplies(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(m_dlg->pendingPassThroughReplies(), 0, 2000);
        QCOMPARE(m_dlg->ui.textEdit->toPlainText(), QString("模块：火控板，载荷编号：2\nAA BB 0C \n"));
        m_dlg->ui.textEdit->clear();
        Deliver(m_dlg, 19, "0e05");
        QTRY_COMPARE_WITH_TIMEOUT(m_dlg->pendingPassThroughReplies(), 0, 2000);
        Deliver(m_dlg, 19, "0001ff");
        QTRY_COMPARE_WITH_TIMEOUT(m_dlg->pendingPassThroughReplies(), 0, 2000);
        QCOMPARE(m_dlg->ui.textEdit->toPlainText(),
                 QString("模块：火控板，载荷编号：5\n\n模块：未知模块0，载荷编号：1\nFF \n"));
    }

    // The "最近发送" history keeps every entry, so its list must not cost per entry when it
    // drops down or grows: a plain scrolled list of a few rows (not a popup sized over every
    // row), one row height for all, no width taken from the entries.
    void recentSendsStayQuick()
    {
        QComboBox* history = m_dlg->ui.comboBox_16;
        QStyleOptionComboBox opt;
        opt.initFrom(history);
        QCOMPARE(history->style()->styleHint(QStyle::SH_ComboBox_Popup, &opt, history), 0);
        auto* list = qobject_cast<QListView*>(history->view());
        QVERIFY(list && list->uniformItemSizes());
        QCOMPARE(history->sizeAdjustPolicy(), QComboBox::AdjustToMinimumContentsLengthWithIcon);
    }

    void firmwareStatus()
    {
        QFile f("fw.bin");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(300, 'x'));
        f.close();
        auto& ui = m_dlg->ui;
        ui.textEdit_3->clear();
        // Empty path: nothing starts, and the operator is told why (a box and the page's line).
        ui.lineEdit_9->clear();
        QString boxText;
        CloseNextBox(&boxText);
        m_dlg->startFirmwareUpgrade();
        QVERIFY(!m_dlg->firmwareUpgrade().Active());
        QVERIFY2(boxText.contains(QString::fromUtf8("未选择升级文件")), qPrintable(boxText));
        QCOMPARE(ui.label_73->text(), QString::fromUtf8("未选择升级文件，请先选择升级文件"));
        ui.textEdit_3->clear();

        ui.lineEdit_9->setText(QDir::current().filePath("fw.bin"));
        m_dlg->startFirmwareUpgrade();
        QVERIFY(m_dlg->firmwareUpgrade().Active());
        QCOMPARE(int(m_dlg->firmwareUpgrade().BlockCount()), 3);
        Deliver(m_dlg, 0x3001, "0002");
        QCOMPARE(ui.label_73->text(), QString("文件名匹配正确"));
        Deliver(m_dlg, 0x3001, "0008");
        Deliver(m_dlg, 0x3001, "00060200");
        QCOMPARE(ui.label_72->text(), QString("2/3"));
        QCOMPARE(ui.progressBar->value(), 2);
        QCOMPARE(ui.progressBar->maximum(), 3);
        // Malformed frames that ask for nothing are told on the page at once and otherwise
        // ignored: nothing moves, the upgrade goes on.
        const char* malformed[] = {
            "00",       // no state
            "0014",     // no such state
        };
        for (const char* frame : malformed)
            Deliver(m_dlg, 0x3001, frame);
        QCOMPARE(ui.label_72->text(), QString("2/3"));
        QCOMPARE(ui.progressBar->value(), 2);
        QCOMPARE(ui.label_73->text(), QString("载荷应答无效（未知状态20），已忽略"));
        QCOMPARE(int(m_dlg->firmwareUpgrade().Counter()), 2);
        QCOMPARE(ui.textEdit_3->toPlainText(), QString("文件名匹配正确\n正在写flash\n载荷应答无效（状态帧过短），已忽略\n"
                                                       "载荷应答无效（未知状态20），已忽略\n"));
        QVERIFY(m_dlg->upgradeRunning());
        Deliver(m_dlg, 0x3001, "00060300");
        QCOMPARE(ui.label_72->text(), QString("3/3"));
        Deliver(m_dlg, 0x3001, "0009");
        QVERIFY(!m_dlg->firmwareUpgrade().Active());
        // After the file is closed, a block request sends nothing and says so.
        Deliver(m_dlg, 0x3001, "00060100");
        QVERIFY(ui.textEdit_3->toPlainText().endsWith("未在升级中，请重新开始升级\n"));
        QString box;
        CloseNextBox(&box);
        Deliver(m_dlg, 0x3001, "000b");
        QCOMPARE(box, QString("升级成功，重启生效！"));
        QCOMPARE(ui.label_73->text(), QString("校验正确，升级成功，重启生效"));
        QCOMPARE(int(m_dlg->firmwareUpgrade().Counter()), 0);

        // A block request the station cannot serve (a block beyond the file's three, a block
        // report without its number) ends the upgrade at once, saying what was asked.
        const struct {
            const char* frame;
            QString told;
        } requests[] = {
            {"00060900", QString("升级已中断：载荷请求无效，请求的帧号9超出总帧数3，请重新进入升级模式后重新升级")},
            {"000601", QString("升级已中断：载荷应答无效（状态6缺少帧号，0/3），请重新进入升级模式后重新升级")},
        };
        for (const auto& r : requests) {
            m_dlg->startFirmwareUpgrade();
            QVERIFY(m_dlg->upgradeRunning());
            Deliver(m_dlg, 0x3001, "0002");
            Deliver(m_dlg, 0x3001, r.frame);
            QCOMPARE(ui.label_73->text(), r.told);
            QVERIFY(!m_dlg->upgradeRunning());
            QVERIFY(!m_dlg->firmwareUpgrade().Active());
        }
    }

    void noLinkAndFileDialog()
    {
        // Without a control link the SBUS map is not sent and the operator is told.
        QString box;
        CloseNextBox(&box);
        m_dlg->setSbusChannels();
        QCOMPARE(box, QString("请先连接串口！"));
        // Cancelling the file dialog empties the path.
        m_dlg->ui.lineEdit_9->setText("old.bin");
        QString title;
        QTimer::singleShot(100, [&title]() {
            if (auto* fd = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                title = fd->windowTitle();
                fd->reject();
            }
        });
        m_dlg->selectFirmwareFile();
        QCOMPARE(title, QString("选择综控程序升级文件"));
        QCOMPARE(m_dlg->ui.lineEdit_9->text(), QString());
    }

    void firmwareNameTooLong()
    {
        const QString name = QString(252, 'n');
        QFile f(name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("abc");
        f.close();
        m_dlg->ui.lineEdit_9->setText(name);
        m_dlg->startFirmwareUpgrade();
        QVERIFY(!m_dlg->firmwareUpgrade().Active());
        QVERIFY(m_dlg->ui.label_73->text().startsWith("升级文件名过长"));
    }

    // A device that keeps sending status frames fills the upgrade log only up to its limit:
    // the newest lines stay, the oldest go.
    void upgradeLogKeepsTheNewestLines()
    {
        auto& ui = m_dlg->ui;
        ui.textEdit_3->clear();
        const int counter = m_dlg->firmwareUpgrade().Counter();
        // States that only show their text, in a cycle whose length does not divide the limit.
        const int states[] = {0, 1, 3, 5, 7, 10, 12};
        const int count = int(sizeof states / sizeof states[0]);
        auto text = [&](int n) { return QString::fromUtf8(fwup::StateText(states[n % count])); };
        const int extra = 7, sent = kLogViewLines + extra;
        for (int n = 0; n < sent; ++n)
            Deliver(m_dlg, 0x3001, QByteArray("00") + QByteArray::number(states[n % count], 16).rightJustified(2, '0'));
        QStringList kept;
        for (int n = extra; n < sent; ++n)
            kept << text(n);
        kept << QString(); // the text ends its last line
        QCOMPARE(ui.textEdit_3->toPlainText().split('\n'), kept);
        QCOMPARE(int(m_dlg->firmwareUpgrade().Counter()), counter); // nothing of the upgrade moved
    }
};

int main(int argc, char** argv)
{
    test_support::UseWorkingFolderConfig();
    QApplication app(argc, argv);
    PaycfgDialogTest tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_paycfg_dialog.moc"
