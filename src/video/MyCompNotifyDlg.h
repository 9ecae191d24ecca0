#pragma once
// Completion notice at the bottom-right corner of the main window: the path of the file just
// written (a snapshot, mode 1, or a recording, mode 2) and buttons that open its folder or the
// file through the main window. Built on first use and kept for the life of the main window.
#include <QDialog>

#include "ui_CompNotifyDlgUi.h"

class QFontMetrics;
class QLabel;
class Vistrel;

enum CompNotifyMode : int { NOTIFY_SNAPSHOT = 1, NOTIFY_RECORDING = 2 };

class MyCompNotifyDlg : public QDialog
{
    Q_OBJECT
public:
    // parent: the main window, which receives the three buttons' clicks (null: no receiver).
    MyCompNotifyDlg(QWidget* parent, int mode);

    // Puts the text into the message label, wrapped to the label's width.
    void setMessage(const QString& text);

    Ui_CompNotifyDlgUi ui;
    Vistrel* m_owner;
};

// Breaks text into lines for a width: each line but the last is the shortest beginning of the
// remaining text that is wider than `width` (it ends with the character that crosses it); a text
// no wider than `width` stays one line.
QString WrapTextToWidth(const QString& text, const QFontMetrics& metrics, int width);
// Wraps the label's own text to its current width with its font.
void wrapLabelText(QLabel* label);
