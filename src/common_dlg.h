#pragma once
// Frameless dialog that the user moves by dragging one chosen child widget (its title strip).
#include <QDialog>

class common_dlg : public QDialog {
    Q_OBJECT
public:
    explicit common_dlg(QWidget* parent = nullptr);

    // The widget by which the dialog is dragged; the dialog filters its events. Calling it again
    // moves the drag to the newest widget.
    void setDragWidget(QWidget* w);
    QWidget* dragWidget() const { return m_dragWidget; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_dragWidget = nullptr;
};
