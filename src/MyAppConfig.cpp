#include "MyAppConfig.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QSettings>
#include <QVariant>
#include <cmath>

const char* const MyAppConfig::kDefaultVideo1Address = "rtsp://192.168.144.25:554/live/track0";
const char* const MyAppConfig::kDefaultVideo2Address = "rtsp://192.168.144.25:554/live/track1";
const char* const MyAppConfig::kDefaultDestinationAddress = "192.168.144.108";
const char* const MyAppConfig::kDefaultPayloadWebAddress = "http://192.168.144.25/";

namespace {

void readJoystickMap(const QVariant& value, QMap<int, QVariantList>& map)
{
    const QJsonArray array = value.toJsonArray();
    for (int i = 0; i < array.size(); ++i) {
        const QJsonValue element = array.at(i);
        const int pid = element[QStringLiteral("pid")].toInt(0);
        map[pid] = element[QStringLiteral("cmd")].toArray().toVariantList();
    }
}

QJsonArray joystickMapToJson(const QMap<int, QVariantList>& map)
{
    QJsonArray array;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        QJsonObject element;
        element[QStringLiteral("pid")] = it.key();
        element[QStringLiteral("cmd")] = QJsonArray::fromVariantList(it.value());
        array.append(element);
    }
    return array;
}

bool minutesValid(int minutes)
{
    return minutes >= 1 && minutes <= MyAppConfig::kMaxMinutes;
}

} // namespace

namespace {
QString& GivenFileName()
{
    static QString given;
    return given;
}

// The file given to the program or in the environment; empty when neither names one.
QString ChosenFileName()
{
    if (!GivenFileName().isEmpty())
        return GivenFileName();
    return qEnvironmentVariable("VISTREL_CONFIG");
}
} // namespace

QString MyAppConfig::defaultFileName()
{
    const QString chosen = ChosenFileName();
    if (!chosen.isEmpty())
        return QFileInfo(chosen).absoluteFilePath();
    return QCoreApplication::applicationDirPath() + QStringLiteral("/appCfg.ini");
}

void MyAppConfig::setGivenFileName(const QString& path)
{
    GivenFileName() = path;
}

QString MyAppConfig::stationFolder()
{
    const QString chosen = ChosenFileName();
    if (!chosen.isEmpty())
        return QFileInfo(chosen).absolutePath();
    return QCoreApplication::applicationDirPath();
}

QString MyAppConfig::configArgument(const QStringList& arguments)
{
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (a == QLatin1String("--config") && i + 1 < arguments.size())
            return arguments.at(i + 1);
        if (a.startsWith(QLatin1String("--config=")))
            return a.mid(9);
    }
    return QString();
}

MyAppConfig::MyAppConfig(QObject* parent) : MyAppConfig(defaultFileName(), parent)
{
}

MyAppConfig::MyAppConfig(const QString& iniPath, QObject* parent)
    : QObject(parent), m_settings(new QSettings(iniPath, QSettings::IniFormat))
{
}

MyAppConfig::~MyAppConfig()
{
    delete m_settings;
}

QString MyAppConfig::fileName() const
{
    return m_settings->fileName();
}

