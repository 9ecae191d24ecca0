#pragma once
// The settings dialog. It owns the one configuration record: creates and loads it when it is
// built, saves it when it is destroyed. Its ten pages edit the program's settings (general, file
// saving, joystick) and configure the payload (device information, SBUS, OSD, encoder,
// pass-through, firmware upgrade). Some widgets are read live by the main window through the
// accessors below, so a change counts before the dialog is closed.
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTranslator>
#include <QVariantList>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "JoystickSettings.h"
#include "common_dlg.h"
#include "firmware_upgrade.h"
#include "page_flow.h"
#include "ui_PlayerSettingsDlg.h"

class MyAppConfig;
class PayloadLink;
class TypedFields;
class SettingsHost;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidgetItem;
class QPushButton;
class QScreen;
class QScrollArea;
class QTimer;
class SwitchControl;

// One pass-through reply waiting to be printed.
struct PassThroughReply {
    int module = 0;         // the module byte minus 1
    int payloadNumber = 0;
    QByteArray data;        // owned copy of the data bytes
    int count = 0;
};

// One entry of the joystick action table: its untranslated name and what it runs.
struct JsAction {
    const char* name;
    std::function<void()> handler;
};

class PlayerSettingsDlg : public common_dlg
{
    Q_OBJECT
public:
    explicit PlayerSettingsDlg(QWidget* parent = nullptr);
    ~PlayerSettingsDlg() override;

    enum { kPageCount = 10 };

    // Owned configuration record, valid for the dialog's whole life.
    MyAppConfig* m_config = nullptr;
    Ui_dialogSettings ui;

    // Fills the widgets from the record (once, at construction).
    void initUi();
    // Copies the widgets' values into the record (what closing the dialog does; no file is
    // written).
    void storeWidgetValues();
    // Fills the decoder list from a mask of available decoders (bit 0 software, 1 CUDA, 2 QSV)
    // and selects the configured row.
    void initDecoderList(int mask);
    // 0 Chinese (removes the English translator), 1 English (installs it); Qt's own texts
    // (file dialogs, standard buttons) follow in Chinese or English. Re-translates the main
    // window and this dialog and sends the payload's OSD colour and language.
    void switchLanguage(int index);
    void retranslate();
    void onPageChanged(int row);
    // The size the dialog takes where the screen has room: its form's size, or more where the
    // largest page beside the page list needs more (every page then shows without scrolling).
    QSize fullSize();
    // Gives the dialog its full size, bounded by the work area of `screen`. In full it is
    // placed as a dialog is, over its main window; bounded, it is centred on the work area and
    // a page that does not fit scrolls. Done before every show.
    void fitToScreen(QScreen* screen);
    void fitToArea(const QRect& area);
    QScrollArea* pageScroll() const { return m_pageScroll; }

    // Live accessors.
    int languageIndex() const;
    bool isSendSingle() const;
    bool isTelemetrySendPeriodic() const;
    int decodeMethodMask() const;
    JoystickSettings joystickSettings() const;

    // Folder choosers: a chosen folder goes into the field and the record at once; a cancel
    // changes nothing. Openers show the configured folder with the desktop's file manager; a
    // folder that is not there yet or cannot be shown gets a warning that names it.
    void chooseRecordDir();
    void choosePhotoDir();
    void chooseTelemetryDir();
    void openRecordDir();
    void openPhotoDir();
    void openTelemetryDir();

    // The payload's own web page shown on the encoder page (built on the page's first show).
    // When the web engine's page process dies the page shows a notice, and the next visit of
    // the encoder page loads the address again.
    QString payloadWebAddress() const { return m_webAddress; }
    void setPayloadWebAddress(const QString& address) { m_webAddress = address; }

    // Payload configuration (device information, SBUS, OSD, pass-through, encoder, tracker,
    // firmware upgrade).
    void on_recv_single_frame(unsigned short id, const unsigned char* body, int length);
    int osdColorLanguage() const;
    void sendOsdColorLanguage();
    void sendOsdItems();
    void saveOsdItems();
    void queryOsdState();
    void queryDeviceInfo();
    void queryFirmwareVersions();
    void querySbusChannels();
    void setSbusChannels();
    void saveSbusChannels();
    void restoreSbusDefaults();
    void sendPassThrough();
    void onRecentSendActivated(int index);
    void sendFolderNaming();
    void sendCustomOsdText();
    void sendEncoderType(int index);
    void sendEncoderBitrate();
    void restoreTrackerDefaults();
    void restartTracker();
    void selectFirmwareFile();
    void startFirmwareUpgrade();
    void enterUpgradeMode();
    static QStringList moduleNames();
    // The 24-bit OSD item mask of the OSD page; bit 8 = save.
    int osdItemMask(bool save) const;
    // The OSD page's item switches in the order of paycfg::kOsdSwitchBits.
    QList<SwitchControl*> osdSwitches() const;
    // One received channel byte onto its remote-control row (reverse may be null).
    void showSbusChannel(QComboBox* combo, QCheckBox* reverse, unsigned char byte);
    // Prints the queued pass-through replies into the receive box.
    void showPassThroughReplies();
    static QStringList splitHexText(const QString& text);
    int pendingPassThroughReplies() const { return int(m_passReplies.size()); }
    // Every line edit of the pages: the numbers typed into them are read through it.
    TypedFields* typedFields() const { return m_typedFields; }
    const fwup::Upgrade& firmwareUpgrade() const { return m_upgrade; }
    // An upgrade was started and the payload has not yet reported its end (success, failed
    // verification, abort) nor was it cut short.
    bool upgradeRunning() const { return m_upgradeRunning; }
    // How long a running upgrade may go without a status frame before the page says it stopped
    // (the payload paces the transfer; a payload gone quiet on a UDP link is noticed only so).
    int upgradeSilenceMs() const { return m_upgradeSilenceMs; }
    void setUpgradeSilenceMs(int ms);
    // The control link was closed while an upgrade ran: the upgrade stops and the page says why.
    void onControlLinkClosed(int state, bool failed);
    // The payload was heard (a telemetry record or any reply). A payload that speaks again after
    // a gap in everything it sends (kPayloadGapMs), or after the silence was told, and asks for
    // nothing more within kHeardAgainMs has lost the upgrade (it restarted): the upgrade ends
    // and the page says so.
    void onPayloadHeard();
    static constexpr int kPayloadGapMs = 3000;
    static constexpr int kHeardAgainMs = 5000;
    // A running upgrade whose payload fell silent (told on the page): it goes on if the payload
    // asks again, but it does not run now.
    bool upgradeSilent() const { return m_upgradeRunning && m_upgradeSilent; }
    // Ends a running upgrade here (the station closes): the file is let go, the page says why.
    void abortUpgrade(const QString& why);

