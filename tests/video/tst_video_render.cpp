// Drawing into a real native widget on the X display: letterbox bands, scaling, the
// frame-rate line, resize, and the hand-back to Qt painting.
#include "video_render.h"

#include <SDL.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QtTest>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

static const char* kFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

class TstVideoRender : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void letterboxBands_data();
    void letterboxBands();
    void fpsLine();
    void fpsLineReadsOnGreen();
    void hiddenThenShown();
    void softwareRendererDraws();
    void softwareGlGivesWayToSoftwareRenderer();
    void fullRangeSameOnEveryPath();
    void windowSizedInDevicePixels();
    void watchdogHandsBackPainting();
    void keptPicture();
    void cleanupTestCase();

private:
    QImage grab(QWidget* w);
    QWidget* m_w = nullptr;
    SdlWindowRecord* m_rec = nullptr;   // a GL renderer, even where GL runs on the CPU
    QWidget* m_softW = nullptr;
    SdlWindowRecord* m_soft = nullptr;  // SDL's software renderer
    TTF_Font* m_font = nullptr;
};

// A grey-on-white test picture: Y 200 everywhere, a dark 8-pixel border.
static AVFrame* MakeFrame(int w, int h, AVPixelFormat fmt)
{
    AVFrame* f = av_frame_alloc();
    f->format = fmt;
    f->width = w;
    f->height = h;
    if (av_frame_get_buffer(f, 0) < 0)
        return nullptr;
    const int cw = fmt == AV_PIX_FMT_YUV444P ? w : (w + 1) / 2;
    const int ch = fmt == AV_PIX_FMT_YUV444P ? h : (h + 1) / 2;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            f->data[0][y * f->linesize[0] + x] = 200;
    for (int p = 1; p < 3; ++p)
        for (int y = 0; y < ch; ++y)
            memset(f->data[p] + y * f->linesize[p], 128, size_t(cw));
    return f;
}

QImage TstVideoRender::grab(QWidget* w)
{
    QTest::qWait(80);
    return QGuiApplication::primaryScreen()->grabWindow(w->winId()).toImage();
}

// Shows a widget at a place of the screen for SDL to draw into (Qt paints it no more).
static bool ShowForSdl(QWidget* w, const QRect& geometry)
{
    w->setGeometry(geometry);
    w->show();
    if (!QTest::qWaitForWindowExposed(w))
        return false;
    w->setUpdatesEnabled(false);
    return true;
}

// A render record made while the environment variable `choice` is set (null: the default choice).
static SdlWindowRecord* RecordWith(QWidget* w, const char* choice)
{
    if (choice)
        qputenv(choice, "1");
    SdlWindowRecord* rec = CreateSdlWindowRecord(w);
    if (choice)
        qunsetenv(choice);
    return rec;
}

static bool Dark(QRgb c) { return qRed(c) < 30 && qGreen(c) < 30 && qBlue(c) < 30; }
static bool Bright(QRgb c) { return qRed(c) > 150 && qGreen(c) > 150 && qBlue(c) > 150; }

void TstVideoRender::initTestCase()
{
    QVERIFY(SdlVideoInit());
    m_font = OpenOsdFont(kFont);
    QVERIFY(m_font);
    QVERIFY(OpenOsdFont("/no/such/font.ttc") == nullptr);
    m_w = new QWidget;
    QVERIFY(ShowForSdl(m_w, QRect(0, 0, 640, 240)));
    m_rec = RecordWith(m_w, "VISTREL_SDL_SOFTWARE_GL");
    QVERIFY(m_rec && m_rec->renderer && !m_rec->rgbTexture);
    m_softW = new QWidget;
    QVERIFY(ShowForSdl(m_softW, QRect(1100, 0, 640, 240)));  // beside every other window: grabs read the screen
    m_soft = RecordWith(m_softW, "VISTREL_SDL_SOFTWARE");
    QVERIFY(m_soft && m_soft->renderer && m_soft->rgbTexture);
}

