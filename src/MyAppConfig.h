#pragma once
// The program's one persistent configuration, backed by "appCfg.ini" in the application folder,
// or by the file given to the program (--config <file>) or in the environment (VISTREL_CONFIG).
#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

class QSettings;

class MyAppConfig : public QObject {
    Q_OBJECT
public:
    // Over defaultFileName().
    explicit MyAppConfig(QObject* parent = nullptr);
    // Over the given INI file (tests use their own folder).
    explicit MyAppConfig(const QString& iniPath, QObject* parent = nullptr);
    ~MyAppConfig() override;

    // Reads every key with its default, applies the clamps and fallbacks; returns 0.
    int load();
    // Writes the saved keys back (the window title and the decoder tuning keys are never
    // written). Returns false (and logs) if the file could not be written.
    bool save();

    QString fileName() const;
    // What load found damaged in the file and repaired, one line per entry: a value not of its
    // key's form or out of its range (it took the key's default, or the nearer bound of a
    // range), an entry of no form the station writes (left out at the next save). Empty for a
    // sound file or none.
    QStringList repairs() const { return m_repairs; }
    // Whether the file can be written (with none yet, whether its folder takes a new file): a
    // real try, which also tells a read-only file for the superuser.
    bool writable() const;
    // The configuration file: the one given with setGivenFileName (the program's --config
    // argument), else the one named by the environment variable VISTREL_CONFIG, else
    // "<application folder>/appCfg.ini".
    static QString defaultFileName();
    // Names the configuration file for the rest of the run (empty: none given).
    static void setGivenFileName(const QString& path);
    // The station's data folder, where the default recording and telemetry folders lie: the
    // folder of a configuration file given to the program (argument or environment), else the
    // application folder.
    static QString stationFolder();
    // The program's own argument: "--config <file>" or "--config=<file>"; empty when absent.
    static QString configArgument(const QStringList& arguments);

    // group "common"
    QString app_title;
    int language = 0;
    int theme = 0;
    int video_display_mode = 0;
    bool play_video_on_start = true;
    bool send_single = true;
    int platform_type = 0;
    int send_period_ms = 40;
    int check_video_ms = 5000;
    // group "connection"
    QStringList video1_play_address;
    int video1_port = 8001;
    QString video2_play_address;
    int video2_port = 14001;
    QString destination_address;
    int destination_port = 8000;
    int local_bind_port = 12001;
    // group "connection", read only: the payload's configuration web page
    QString payload_web_address;
    // group "decode"
    int decode_method = 1;
    bool show_fps = false;
    // group "dataSave"
    QString default_video_saving_directory;
    QString default_record_open_directory;
    QString default_telemetry_saving_directory;
    int telemetry_saving_option = 15;
    int record_interval = 10;
    int telemetry_saving_interval = 10;
    // group "decode", read only
    QString av_dict_set;
    QByteArray head_422;
    int cache_frame_count_start = 0;
    int cache_frame_count_max = 20;
    float show_fps_init = 40;
    float show_fps_modify = 1;
    float show_fps_min = 35;
    // group "common", joystick
    bool js_enable = false;
    bool js_yaw_reverse = false;
    bool js_pitch_reverse = false;
    int js_sensitivity = 10;
    QMap<int, QVariantList> js_btn_cmd_map;
    QMap<int, QVariantList> js_rocker_cmd_map;
    // group "system_function"
    QString serial_port;
    QString baudrate;
    int net_type = 0;
    int video_type = 0;
    // group "servo_control"
    QString azimuth_speed;
    QString pitch_speed;
    int max_speed = 20;
    // group "load_control"
    int ir_pseudo_color_band = 0;
    int vl_zoom_level = 4;
    int lrf_cycle = 0;
    // group "identify_tracking"
    int template_type = 2;
    // group "interface"
    bool recv_telemetry = false;
    int recv_port = 0;

    // Defaults of the network addresses.
    static const char* const kDefaultVideo1Address;
    static const char* const kDefaultVideo2Address;
    static const char* const kDefaultDestinationAddress;
    static const char* const kDefaultPayloadWebAddress;
    // Largest minute interval whose milliseconds still fit an int.
    static const int kMaxMinutes = 35791;
    static const int kMaxHead422 = 255;
    // Highest servo speed (degrees per second) the speed slider may offer.
    static const int kMaxServoSpeed = 200;

private:
    class Reader;
    QSettings* m_settings = nullptr;
    QStringList m_repairs;
    QStringList m_dropped;
};
