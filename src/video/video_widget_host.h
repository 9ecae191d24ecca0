// What a video widget asks of the window that shows it: the payload link its gestures send on
// (servo speed while dragged, its stop), the window's gesture commands (zoom, tracking), the
// drag markers, the tips, the frame size and signal state it paints by, and its drawing window's
// size.
#pragma once

#include <cstdint>

class PayloadLink;
class QImage;
class QPoint;
class QSize;
class QWidget;

class VideoWidgetHost
{
public:
    virtual PayloadLink& link() = 0;
    virtual void GetVideoFrameSize(int& width, int& height) const = 0;
    virtual int GetResizeZone() const = 0;
    virtual void ShowDragMarker(QPoint pos, bool isEnd, QWidget* from) = 0;
    virtual void HideDragMarkers() = 0;
    virtual bool HasVideoSignal(int window) const = 0;
    virtual void PlaceTipDialogs() = 0;
    virtual void setZoom(int win, int cmd) = 0;
    virtual void TrackAtPoint(int16_t x, int16_t y) = 0;
    virtual void StopTracking() = 0;
    // The widget changed size: its drawing window follows.
    virtual void OnVideoWidgetResized(QWidget* widget) = 0;
    // The last picture drawn into the widget, letterboxed into `devicePixels`, for the widget
    // to paint while no frame comes (null when there is none).
    virtual QImage KeptPicture(QWidget* widget, const QSize& devicePixels) = 0;

protected:
    ~VideoWidgetHost() = default;
};
