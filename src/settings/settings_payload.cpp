// Payload configuration pages of the settings dialog: device information and versions, SBUS
// channel map, OSD items, pass-through, folder naming, custom OSD text, encoder and tracker, and
// the dispatch of the payload's configuration replies. The bytes themselves are built and parsed
// in payload_config.cpp.
#include <QDebug>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include "MyMessageBox.h"
#include "PlayerSettingsDlg.h"
#include "log_view.h"
#include "SwitchControl.h"
#include "link_frames.h"
#include "LinkState.h"
#include "payload_config.h"
#include "sbus_control.h"
#include "payload_link.h"
#include "typed_fields.h"

using namespace paycfg;

namespace {

// Copies exactly b.size() bytes into the string, so a NUL inside the text does not cut it short.
std::string Utf8(const QString& s)
{
    const QByteArray b = s.toUtf8();
    return std::string(b.constData(), size_t(b.size()));
}

} // namespace

// ---- senders ----------------------------------------------------------------------------------

namespace {
// False when nothing went out: no payload link, or a block too long for a variable frame
// (refused and logged by the sender).
bool SendVar(PayloadLink* link, uint16_t id, const Bytes& body)
{
    if (!link)
        return false;
    link->SendVarFrame(id, body.data(), int(body.size()));
    // The result repeats the sender's own length test: a block of exactly kVarFrameMaxData bytes
    // counts as sent, and one byte more does not.
    return body.size() <= size_t(wire::kVarFrameMaxData);
}
void SendData(PayloadLink* link, uint8_t code, const Bytes& body)
{
    // Gives no result; without a link nothing is sent and the caller is not told.
    if (link)
        link->SendCommandData(code, body.data(), int(body.size()));
}
} // namespace

void PlayerSettingsDlg::queryDeviceInfo() { SendVar(m_link, CMD_QUERY, QueryBody(kQueryDevice)); }
void PlayerSettingsDlg::queryFirmwareVersions() { SendVar(m_link, CMD_QUERY, QueryBody(kQueryFirmware)); }
void PlayerSettingsDlg::querySbusChannels() { SendVar(m_link, CMD_QUERY, QueryBody(kQuerySbus)); }
void PlayerSettingsDlg::queryOsdState() { SendVar(m_link, CMD_QUERY, QueryBody(kQueryOsd)); }
void PlayerSettingsDlg::saveSbusChannels() { SendVar(m_link, CMD_SAVE_RESTORE, ConfigStoreBody(0, 6)); }
void PlayerSettingsDlg::restoreSbusDefaults() { SendVar(m_link, CMD_SAVE_RESTORE, ConfigStoreBody(1, 6)); }
// Unlike the two SBUS calls above, which send variable frames, this one sends the same command
// code through the command-data sender.
void PlayerSettingsDlg::restoreTrackerDefaults() { SendData(m_link, CMD_SAVE_RESTORE, ConfigStoreBody(1, 0)); }
void PlayerSettingsDlg::restartTracker() { SendData(m_link, CMD_SYSTEM, RestartBody(kRestartTracker)); }
void PlayerSettingsDlg::sendEncoderType(int index) { SendData(m_link, CMD_ENCODER, EncoderTypeBody(uint8_t(index))); }

void PlayerSettingsDlg::sendEncoderBitrate()
{
    double rate = 0;
    // A field that does not read leaves the rate unsent; a fraction is dropped, so 2048.7 goes out
    // as 2048.
    if (m_typedFields->read(ui.lineEdit_15, &rate))
        SendData(m_link, CMD_ENCODER, EncoderRateBody(uint16_t(rate)));
}

void PlayerSettingsDlg::sendFolderNaming()
{
    // Option 0 stays when neither of the two buttons is checked.
    uint8_t option = 0;
    if (ui.rbtn_scaleQualHigh_5->isChecked())
        option = 1;
    else if (ui.rbtn_scaleQualLow_5->isChecked())
        option = 2;
    const Bytes body = FolderNamingBody(option, Utf8(ui.lineEdit_11->text()));
    // The option byte comes first in the frame's data block.
    if (int(body.size()) > kMaxVarData) {
        // The counts leave out the option byte, so they are the name's UTF-8 bytes; a Chinese
        // character takes three of them.
        MyMessageBox::information(this, tr("警告"), tr("文件夹名称过长：%1字节，最多%2字节，未发送。")
                                                      .arg(body.size() - 1).arg(kMaxVarData - 1));
        return;
    }
    SendVar(m_link, CMD_FILE_NAMING, body);
}

