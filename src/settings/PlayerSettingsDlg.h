#pragma once
// The settings dialog. It owns the one configuration record: creates and loads it when it is
// built, saves it when it is destroyed, and answers the live accessors from it. Its ten pages
// (device information, SBUS, joystick, OSD, file saving, general, encoder, pass-through,
// firmware upgrade, version) are not built yet: until then the accessors answer the configured
// values and the page actions do nothing.
#include <QTranslator>

#include "JoystickSettings.h"
#include "common_dlg.h"

class MyAppConfig;
class Vistrel;
class QLabel;
class QToolButton;

class PlayerSettingsDlg : public common_dlg
{
    Q_OBJECT
public:
    explicit PlayerSettingsDlg(QWidget* parent = nullptr);
    ~PlayerSettingsDlg() override;

    // Owned configuration record, valid for the dialog's whole life.
    MyAppConfig* m_config = nullptr;

    // Fills the dialog from the record; keeps index-like values inside their ranges.
    void initUi();
    // 0 Chinese (removes the English translator), 1 English (installs it); re-translates the
    // main window and sends the OSD colour and language setting.
    void switchLanguage(int index);
    void retranslate();
    int languageIndex() const;

    bool isSendSingle() const;
    bool isTelemetrySendPeriodic() const;
    JoystickSettings joystickSettings() const;

    // Folder choosers: a chosen folder goes into the record at once; a cancel changes nothing.
    void chooseRecordDir();
    void choosePhotoDir();
    void chooseTelemetryDir();
    // Sends the SBUS channel map; refuses without an open control link.
    void setSbusChannels();

    void on_recv_single_frame(unsigned short id, const unsigned char* body, int length);
    void sendOsdItems();
    void sendOsdColorLanguage();
    void saveOsdItems();
    void queryOsdState();
    void on_js_connect_change(bool connected, int buttons, int productId, int capabilities);
    void onJoystickButton(int button);
    int onJoystickAxis(int axis, float value);

    QTranslator& translator() { return m_translator; }

protected:
    void timerEvent(QTimerEvent* event) override;
    // Copies the pages' values into the record (no pages yet: nothing to copy).
    void closeEvent(QCloseEvent* event) override;

private:
    Vistrel* mainWindow() const;

    QTranslator m_translator;
    bool m_translatorLoaded = false;
    int m_languageIndex = 0;
    int m_stopTimerId = 0;
    QWidget* m_titleStrip = nullptr;
    QLabel* m_title = nullptr;
    QToolButton* m_closeBtn = nullptr;
};
