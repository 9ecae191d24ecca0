#pragma once
// A video window. SDL draws the stream into its native window; the widget itself paints
// "No Signal" while its window has no stream and the last picture while no frame comes (a
// paused replay), and turns mouse gestures into gimbal commands: a left drag sets the servo
// speed, the wheel zooms its window's camera, and on the window set up for it a left click
// tracks the clicked video pixel (mapped with that window's own picture) and a right click stops
// tracking.
#include <QFont>
#include <QLabel>
#include <QPoint>

class VideoWidgetHost;
class VideoWidgetView;

class QMyVideoWidget : public QLabel
{
    Q_OBJECT  // so that the class is known by name (form census, qobject_cast)
public:
    explicit QMyVideoWidget(QWidget* parent = nullptr);
    ~QMyVideoWidget() override;

    // Attaches the main window (the link and the gesture commands).
    void setMainWindow(VideoWidgetHost* window);
    VideoWidgetHost* mainWindow() const { return m_mainWnd; }
    // Attaches the video window the widget shows: its number and its picture come from it.
    void setVideoWindow(VideoWidgetView* view);
    VideoWidgetView* videoWindow() const { return m_view; }
    int windowNumber() const { return m_winIndex; }
    // True while a left-button drag on the video is in progress.
    bool isDragging() const { return m_dragging; }
    const QFont& overlayFont() const { return m_font; }

    // Widget point to video pixel (origin at the picture's centre, y up), in place; a point in
    // the bands becomes (0xffffff, 0xffffff).
    void mapToVideo(QPoint& p) const;
    static double pointDistance(const QPoint& a, const QPoint& b);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Ends a drag under way: stops the servo command and hides the markers.
    void endDrag();

    int m_winIndex = 0;  // none till a video window is attached
    VideoWidgetHost* m_mainWnd = nullptr;
    VideoWidgetView* m_view = nullptr;
    bool m_dragging = false;
    bool m_pressed = false;
    QPoint m_pressPos;
    QFont m_font;
};