void TstVideoRender::letterboxBands_data()
{
    QTest::addColumn<bool>("software");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<int>("fmt");
    QTest::addColumn<QSize>("box");
    QTest::addColumn<QRect>("picture");
    // Scaled pictures whose width is not a multiple of the texture's row padding show no
    // padding at their right edge.
    for (bool software : {false, true}) {
        const QByteArray r = software ? "software: " : "GL: ";
        QTest::newRow(r + "4:3 native size, pillarbox") << software << QSize(320, 240) << int(AV_PIX_FMT_YUV420P)
                                                        << QSize(640, 240) << QRect(159, 0, 320, 240);
        QTest::newRow(r + "1080p scaled, pillarbox") << software << QSize(1920, 1080) << int(AV_PIX_FMT_YUV420P)
                                                     << QSize(640, 240) << QRect(106, 0, 426, 240);
        QTest::newRow(r + "4:4:4 scaled, letterbox") << software << QSize(1920, 1080) << int(AV_PIX_FMT_YUV444P)
                                                     << QSize(800, 600) << QRect(0, 75, 800, 449);
        QTest::newRow(r + "odd size, pillarbox") << software << QSize(1920, 1080) << int(AV_PIX_FMT_YUV420P)
                                                 << QSize(633, 211) << QRect(128, 0, 375, 211);
    }
}

void TstVideoRender::letterboxBands()
{
    QFETCH(bool, software);
    QFETCH(QSize, frame);
    QFETCH(int, fmt);
    QFETCH(QSize, box);
    QFETCH(QRect, picture);
    QWidget* w = software ? m_softW : m_w;
    SdlWindowRecord* rec = software ? m_soft : m_rec;
    w->resize(box);
    ResizeSdlWindowRecord(rec, box.width(), box.height(), w->devicePixelRatioF());
    QTest::qWait(50);
    AVFrame* f = MakeFrame(frame.width(), frame.height(), AVPixelFormat(fmt));
    QVERIFY(f);
    QVERIFY(DrawFrameToRecord(rec, f, box.width(), box.height(), m_font, nullptr));
    av_frame_free(&f);
    const QImage img = grab(w);
    QCOMPARE(img.size(), box);
    const int midY = picture.center().y(), midX = picture.center().x();
    QVERIFY(Bright(img.pixel(picture.center())));
    QVERIFY(Bright(img.pixel(picture.left() + 2, midY)));
    QVERIFY(Bright(img.pixel(picture.right() - 2, midY)));
    QVERIFY(Bright(img.pixel(midX, picture.top() + 2)));
    QVERIFY(Bright(img.pixel(midX, picture.bottom() - 2)));
    if (picture.left() > 2) {
        QVERIFY(Dark(img.pixel(picture.left() - 2, midY)));
        QVERIFY(Dark(img.pixel(picture.right() + 3, midY)));
    }
    if (picture.top() > 2) {
        QVERIFY(Dark(img.pixel(midX, picture.top() - 2)));
        QVERIFY(Dark(img.pixel(midX, picture.bottom() + 3)));
    }
}

void TstVideoRender::fpsLine()
{
    QCOMPARE(FormatFpsOsd(25.0f, 2048), QString("FPS: 25.00, bitrate: 2048 kb/s"));
    QCOMPARE(FormatFpsOsd(3.4e38f, -2147483647 - 1).size(), 74);  // widest possible line fits
    m_w->resize(640, 360);
    ResizeSdlWindowRecord(m_rec, 640, 360, 1.0);
    AVFrame* f = MakeFrame(160, 90, AV_PIX_FMT_YUV420P);
    for (int p = 0; p < 3; ++p)  // black picture so only the text is green
        memset(f->data[p], p ? 128 : 16, size_t(f->linesize[p]) * (p ? 45 : 90));
    QVERIFY(DrawFrameToRecord(m_rec, f, 640, 360, m_font, "FPS: 25.00, bitrate: 2048 kb/s"));
    av_frame_free(&f);
    const QImage img = grab(m_w);
    int green = 0, outside = 0;
    for (int y = 0; y < 360; ++y)
        for (int x = 0; x < 640; ++x) {
            const QRgb c = img.pixel(x, y);
            if (qGreen(c) > 120 && qRed(c) < 60 && qBlue(c) < 60) {
                if (x >= 10 && y >= 10 && x < 560 && y < 60)
                    ++green;
                else
                    ++outside;
            }
        }
    QVERIFY2(green > 200, qPrintable(QString::number(green)));
    QCOMPARE(outside, 0);
    // The line's texture is made once for a text, not per frame.
    SDL_Texture* const line = m_rec->osdTexture;
    QVERIFY(line);
    f = MakeFrame(160, 90, AV_PIX_FMT_YUV420P);
    QVERIFY(DrawFrameToRecord(m_rec, f, 640, 360, m_font, "FPS: 25.00, bitrate: 2048 kb/s"));
    QCOMPARE(m_rec->osdTexture, line);
    QVERIFY(DrawFrameToRecord(m_rec, f, 640, 360, m_font, "FPS: 24.00, bitrate: 2048 kb/s"));
    QCOMPARE(m_rec->osdText, QByteArray("FPS: 24.00, bitrate: 2048 kb/s"));
    av_frame_free(&f);
    // No font: the picture is still drawn.
    f = MakeFrame(160, 90, AV_PIX_FMT_YUV420P);
    QVERIFY(DrawFrameToRecord(m_rec, f, 640, 360, nullptr, "FPS: 1.00, bitrate: 1 kb/s"));
    av_frame_free(&f);
}

