#include "QMapWidget.h"

#include "QMyEvent.h"
#include "app_hooks.h"
#include "vistrel.h"

QMapWidget::QMapWidget(QWidget* parent)
    : QWidget(parent)
{
}

void QMapWidget::startEarthPreload()
{
}

void QMapWidget::setTargetPosition(double lon, double lat, int alt)
{
    Q_UNUSED(alt);
    m_targetLon = lon;
    m_targetLat = lat;
}

void QMapWidget::updateAircraft(double lon, double lat, double alt, float heading)
{
    m_aircraftLon = lon;
    m_aircraftLat = lat;
    m_aircraftAlt = alt;
    m_aircraftHeading = heading;
}

bool QMapWidget::event(QEvent* e)
{
    if (e->type() == QEvent::Type(EVT_CMD_BTN_RELEASE)) {
        if (Vistrel* w = Get_Main_Window())
            w->StopCommand(0);
    }
    return QWidget::event(e);
}
