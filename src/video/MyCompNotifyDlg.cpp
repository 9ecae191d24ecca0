#include "MyCompNotifyDlg.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

#include "vistrel.h"

MyCompNotifyDlg::MyCompNotifyDlg(QWidget* parent, int mode)
    : QDialog(parent), m_owner(qobject_cast<Vistrel*>(parent))
{
    ui.setupUi(this);
    setFixedSize(size());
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
