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
    // The software renderer writes straight into the window's shared-memory image; left to
    // itself SDL would route that image through a GL texture, i.e. through the very software
    // rasterizer the software renderer is chosen to avoid.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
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
    if (widget) {
        qDebug() << "video: no frame for a second in" << widget->objectName() << "- the widget paints itself again";
        widget->setUpdatesEnabled(true);
    }
}

// What an accelerated renderer really draws on.
enum class RendererKind { None, Hardware, SoftwareGl };

// Mesa's llvmpipe (what an X server without a graphics processor gives) and its kin draw GL on
// the CPU.
static RendererKind KindOf(SDL_Renderer* ren)
{
    SDL_RendererInfo info;
    if (!ren || SDL_GetRendererInfo(ren, &info) != 0 || !(info.flags & SDL_RENDERER_ACCELERATED))
        return RendererKind::None;
    const QByteArray name = QByteArray(info.name ? info.name : "").toLower();
    if (!name.startsWith("opengl"))
        return RendererKind::Hardware;
    using GetString = const unsigned char* (*)(unsigned int);
    auto glGetStringFn = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* r = glGetStringFn ? glGetStringFn(0x1F01 /* GL_RENDERER */) : nullptr;
    if (!r)
        return RendererKind::SoftwareGl;
    const QByteArray gl = QByteArray(reinterpret_cast<const char*>(r)).toLower();
    qDebug() << "video: renderer" << name << "on" << gl;
    const bool soft = gl.contains("llvmpipe") || gl.contains("softpipe") || gl.contains("swrast")
                      || gl.contains("software");
    return soft ? RendererKind::SoftwareGl : RendererKind::Hardware;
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

    // A GL renderer on a software rasterizer costs more CPU than SDL's own software renderer:
    // the rasterizer converts and blends every pixel of the window in its threads and copies
    // the result out once more, where the software renderer only copies the RGB pixels
    // swscale made (measured with two 1080p windows: about 53 % of a core against none).
    // VISTREL_SDL_SOFTWARE_GL keeps the GL renderer there all the same.
    const bool forceSoft = qEnvironmentVariableIsSet("VISTREL_SDL_SOFTWARE");
    SDL_Renderer* ren = forceSoft ? nullptr : SDL_CreateRenderer(win, -1, 0);
    const RendererKind kind = KindOf(ren);
    if (kind == RendererKind::SoftwareGl && !qEnvironmentVariableIsSet("VISTREL_SDL_SOFTWARE_GL")) {
        qDebug() << "video: GL draws on the CPU here; SDL's software renderer draws" << widget->objectName();
        SDL_DestroyRenderer(ren);
        ren = nullptr;
    } else if (!ren) {
        qDebug() << "video: no accelerated renderer for" << widget->objectName() << SDL_GetError()
                 << "- trying the software renderer";
    }
    if (!ren)
        ren = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
    if (!ren)
        qDebug() << "video: no renderer for" << widget->objectName() << SDL_GetError()
                 << "- its frames are not drawn";

    auto* rec = new SdlWindowRecord;
    rec->widget = widget;
    rec->renderer = ren;
    rec->window = win;
    SDL_RendererInfo info;
    rec->rgbTexture = ren && SDL_GetRendererInfo(ren, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
    rec->gpuScaling = !rec->rgbTexture
                      && (qEnvironmentVariableIsSet("VISTREL_GPU_SCALING") || kind == RendererKind::Hardware);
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
    if (rec->osdTexture)
        SDL_DestroyTexture(rec->osdTexture);
    if (rec->texture)
        SDL_DestroyTexture(rec->texture);
    if (rec->renderer)
        SDL_DestroyRenderer(rec->renderer);
    if (rec->window)
        SDL_DestroyWindow(rec->window);  // a window made from a foreign one stays alive
    sws_freeContext(rec->sws);
    av_frame_free(&rec->kept);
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

QSize SdlOutputSize(const SdlWindowRecord* rec)
{
    int w = 0, h = 0;
    if (!rec || !rec->renderer || SDL_GetRendererOutputSize(rec->renderer, &w, &h) != 0)
        return QSize();
    return QSize(w, h);
}

QString FormatFpsOsd(float fps, int bitrate)
{
    char buf[100];
    std::snprintf(buf, sizeof buf, "FPS: %.2f, bitrate: %d kb/s", static_cast<double>(fps), bitrate);
    return QString::fromLatin1(buf);
}

// The line in green on a dark outline of kOsdOutline pixels, so that it reads on any picture
// (green text alone vanishes on a green scene).
static SDL_Surface* RenderOutlinedLine(TTF_Font* font, const char* text)
{
    const SDL_Color green = {0, 255, 0, 255};
    const SDL_Color dark = {0, 0, 0, 255};
    TTF_SetFontOutline(font, kOsdOutline);
    SDL_Surface* outline = TTF_RenderUTF8_Blended(font, text, dark);
    TTF_SetFontOutline(font, 0);
    SDL_Surface* fill = TTF_RenderUTF8_Blended(font, text, green);
    if (!outline || !fill) {
        SDL_FreeSurface(outline);
        SDL_FreeSurface(fill);
        return nullptr;
    }
    SDL_SetSurfaceBlendMode(fill, SDL_BLENDMODE_BLEND);
    SDL_Rect at = {kOsdOutline, kOsdOutline, fill->w, fill->h};
    SDL_BlitSurface(fill, nullptr, outline, &at);
    SDL_FreeSurface(fill);
    return outline;
}

int OsdLineBottom(TTF_Font* font)
{
    return kOsdTop + (font ? TTF_FontHeight(font) : 30) + 2 * kOsdOutline;
}

bool DrawOsdText(SdlWindowRecord* rec, TTF_Font* font, const char* text)
{
    if (!rec || !rec->renderer || !font || !text || !*text)
        return false;
    // The line is made into a texture once per text (and per font), not once per frame.
    if (!rec->osdTexture || rec->osdFont != font || rec->osdText != text) {
        if (rec->osdTexture)
            SDL_DestroyTexture(rec->osdTexture);
        rec->osdTexture = nullptr;
        rec->osdText.clear();
        SDL_Surface* surf = RenderOutlinedLine(font, text);
        if (!surf)
            return false;
        rec->osdTexture = SDL_CreateTextureFromSurface(rec->renderer, surf);
        rec->osdW = surf->w;
        rec->osdH = surf->h;
        SDL_FreeSurface(surf);
        if (!rec->osdTexture)
            return false;
        SDL_SetTextureBlendMode(rec->osdTexture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureAlphaMod(rec->osdTexture, 200);
        rec->osdText = text;
        rec->osdFont = font;
    }
    SDL_Rect dst = {kOsdTop - kOsdOutline, kOsdTop - kOsdOutline, rec->osdW, rec->osdH};
    return SDL_RenderCopy(rec->renderer, rec->osdTexture, nullptr, &dst) == 0;
}

void KeepFrame(SdlWindowRecord* rec, const AVFrame* frame)
{
    if (!rec || !frame)
        return;
    if (!rec->kept && !(rec->kept = av_frame_alloc()))
        return;
    av_frame_unref(rec->kept);
    // A reference to the decoder's buffers: nothing is copied while frames flow.
    if (av_frame_ref(rec->kept, frame) < 0)
        av_frame_unref(rec->kept);
    rec->keptPicture = QImage();
}

void DropKeptFrame(SdlWindowRecord* rec)
{
    if (!rec)
        return;
    av_frame_free(&rec->kept);
    rec->keptPicture = QImage();
}

static void SetScalerColours(SwsContext* sws, const AVFrame* f, bool rgbOut);

QImage KeptFramePicture(SdlWindowRecord* rec, int W, int H)
{
    if (!rec || !rec->kept || rec->kept->width <= 0 || rec->kept->height <= 0 || !rec->kept->data[0])
        return QImage();
    const AVFrame* f = rec->kept;
    const QRect dst = LetterboxRect(f->width, f->height, W, H);
    if (dst.isEmpty())
        return QImage();
    if (!rec->keptPicture.isNull() && rec->keptPicture.size() == QSize(W, H))
        return rec->keptPicture;
    QImage img(W, H, QImage::Format_RGB32);
    if (img.isNull())
        return QImage();
    img.fill(Qt::black);
    // A scaling context of its own: the record's cached one stays set up for the frames.
    SwsContext* sws = sws_getContext(f->width, f->height, static_cast<AVPixelFormat>(f->format), dst.width(),
                                     dst.height(), AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws)
        return QImage();
    SetScalerColours(sws, f, true);
    uint8_t* planes[4] = {img.bits() + size_t(dst.y()) * size_t(img.bytesPerLine()) + size_t(dst.x()) * 4u,
                          nullptr, nullptr, nullptr};
    int pitches[4] = {int(img.bytesPerLine()), 0, 0, 0};
    sws_scale(sws, f->data, f->linesize, 0, f->height, planes, pitches);
    sws_freeContext(sws);
    rec->keptPicture = img;
    return img;
}

// Texture rows of the scaled paths are padded to a multiple of this many pixels, so that every
// plane swscale writes into starts and steps on an aligned address (else it takes slow paths).
constexpr int kScaledRowAlign = 32;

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

    const bool asIs = rec->gpuScaling && UploadsAsIs(f);
    if (asIs) {
        // Planar 4:2:0 goes up as it is: the renderer scales it into the fitted rectangle,
        // on the graphics hardware where there is one.
        if (!EnsureTexture(rec, f->width, f->height))
            return false;
        SDL_UpdateYUVTexture(rec->texture, nullptr, f->data[0], f->linesize[0], f->data[1], f->linesize[1],
                             f->data[2], f->linesize[2]);
    } else {
        // swscale scales (and converts) straight into the texture's own memory.
        if (!EnsureTexture(rec, (fw + kScaledRowAlign - 1) / kScaledRowAlign * kScaledRowAlign, fh))
            return false;
        const AVPixelFormat outFmt = rec->rgbTexture ? AV_PIX_FMT_BGRA : AV_PIX_FMT_YUV420P;
        rec->sws = sws_getCachedContext(rec->sws, f->width, f->height, static_cast<AVPixelFormat>(f->format),
                                        fw, fh, outFmt, ScalerFlags(), nullptr, nullptr, nullptr);
        if (!rec->sws)
            return false;
        SetScalerColours(rec->sws, f, rec->rgbTexture);
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(rec->texture, nullptr, &pixels, &pitch) != 0)
            return false;
        uint8_t* planes[3] = {static_cast<uint8_t*>(pixels), nullptr, nullptr};
        int pitches[3] = {pitch, 0, 0};
        if (!rec->rgbTexture) {
            // A locked planar texture is one block: Y, then U and V at half the pitch and rows.
            pitches[1] = pitches[2] = pitch / 2;
            planes[1] = planes[0] + size_t(pitch) * size_t(rec->texH);
            planes[2] = planes[1] + size_t(pitches[1]) * size_t((rec->texH + 1) / 2);
        }
        sws_scale(rec->sws, f->data, f->linesize, 0, f->height, planes, pitches);
        SDL_UnlockTexture(rec->texture);
    }
    SDL_SetRenderDrawColor(rec->renderer, 0, 0, 0, 255);
    SDL_RenderClear(rec->renderer);
    SDL_Rect r = {dst.x(), dst.y(), fw, fh};
    const SDL_Rect src = {0, 0, asIs ? f->width : fw, asIs ? f->height : fh};
    SDL_RenderCopy(rec->renderer, rec->texture, &src, &r);
    if (osdText)
        DrawOsdText(rec, font, osdText);
    SDL_RenderPresent(rec->renderer);
    ++rec->framesDrawn;
    KeepFrame(rec, f);
    return true;
}
