#pragma once
// Frameless, translucent tool window that carries other widgets over the video area.
#include <QLabel>

class MyTransDlg : public QLabel {
public:
    explicit MyTransDlg(QWidget* parent = nullptr);
};