int MyAppConfig::load()
{
    QSettings& s = *m_settings;
    s.setIniCodec("utf-8");
    const QString appDir = stationFolder();

    s.beginGroup(QStringLiteral("common"));
    app_title = s.value("app_title", QStringLiteral("Halvent")).toString();
    language = s.value("language", 0).toInt();
    theme = s.value("theme", 0).toInt();
    video_display_mode = s.value("video_display_mode", 0).toInt();
    play_video_on_start = s.value("play_video_on_start", true).toBool();
    send_single = s.value("send_single", true).toBool();
    platform_type = s.value("platform_type", 0).toInt();
    send_period_ms = s.value("send_period_ms", 40).toInt();
    if (send_period_ms < 20) send_period_ms = 20;
    if (send_period_ms > 1000) send_period_ms = 1000;
    check_video_ms = s.value("check_video_ms", 5000).toInt();
    if (check_video_ms < 5000) check_video_ms = 5000;
    js_enable = s.value("js_enable", false).toBool();
    js_yaw_reverse = s.value("js_yaw_reverse", false).toBool();
    js_pitch_reverse = s.value("js_pitch_reverse", false).toBool();
    js_sensitivity = s.value("js_sensitivity", 10).toInt();
    readJoystickMap(s.value("js_btn_cmd_map", QVariant()), js_btn_cmd_map);
    readJoystickMap(s.value("js_rocker_cmd_map", QVariant()), js_rocker_cmd_map);
    s.endGroup();

    s.beginGroup(QStringLiteral("connection"));
    video1_play_address =
        s.value("video1_play_address", QString::fromLatin1(kDefaultVideo1Address)).toStringList();
    video1_port = s.value("video1_port", 8001).toInt();
    video2_play_address =
        s.value("video2_play_address", QString::fromLatin1(kDefaultVideo2Address)).toString();
    video2_port = s.value("video2_port", 14001).toInt();
    destination_address =
        s.value("destination_address", QString::fromLatin1(kDefaultDestinationAddress)).toString();
    destination_port = s.value("destination_port", 8000).toInt();
    local_bind_port = s.value("local_bind_port", 12001).toInt();
    // Set by hand for a payload at another address; never written back.
    payload_web_address =
        s.value("payload_web_address", QString::fromLatin1(kDefaultPayloadWebAddress)).toString();
    s.endGroup();

    s.beginGroup(QStringLiteral("decode"));
    decode_method = s.value("decode_method", 1).toInt();
    show_fps = s.value("show_fps", 0).toBool();
    av_dict_set = s.value("av_dict_set", QVariant()).toString();
    head_422 = s.value("head_422", 0).toByteArray();
    if (head_422.size() > kMaxHead422) {
        qWarning() << "appCfg.ini: head_422 is" << head_422.size()
                   << "bytes, more than" << kMaxHead422 << "; using the default";
        head_422 = QVariant(0).toByteArray();
    }
    cache_frame_count_start = s.value("cache_frame_count_start", 0).toInt();
    cache_frame_count_max = s.value("cache_frame_count_max", 20).toInt();
    show_fps_init = s.value("show_fps_init", 40).toFloat();
    show_fps_modify = s.value("show_fps_modify", 1).toFloat();
    show_fps_min = float(s.value("show_fps_min", 35).toInt());
    // These become timer periods and rates: keep them usable.
    if (!(show_fps_init >= 1.0f && show_fps_init <= 1000.0f)) {
        qWarning() << "appCfg.ini: show_fps_init" << show_fps_init << "out of 1..1000; using 40";
        show_fps_init = 40.0f;
    }
    if (!(show_fps_modify > 0.0f && std::isfinite(show_fps_modify))) {
        qWarning() << "appCfg.ini: show_fps_modify" << show_fps_modify << "not positive; using 1";
        show_fps_modify = 1.0f;
    }
    if (!(show_fps_min >= 1.0f && show_fps_min <= show_fps_init)) {
        const float fallback = 35.0f <= show_fps_init ? 35.0f : show_fps_init;
        qWarning() << "appCfg.ini: show_fps_min" << show_fps_min
                   << "not within 1..show_fps_init; using" << fallback;
        show_fps_min = fallback;
    }
    s.endGroup();

    s.beginGroup(QStringLiteral("dataSave"));
    default_video_saving_directory = s.value("default_video_saving_directory", QVariant()).toString();
    if (default_video_saving_directory.isEmpty())
        default_video_saving_directory = appDir + QStringLiteral("/record");
    default_record_open_directory = s.value("default_record_open_directory", QVariant()).toString();
    if (default_record_open_directory.isEmpty())
        default_record_open_directory = appDir + QStringLiteral("/record");
    default_telemetry_saving_directory =
        s.value("default_telemetry_saving_directory", QVariant()).toString();
    if (default_telemetry_saving_directory.isEmpty())
        default_telemetry_saving_directory = appDir + QStringLiteral("/telem");
    record_interval = s.value("record_interval", 10).toInt();
    if (!minutesValid(record_interval)) {
        qWarning() << "appCfg.ini: record_interval" << record_interval << "out of 1.."
                   << kMaxMinutes << "minutes; using 10";
        record_interval = 10;
    }
    telemetry_saving_interval = s.value("telemetry_saving_interval", 10).toInt();
    if (!minutesValid(telemetry_saving_interval)) {
        qWarning() << "appCfg.ini: telemetry_saving_interval" << telemetry_saving_interval
                   << "out of 1.." << kMaxMinutes << "minutes; using 10";
        telemetry_saving_interval = 10;
    }
    telemetry_saving_option = s.value("telemetry_saving_option", 15).toInt();
    s.endGroup();

    s.beginGroup(QStringLiteral("system_function"));
    serial_port = s.value("serial_port", QStringLiteral("COM5")).toString();
    baudrate = s.value("baudrate", QStringLiteral("115200")).toString();
    net_type = s.value("net_type", 0).toInt();
    video_type = s.value("video_type", 0).toInt();
    s.endGroup();

    s.beginGroup(QStringLiteral("servo_control"));
    azimuth_speed = s.value("azimuth_speed", QStringLiteral("5")).toString();
    pitch_speed = s.value("pitch_speed", QStringLiteral("5")).toString();
    max_speed = s.value("max_speed", 20).toInt();
    s.endGroup();

    s.beginGroup(QStringLiteral("load_control"));
    ir_pseudo_color_band = s.value("ir_pseudo_color_band", 0).toInt();
    vl_zoom_level = s.value("vl_zoom_level", 4).toInt();
    lrf_cycle = s.value("lrf_cycle", 0).toInt();
    s.endGroup();

    s.beginGroup(QStringLiteral("identify_tracking"));
    template_type = s.value("template_type", 2).toInt();
    s.endGroup();

    s.beginGroup(QStringLiteral("interface"));
    recv_telemetry = s.value("recv_telemetry", false).toBool();
    recv_port = s.value("recv_port", 0).toInt();
    s.endGroup();
    return 0;
}

