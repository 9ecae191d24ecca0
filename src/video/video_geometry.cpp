#include "video_geometry.h"

#include <cmath>

QSizeF FitVideoSize(float aspect, double W, double H)
{
    if (!(W > 0.0) || !(H > 0.0) || !(aspect > 0.0f) || !std::isfinite(aspect))
        return QSizeF(0.0, 0.0);
    const double a = aspect;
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
    const int x = static_cast<int>((W - fit.width()) / 2.0);
    const int y = static_cast<int>((H - fit.height()) / 2.0);
    return QRect(x, y, fw, fh);
}

QPoint MapWidgetPointToVideo(QPoint p, int W, int H, int w, int h)
{
    QPoint out(kOutsidePicture, kOutsidePicture);
    if (W <= 0 || H <= 0 || w <= 0 || h <= 0)
        return out;
    const int pw = static_cast<int>((static_cast<float>(w) / h) * H);
    const int ph = static_cast<int>((static_cast<float>(h) / w) * W);
    bool inside = false;
    int vx = 0, vy = 0;
    if (static_cast<float>(H) / W > static_cast<float>(h) / w) {
        const int top = (H - ph) / 2;
        if (ph > 0 && p.y() > top && p.y() < top + ph) {
            vx = static_cast<int>((static_cast<long long>(w) * p.x()) / W);
            vy = static_cast<int>(static_cast<float>(h) * (p.y() - (H - ph) / 2.0f) / ph);
            inside = true;
        }
    } else {
        const int left = (W - pw) / 2;
        if (pw > 0 && p.x() > left && p.x() < left + pw) {
            vx = static_cast<int>(static_cast<float>(w) * (p.x() - (W - pw) / 2.0f) / pw);
            vy = static_cast<int>((static_cast<long long>(h) * p.y()) / H);
            inside = true;
        }
    }
    if (inside)
        out = QPoint(vx - w / 2, h / 2 - vy);
    return out;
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
