#include "MyAppConfig.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryFile>
#include <QVariant>
#include <climits>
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

// The groups this station keeps in its file.
const char* const kGroups[] = {"common", "connection", "decode", "dataSave", "system_function",
                               "servo_control", "load_control", "identify_tracking", "interface"};

// A key or group name of the form this station writes.
bool plainName(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

// A character that no font draws (a control character): its code in hex, "\x1b".
QString escapedChar(QChar c)
{
    return QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
}

// A stored value as the file's text ("a, b" for a list); for the repair notes. Control
// characters are shown by their codes.
QString shownValue(const QVariant& v)
{
    const QString text = v.type() == QVariant::StringList ? v.toStringList().join(QStringLiteral(", ")) : v.toString();
    QString shown;
    for (const QChar c : text.left(40)) {
        const ushort u = c.unicode();
        shown += (u < 0x20 || (u >= 0x7f && u < 0xa0)) ? escapedChar(c) : QString(c);
    }
    if (text.size() > 40)
        shown += QChar(0x2026);
    return shown;
}

// A key that is none of this station's (stray bytes in the file): the settings library reads a
// key byte by byte, so every character past printable ASCII is one byte of the file, shown by
// its code ("\x05\xee\xa0bad/\x1bq").
QString shownKey(const QString& key)
{
    QString shown;
    for (const QChar c : key.left(40)) {
        const ushort u = c.unicode();
        if (u > 0x20 && u < 0x7f)
            shown += c;
        else if (u <= 0xff)
            shown += escapedChar(c);
        else
            shown += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
    }
    if (key.size() > 40)
        shown += QChar(0x2026);
    return shown;
}

} // namespace

// Reads the keys of the current group, repairing what is not of the key's form or range and
// noting every repair.
class MyAppConfig::Reader {
public:
    Reader(QSettings& s, QStringList& notes) : m_s(s), m_notes(notes) {}

    QVariant raw(const char* key, const QVariant& def)
    {
        return m_s.value(QLatin1String(key), def);
    }
    bool present(const char* key) const { return m_s.contains(QLatin1String(key)); }

    // An integer in lo..hi. A value that is not a whole number takes the default; one out of
    // range is held to the nearer bound (clamp) or takes the default (a choice among a few).
    int integer(const char* key, int def, int lo, int hi, bool clamp)
    {
        if (!present(key))
            return def;
        const QVariant v = m_s.value(QLatin1String(key));
        bool ok = false;
        const qlonglong n = v.type() == QVariant::StringList ? 0 : v.toString().trimmed().toLongLong(&ok);
        int result = int(n);
        if (!ok)
            result = def;
        else if (n < lo || n > hi)
            result = clamp ? int(n < lo ? lo : hi) : def;
        else
            return result;
        note(key, v, QString::number(result));
        return result;
    }
    // A key the file's own choices leave unread (a port of a stream type not chosen): its value
    // is no damage. A whole number is kept as it stands, anything else takes the default; never
    // noted.
    int unread(const char* key, int def)
    {
        if (!present(key))
            return def;
        const QVariant v = m_s.value(QLatin1String(key));
        bool ok = false;
        const qlonglong n = v.type() == QVariant::StringList ? 0 : v.toString().trimmed().toLongLong(&ok);
        return ok && n >= INT_MIN && n <= INT_MAX ? int(n) : def;
    }
    // An integer in lo..hi where `read` (the file's choices read it), else as unread.
    int integerIfRead(bool read, const char* key, int def, int lo, int hi)
    {
        return read ? integer(key, def, lo, hi, false) : unread(key, def);
    }
    // true/false (also 1/0, yes/no, on/off); an empty value reads false; other text the default.
    bool boolean(const char* key, bool def)
    {
        if (!present(key))
            return def;
        const QVariant v = m_s.value(QLatin1String(key));
        const QString t = v.type() == QVariant::StringList ? QStringLiteral("?") : v.toString().trimmed().toLower();
        if (t.isEmpty() || t == QLatin1String("false") || t == QLatin1String("0") || t == QLatin1String("no")
            || t == QLatin1String("off"))
            return false;
        if (t == QLatin1String("true") || t == QLatin1String("1") || t == QLatin1String("yes") || t == QLatin1String("on"))
            return true;
        note(key, v, def ? QStringLiteral("true") : QStringLiteral("false"));
        return def;
    }
    // A text that must read as a number (a speed typed into a field); other text the default.
    QString number(const char* key, const QString& def)
    {
        if (!present(key))
            return def;
        const QVariant v = m_s.value(QLatin1String(key));
        bool ok = false;
        const double d = v.type() == QVariant::StringList ? 0.0 : v.toString().trimmed().toDouble(&ok);
        if (ok && std::isfinite(d))
            return v.toString().trimmed();
        note(key, v, def);
        return def;
    }
    void note(const char* key, const QVariant& was, const QString& now)
    {
        m_notes << QStringLiteral("[%1] %2=%3 \u2192 %4").arg(m_s.group(), QLatin1String(key), shownValue(was), now);
    }

private:
    QSettings& m_s;
    QStringList& m_notes;
};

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