// On a green scene the green line keeps a dark outline around its letters, so it can be read.
void TstVideoRender::fpsLineReadsOnGreen()
{
    m_w->resize(640, 360);
    ResizeSdlWindowRecord(m_rec, 640, 360, 1.0);
    AVFrame* f = MakeFrame(160, 90, AV_PIX_FMT_YUV420P);
    const uint8_t green[3] = {145, 54, 34};  // full green in limited-range BT.601
    for (int p = 0; p < 3; ++p)
        memset(f->data[p], green[p], size_t(f->linesize[p]) * (p ? 45 : 90));
    QVERIFY(DrawFrameToRecord(m_rec, f, 640, 360, m_font, "FPS: 25.00, bitrate: 2048 kb/s"));
    av_frame_free(&f);
    const QImage img = grab(m_w);
    QVERIFY(qGreen(img.pixel(600, 300)) > 200 && qRed(img.pixel(600, 300)) < 60);  // the scene
    // The outline is drawn at the line's alpha of 200: dark, a little of the scene through it.
    auto shaded = [](QRgb c) { return qRed(c) < 40 && qGreen(c) < 100 && qBlue(c) < 40; };
    int dark = 0, inLine = 0;
    for (int y = 0; y < 350; ++y)  // (the scaled picture's last row is darker at its edge)
        for (int x = 0; x < 640; ++x) {
            if (!shaded(img.pixel(x, y)))
                continue;
            if (x >= 6 && y >= 6 && x < 570 && y < OsdLineBottom(m_font) + 2)
                ++inLine;
            ++dark;
        }
    QVERIFY2(inLine > 200, qPrintable(QString("%1 dark pixels around the line").arg(inLine)));
    QCOMPARE(dark, inLine);  // the outline and nothing else
}

void TstVideoRender::hiddenThenShown()
{
    QWidget w2;
    w2.setGeometry(700, 0, 320, 240);
    SdlWindowRecord* rec = CreateSdlWindowRecord(&w2);  // not shown yet: must not wait for a map
    QVERIFY(rec);
    w2.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w2));
    w2.setUpdatesEnabled(false);
    AVFrame* f = MakeFrame(320, 240, AV_PIX_FMT_YUV420P);
    QVERIFY(DrawFrameToRecord(rec, f, 320, 240, nullptr, nullptr));
    QVERIFY(DrawFrameToRecord(rec, f, 320, 240, nullptr, nullptr));
    av_frame_free(&f);
    const QImage img = grab(&w2);
    QVERIFY(Bright(img.pixel(160, 120)));
    DestroySdlWindowRecord(rec);
    QVERIFY(!DrawFrameToRecord(nullptr, nullptr, 1, 1, nullptr, nullptr));
}

