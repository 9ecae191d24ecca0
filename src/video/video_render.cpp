#include "video_render.h"

#include "video_geometry.h"

#include <QDebug>
#include <QWidget>
#include <SDL.h>
#include <SDL_ttf.h>
#include <cstdio>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {
bool g_sdlVideo = false;
bool g_ttf = false;
}

bool SdlVideoInit()
{
    if (g_sdlVideo)
        return true;
    // Qt owns the windows and their events; SDL only draws into them.
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    // The YUV textures' matrix and range; the swscale paths use the same (see DrawFrameToRecord).
    SDL_SetYUVConversionMode(SDL_YUV_CONVERSION_BT601);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::printf("Could not initialize SDL - %s\n", SDL_GetError());
        std::fflush(stdout);
        return false;
    }
    g_sdlVideo = true;
    return true;
}

void DrainSdlEvents()
{
    if (!g_sdlVideo)
        return;
    // Qt owns the windows' input; whatever SDL's own display connection collects is dropped
    // so that it never piles up.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

TTF_Font* OpenOsdFont(const QString& path)
{
    if (!g_ttf) {
        if (TTF_Init() != 0) {
            qDebug() << "video: SDL2_ttf cannot start:" << TTF_GetError();
            return nullptr;
        }
        g_ttf = true;
    }
    TTF_Font* font = TTF_OpenFont(path.toUtf8().constData(), 30);
    if (!font) {
        qDebug() << "video: on-video font cannot be opened:" << path << TTF_GetError();
        return nullptr;
    }
    TTF_SetFontStyle(font, TTF_STYLE_NORMAL);
    TTF_SetFontOutline(font, 0);
    TTF_SetFontKerning(font, 1);
    TTF_SetFontHinting(font, TTF_HINTING_NORMAL);
    return font;
}

void CloseOsdFont(TTF_Font* font)
{
    if (font)
        TTF_CloseFont(font);
}

void OnRenderWatchdog(QTimer* timer, QWidget* widget)
{
    if (timer)
        timer->stop();
    if (widget)
        widget->setUpdatesEnabled(true);
}

// True when the renderer draws on graphics hardware (not a software rasterizer such as Mesa's
// llvmpipe, which is what an X server without a GPU gives).
static bool RendererOnHardware(SDL_Renderer* ren)
{
    SDL_RendererInfo info;
    if (!ren || SDL_GetRendererInfo(ren, &info) != 0 || !(info.flags & SDL_RENDERER_ACCELERATED))
        return false;
    const QByteArray name = QByteArray(info.name ? info.name : "").toLower();
    if (!name.startsWith("opengl"))
        return true;
    using GetString = const unsigned char* (*)(unsigned int);
    auto glGetStringFn = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* r = glGetStringFn ? glGetStringFn(0x1F01 /* GL_RENDERER */) : nullptr;
    if (!r)
        return false;
    const QByteArray gl = QByteArray(reinterpret_cast<const char*>(r)).toLower();
    qDebug() << "video: renderer" << name << "on" << gl;
    return !(gl.contains("llvmpipe") || gl.contains("softpipe") || gl.contains("swrast") || gl.contains("software"));
}

// Device pixels of a widget length, rounded the way Qt sizes the native window itself: a
// truncated size would make Qt read the window back one logical pixel smaller.
static int NativePixels(int logical, double dpr)
{
    return std::max(1, qRound(logical * dpr));
}

SdlWindowRecord* CreateSdlWindowRecord(QWidget* widget)
{
    if (!widget || !g_sdlVideo)
        return nullptr;
    const WId wid = widget->winId();  // makes the widget a native window
    SDL_Window* win = SDL_CreateWindowFrom(reinterpret_cast<const void*>(static_cast<uintptr_t>(wid)));
    if (!win) {
        qDebug() << "video: SDL cannot attach to" << widget->objectName() << SDL_GetError();
        return nullptr;
    }
    // Resizable, so that a new size is taken as it is and never moves the window.
    SDL_SetWindowResizable(win, SDL_TRUE);
    if (widget->isVisible())
        SDL_ShowWindow(win);
    const double dpr = widget->devicePixelRatioF();
    SDL_SetWindowSize(win, NativePixels(widget->width(), dpr), NativePixels(widget->height(), dpr));

    const bool forceSoft = qEnvironmentVariableIsSet("VISTREL_SDL_SOFTWARE");
    SDL_Renderer* ren = forceSoft ? nullptr : SDL_CreateRenderer(win, -1, 0);
    if (!ren) {
        qDebug() << "video: no accelerated renderer for" << widget->objectName() << SDL_GetError()
                 << "- trying the software renderer";
        ren = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!ren)
        qDebug() << "video: no renderer for" << widget->objectName() << SDL_GetError()
                 << "- its frames are not drawn";

    auto* rec = new SdlWindowRecord;
    rec->widget = widget;
    rec->renderer = ren;
    rec->window = win;
    rec->gpuScaling = qEnvironmentVariableIsSet("VISTREL_GPU_SCALING") || RendererOnHardware(ren);
    SDL_RendererInfo info;
    rec->rgbTexture = ren && SDL_GetRendererInfo(ren, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
    rec->watchdog.setTimerType(Qt::CoarseTimer);
    QTimer* t = &rec->watchdog;
    QObject::connect(t, &QTimer::timeout, widget, [t, widget] { OnRenderWatchdog(t, widget); });
    return rec;
}

void DestroySdlWindowRecord(SdlWindowRecord* rec)
{
    if (!rec)
        return;
    rec->watchdog.stop();
    if (rec->texture)
        SDL_DestroyTexture(rec->texture);
    if (rec->renderer)
        SDL_DestroyRenderer(rec->renderer);
    if (rec->window)
        SDL_DestroyWindow(rec->window);  // a window made from a foreign one stays alive
    sws_freeContext(rec->sws);
    av_frame_free(&rec->conv);
    delete rec;
}

void ResizeSdlWindowRecord(SdlWindowRecord* rec, int width, int height, double dpr)
{
    if (!rec || !rec->window)
        return;
    if (!(dpr > 0.0))
        dpr = 1.0;
    const int w = NativePixels(width, dpr);
    const int h = NativePixels(height, dpr);
    SDL_SetWindowSize(rec->window, w, h);
    ++rec->resizes;
}

QString FormatFpsOsd(float fps, int bitrate)
{
    char buf[100];
    std::snprintf(buf, sizeof buf, "FPS: %.2f, bitrate: %d kb/s", static_cast<double>(fps), bitrate);
    return QString::fromLatin1(buf);
}

bool DrawOsdText(SDL_Renderer* renderer, TTF_Font* font, const char* text)
{
    if (!renderer || !font || !text || !*text)
        return false;
    SDL_Color green = {0, 255, 0, 255};
    SDL_Surface* surf = TTF_RenderUTF8_Solid(font, text, green);
    if (!surf)
        return false;
    SDL_Texture* tex = SDL_CreateTextureFromSurface(renderer, surf);
    bool ok = false;
    if (tex) {
        SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
        SDL_SetTextureAlphaMod(tex, 200);
        SDL_Rect dst = {10, 10, surf->w, surf->h};
        ok = SDL_RenderCopy(renderer, tex, nullptr, &dst) == 0;
        SDL_DestroyTexture(tex);
    }
    SDL_FreeSurface(surf);
    return ok;
}

static bool EnsureTexture(SdlWindowRecord* rec, int w, int h)
{
    if (rec->texture && rec->texW == w && rec->texH == h)
        return true;
    if (rec->texture)
        SDL_DestroyTexture(rec->texture);
    rec->texture = SDL_CreateTexture(rec->renderer, rec->rgbTexture ? SDL_PIXELFORMAT_ARGB8888 : SDL_PIXELFORMAT_IYUV,
                                     SDL_TEXTUREACCESS_STREAMING, w, h);
    rec->texW = rec->texture ? w : 0;
    rec->texH = rec->texture ? h : 0;
    return rec->texture != nullptr;
}

static int ScalerFlags()
{
    static const int flags = [] {
        const QByteArray v = qgetenv("VISTREL_SWS");
        if (v == "bicubic") return int(SWS_BICUBIC);
        if (v == "fast") return int(SWS_FAST_BILINEAR);
        if (v == "point") return int(SWS_POINT);
        return int(SWS_BILINEAR);
    }();
    return flags;
}

// Full-range ("JPEG") YUV: the YUVJ formats, or a frame that says so.
static bool IsFullRange(const AVFrame* f)
{
    const int fmt = f->format;
    return fmt == AV_PIX_FMT_YUVJ420P || fmt == AV_PIX_FMT_YUVJ422P || fmt == AV_PIX_FMT_YUVJ444P
           || f->color_range == AVCOL_RANGE_JPEG;
}

// Every path shows a frame in the same colours: the texture's YUV is limited range with the
// BT.601 matrix (SDL's conversion, pinned in SdlVideoInit), and the RGB path converts with that
// same matrix. Only limited-range 4:2:0 can go up unconverted; full-range frames are converted
// to limited range by swscale, as are frames for the RGB path.
static bool UploadsAsIs(const AVFrame* f)
{
    return f->format == AV_PIX_FMT_YUV420P && !IsFullRange(f) && !(f->width & 1) && !(f->height & 1);
}

static void SetScalerColours(SwsContext* sws, const AVFrame* f, bool rgbOut)
{
    const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
    sws_setColorspaceDetails(sws, bt601, IsFullRange(f) ? 1 : 0, bt601, rgbOut ? 1 : 0, 0, 1 << 16, 1 << 16);
}

bool DrawFrameToRecord(SdlWindowRecord* rec, const AVFrame* f, int W, int H, TTF_Font* font,
                       const char* osdText)
{
    if (!rec || !rec->renderer || !f || f->width <= 0 || f->height <= 0)
        return false;
    if (rec->widget && rec->window && rec->widget->isVisible()
        && (SDL_GetWindowFlags(rec->window) & SDL_WINDOW_HIDDEN))
        SDL_ShowWindow(rec->window);  // Qt has mapped it since; let the renderer present again
    const QRect dst = LetterboxRect(f->width, f->height, W, H);
    if (dst.isEmpty())
        return false;
    const int fw = dst.width(), fh = dst.height();

    const uint8_t* planes[3];
    int pitches[3];
    int texW = fw, texH = fh;
    if (rec->gpuScaling && UploadsAsIs(f)) {
        // Planar 4:2:0 goes up as it is: the renderer scales it into the fitted rectangle,
        // on the graphics hardware where there is one.
        for (int i = 0; i < 3; ++i) {
            planes[i] = f->data[i];
            pitches[i] = f->linesize[i];
        }
        texW = f->width;
        texH = f->height;
    } else {
        if (!rec->conv || rec->conv->width != fw || rec->conv->height != fh) {
            av_frame_free(&rec->conv);
            rec->conv = av_frame_alloc();
            if (!rec->conv)
                return false;
            rec->conv->format = rec->rgbTexture ? AV_PIX_FMT_BGRA : AV_PIX_FMT_YUV420P;
            rec->conv->width = fw;
            rec->conv->height = fh;
            if (av_frame_get_buffer(rec->conv, 0) < 0) {
                av_frame_free(&rec->conv);
                return false;
            }
        }
        rec->sws = sws_getCachedContext(rec->sws, f->width, f->height, static_cast<AVPixelFormat>(f->format),
                                        fw, fh, static_cast<AVPixelFormat>(rec->conv->format), ScalerFlags(),
                                        nullptr, nullptr, nullptr);
        if (!rec->sws)
            return false;
        SetScalerColours(rec->sws, f, rec->rgbTexture);
        sws_scale(rec->sws, f->data, f->linesize, 0, f->height, rec->conv->data, rec->conv->linesize);
        for (int i = 0; i < 3; ++i) {
            planes[i] = rec->conv->data[i];
            pitches[i] = rec->conv->linesize[i];
        }
    }
    if (!EnsureTexture(rec, texW, texH))
        return false;
    if (rec->rgbTexture)
        SDL_UpdateTexture(rec->texture, nullptr, planes[0], pitches[0]);
    else
        SDL_UpdateYUVTexture(rec->texture, nullptr, planes[0], pitches[0], planes[1], pitches[1], planes[2],
                             pitches[2]);
    SDL_SetRenderDrawColor(rec->renderer, 0, 0, 0, 255);
    SDL_RenderClear(rec->renderer);
    SDL_Rect r = {dst.x(), dst.y(), fw, fh};
    SDL_RenderCopy(rec->renderer, rec->texture, nullptr, &r);
    if (osdText)
        DrawOsdText(rec->renderer, font, osdText);
    SDL_RenderPresent(rec->renderer);
    ++rec->framesDrawn;
    return true;
}
