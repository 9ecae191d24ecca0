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

private:
    QSize m_baseSize;          // the form's size, for a message that fits its label
    int m_baseLabelHeight = 0;
    int m_baseButtonY = 0;
};

// Breaks text into lines for a width, so that no character is cut off: each line of the text
// is wrapped on its own, every line made is the longest beginning of what is left that fits
// into `width` (a single character when not even that fits); a line no wider than `width`
// stays as it is.
QString WrapTextToWidth(const QString& text, const QFontMetrics& metrics, int width);
// Wraps the label's own text to its current width with its font.
void wrapLabelText(QLabel* label);