void TstVideoRender::softwareGlGivesWayToSoftwareRenderer()
{
    // Left to itself, a window gets the GL renderer only where GL runs on graphics hardware
    // (the GL record above scales on the renderer exactly then); where GL is a CPU rasterizer,
    // SDL's software renderer draws.
    const bool glOnHardware = m_rec->gpuScaling && !qEnvironmentVariableIsSet("VISTREL_GPU_SCALING");
    QWidget w4;
    QVERIFY(ShowForSdl(&w4, QRect(700, 600, 320, 180)));
    SdlWindowRecord* rec = RecordWith(&w4, nullptr);
    QVERIFY(rec && rec->renderer);
    QCOMPARE(rec->rgbTexture, !glOnHardware);
    AVFrame* f = MakeFrame(1920, 1080, AV_PIX_FMT_YUV420P);
    QVERIFY(DrawFrameToRecord(rec, f, 320, 180, nullptr, nullptr));
    av_frame_free(&f);
    QVERIFY(Bright(grab(&w4).pixel(160, 90)));
    DestroySdlWindowRecord(rec);
}

void TstVideoRender::softwareRendererDraws()
{
    // Where no accelerated renderer can be made, SDL's software renderer takes RGB frames.
    QWidget w3;
    QVERIFY(ShowForSdl(&w3, QRect(700, 300, 400, 300)));
    SdlWindowRecord* rec = RecordWith(&w3, "VISTREL_SDL_SOFTWARE");
    QVERIFY(rec && rec->renderer && rec->rgbTexture);
    AVFrame* f = MakeFrame(1920, 1080, AV_PIX_FMT_YUV420P);
    QVERIFY(DrawFrameToRecord(rec, f, 400, 300, m_font, nullptr));
    av_frame_free(&f);
    const QImage img = grab(&w3);
    const QRect pic(0, 37, 400, 224);  // 400 / (16:9) = 225 -> 224 rows from y 37
    QVERIFY(Bright(img.pixel(200, 150)));
    QVERIFY(Dark(img.pixel(200, 20)));
    QVERIFY(Dark(img.pixel(200, 290)));
    QVERIFY(Bright(img.pixel(200, pic.top() + 2)));
    DestroySdlWindowRecord(rec);
}

// A full-range (JPEG) 4:2:0 picture: left half grey Y 30, right half a colour (Y 150, U 90,
// V 190). Its colours by the BT.601 full-range equations: grey 30; colour R 237, G 119, B 83.
static AVFrame* MakeFullRangeFrame(int w, int h)
{
    AVFrame* f = av_frame_alloc();
    f->format = AV_PIX_FMT_YUVJ420P;
    f->width = w;
    f->height = h;
    if (av_frame_get_buffer(f, 0) < 0)
        return nullptr;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            f->data[0][y * f->linesize[0] + x] = x < w / 2 ? 30 : 150;
    for (int y = 0; y < h / 2; ++y)
        for (int x = 0; x < w / 2; ++x) {
            f->data[1][y * f->linesize[1] + x] = x < w / 4 ? 128 : 90;
            f->data[2][y * f->linesize[2] + x] = x < w / 4 ? 128 : 190;
        }
    return f;
}

static bool Near(QRgb c, int r, int g, int b, int tol)
{
    return qAbs(qRed(c) - r) <= tol && qAbs(qGreen(c) - g) <= tol && qAbs(qBlue(c) - b) <= tol;
}

void TstVideoRender::fullRangeSameOnEveryPath()
{
    // The unconverted upload, the swscale YUV path and the software renderer's RGB path show
    // one full-range picture in the same colours.
    QWidget w3;
    QVERIFY(ShowForSdl(&w3, QRect(700, 300, 320, 240)));
    SdlWindowRecord* soft = RecordWith(&w3, "VISTREL_SDL_SOFTWARE");
    QVERIFY(soft && soft->rgbTexture);
    QVERIFY(!m_rec->rgbTexture);
    m_w->resize(320, 240);
    ResizeSdlWindowRecord(m_rec, 320, 240, 1.0);
    const bool gpu = m_rec->gpuScaling;
    struct Path { const char* name; SdlWindowRecord* rec; QWidget* widget; bool gpuScaling; };
    const Path paths[] = {{"upload as is", m_rec, m_w, true},
                          {"swscale to YUV", m_rec, m_w, false},
                          {"swscale to RGB", soft, &w3, false}};
    for (const Path& p : paths) {
        p.rec->gpuScaling = p.gpuScaling;
        AVFrame* f = MakeFullRangeFrame(320, 240);
        QVERIFY(f);
        QVERIFY(DrawFrameToRecord(p.rec, f, 320, 240, nullptr, nullptr));
        av_frame_free(&f);
        const QImage img = grab(p.widget);
        const QRgb grey = img.pixel(60, 120), colour = img.pixel(260, 120);
        QVERIFY2(Near(grey, 30, 30, 30, 6) && Near(colour, 237, 119, 83, 8),
                 qPrintable(QString("%1: grey %2 colour %3").arg(p.name)
                                .arg(grey, 8, 16, QChar('0')).arg(colour, 8, 16, QChar('0'))));
    }
    m_rec->gpuScaling = gpu;
    DestroySdlWindowRecord(soft);
}

