// What the plot dialog asks of the window that owns it: whether the payload link is open (a
// plot starts only then) and the telemetry saving switch it shares with the main window.
#pragma once

class PayloadLink;

class PlotHost
{
public:
    virtual PayloadLink& link() = 0;
    virtual void ToggleTelemetrySaving() = 0;
    virtual bool IsTelemetrySaving() const = 0;

protected:
    ~PlotHost() = default;
};