void PlayerSettingsDlg::sendCustomOsdText()
{
    double x = 0, y = 0;
    // Both positions must read, or nothing is sent; each is cut to 16 bits like the bitrate.
    if (!m_typedFields->readAll({{ui.lineEdit_12, &x}, {ui.lineEdit_13, &y}}))
        return;
    // The flag is the inverse of the check box: a checked box sends false.
    const Bytes body = CustomOsdTextBody(uint16_t(x), uint16_t(y), !ui.checkBox_17->isChecked(), Utf8(ui.lineEdit_14->text()));
    SendVar(m_link, CMD_OSD_TEXT, body);
}

// ---- OSD --------------------------------------------------------------------------------------

QList<SwitchControl*> PlayerSettingsDlg::osdSwitches() const
{
    // The order here is the order of items.on and not the numeric order of the names (widget_28
    // sits between widget_14 and widget_16). Replies are shown back through the same list.
    return {ui.widget,    ui.widget_2,  ui.widget_3,  ui.widget_4,  ui.widget_5,  ui.widget_6,  ui.widget_7,
            ui.widget_8,  ui.widget_10, ui.widget_11, ui.widget_13, ui.widget_14, ui.widget_28, ui.widget_16,
            ui.widget_17, ui.widget_18, ui.widget_29, ui.widget_19, ui.widget_20};
}

int PlayerSettingsDlg::osdItemMask(bool save) const
{
    OsdItems items;
    const QList<SwitchControl*> switches = osdSwitches();
    for (int i = 0; i < kOsdSwitchCount; ++i)
        items.on[i] = switches[i]->isToggled();
    items.mgrs = ui.radioButton_2->isChecked();
    items.dms = ui.radioButton_3->isChecked();
    // sendOsdItems and saveOsdItems differ only in this save flag.
    return int(OsdItemMask(items, save));
}

int PlayerSettingsDlg::osdColorLanguage() const
{
    // The second combo box gives only a yes or no: index 1 is true and any other index is false.
    return OsdColorLanguageValue(ui.comboBox_12->currentIndex(), ui.comboBox_13->currentIndex() == 1);
}

namespace {
void SendOsd(PayloadLink* link, uint8_t kind, uint32_t value)
{
    if (link)
        link->SendCommand(CMD_OSD, kind, uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16));
}
} // namespace

void PlayerSettingsDlg::sendOsdItems() { SendOsd(m_link, 3, uint32_t(osdItemMask(false))); }
void PlayerSettingsDlg::saveOsdItems() { SendOsd(m_link, 3, uint32_t(osdItemMask(true))); }
// Masked to one byte, so the two higher bytes of the command are always zero.
void PlayerSettingsDlg::sendOsdColorLanguage() { SendOsd(m_link, 4, uint32_t(osdColorLanguage()) & 0xFF); }

// ---- SBUS -------------------------------------------------------------------------------------

namespace {
// A null reverse box means the row has no reverse setting; its reverse bit is then always clear.
struct SbusRow {
    QComboBox* combo;
    QCheckBox* reverse;
};
QVector<SbusRow> SbusRows(Ui_dialogSettings& ui)
{
    // Ten rows, in the order of the channel bytes in the frame and in the reply. Rows 6, 8 and 10
    // have no reverse box.
    return {{ui.comboBox, ui.checkBox_7},   {ui.comboBox_2, ui.checkBox_8}, {ui.comboBox_3, ui.checkBox_5},
            {ui.comboBox_4, ui.checkBox_6}, {ui.comboBox_5, ui.checkBox_9}, {ui.comboBox_6, nullptr},
            {ui.comboBox_7, ui.checkBox_10}, {ui.comboBox_8, nullptr},      {ui.comboBox_9, ui.checkBox_11},
            {ui.comboBox_10, nullptr}};
}
} // namespace

