#pragma once
// What a dialog says: the texts of its labels, for the test helpers that close modal boxes.

#include <QLabel>
#include <QLatin1Char>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace test_support {

// The non-empty texts of a dialog's labels, in child order, joined by '|'.
inline QString DialogLabelText(const QWidget* dlg)
{
    QStringList parts;
    for (QLabel* l : dlg->findChildren<QLabel*>())
        if (!l->text().isEmpty())
            parts << l->text();
    return parts.join(QLatin1Char('|'));
}

} // namespace test_support
