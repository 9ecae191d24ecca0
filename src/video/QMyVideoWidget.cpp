#include "QMyVideoWidget.h"

QMyVideoWidget::QMyVideoWidget(QWidget* parent)
    : QLabel(parent)
    , m_overlayFont(QStringLiteral("Microsoft Yahei"), 36)
{
}

void QMyVideoWidget::setMainWindow(Vistrel* window)
{
    m_mainWindow = window;
    if (objectName() == QLatin1String("videoWin1"))
        m_winNo = 1;
    else if (objectName() == QLatin1String("videoWin2"))
        m_winNo = 2;
}
