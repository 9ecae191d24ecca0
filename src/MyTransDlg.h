#pragma once
// Frameless, translucent tool window that carries other widgets over the video area.
//
// Its window is shaped to its content: an X server without a compositing manager draws a
// translucent window opaque, so every pixel of the window outside its content would hide the
// video beneath. The shape follows the content as it is shown, hidden, moved and resized.
#include <QLabel>
#include <QRegion>

class MyTransDlg : public QLabel {
public:
    explicit MyTransDlg(QWidget* parent = nullptr);

    // What the window shows, in its own coordinates: by default the visible child widgets
    // (each by its own mask where it has one, else by its rectangle; tabs by their tabs), or
    // the whole window when it shows a text or picture of its own.
    virtual QRegion contentRegion() const;
    // Shapes the window to contentRegion() now (also done on every change of the content).
    void updateShape();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The part of a descendant widget that it paints, in this window's coordinates.
    QRegion regionOf(const QWidget* w) const;

private:
    void watch(QObject* object);
    // Re-shapes on a change of this window or of a watched widget.
    void followContent(QEvent* event);
    bool m_shaping = false;
};