void PlayerSettingsDlg::setSbusChannels()
{
    // Refused before any wait, so nothing is built while unconnected.
    if (!m_link || m_link->GetLinkState() == LINK_NONE) {
        MyMessageBox::information(this, tr("警告"), tr("请先连接串口！"), QDialogButtonBox::Ok);
        return;
    }
    // A short pause that keeps the window alive; the dialog may be gone when it ends.
    QPointer<PlayerSettingsDlg> self(this);
    QElapsedTimer clock;
    clock.start();
    // Each pass waits only for the time still left, and at least 1 ms. After 48 ms the timer is
    // set for 2 ms, and the loop runs again if a nested loop ends early.
    while (clock.elapsed() < 50) {
        QEventLoop loop;
        QTimer::singleShot(int(qMax<qint64>(1, 50 - clock.elapsed())), &loop, &QEventLoop::quit);
        loop.exec();
        if (!self)
            return;
    }
    uint8_t channels[10];
    const QVector<SbusRow> rows = SbusRows(ui);
    for (int i = 0; i < 10; ++i) {
        // The channel is the item's data, not its index; an item without data gives 0.
        const int channel = rows[i].combo->currentData().toInt();
        channels[i] = SbusChannelByte(channel, rows[i].reverse && rows[i].reverse->isChecked());
    }
    SendVar(m_link, CMD_SBUS_CHANNELS, SbusChannelsBody(channels));
}

void PlayerSettingsDlg::showSbusChannel(QComboBox* combo, QCheckBox* reverse, unsigned char byte)
{
    // The low four bits pick the item and bit 0x10 is the reverse flag; the other bits are
    // ignored. Byte 0x13 selects index 3, reversed. An index past the list leaves the box as it
    // was.
    const int index = byte & 0x0F;
    if (combo && index < combo->count())
        combo->setCurrentIndex(index);
    // The box's toggled signal passes the state on to the row's range widget.
    if (reverse)
        reverse->setChecked(byte & 0x10);
}

// ---- pass-through -----------------------------------------------------------------------------

QStringList PlayerSettingsDlg::splitHexText(const QString& text)
{
    // The text goes to the parser as UTF-8 and each token comes back the same way, so non-ASCII
    // tokens survive the trip.
    QStringList out;
    for (const std::string& t : SplitHexText(Utf8(text)))
        out << QString::fromUtf8(t.data(), int(t.size()));
    return out;
}

void PlayerSettingsDlg::sendPassThrough()
{
    const uint8_t module = ModuleByteForIndex(ui.comboBox_17->currentIndex());
    // The payload number is one byte: a number outside 0..255, or none, is refused, never
    // wrapped into another payload's number.
    double numberValue = 0;
    if (!m_typedFields->read(ui.lineEdit_10, &numberValue))
        return;
    const uint8_t number = uint8_t(numberValue);
    const QString text = ui.textEdit_2->toPlainText();
    // Only bytes the operator typed go to a payload module: a text that is not hexadecimal
    // bytes is refused whole, naming the first token that is none.
    Bytes data;
    std::string bad;
    if (!ParseHexBytes(Utf8(text), &data, &bad)) {
        QString token = QString::fromUtf8(bad.data(), int(bad.size()));
        // Cut to 24 characters plus an ellipsis so a long bad token does not swell the warning.
        if (token.size() > 24)
            token = token.left(24) + QStringLiteral("…");
        MyMessageBox::information(this, tr("警告"),
                                  tr("“%1”不是十六进制字节（每个字节1到2位十六进制数，以空格分隔），未发送。").arg(token));
        return;
    }
    // Text with no tokens parses without error but yields no bytes.
    if (data.empty()) {
        MyMessageBox::information(this, tr("警告"), tr("透传数据为空，未发送。"));
        return;
    }
    // The module and payload-number bytes come first in the frame's data block.
    if (int(data.size()) > kMaxVarData - 2) {
        MyMessageBox::information(this, tr("警告"), tr("透传数据过长：%1字节，最多%2字节，未发送。")
                                                      .arg(data.size()).arg(kMaxVarData - 2));
        return;
    }
    // Checked after the text is validated, so format errors are reported even when offline.
    if (!m_link || !m_link->IsControlConnected()) {
        MyMessageBox::information(this, tr("警告"), tr("控制连接未打开，透传数据未发送。"));
        return;
    }
    // Only what was sent joins the history.
    if (SendVar(m_link, CMD_PASS_THROUGH, PassThroughBody(module, number, data))) {
        // Each send adds an entry at the top, even one equal to an earlier send.
        ui.comboBox_16->insertItem(0, text);
        ui.comboBox_16->setCurrentIndex(0);  // the box shows the newest send
    }
}

void PlayerSettingsDlg::onRecentSendActivated(int)
{
    // Picking a past send only fills the editor; nothing is sent until the operator sends again.
    ui.textEdit_2->setPlainText(ui.comboBox_16->currentText());
}

