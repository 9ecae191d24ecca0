// What the settings dialog asks of the window that owns it: the payload link it sends its
// frames on, and the few window-wide effects of its settings (platform panel, theme, language,
// the joystick's shortcut actions). The main window implements it; the dialog is built without
// one in tests of the dialog alone, and then sends and shows nothing outside itself.
#pragma once

class PayloadLink;

class SettingsHost
{
public:
    virtual PayloadLink& link() = 0;
    virtual void ShowPlatformPanel(int platformType) = 0;
    virtual void ApplyTheme(int theme) = 0;
    virtual void Retranslate() = 0;
    virtual void ToggleTracking() = 0;
    virtual void ZoomStepIn() = 0;
    virtual void ZoomStepOut() = 0;
    virtual void CycleOsd() = 0;

protected:
    ~SettingsHost() = default;
};
