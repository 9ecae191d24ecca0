#pragma once
// The 3-D map. Not built yet: the widget is an empty host-sized area that keeps the positions it
// is given; the preload starts nothing.
#include <QWidget>

class QMapWidget : public QWidget
{
    Q_OBJECT
public:
    explicit QMapWidget(QWidget* parent = nullptr);

    // Loads the map documents on a background thread (nothing to load yet).
    static void startEarthPreload();

    void setTargetPosition(double lon, double lat, int alt);
    void updateAircraft(double lon, double lat, double alt, float heading);

    double targetLon() const { return m_targetLon; }
    double targetLat() const { return m_targetLat; }

protected:
    bool event(QEvent* e) override;

private:
    double m_targetLon = 0.0;
    double m_targetLat = 0.0;
    double m_aircraftLon = 0.0;
    double m_aircraftLat = 0.0;
    double m_aircraftAlt = 0.0;
    float m_aircraftHeading = 0.0f;
};
