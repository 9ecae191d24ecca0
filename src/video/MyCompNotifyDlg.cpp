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
    QString rest = text;
    QString result;
    int n = 1;
    while (n <= rest.size()) {
        if (metrics.horizontalAdvance(rest.left(n)) > width) {
            result += rest.left(n) + QLatin1Char('\n');
            rest.remove(0, n);
            n = 1;
        } else {
            ++n;
        }
    }
    return result + rest;
}

void wrapLabelText(QLabel* label)
{
    if (!label)
        return;
    label->setText(WrapTextToWidth(label->text(), QFontMetrics(label->font()), label->width()));
}