    // Joystick page.
    void on_js_connect_change(bool connected, int buttons, int productId, int capabilities);
    void onJoystickButton(int button);
    int onJoystickAxis(int axis, float value);
    QList<QComboBox*> joystickButtonCombos() const;
    QList<QWidget*> joystickAxisRows() const;
    QWidget* findAxisRow(const QString& name) const;
    void hideJoystickRows();
    const std::vector<JsAction>& joystickActions() const { return m_jsActions; }

    QTranslator& translator() { return m_translator; }
    QListWidgetItem* pageItem(int row) const { return m_pageItems[row]; }
    int languageTimerId() const { return m_langTimerId; }

protected:
    void timerEvent(QTimerEvent* event) override;
    // Copies the widgets' values into the record (no file is written).
    void closeEvent(QCloseEvent* event) override;
    // The same on every hide, so that whatever closes the dialog (Esc, its close button, the
    // window manager, the end of the program) keeps what the operator set.
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void initConnections();
    void initJoystickActions();
    void onProtocolToggled(bool single);
    void onFirmwareStatus(const unsigned char* body, int length);
    void showUpgradeText(const QString& text);
    // The control link is open (else the page and a box say that it is closed).
    bool upgradeLinkOpen();
    void onUpgradeSilence();
    void endUpgrade();
    void sendUpgradeStep(const fwup::Bytes& step);
    QString chooseDir(const QString& title, QLineEdit* field, QString* key);
    // Rows of the joystick page, in page order (column 1 first), present or not.
    QList<QWidget*> allButtonRows() const;
    QList<QWidget*> allAxisRows() const;

    // The window that owns the dialog and its payload link (both null without one).
    SettingsHost* m_host = nullptr;
    PayloadLink* m_link = nullptr;
    QListWidgetItem* m_pageItems[kPageCount] = {};
    // The SBUS channel bars' action texts (set when the remote-control page first shows, and
    // again on a language switch from then on).
    void setRemoteTexts();
    bool m_remoteTextsShown = false;
    QTranslator m_translator;
    QTranslator m_qtTranslator;  // Qt's own texts in Chinese
    int m_langTimerId = 0;
    QFile m_fwFile;
    fwup::Upgrade m_upgrade;
    bool m_upgradeRunning = false;
    int m_upgradeSilenceMs = 30000;
    QTimer* m_upgradeSilence = nullptr;
    bool m_upgradeSilent = false;        // the silence was told on the page
    bool m_upgradeHeardAgain = false;    // the payload spoke again since, but not of the upgrade
    bool m_upgradeCutHere = false;       // the last upgrade was ended by the station (link, close)
    QElapsedTimer m_upgradeLastHeard;    // since the payload's last frame of any kind
    std::vector<PassThroughReply> m_passReplies;
    TypedFields* m_typedFields = nullptr;
    void registerTypedFields();
    std::vector<JsAction> m_jsActions;
    QVariantList* m_jsBtnCmds = nullptr;
    QStringList m_jsAxisNames;
    QVariantList* m_jsRockerCmds = nullptr;

    bool m_translatorLoaded = false;
    // The page stack inside a scroll area; only the shown page counts for its size.
    QScrollArea* m_pageScroll = nullptr;
    void sizeByShownPage();
    // The pages the form places by hand, each laid out for the view's width (page_flow.h):
    // as the form draws them where the view has its room, in narrower rows where it has not.
    std::map<QWidget*, std::unique_ptr<PageFlow>> m_pageFlows;
    bool m_reflowing = false;
    bool m_reflowQueued = false;
    void reflowShownPage();
    void queueReflow();
    QString m_webAddress;
    bool m_webPageLost = false;  // the encoder page's web process died; reload on the next visit
};