void PlayerSettingsDlg::showPassThroughReplies()
{
    if (m_passReplies.empty())
        return;
    const PassThroughReply& first = m_passReplies.front();
    // The module was stored one lower on arrival, so 1 is added back before the lookup; a negative
    // index means no known module.
    const int index = ModuleIndexForByte(first.module + 1);
    // A module byte that names no module is shown by its number.
    const QString name = index >= 0 ? moduleNames().at(index) : tr("未知模块%1").arg(first.module + 1);
    // The heading uses the first reply of the batch only, even if later replies name another
    // module or number.
    QString text = tr("模块：%1，载荷编号：%2\n").arg(name).arg(first.payloadNumber);
    for (const PassThroughReply& r : m_passReplies)
        for (int i = 0; i < r.count; ++i)
            text += QString("%1 ").arg(uint8_t(r.data.at(i)), 2, 16, QChar('0')).toUpper();
    text += "\n";
    AppendLogText(ui.textEdit, text);
    // Clearing the batch lets the next reply start a new batch and a new timer.
    m_passReplies.clear();
}

// ---- replies ----------------------------------------------------------------------------------

void PlayerSettingsDlg::on_recv_single_frame(unsigned short id, const unsigned char* body, int length)
{
    // Any frame, even one ignored below, counts as the payload being heard.
    onPayloadHeard();
    const Reply r = ParseReply(id, body, length);
    switch (r.kind) {
    case Reply::Ignored:
        // An empty reason means the reply was dropped quietly.
        if (*r.reason)
            qWarning("settings: reply %u of %d bytes ignored: %s", unsigned(id), length, r.reason);
        return;
    case Reply::DeviceInfo: {
        QLineEdit* fields[] = {ui.lineEdit, ui.lineEdit_2, ui.lineEdit_3};
        // The index counts from 1: index 1 fills lineEdit and index 3 fills lineEdit_3.
        fields[r.index - 1]->setText(QString::fromLatin1(r.text.data(), int(r.text.size())));
        return;
    }
    case Reply::FirmwareVersion: {
        // Not in numeric order: index 1 fills lineEdit_6 and index 5 fills lineEdit_7.
        QLineEdit* fields[] = {ui.lineEdit_6, ui.lineEdit_5, ui.lineEdit_4, ui.lineEdit_8, ui.lineEdit_7};
        fields[r.index - 1]->setText(QString::fromLatin1(r.text.data(), int(r.text.size())));
        return;
    }
    case Reply::OsdMask: {
        // The switches are set through the same list as osdItemMask uses. Each flag checks one
        // radio button of its pair, and the other button in that pair is expected to clear.
        const OsdItems items = OsdItemsFromMask(r.mask);
        const QList<SwitchControl*> switches = osdSwitches();
        for (int i = 0; i < kOsdSwitchCount; ++i)
            switches[i]->setToggle(items.on[i]);
        (items.mgrs ? ui.radioButton_2 : ui.radioButton)->setChecked(true);
        (items.dms ? ui.radioButton_3 : ui.radioButton_4)->setChecked(true);
        return;
    }
    case Reply::OsdColorLanguage: {
        // The low three bits give the colour and bit 8 gives the language: 0x0B gives colour 3 and
        // language index 1. A colour past the list leaves the box unchanged.
        const int color = r.value & 7;
        if (color < ui.comboBox_12->count())
            ui.comboBox_12->setCurrentIndex(color);
        ui.comboBox_13->setCurrentIndex((r.value & 8) ? 1 : 0);
        return;
    }
    case Reply::SbusChannels: {
        const QVector<SbusRow> rows = SbusRows(ui);
        for (int i = 0; i < 10; ++i)
            showSbusChannel(rows[i].combo, rows[i].reverse, r.channels[i]);
        return;
    }
    case Reply::PassThrough: {
        PassThroughReply q;
        q.module = r.moduleByte - 1;
        q.payloadNumber = r.payloadNumber;
        q.data = QByteArray(reinterpret_cast<const char*>(r.data.data()), int(r.data.size()));
        q.count = q.data.size();
        // Replies are batched: only the first one of a batch starts the 100 ms timer, so three
        // replies arriving within that time are shown as one line.
        m_passReplies.push_back(q);
        if (m_passReplies.size() == 1)
            QTimer::singleShot(100, this, &PlayerSettingsDlg::showPassThroughReplies);
        return;
    }
    case Reply::UpgradeStatus:
        // Gets the raw frame body, not the parsed reply.
        onFirmwareStatus(body, length);
        return;
    }
}
