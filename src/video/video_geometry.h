#pragma once
// Pure geometry of the video windows: letterbox fitting, widget point to video pixel, and
// the servo speeds of a drag.

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <cstdint>

// Largest size of aspect `aspect` (width / height) inside W x H, in double precision.
// A box or aspect without area gives (0, 0).
QSizeF FitVideoSize(float aspect, double W, double H);

// Where a frame of frameW x frameH is drawn in a box of W x H (device pixels): centred,
// fitted, truncated to whole pixels. Empty when nothing can be drawn.
QRect LetterboxRect(int frameW, int frameH, int W, int H);

// Marker for a point outside the picture (in either coordinate).
constexpr int kOutsidePicture = 0xffffff;

// The box a video window draws into: its widget's size (logical pixels) in device pixels.
// The drawing of frames, the kept picture and the mapping of clicks all take this one box.
QSize DrawingBox(int widgetW, int widgetH, double dpr);

// Maps a point of the drawing box (device pixels) to the pixel of a w x h picture drawn at
// `drawn` (its LetterboxRect in that box): origin at the picture's centre, x right, y up. A
// point off the drawn picture (in the bands), or sizes without area, give
// (kOutsidePicture, kOutsidePicture).
QPoint MapDrawnPointToVideo(QPointF devicePoint, const QRect& drawn, int w, int h);

// Maps a point of a W x H drawing box to a video pixel of a w x h picture drawn letterboxed
// there (LetterboxRect), as MapDrawnPointToVideo.
QPoint MapWidgetPointToVideo(QPoint p, int W, int H, int w, int h);

struct ServoSpeed {
    int16_t yaw = 0;
    int16_t pitch = 0;
};
// Servo speeds of a drag by (dx, dy) in a W x H widget: 40 across the full width or height,
// up and right positive, clamped to the 16-bit range.
ServoSpeed DragServoSpeed(int dx, int dy, int W, int H);

double PointDistance(QPoint a, QPoint b);
