#pragma once
// Drawing of decoded frames into the video widgets: each widget's native window is handed
// to SDL2; frames are scaled with swscale to the largest size of their aspect ratio that
// fits, straight into the texture (planar YUV for a GL renderer on graphics hardware, RGB for
// SDL's software renderer, which also draws where GL itself runs on the CPU), centred and
// presented, with an optional frame-rate line.

#include "SdlWindowRecord.h"

#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>

extern "C" {
struct AVFrame;
}
typedef struct _TTF_Font TTF_Font;
class QTimer;
class QWidget;

// Starts SDL's video subsystem (once); prints the reason when it cannot.
bool SdlVideoInit();
// Empties SDL's event queue (called now and then from the GUI thread).
void DrainSdlEvents();
// Opens the on-video font (SDL2_ttf, size 30); null when SDL2_ttf or the file fails.
TTF_Font* OpenOsdFont(const QString& path);
void CloseOsdFont(TTF_Font* font);

// Attaches SDL to the widget's native window. Null when SDL cannot attach to it.
SdlWindowRecord* CreateSdlWindowRecord(QWidget* widget);
// Releases the record's SDL objects and deletes it (the widget's own window stays).
void DestroySdlWindowRecord(SdlWindowRecord* rec);
// Follows a widget resize: the SDL window takes the widget's size in device pixels.
void ResizeSdlWindowRecord(SdlWindowRecord* rec, int width, int height, double dpr);
// The size of what SDL draws into for the record (its renderer's output, device pixels);
// empty without a renderer.
QSize SdlOutputSize(const SdlWindowRecord* rec);

// Draws the frame letterboxed into a W x H box (device pixels) with an optional OSD line.
// Returns false when nothing was drawn (no renderer, empty box, conversion failure).
bool DrawFrameToRecord(SdlWindowRecord* rec, const AVFrame* frame, int W, int H,
                       TTF_Font* font, const char* osdText);

// Keeps a reference to the frame just drawn (the one kept before is let go).
void KeepFrame(SdlWindowRecord* rec, const AVFrame* frame);
// Lets the kept frame go (a new stream or none: its last picture no longer stands).
void DropKeptFrame(SdlWindowRecord* rec);
// The kept frame as the record would draw it into a W x H box (device pixels): letterboxed
// on black, in the colours of the drawing paths. Null without a kept frame or for an empty box.
QImage KeptFramePicture(SdlWindowRecord* rec, int W, int H);

// The frame-rate line of a frame: "FPS: %.2f, bitrate: %d kb/s", cut to 99 characters.
QString FormatFpsOsd(float fps, int bitrate);
// Draws one OSD line with its text at (10, 10), green on a dark outline, alpha 200, with the
// record's renderer. False when it cannot.
constexpr int kOsdTop = 10;
constexpr int kOsdOutline = 2;
bool DrawOsdText(SdlWindowRecord* rec, TTF_Font* font, const char* text);
// The lowest row (device pixels) the OSD line of this font covers; what lies below is free.
int OsdLineBottom(TTF_Font* font);

// Render watchdog expiry: stop the timer, let Qt paint the widget again.
void OnRenderWatchdog(QTimer* timer, QWidget* widget);