bool MyAppConfig::save()
{
    QSettings& s = *m_settings;
    s.setIniCodec("utf-8");

    s.beginGroup(QStringLiteral("common"));
    s.setValue("language", language);
    s.setValue("theme", theme);
    s.setValue("video_display_mode", video_display_mode);
    s.setValue("play_video_on_start", play_video_on_start);
    s.setValue("send_single", send_single);
    s.setValue("platform_type", platform_type);
    s.setValue("send_period_ms", send_period_ms);
    s.setValue("check_video_ms", check_video_ms);
    s.setValue("js_enable", js_enable);
    s.setValue("js_yaw_reverse", js_yaw_reverse);
    s.setValue("js_pitch_reverse", js_pitch_reverse);
    s.setValue("js_sensitivity", js_sensitivity);
    s.setValue("js_btn_cmd_map", QVariant(joystickMapToJson(js_btn_cmd_map)));
    s.setValue("js_rocker_cmd_map", QVariant(joystickMapToJson(js_rocker_cmd_map)));
    s.endGroup();

    s.beginGroup(QStringLiteral("connection"));
    s.setValue("video1_play_address", video1_play_address);
    s.setValue("video1_port", video1_port);
    s.setValue("video2_play_address", video2_play_address);
    s.setValue("video2_port", video2_port);
    s.setValue("destination_address", destination_address);
    s.setValue("destination_port", destination_port);
    s.setValue("local_bind_port", local_bind_port);
    s.endGroup();

    s.beginGroup(QStringLiteral("decode"));
    s.setValue("decode_method", decode_method);
    s.setValue("show_fps", show_fps);
    s.endGroup();

    s.beginGroup(QStringLiteral("dataSave"));
    s.setValue("default_video_saving_directory", default_video_saving_directory);
    s.setValue("default_record_open_directory", default_record_open_directory);
    s.setValue("default_telemetry_saving_directory", default_telemetry_saving_directory);
    s.setValue("record_interval", record_interval);
    s.setValue("telemetry_saving_interval", telemetry_saving_interval);
    s.setValue("telemetry_saving_option", telemetry_saving_option);
    s.endGroup();

    s.beginGroup(QStringLiteral("system_function"));
    s.setValue("serial_port", serial_port);
    s.setValue("baudrate", baudrate);
    s.setValue("net_type", net_type);
    s.setValue("video_type", video_type);
    s.endGroup();

    s.beginGroup(QStringLiteral("servo_control"));
    s.setValue("azimuth_speed", azimuth_speed);
    s.setValue("pitch_speed", pitch_speed);
    s.setValue("max_speed", max_speed);
    s.endGroup();

    s.beginGroup(QStringLiteral("load_control"));
    s.setValue("ir_pseudo_color_band", ir_pseudo_color_band);
    s.setValue("vl_zoom_level", vl_zoom_level);
    s.setValue("lrf_cycle", lrf_cycle);
    s.endGroup();

    s.beginGroup(QStringLiteral("identify_tracking"));
    s.setValue("template_type", template_type);
    s.endGroup();

    s.beginGroup(QStringLiteral("interface"));
    s.setValue("recv_telemetry", recv_telemetry);
    s.setValue("recv_port", recv_port);
    s.endGroup();

    s.sync();
    if (s.status() != QSettings::NoError) {
        qWarning() << "appCfg.ini: could not write" << s.fileName()
                   << (s.status() == QSettings::AccessError ? "(access error)" : "(format error)");
        return false;
    }
    return true;
}
