// Joystick page of the settings dialog: the action table, the rows shown for the connected
// joystick, and the per-model assignments kept in the configuration record.
#include <QDebug>
#include <QLayout>
#include <QTimer>

#include "MyAppConfig.h"
#include "PlayerSettingsDlg.h"
#include "label_part_bg.h"
#include "payload_link.h"
#include "settings_host.h"

namespace {

const char* const kAxisNames[] = {"X", "Y", "Z", "R", "U", "V"};

// Capability flags announcing the Z, R, U and V axes.
const int kCapsZ = 0x01;
const int kCapsR = 0x02;
const int kCapsU = 0x04;
const int kCapsV = 0x08;

QList<QWidget*> rowsOf(QWidget* column)
{
    QList<QWidget*> rows;
    QLayout* layout = column->layout();
    for (int i = 0; layout && i < layout->count(); ++i)
        if (QWidget* row = layout->itemAt(i)->widget())
            rows.append(row);
    return rows;
}

QWidget* rowItem(QWidget* row, int index)
{
    QLayout* layout = row->layout();
    if (!layout || index >= layout->count())
        return nullptr;
    return layout->itemAt(index)->widget();
}

// Fills a row combo with `count` entries (texts come with the retranslation) without writing
// into the bound list.
void refill(QComboBox* box, int count)
{
    const QSignalBlocker block(box);
    box->clear();
    for (int i = 0; i < count; ++i)
        box->addItem(QString());
}

} // namespace

void PlayerSettingsDlg::initJoystickActions()
{
    auto command = [this](uint8_t code) {
        return [this, code]() {
            if (m_link)
                m_link->SetCommand(code, 0, 0, 0, 0);
        };
    };
    auto call = [this](void (SettingsHost::*method)()) {
        return [this, method]() {
            if (m_host)
                (m_host->*method)();
        };
    };
    m_jsActions = {
        {QT_TR_NOOP("未指定"), nullptr},
        {QT_TR_NOOP("归中"), command(0x71)},
        {QT_TR_NOOP("收藏"), command(0x74)},
        {QT_TR_NOOP("拍照"), command(0x32)},
        {QT_TR_NOOP("录像"), command(0x33)},
        {QT_TR_NOOP("视频切换"), command(0x31)},
        {QT_TR_NOOP("垂直下视"), command(0x73)},
        {QT_TR_NOOP("跟踪"), call(&SettingsHost::ToggleTracking)},
        {QT_TR_NOOP("激光测距"), command(0x3D)},
        {QT_TR_NOOP("变倍+"), call(&SettingsHost::ZoomStepIn)},
        {QT_TR_NOOP("变倍-"), call(&SettingsHost::ZoomStepOut)},
        {QT_TR_NOOP("OSD"), call(&SettingsHost::CycleOsd)},
    };

    // Each row combo writes its choice into the bound list at its position, at once.
    // The position is the row's place among the rows shown for the connected joystick.
    for (QWidget* row : allButtonRows()) {
        auto* box = qobject_cast<QComboBox*>(rowItem(row, 2));
        if (!box)
            continue;
        connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this, box](int index) {
            const int i = joystickButtonCombos().indexOf(box);
            if (m_jsBtnCmds && index >= 0 && i >= 0 && i < m_jsBtnCmds->size())
                (*m_jsBtnCmds)[i] = index;
        });
    }
    for (QWidget* row : allAxisRows()) {
        auto* box = qobject_cast<QComboBox*>(rowItem(row, 1));
        if (!box)
            continue;
        connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this, row](int index) {
            const int i = joystickAxisRows().indexOf(row);
            if (m_jsRockerCmds && index >= 0 && i >= 0 && i < m_jsRockerCmds->size())
                (*m_jsRockerCmds)[i] = index;
        });
    }
}

QList<QWidget*> PlayerSettingsDlg::allButtonRows() const
{
    return rowsOf(ui.widget_32) + rowsOf(ui.widget_33);
}

QList<QWidget*> PlayerSettingsDlg::allAxisRows() const
{
    return rowsOf(ui.widget_35) + rowsOf(ui.widget_36);
}

QList<QComboBox*> PlayerSettingsDlg::joystickButtonCombos() const
{
    QList<QComboBox*> combos;
    for (QWidget* row : allButtonRows())
        if (!row->isHidden())
            if (auto* box = qobject_cast<QComboBox*>(rowItem(row, 2)))
                combos.append(box);
    return combos;
}

QList<QWidget*> PlayerSettingsDlg::joystickAxisRows() const
{
    QList<QWidget*> rows;
    for (QWidget* row : allAxisRows())
        if (!row->isHidden())
            rows.append(row);
    return rows;
}

QWidget* PlayerSettingsDlg::findAxisRow(const QString& name) const
{
    for (QWidget* row : joystickAxisRows()) {
        auto* label = qobject_cast<QLabel*>(rowItem(row, 0));
        if (label && label->text() == name)
            return row;
    }
    return nullptr;
}

void PlayerSettingsDlg::hideJoystickRows()
{
    for (QWidget* row : allAxisRows())
        row->hide();
    for (QWidget* row : allButtonRows())
        row->hide();
}

