#include "MyTransDlg.h"

MyTransDlg::MyTransDlg(QWidget* parent) : QLabel(parent)
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
    setAttribute(Qt::WA_TranslucentBackground);
}
