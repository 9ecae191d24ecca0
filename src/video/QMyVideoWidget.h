#pragma once
// A video window: a black label that the drawing code renders stream frames into. This is the
// widget's start-up shape (window number, main window, drag state, overlay font); its gestures
// on the video come with the live-video work.
#include <QFont>
#include <QLabel>

class Vistrel;

class QMyVideoWidget : public QLabel
{
    Q_OBJECT
public:
    explicit QMyVideoWidget(QWidget* parent = nullptr);

    // Attaches the main window; the window number follows the object name ("videoWin1" 1,
    // "videoWin2" 2, any other name leaves it unchanged).
    void setMainWindow(Vistrel* window);
    Vistrel* mainWindow() const { return m_mainWindow; }
    int windowNumber() const { return m_winNo; }
    // True while a left-button drag on the video is in progress.
    bool isDragging() const { return m_dragging; }
    const QFont& overlayFont() const { return m_overlayFont; }

private:
    int m_winNo = 1;
    Vistrel* m_mainWindow = nullptr;
    bool m_dragging = false;
    QFont m_overlayFont;
};