namespace {

// The combo row of a stored entry: an entry outside the table (a damaged or newer file) shows no
// row and runs nothing; it stays in the list as stored until the operator picks an entry.
int storedEntry(const QVariant& stored, int count)
{
    bool ok = false;
    const int v = stored.toInt(&ok);
    return ok && v >= 0 && v < count ? v : -1;
}

} // namespace

void PlayerSettingsDlg::on_js_connect_change(bool connected, int buttons, int productId, int capabilities)
{
    qDebug("vkdbg**is_connect = %s", connected ? "true" : "false");
    hideJoystickRows();
    if (!connected) {
        retranslate();
        return;
    }

    // Axis rows: X and Y, then the axes the capability flags announce.
    QStringList names = {QStringLiteral("X"), QStringLiteral("Y")};
    const struct { int flag; const char* name; } extra[] = {
        {kCapsZ, "Z"}, {kCapsR, "R"}, {kCapsU, "U"}, {kCapsV, "V"}};
    for (const auto& e : extra)
        if (capabilities & e.flag)
            names.append(QLatin1String(e.name));
    const QList<QWidget*> col1Axes = rowsOf(ui.widget_35);
    const QList<QWidget*> col2Axes = rowsOf(ui.widget_36);
    const int n = names.size();
    for (int i = 0; i < n / 2 && i < col1Axes.size(); ++i)
        col1Axes[i]->show();
    for (int i = 0; i < n - n / 2 && i < col2Axes.size(); ++i)
        col2Axes[i]->show();
    const QList<QWidget*> axisRows = joystickAxisRows();
    for (int i = 0; i < axisRows.size(); ++i) {
        if (auto* label = qobject_cast<QLabel*>(rowItem(axisRows[i], 0)))
            label->setText(names.value(i));
        if (auto* box = qobject_cast<QComboBox*>(rowItem(axisRows[i], 1)))
            refill(box, m_jsAxisNames.size());
    }
    // The product's axis roles, created for a new model.
    m_jsRockerCmds = &m_config->js_rocker_cmd_map[productId];
    if (m_jsRockerCmds->isEmpty())
        for (int i = 0; i < axisRows.size(); ++i)
            m_jsRockerCmds->append(0);
    // The bound list is written by the combos at their own positions: rows beyond a shorter
    // stored list get their place first (as unassigned), so a choice is never lost.
    while (m_jsRockerCmds->size() < axisRows.size())
        m_jsRockerCmds->append(0);
    for (int i = 0; i < axisRows.size(); ++i)
        if (auto* box = qobject_cast<QComboBox*>(rowItem(axisRows[i], 1)))
            box->setCurrentIndex(storedEntry(m_jsRockerCmds->at(i), box->count()));

    // Button rows: the first half in column 1, the rest in column 2.
    const QList<QWidget*> col1 = rowsOf(ui.widget_32);
    const QList<QWidget*> col2 = rowsOf(ui.widget_33);
    const int b = qMax(0, buttons);
    for (int i = 0; i < b / 2 && i < col1.size(); ++i)
        col1[i]->show();
    for (int i = 0; i < b - b / 2 && i < col2.size(); ++i)
        col2[i]->show();
    m_jsBtnCmds = &m_config->js_btn_cmd_map[productId];
    if (m_jsBtnCmds->isEmpty())
        for (int i = 0; i < b; ++i)
            m_jsBtnCmds->append(0);
    const QList<QComboBox*> combos = joystickButtonCombos();
    while (m_jsBtnCmds->size() < combos.size())
        m_jsBtnCmds->append(0);
    for (QComboBox* box : combos)
        refill(box, int(m_jsActions.size()));
    for (int i = 0; i < combos.size(); ++i)
        combos[i]->setCurrentIndex(storedEntry(m_jsBtnCmds->at(i), combos[i]->count()));

    retranslate();
}

void PlayerSettingsDlg::onJoystickButton(int button)
{
    // Blink the row label of a visible row (each press brings its label back 100 ms later).
    QList<QWidget*> visible;
    for (QWidget* row : allButtonRows())
        if (row->isVisible())
            visible.append(row);
    if (button >= 0 && button < visible.size()) {
        if (QWidget* label = rowItem(visible[button], 0)) {
            label->hide();
            QTimer::singleShot(100, label, [label]() { label->show(); });
        }
    }
    if (!m_jsBtnCmds || button < 0 || button >= m_jsBtnCmds->size())
        return;
    const int action = m_jsBtnCmds->at(button).toInt();
    if (action < 0 || action >= int(m_jsActions.size()))
        return;
    if (m_jsActions[action].handler)
        m_jsActions[action].handler();
}

int PlayerSettingsDlg::onJoystickAxis(int axis, float value)
{
    if (axis < 0 || axis > 5)
        return -1;
    QWidget* row = findAxisRow(QLatin1String(kAxisNames[axis]));
    if (!row)
        return -1;
    if (auto* label = dynamic_cast<label_part_bg*>(rowItem(row, 0)))
        label->setRatio(double(value));
    auto* box = qobject_cast<QComboBox*>(rowItem(row, 1));
    return box ? box->currentIndex() : -1;
}
