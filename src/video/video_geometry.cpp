/*
 * The box geometry here fits a picture's aspect ratio into a box and centres it, converts widget
 * size to device pixels, and maps a point in the drawn picture to a pixel counted from the
 * picture's centre. A drag becomes servo speeds clamped to 16 bits. LetterboxRect builds on
 * FitVideoSize, and MapWidgetPointToVideo chains LetterboxRect into MapDrawnPointToVideo.
 */
#include "video_geometry.h"

#include <algorithm>
#include <cmath>

QSizeF FitVideoSize(float aspect, double W, double H)
{
    if (!(W > 0.0) || !(H > 0.0) || !(aspect > 0.0f) || !std::isfinite(aspect))
        return QSizeF(0.0, 0.0);
    const double a = aspect;
    // For example, aspect 16:9 in an 800 x 600 box: 1.33 is not above 1.78, so the width fills and
    // the size is 800 x 450.
    if (W / H > a)
        return QSizeF(H * a, H);
    return QSizeF(W, W / a);
}

QRect LetterboxRect(int frameW, int frameH, int W, int H)
{
    if (frameW <= 0 || frameH <= 0 || W <= 0 || H <= 0)
        return QRect();
    const float aspect = static_cast<float>(frameW) / static_cast<float>(frameH);
    const QSizeF fit = FitVideoSize(aspect, W, H);
    const int fw = static_cast<int>(fit.width());
    const int fh = static_cast<int>(fit.height());
    if (fw <= 0 || fh <= 0)
        return QRect();
    // The offsets are truncated. For 800 x 450 in 800 x 600, y is (600 - 450) / 2 = 75, giving
    // QRect(0, 75, 800, 450).
    const int x = static_cast<int>((W - fit.width()) / 2.0);
    const int y = static_cast<int>((H - fit.height()) / 2.0);
    return QRect(x, y, fw, fh);
}

QSize DrawingBox(int widgetW, int widgetH, double dpr)
{
    if (!(dpr > 0.0))
        dpr = 1.0;
    // The result is truncated, not rounded: 101 logical pixels at 1.5 give 151.
    return QSize(static_cast<int>(widgetW * dpr), static_cast<int>(widgetH * dpr));
}

QPoint MapDrawnPointToVideo(QPointF devicePoint, const QRect& drawn, int w, int h)
{
    const QPoint out(kOutsidePicture, kOutsidePicture);
    if (w <= 0 || h <= 0 || drawn.width() <= 0 || drawn.height() <= 0)
        return out;
    // Where in the drawn picture the point lies, 0..1 across it.
    const double fx = (devicePoint.x() - drawn.x()) / drawn.width();
    const double fy = (devicePoint.y() - drawn.y()) / drawn.height();
    // The range is half-open, so a point on the right or bottom edge of the drawn rectangle is
    // outside.
    if (!(fx >= 0.0 && fx < 1.0 && fy >= 0.0 && fy < 1.0))
        return out;
    const int vx = std::min(w - 1, static_cast<int>(std::floor(fx * w)));
    const int vy = std::min(h - 1, static_cast<int>(std::floor(fy * h)));
    // For example, in a 1920 x 1080 picture, fx 0.5 and fy 0.25 give pixel (960, 270), which
    // becomes (0, 270): above the centre.
    return QPoint(vx - w / 2, h / 2 - vy);
}

QPoint MapWidgetPointToVideo(QPoint p, int W, int H, int w, int h)
{
    return MapDrawnPointToVideo(QPointF(p), LetterboxRect(w, h, W, H), w, h);
}

static int16_t ClampToInt16(double v)
{
    if (!std::isfinite(v))
        return 0;
    v = std::trunc(v);
    if (v > 32767.0)
        return 32767;
    if (v < -32768.0)
        return -32768;
    return static_cast<int16_t>(v);
}

ServoSpeed DragServoSpeed(int dx, int dy, int W, int H)
{
    ServoSpeed s;
    if (W > 0)
        s.yaw = ClampToInt16((dx > 0 ? 40.0 : -40.0) * std::abs(static_cast<double>(dx)) / W);
    if (H > 0)
        s.pitch = ClampToInt16((dy < 0 ? 40.0 : -40.0) * std::abs(static_cast<double>(dy)) / H);
    return s;
}

double PointDistance(QPoint a, QPoint b)
{
    const double dx = a.x() - b.x();
    const double dy = a.y() - b.y();
    return std::sqrt(dx * dx + dy * dy);
}