void TstVideoRender::windowSizedInDevicePixels()
{
    // The drawing window follows the widget in device pixels, is resizable (a new size never
    // moves it), and stays where the widget is.
    QVERIFY(SDL_GetWindowFlags(m_rec->window) & SDL_WINDOW_RESIZABLE);
    const QPoint before = m_w->mapToGlobal(QPoint(0, 0));
    ResizeSdlWindowRecord(m_rec, 300, 200, 2.0);
    int w = 0, h = 0;
    SDL_GetWindowSize(m_rec->window, &w, &h);
    QCOMPARE(QSize(w, h), QSize(600, 400));
    ResizeSdlWindowRecord(m_rec, 640, 360, 1.0);
    SDL_GetWindowSize(m_rec->window, &w, &h);
    QCOMPARE(QSize(w, h), QSize(640, 360));
    QTest::qWait(50);
    QCOMPARE(m_w->mapToGlobal(QPoint(0, 0)), before);
    ResizeSdlWindowRecord(m_rec, 0, 0, 1.0);  // an empty widget: a 1 x 1 window, no error
    SDL_GetWindowSize(m_rec->window, &w, &h);
    QCOMPARE(QSize(w, h), QSize(1, 1));
    ResizeSdlWindowRecord(m_rec, m_w->width(), m_w->height(), 1.0);
}

void TstVideoRender::watchdogHandsBackPainting()
{
    m_w->setUpdatesEnabled(false);
    m_rec->watchdog.start(100);
    QVERIFY(!m_w->updatesEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(m_w->updatesEnabled(), 2000);
    QVERIFY(!m_rec->watchdog.isActive());
}

void TstVideoRender::keptPicture()
{
    // The last frame drawn stays with the record (its owner may free it at once) and is made
    // into a picture at whatever size the widget has when it paints itself.
    AVFrame* f = MakeFrame(1920, 1080, AV_PIX_FMT_YUV420P);
    QVERIFY(DrawFrameToRecord(m_soft, f, 640, 240, nullptr, nullptr));
    av_frame_free(&f);
    const QImage big = KeptFramePicture(m_soft, 400, 300);
    QCOMPARE(big.size(), QSize(400, 300));
    QVERIFY(Bright(big.pixel(200, 150)) && Bright(big.pixel(200, 40)));
    QVERIFY(Dark(big.pixel(200, 20)) && Dark(big.pixel(200, 290)));  // the letterbox bands
    const QImage small = KeptFramePicture(m_soft, 160, 90);
    QCOMPARE(small.size(), QSize(160, 90));
    QVERIFY(Bright(small.pixel(80, 45)) && Bright(small.pixel(2, 2)));  // 16:9 fills 160 x 90
    QVERIFY(KeptFramePicture(m_soft, 0, 90).isNull());
    DropKeptFrame(m_soft);
    QVERIFY(KeptFramePicture(m_soft, 400, 300).isNull());
    QVERIFY(KeptFramePicture(nullptr, 400, 300).isNull());
}

void TstVideoRender::cleanupTestCase()
{
    DestroySdlWindowRecord(m_rec);
    DestroySdlWindowRecord(m_soft);
    delete m_w;
    delete m_softW;
    CloseOsdFont(m_font);
}

QTEST_MAIN(TstVideoRender)
#include "tst_video_render.moc"
