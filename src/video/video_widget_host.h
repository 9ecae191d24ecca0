// What a video widget asks of the station (VideoWidgetHost): the payload link its gestures send
// on (servo speed while dragged, its stop), the gesture commands (zoom, tracking), the drag
// markers, the tips and the signal state of a window; and what it asks of the video window it
// shows (VideoWidgetView): the window's number, the size of the picture it drew last, the
// picture kept while no frame comes, and its drawing window, which follows the widget's size.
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
    virtual int GetResizeZone() const = 0;
    virtual void ShowDragMarker(QPoint pos, bool isEnd, QWidget* from) = 0;
    virtual void HideDragMarkers() = 0;
    virtual bool HasVideoSignal(int window) const = 0;
    virtual void PlaceTipDialogs() = 0;
    virtual void setZoom(int win, int cmd) = 0;
    virtual void TrackAtPoint(int16_t x, int16_t y) = 0;
    virtual void StopTracking() = 0;

protected:
    ~VideoWidgetHost() = default;
};

class VideoWidgetView
{
public:
    // 1 or 2, as the window's set-up says.
    virtual int number() const = 0;
    // The size of the last picture drawn in this window (1920 x 1080 before the first): the
    // widget maps its clicks with it.
    virtual QSize PictureSize() const = 0;
    // A left click tracks the clicked pixel, a right click stops tracking.
    virtual bool TracksOnClick() const = 0;
    // The widget changed size: its drawing window follows.
    virtual void OnWidgetResized() = 0;
    // The last picture drawn into the widget, letterboxed into `devicePixels`, for the widget
    // to paint while no frame comes (null when there is none).
    virtual QImage KeptPicture(const QSize& devicePixels) = 0;

protected:
    ~VideoWidgetView() = default;
};
