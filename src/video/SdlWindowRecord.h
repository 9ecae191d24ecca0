#pragma once
// Drawing record of one video widget: the widget, the handle of that window's player (0 when
// none) and the drawing window made from the widget's native window.
class QWidget;

struct SdlWindowRecord {
    QWidget* widget = nullptr;
    int playerHandle = 0;
    void* drawWindow = nullptr;  // the SDL window, owned by the rendering code
};