bool MyAppConfig::writable() const
{
    const QString path = fileName();
    if (QFileInfo::exists(path)) {
        // Opened for writing without changing a byte.
        QFile f(path);
        return f.open(QIODevice::ReadWrite);
    }
    QTemporaryFile probe(QFileInfo(path).absolutePath() + QStringLiteral("/.appCfg_probe_XXXXXX"));
    return probe.open();
}

int MyAppConfig::load()
{
    QSettings& s = *m_settings;
    s.setIniCodec("utf-8");
    const QString appDir = stationFolder();
    m_repairs.clear();
    m_dropped.clear();
    // The choices that decide which keys are read: the stream type (RTSP reads no port, only UDP
    // 422 the record header), the network link's type (TCP binds no local port), the navigation
    // input (its port only when it is on). Read quietly here; noted where read below.
    QStringList quiet;
    Reader choices(s, quiet);
    const int streamType = choices.integer("system_function/video_type", 0, 0, 3, false);
    const int netType = choices.integer("system_function/net_type", 0, 0, 1, false);
    const bool navInput = choices.boolean("interface/recv_telemetry", false);
    const bool streamPorts = streamType != 0;
    Reader r(s, m_repairs);

    s.beginGroup(QStringLiteral("common"));
    app_title = s.value("app_title", QStringLiteral("Halvent")).toString();
    language = r.integer("language", 0, 0, 1, false);
    theme = r.integer("theme", 0, 0, 1, false);
    video_display_mode = r.integer("video_display_mode", 0, 0, 3, false);
    play_video_on_start = r.boolean("play_video_on_start", true);
    send_single = r.boolean("send_single", true);
    platform_type = r.integer("platform_type", 0, 0, 1, false);
    // Timer periods: the command frame's 20..1000 ms, the no-frame check's 5 s..1 h.
    send_period_ms = r.integer("send_period_ms", 40, 20, 1000, true);
    check_video_ms = r.integer("check_video_ms", 5000, 5000, 3600000, true);
    js_enable = r.boolean("js_enable", false);
    js_yaw_reverse = r.boolean("js_yaw_reverse", false);
    js_pitch_reverse = r.boolean("js_pitch_reverse", false);
    js_sensitivity = r.integer("js_sensitivity", 10, 0, 20, true);
    readJoystickMap(s.value("js_btn_cmd_map", QVariant()), js_btn_cmd_map);
    readJoystickMap(s.value("js_rocker_cmd_map", QVariant()), js_rocker_cmd_map);
    s.endGroup();

    s.beginGroup(QStringLiteral("connection"));
    video1_play_address =
        s.value("video1_play_address", QString::fromLatin1(kDefaultVideo1Address)).toStringList();
    video1_port = r.integerIfRead(streamPorts, "video1_port", 8001, 1, 65535);
    video2_play_address =
        s.value("video2_play_address", QString::fromLatin1(kDefaultVideo2Address)).toString();
    video2_port = r.integerIfRead(streamPorts, "video2_port", 14001, 1, 65535);
    destination_address =
        s.value("destination_address", QString::fromLatin1(kDefaultDestinationAddress)).toString();
    destination_port = r.integer("destination_port", 8000, 1, 65535, false);
    // 0: the system chooses the local port.
    local_bind_port = r.integerIfRead(netType == 0, "local_bind_port", 12001, 0, 65535);
    // Set by hand for a payload at another address; never written back.
    payload_web_address =
        s.value("payload_web_address", QString::fromLatin1(kDefaultPayloadWebAddress)).toString();
    s.endGroup();

    s.beginGroup(QStringLiteral("decode"));
    decode_method = r.integer("decode_method", 1, 0, 2, false);
    show_fps = r.boolean("show_fps", false);
    av_dict_set = s.value("av_dict_set", QVariant()).toString();
    head_422 = s.value("head_422", 0).toByteArray();
    // Only the UDP 422 stream reads it (a connect of that type refuses one too long).
    if (streamType == 2 && head_422.size() > kMaxHead422) {
        r.note("head_422", QVariant(QString::fromUtf8(head_422)), QStringLiteral("0"));
        head_422 = QVariant(0).toByteArray();
    }
    cache_frame_count_start = s.value("cache_frame_count_start", 0).toInt();
    cache_frame_count_max = s.value("cache_frame_count_max", 20).toInt();
    show_fps_init = s.value("show_fps_init", 40).toFloat();
    show_fps_modify = s.value("show_fps_modify", 1).toFloat();
    show_fps_min = float(s.value("show_fps_min", 35).toInt());
    // These become timer periods and rates: keep them usable.
    if (!(show_fps_init >= 1.0f && show_fps_init <= 1000.0f)) {
        r.note("show_fps_init", r.raw("show_fps_init", 40), QStringLiteral("40"));
        show_fps_init = 40.0f;
    }
    if (!(show_fps_modify > 0.0f && std::isfinite(show_fps_modify))) {
        r.note("show_fps_modify", r.raw("show_fps_modify", 1), QStringLiteral("1"));
        show_fps_modify = 1.0f;
    }
    if (!(show_fps_min >= 1.0f && show_fps_min <= show_fps_init)) {
        const float fallback = 35.0f <= show_fps_init ? 35.0f : show_fps_init;
        r.note("show_fps_min", r.raw("show_fps_min", 35), QString::number(double(fallback)));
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
    // Minutes that become timer periods.
    record_interval = r.integer("record_interval", 10, 1, kMaxMinutes, false);
    telemetry_saving_interval = r.integer("telemetry_saving_interval", 10, 1, kMaxMinutes, false);
    telemetry_saving_option = r.integer("telemetry_saving_option", 15, 0, 15, false);
    s.endGroup();

    s.beginGroup(QStringLiteral("system_function"));
    serial_port = s.value("serial_port", QStringLiteral("COM5")).toString();
    baudrate = QString::number(r.integer("baudrate", 115200, 1, 100000000, false));
    net_type = r.integer("net_type", 0, 0, 1, false);
    video_type = r.integer("video_type", 0, 0, 3, false);
    s.endGroup();

    s.beginGroup(QStringLiteral("servo_control"));
    azimuth_speed = r.number("azimuth_speed", QStringLiteral("5"));
    pitch_speed = r.number("pitch_speed", QStringLiteral("5"));
    max_speed = r.integer("max_speed", 20, 1, kMaxServoSpeed, true);
    s.endGroup();

    s.beginGroup(QStringLiteral("load_control"));
    // Indexes of the control page's combos.
    ir_pseudo_color_band = r.integer("ir_pseudo_color_band", 0, 0, 11, false);
    vl_zoom_level = r.integer("vl_zoom_level", 4, 0, 7, false);
    lrf_cycle = r.integer("lrf_cycle", 0, 0, 4, false);
    s.endGroup();

    s.beginGroup(QStringLiteral("identify_tracking"));
    template_type = r.integer("template_type", 2, 0, 3, false);
    s.endGroup();

    s.beginGroup(QStringLiteral("interface"));
    recv_telemetry = r.boolean("recv_telemetry", false);
    recv_port = r.integerIfRead(navInput, "recv_port", 0, 0, 65535);
    s.endGroup();

    // Entries of no form this station writes (damage: stray bytes, a cut line) are noted and
    // left out of the file at the next save. A plain key this station does not read (one of a
    // newer station) stays.
    if (s.status() == QSettings::FormatError)
        m_repairs << tr("文件格式错误，无法读取的部分按默认值处理");
    // Lines that are neither a [group] nor a key=value line: the settings library skips them
    // (and the next save drops them).
    {
        QFile raw(fileName());
        if (raw.open(QIODevice::ReadOnly)) {
            int stray = 0;
            for (const QByteArray& line : raw.readAll().split('\n')) {
                const QByteArray t = line.trimmed();
                if (t.isEmpty() || t.startsWith(';') || t.startsWith('#') || t.contains('=')
                    || (t.startsWith('[') && t.endsWith(']')))
                    continue;
                ++stray;
            }
            if (stray > 0)
                m_repairs << tr("无法识别的行已删除：%1 行").arg(stray);
        }
    }
    const QStringList known(std::begin(kGroups), std::end(kGroups));
    for (const QString& key : s.allKeys()) {
        const int slash = key.indexOf(QLatin1Char('/'));
        const QString group = slash < 0 ? QString() : key.left(slash);
        const QString name = key.mid(slash + 1);
        if (!known.contains(group) || name.contains(QLatin1Char('/')) || !plainName(name)) {
            m_dropped << key;
            m_repairs << tr("无效条目已删除：%1").arg(shownKey(key));
        }
    }
    for (const QString& note : m_repairs)
        qWarning().noquote() << "appCfg.ini repaired:" << note;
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

    for (const QString& key : m_dropped)
        s.remove(key);

    // A format error stays from reading a damaged file; only an access error is a failed write.
    s.sync();
    if (s.status() == QSettings::AccessError) {
        qWarning() << "appCfg.ini: could not write" << s.fileName() << "(access error)";
        return false;
    }
    return true;
}
