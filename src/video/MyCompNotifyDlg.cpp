#include "MyCompNotifyDlg.h"

#include <QFontMetrics>
#include <algorithm>
#include <QLabel>
#include <QPushButton>

#include "vistrel.h"

MyCompNotifyDlg::MyCompNotifyDlg(QWidget* parent, int mode)
    : QDialog(parent), m_owner(qobject_cast<Vistrel*>(parent))
{
    ui.setupUi(this);
    setFixedSize(size());
    m_baseSize = size();
    m_baseLabelHeight = ui.label_msg->height();
    m_baseButtonY = ui.pushButton_openFile->y();
    setWindowFlags(windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                                     | Qt::WindowContextHelpButtonHint));
    // A notice informs; it never takes the keyboard from the main window (the operator's next
    // F9 or F10 must reach the window). Its buttons still take clicks.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    if (mode == NOTIFY_SNAPSHOT) {
        ui.pushButton_openRecDir->hide();
        ui.pushButton_openFile->show();
        ui.pushButton_openDir->show();
    } else if (mode == NOTIFY_RECORDING) {
        ui.pushButton_openRecDir->show();
        ui.pushButton_openFile->show();
        ui.pushButton_openDir->hide();
    }
    if (m_owner) {
        connect(ui.pushButton_openDir, &QPushButton::clicked, m_owner, &Vistrel::OpenSnapFolder);
        connect(ui.pushButton_openRecDir, &QPushButton::clicked, m_owner, &Vistrel::OpenRecordFolder);
        connect(ui.pushButton_openFile, &QPushButton::clicked, m_owner, &Vistrel::OpenLastFile);
    }
}

void MyCompNotifyDlg::setMessage(const QString& text)
{
    ui.label_msg->setText(text);
    wrapLabelText(ui.label_msg);
    // More lines than the label holds (the files of a long recording): the notice grows, its
    // buttons moving down with the label's bottom; a shorter message gives the form's size back.
    const QFontMetrics fm(ui.label_msg->font());
    const int lines = ui.label_msg->text().count(QLatin1Char('\n')) + 1;
    const int frame = ui.label_msg->height() - ui.label_msg->contentsRect().height();
    const int need = std::max(m_baseLabelHeight, lines * fm.lineSpacing() + frame);
    const int grow = need - m_baseLabelHeight;
    ui.label_msg->resize(ui.label_msg->width(), need);
    for (QPushButton* b : {ui.pushButton_openDir, ui.pushButton_openRecDir, ui.pushButton_openFile})
        b->move(b->x(), m_baseButtonY + grow);
    setFixedSize(m_baseSize.width(), m_baseSize.height() + grow);
}

QString WrapTextToWidth(const QString& text, const QFontMetrics& metrics, int width)
{
    QStringList lines;
    // Lines the text already has are wrapped each on its own.
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        QString rest = line;
        while (rest.size() > 1 && metrics.horizontalAdvance(rest) > width) {
            // The longest beginning that fits, at least one character (never half of a
            // surrogate pair).
            int n = 1;
            while (n < rest.size()) {
                int next = n + 1;
                if (next < rest.size() && rest.at(next - 1).isHighSurrogate())
                    ++next;
                if (metrics.horizontalAdvance(rest.left(next)) > width)
                    break;
                n = next;
            }
            if (n < rest.size() && rest.at(n - 1).isHighSurrogate())
                ++n;
            lines << rest.left(n);
            rest.remove(0, n);
        }
        lines << rest;
    }
    return lines.join(QLatin1Char('\n'));
}

void wrapLabelText(QLabel* label)
{
    if (!label)
        return;
    // Measured with the font the label draws with (its style sheet's) and the width its text
    // has inside the frame and margins.
    label->ensurePolished();
    label->setText(WrapTextToWidth(label->text(), QFontMetrics(label->font()), label->contentsRect().width()));
}
