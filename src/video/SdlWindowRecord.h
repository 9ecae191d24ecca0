#pragma once
// Render state of one video widget that SDL draws into. The player handles of the windows are
// kept by the main window, not here, so a widget SDL could not attach to still has its player.

#include <QByteArray>
#include <QImage>
#include <QTimer>

extern "C" {
struct SwsContext;
struct AVFrame;
}
struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
class QWidget;
typedef struct _TTF_Font TTF_Font;

// The conversion state is kept between frames and made again only when a size changes.
struct SdlWindowRecord {
    QWidget* widget = nullptr;
    SDL_Renderer* renderer = nullptr;  // null when no renderer could be made: nothing is drawn
    QTimer watchdog;                   // hands the widget back to Qt painting
    SDL_Window* window = nullptr;

    SwsContext* sws = nullptr;
    // Scaled frames are written straight into the texture; its rows may be wider than the
    // picture (padded for alignment), only the picture's part is drawn.
    SDL_Texture* texture = nullptr;
    int texW = 0, texH = 0;
    // The on-video line's texture, made again only when the text or font changes.
    SDL_Texture* osdTexture = nullptr;
    QByteArray osdText;
    TTF_Font* osdFont = nullptr;
    int osdW = 0, osdH = 0;
    // The last frame drawn (a reference, no copy): what the widget shows again while no frame
    // comes (a paused replay), painted by Qt at the widget's size of the moment; with the
    // picture made of it for the last size asked for.
    AVFrame* kept = nullptr;
    QImage keptPicture;
    unsigned long long framesDrawn = 0;
    unsigned long long resizes = 0;    // sizes handed to the SDL window after it was made
    // The renderer runs on graphics hardware: frames go up at their own size and the
    // renderer scales them; otherwise swscale scales them first (cheaper on the CPU).
    bool gpuScaling = false;
    // The renderer is SDL's own software one: frames are converted to RGB by swscale on the
    // way (one pass, with the scaling), so the renderer only copies pixels.
    bool rgbTexture = false;
};

