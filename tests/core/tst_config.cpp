// Configuration store: INI text in, field values and the written-back file out.
#include "MyAppConfig.h"
#include "config_guard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <cstring>
#include <functional>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using Getter = std::function<QString(const MyAppConfig&)>;

// Text forms of every field type, so one table of strings can check all fields. Lists are joined
// with '|', the same way storedText shows a list read from the file.
QString str(const QString& v) { return v; }
QString str(int v) { return QString::number(v); }
QString str(bool v) { return v ? "true" : "false"; }
QString str(float v) { return QString::number(double(v)); }
QString str(const QStringList& v) { return v.join('|'); }
QString str(const QByteArray& v) { return QString::fromUtf8(v); }

// Every plain field by its key name, shown as text.
const QHash<QString, Getter>& fields()
{
// Turns the field name into its key string, so every key in the table equals the member's name.
// The map is built once, on the first call.
#define F(name) {#name, [](const MyAppConfig& c) { return str(c.name); }}
    static const QHash<QString, Getter> map = {
        F(app_title), F(language), F(theme), F(video_display_mode), F(play_video_on_start),
        F(send_single), F(platform_type), F(send_period_ms), F(check_video_ms), F(js_enable),
        F(js_yaw_reverse), F(js_pitch_reverse), F(js_sensitivity), F(video1_play_address),
        F(video1_port), F(video2_play_address), F(video2_port), F(destination_address),
        F(destination_port), F(local_bind_port), F(payload_web_address), F(decode_method), F(show_fps), F(av_dict_set),
        F(head_422), F(cache_frame_count_start), F(cache_frame_count_max), F(show_fps_init),
        F(show_fps_modify), F(show_fps_min), F(default_video_saving_directory),
        F(default_record_open_directory), F(default_telemetry_saving_directory),
        F(record_interval), F(telemetry_saving_interval), F(telemetry_saving_option),
        F(serial_port), F(baudrate), F(net_type), F(video_type), F(azimuth_speed),
        F(pitch_speed), F(max_speed), F(ir_pseudo_color_band), F(vl_zoom_level), F(lrf_cycle),
        F(template_type), F(recv_telemetry), F(recv_port)};
#undef F
    return map;
}

QString appDir() { return QCoreApplication::applicationDirPath(); }

// A folder that takes no new file, for this thread: its permissions say so, and the superuser,
// whom permissions do not stop, has the capabilities that override them (DAC override, DAC
// read search, file owner) dropped from this thread's effective set meanwhile. (A read-only
// bind mount or chattr +i would also do for root, but need capabilities and file systems a
// container may not give.)
class ReadOnlyFolder {
public:
    // First removes write permission for everyone. For the superuser it then reads this thread's
    // capability sets (pid 0 means the caller) in the two-word form of version 3, and keeps a copy
    // for the destructor.
    explicit ReadOnlyFolder(const QString& path) : m_path(path)
    {
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                                        QFile::ReadOther | QFile::ExeOther);
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_header.pid = 0;
        if (::geteuid() == 0 && syscall(SYS_capget, &m_header, m_saved) == 0) {
            __user_cap_data_struct data[2];
            std::memcpy(data, m_saved, sizeof data);
            // All three capability numbers are below 32, so clearing them in the first word is
            // enough. Only the effective set changes, so the saved sets can be restored later.
            data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
            // Recorded so that the destructor restores capabilities only if they were actually
            // changed.
            m_dropped = syscall(SYS_capset, &m_header, data) == 0;
        }
    }
    // Restores the saved capabilities, then gives the owner write permission back so the temporary
    // folder can be removed at the end.
    ~ReadOnlyFolder()
    {
        if (m_dropped)
            syscall(SYS_capset, &m_header, m_saved);
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Whether a new file is refused there now.
    bool holds() const
    {
        // Tests by trying to create a file there. A file that gets created is removed again, so
        // the check leaves nothing behind.
        QFile probe(m_path + QStringLiteral("/probe"));
        if (probe.open(QIODevice::WriteOnly)) {
            probe.close();
            probe.remove();
            return false;
        }
        return true;
    }

private:
    QString m_path;
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
    bool m_dropped = false;
};

void writeFile(const QString& path, const QByteArray& text)
{
    QFile f(path);
    // Truncates, so the file holds exactly the given text. The file is closed when f goes out of
    // scope, which is before the configuration reads it.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

QVariant storedValue(const QString& path, const QString& key)
{
    // A fresh reader sees only what is on disk after save. The UTF-8 codec makes non-ASCII folder
    // names and titles compare as text.
    QSettings s(path, QSettings::IniFormat);
    s.setIniCodec("utf-8");
    return s.value(key);
}

QString storedText(const QVariant& v)
{
    // A missing key shows as "<absent>", so a deleted key differs from one stored with an empty
    // value.
    if (!v.isValid()) return QStringLiteral("<absent>");
    // The INI reader returns a comma-separated value as a string list. It is joined with '|' to
    // match str().
    if (v.type() == QVariant::StringList) return v.toStringList().join('|');
    return v.toString();
}

// One load/save cycle as the program runs it.
void cycle(const QString& path, const std::function<void(MyAppConfig&)>& during = {})
{
    // A load must report 0 even when values get repaired. The optional callback changes fields
    // between load and save, as the running program would.
    MyAppConfig cfg(path);
    QCOMPARE(cfg.load(), 0);
    if (during) during(cfg);
    QVERIFY(cfg.save());
}

} // namespace

class TestConfig : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir{QDir::currentPath() + "/cfgXXXXXX"};
    QString path() const { return m_dir.filePath("appCfg.ini"); }

private slots:
    // Runs before every test function and every data row, so each starts with no configuration
    // file.
    void init() { QFile::remove(path()); }

    void defaultsWithoutFile()
    {
        // The expected default of every field when no file exists, written as text the way
        // fields() shows it.
        const struct { const char* key; QString value; } table[] = {
            {"app_title", "Halvent"}, {"language", "0"}, {"theme", "0"},
            {"video_display_mode", "0"}, {"play_video_on_start", "true"}, {"send_single", "true"},
            {"platform_type", "0"}, {"send_period_ms", "40"}, {"check_video_ms", "5000"},
            {"js_enable", "false"}, {"js_yaw_reverse", "false"}, {"js_pitch_reverse", "false"},
            {"js_sensitivity", "10"}, {"video1_play_address", MyAppConfig::kDefaultVideo1Address},
            {"video1_port", "8001"}, {"video2_play_address", MyAppConfig::kDefaultVideo2Address},
            {"video2_port", "14001"}, {"destination_address", MyAppConfig::kDefaultDestinationAddress},
            {"destination_port", "8000"}, {"local_bind_port", "12001"},
            {"payload_web_address", "http://192.168.144.25/"}, {"decode_method", "1"},
            {"show_fps", "false"}, {"av_dict_set", ""}, {"head_422", "0"},
            {"cache_frame_count_start", "0"}, {"cache_frame_count_max", "20"},
            {"show_fps_init", "40"}, {"show_fps_modify", "1"}, {"show_fps_min", "35"},
            {"default_video_saving_directory", appDir() + "/record"},
            {"default_record_open_directory", appDir() + "/record"},
            {"default_telemetry_saving_directory", appDir() + "/telem"},
            {"record_interval", "10"}, {"telemetry_saving_interval", "10"},
            {"telemetry_saving_option", "15"}, {"serial_port", "COM5"}, {"baudrate", "115200"},
            {"net_type", "0"}, {"video_type", "0"}, {"azimuth_speed", "5"}, {"pitch_speed", "5"},
            {"max_speed", "20"}, {"ir_pseudo_color_band", "0"}, {"vl_zoom_level", "4"},
            {"lrf_cycle", "0"}, {"template_type", "2"}, {"recv_telemetry", "false"},
            {"recv_port", "0"}};
        // The two lists must have the same length, so a field missing from either one fails here.
        QCOMPARE(int(std::size(table)), fields().size());

        MyAppConfig cfg(path());
        QCOMPARE(cfg.load(), 0);
        for (const auto& row : table)
            QVERIFY2(fields()[row.key](cfg) == row.value,
                     qPrintable(QString("%1 = %2").arg(row.key, fields()[row.key](cfg))));
        // The default header is a single byte, which the text comparison above could not show on
        // its own.
        QCOMPARE(cfg.head_422, QByteArray(1, '\x30'));
        QCOMPARE(cfg.video1_play_address.size(), 1);
        QVERIFY(cfg.js_btn_cmd_map.isEmpty());
        QVERIFY(cfg.js_rocker_cmd_map.isEmpty());
        // Saving the defaults creates the file whose keys and groups are checked next.
        QVERIFY(cfg.save());

        // Exactly the 42 saved keys, in their nine groups.
        QSettings s(path(), QSettings::IniFormat);
        const QStringList keys = s.allKeys();
        QCOMPARE(keys.size(), 42);
        // These nine keys are written only when the file already held them by hand. A save made
        // from defaults leaves them out.
        for (const char* skipped : {"common/app_title", "connection/payload_web_address", "decode/av_dict_set", "decode/head_422",
                                    "decode/cache_frame_count_start", "decode/cache_frame_count_max",
                                    "decode/show_fps_init", "decode/show_fps_modify",
                                    "decode/show_fps_min"})
            QVERIFY2(!keys.contains(skipped), skipped);
        // Sorted first, so the comparison does not depend on the order QSettings lists the groups
        // in.
        QStringList groups = s.childGroups();
        groups.sort();
        QCOMPARE(groups, QStringList({"common", "connection", "dataSave", "decode",
                                      "identify_tracking", "interface", "load_control",
                                      "servo_control", "system_function"}));
    }

    // One stored value -> the loaded field -> what the next save leaves in the file.
    void table_data()
    {
        QTest::addColumn<QString>("key");       // group/key in the file
        QTest::addColumn<QByteArray>("stored"); // the value text in the file
        QTest::addColumn<QString>("loaded");    // the field as text
        QTest::addColumn<QString>("written");   // the file's value after save

        const QString rec = appDir() + "/record";
        const QString tel = appDir() + "/telem";
        struct Row { const char* name; const char* key; QByteArray stored; QString loaded; QString written; };
        // Numbers out of range are clamped: a period of 5 becomes 20 and 5000 becomes 1000. Text
        // that is not a number falls back to the default, so "fast" gives 40. For the hand-entered
        // decode keys, a load may reject the value while the save still writes what was stored.
        // For example, a show_fps_init of 0 loads as 40 but stays 0 in the file. Folders left
        // empty take their default under the application folder.
        const Row rows[] = {
            {"period 5", "common/send_period_ms", "5", "20", "20"},
            {"period 0", "common/send_period_ms", "0", "20", "20"},
            {"period negative", "common/send_period_ms", "-40", "20", "20"},
            {"period text", "common/send_period_ms", "fast", "40", "40"},
            {"period 5000", "common/send_period_ms", "5000", "1000", "1000"},
            {"period 500", "common/send_period_ms", "500", "500", "500"},
            {"watchdog 100", "common/check_video_ms", "100", "5000", "5000"},
            {"watchdog 60000", "common/check_video_ms", "60000", "60000", "60000"},
            {"video folder empty", "dataSave/default_video_saving_directory", "", rec, rec},
            {"snapshot folder empty", "dataSave/default_record_open_directory", "", rec, rec},
            {"telemetry folder empty", "dataSave/default_telemetry_saving_directory", "", tel, tel},
            {"chinese folder", "dataSave/default_video_saving_directory",
             "/home/操作员/录像", "/home/操作员/录像", "/home/操作员/录像"},
            {"bool false", "common/play_video_on_start", "false", "false", "false"},
            {"bool FALSE", "common/play_video_on_start", "FALSE", "false", "false"},
            {"bool 0", "common/send_single", "0", "false", "false"},
            {"bool empty", "common/send_single", "", "false", "false"},
            {"bool yes", "common/js_enable", "yes", "true", "true"},
            {"show_fps 1", "decode/show_fps", "1", "true", "true"},
            {"fps init fraction", "decode/show_fps_init", "32.5", "32.5", "32.5"},
            {"fps init 0", "decode/show_fps_init", "0", "40", "0"},
            {"fps init nan", "decode/show_fps_init", "nan", "40", "nan"},
            {"fps min fraction", "decode/show_fps_min", "32.5", "35", "32.5"},
            {"fps min 0", "decode/show_fps_min", "0", "35", "0"},
            {"fps min above init", "decode/show_fps_min", "50", "35", "50"},
            {"fps min 30", "decode/show_fps_min", "30", "30", "30"},
            {"fps modify 0", "decode/show_fps_modify", "0", "1", "0"},
            {"fps modify negative", "decode/show_fps_modify", "-2", "1", "-2"},
            {"fps modify 0.5", "decode/show_fps_modify", "0.5", "0.5", "0.5"},
            {"record interval 0", "dataSave/record_interval", "0", "10", "10"},
            {"record interval huge", "dataSave/record_interval", "40000", "10", "10"},
            {"record interval 30", "dataSave/record_interval", "30", "30", "30"},
            {"telemetry interval -1", "dataSave/telemetry_saving_interval", "-1", "10", "10"},
            {"telemetry interval max", "dataSave/telemetry_saving_interval", "35791", "35791", "35791"},
            {"head_422 by hand", "decode/head_422", "EB90", "EB90", "EB90"},
            // Only the UDP 422 stream type reads it (see unreadValuesAreNoDamage).
            {"head_422 too long, RTSP", "decode/head_422", QByteArray(300, 'A'), QString(300, 'A'), QString(300, 'A')},
            {"title by hand", "common/app_title", "侦察站 A", "侦察站 A", "侦察站 A"},
            {"web page by hand", "connection/payload_web_address", "http://10.0.0.9:8080/", "http://10.0.0.9:8080/", "http://10.0.0.9:8080/"},
            {"av options by hand", "decode/av_dict_set", "rtsp_transport=tcp", "rtsp_transport=tcp", "rtsp_transport=tcp"},
            {"stream list", "connection/video1_play_address", "rtsp://a/1, rtsp://b/2", "rtsp://a/1|rtsp://b/2", "rtsp://a/1|rtsp://b/2"},
            {"serial text", "system_function/serial_port", "ttyUSB0", "ttyUSB0", "ttyUSB0"},
            {"speed text kept", "servo_control/azimuth_speed", "7.5", "7.5", "7.5"},
            {"int text", "load_control/vl_zoom_level", "x", "4", "4"},
            {"zoom speed 8", "load_control/vl_zoom_level", "8", "4", "4"},
            {"language 7", "common/language", "7", "0", "0"},
            {"theme -1", "common/theme", "-1", "0", "0"},
            {"layout 9", "common/video_display_mode", "9", "0", "0"},
            {"max speed 9999", "servo_control/max_speed", "9999", "200", "200"},
            {"max speed 0", "servo_control/max_speed", "0", "1", "1"},
            {"max speed 60", "servo_control/max_speed", "60", "60", "60"},
            {"port text", "connection/destination_port", "abc", "8000", "8000"},
            {"port 0", "connection/destination_port", "0", "8000", "8000"},
            {"port 70000", "connection/local_bind_port", "70000", "12001", "12001"},
            {"port 9000", "connection/destination_port", "9000", "9000", "9000"},
            {"sensitivity 50", "common/js_sensitivity", "50", "20", "20"},
            {"watchdog 2^40", "common/check_video_ms", "1099511627776", "3600000", "3600000"},
            {"bool garbage", "common/play_video_on_start", "maybe", "true", "true"},
            {"bool text list", "common/js_enable", "true, false", "false", "false"},
            {"speed text garbage", "servo_control/pitch_speed", "fast", "5", "5"},
            {"baud text", "system_function/baudrate", "quick", "115200", "115200"},
            {"telemetry mask 99", "dataSave/telemetry_saving_option", "99", "15", "15"},
            {"palette 12", "load_control/ir_pseudo_color_band", "12", "0", "0"},
        };
        // The row's name becomes the data tag, and the file key, stored text, loaded text and
        // written text become its four columns.
        for (const Row& r : rows)
            QTest::newRow(r.name) << r.key << r.stored << r.loaded << r.written;
    }

    void table()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, stored);
        QFETCH(QString, loaded);
        QFETCH(QString, written);
        // For example, "decode/show_fps_init" splits into the group "decode" and the key
        // "show_fps_init", which is also the field's name in fields().
        const QString group = key.section('/', 0, 0);
        const QString name = key.section('/', 1);
        // The file holds only this one key, so every other field loads its default.
        writeFile(path(), "[" + group.toUtf8() + "]\n" + name.toUtf8() + "=" + stored + "\n");

        MyAppConfig cfg(path());
        // The return value is not checked here; only the loaded field and the file written
        // afterwards are compared.
        cfg.load();
        QCOMPARE(fields()[name](cfg), loaded);
        QVERIFY(cfg.save());
        QCOMPARE(storedText(storedValue(path(), key)), written);

        // A second run reads back what the first wrote, and the hand-entered keys survive.
        cycle(path());
        QCOMPARE(storedText(storedValue(path(), key)), written);
    }

    // A value that the file's own choices leave unread is no damage: a port of 0 with the RTSP
    // stream type (which reads no port) says nothing at start, at every start; the same value
    // where the chosen type reads it is repaired and said.
    void unreadValuesAreNoDamage_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("noted");  // "key=value" of every repair said
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("loaded");
        const QByteArray longHeader(300, 'A');
        // Adds one row: its name, the file text, the repair notes expected, the field to check and
        // that field's loaded text.
        auto row = [](const char* name, const QByteArray& file, const QStringList& noted, const char* field,
                      const QString& loaded) { QTest::newRow(name) << file << noted << QString(field) << loaded; };
        // The RTSP type reads no port, so port 0 is kept and nothing is noted.
        row("RTSP, window 1 port 0", "[system_function]\nvideo_type=0\n[connection]\nvideo1_port=0\n", {},
            "video1_port", "0");
        // With no stream type in the file, its default applies, which these rows treat as RTSP.
        row("RTSP, both ports 0", "[connection]\nvideo1_port=0\nvideo2_port=0\n", {}, "video2_port", "0");
        row("RTSP, port words", "[connection]\nvideo2_port=abc\n", {}, "video2_port", "14001");
        // Stream type 1 reads the port, so 0 is repaired to the default 8001 and noted.
        row("UDP raw, port 0", "[system_function]\nvideo_type=1\n[connection]\nvideo1_port=0\n",
            {"video1_port=0"}, "video1_port", "8001");
        row("UDP TS, window 2 port 70000", "[system_function]\nvideo_type=3\n[connection]\nvideo2_port=70000\n",
            {"video2_port=70000"}, "video2_port", "14001");
        // The stream type itself is damaged, so it is noted and treated as RTSP, and port 0 is
        // then kept without a note.
        row("damaged stream type counts as RTSP", "[system_function]\nvideo_type=9\n[connection]\nvideo1_port=0\n",
            {"video_type=9"}, "video1_port", "0");
        // With the TCP network type the local bind port is not read, so 70000 is kept.
        row("TCP, local port 70000", "[system_function]\nnet_type=1\n[connection]\nlocal_bind_port=70000\n", {},
            "local_bind_port", "70000");
        // Port 0 is kept here without a note, as the row's name says.
        row("UDP, local port 0 (the system's choice)", "[connection]\nlocal_bind_port=0\n", {}, "local_bind_port", "0");
        row("UDP, local port 70000", "[system_function]\nnet_type=0\n[connection]\nlocal_bind_port=70000\n",
            {"local_bind_port=70000"}, "local_bind_port", "12001");
        row("RTSP, long UDP 422 header", "[decode]\nhead_422=" + longHeader + "\n", {}, "head_422", QString(longHeader));
        // With stream type 2 the long header is repaired to "0", and the note contains the key
        // with the start of the stored value.
        row("UDP 422, long header", "[system_function]\nvideo_type=2\n[decode]\nhead_422=" + longHeader + "\n",
            {"head_422=AAAA"}, "head_422", "0");
        row("navigation input off, port 70000", "[interface]\nrecv_port=70000\n", {}, "recv_port", "70000");
        // Once navigation input is switched on the port is read, so 70000 is repaired to 0 and
        // noted.
        row("navigation input on, port 70000", "[interface]\nrecv_telemetry=true\nrecv_port=70000\n",
            {"recv_port=70000"}, "recv_port", "0");
    }
    void unreadValuesAreNoDamage()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, noted);
        QFETCH(QString, field);
        QFETCH(QString, loaded);
        writeFile(path(), file);
        // A row with no notes must stay that way after its own save and a second load. A row with
        // notes stops after the first run, because its save would write the repaired values.
        for (int run = 0; run < 2; ++run) {  // the first start and the next
            MyAppConfig cfg(path());
            cfg.load();
            const QStringList repairs = cfg.repairs();
            QCOMPARE(repairs.size(), noted.size());
            for (const QString& n : noted)
                QVERIFY2(repairs.join('\n').contains(n), qPrintable(repairs.join('\n')));
            // The problem text is empty exactly when there are no repair notes.
            QCOMPARE(ConfigProblemText(cfg).isEmpty(), noted.isEmpty());
            QCOMPARE(fields()[field](cfg), loaded);
            if (!noted.isEmpty())
                break;
            QVERIFY(cfg.save());
        }
    }

    void handEnteredKeysDeletedComeBackAsDefaults()
    {
        writeFile(path(), "[common]\napp_title=自定义\n");
        cycle(path());
        QCOMPARE(storedValue(path(), "common/app_title").toString(), QString("自定义"));
        // The temporary QSettings is destroyed at the end of this statement, which writes the
        // removal to disk before the configuration reads it.
        QSettings(path(), QSettings::IniFormat).remove("common/app_title");
        MyAppConfig cfg(path());
        cfg.load();
        QCOMPARE(cfg.app_title, QString("Halvent"));
        QVERIFY(cfg.save());
        // The title is back at its default, so the save does not write it again.
        QVERIFY(!storedValue(path(), "common/app_title").isValid());
    }

    void joystickMapsDuplicatePidLaterWins()
    {
        {
            // Scoped, so this QSettings is destroyed and the file written before MyAppConfig reads
            // it.
            QSettings s(path(), QSettings::IniFormat);
            QJsonArray btn;
            btn.append(QJsonObject{{"pid", 5}, {"cmd", QJsonArray{1, 2, 3}}});
            btn.append(QJsonObject{{"pid", 9}, {"cmd", QJsonArray{4}}});
            // A second entry with identifier 5: the later list {7, 8} replaces {1, 2, 3}.
            btn.append(QJsonObject{{"pid", 5}, {"cmd", QJsonArray{7, 8}}});
            btn.append(QJsonObject{{"cmd", QJsonArray{6}}});          // no pid: identifier 0
            btn.append(QJsonObject{{"pid", 11}, {"cmd", "not a list"}}); // empty list
            s.setValue("common/js_btn_cmd_map", QVariant(btn));
            s.setValue("common/js_rocker_cmd_map", "not json");
        }
        MyAppConfig cfg(path());
        cfg.load();
        // The identifiers come back in ascending order, whatever order the array held them in.
        QCOMPARE(cfg.js_btn_cmd_map.keys(), QList<int>({0, 5, 9, 11}));
        QCOMPARE(cfg.js_btn_cmd_map[5], QVariantList({7, 8}));
        QCOMPARE(cfg.js_btn_cmd_map[0], QVariantList({6}));
        QVERIFY(cfg.js_btn_cmd_map[11].isEmpty());
        // A rocker map that is not JSON loads as empty rather than failing the load.
        QVERIFY(cfg.js_rocker_cmd_map.isEmpty());
    }

    void joystickMapsSavedInIdOrderEachOwnLists()
    {
        cycle(path(), [](MyAppConfig& c) {
            // Inserted as 7 and then 3, yet the file must list 3 first, because entries are
            // written in identifier order.
            c.js_btn_cmd_map[7] = QVariantList{1, 2};
            c.js_btn_cmd_map[3] = QVariantList{3, 4, 5};
            c.js_rocker_cmd_map[7] = QVariantList{0, 1, 2};
        });
        const QJsonArray btn = storedValue(path(), "common/js_btn_cmd_map").toJsonArray();
        QCOMPARE(btn.size(), 2);
        QCOMPARE(btn[0]["pid"].toInt(), 3);
        QCOMPARE(btn[0]["cmd"].toArray(), QJsonArray({3, 4, 5}));
        QCOMPARE(btn[1]["pid"].toInt(), 7);
        QCOMPARE(btn[1]["cmd"].toArray(), QJsonArray({1, 2}));
        const QJsonArray rocker = storedValue(path(), "common/js_rocker_cmd_map").toJsonArray();
        QCOMPARE(rocker.size(), 1);
        QCOMPARE(rocker[0]["pid"].toInt(), 7);
        QCOMPARE(rocker[0]["cmd"].toArray(), QJsonArray({0, 1, 2}));

        // Reading the file back gives the same lists that were written.
        MyAppConfig again(path());
        again.load();
        QCOMPARE(again.js_btn_cmd_map[3], QVariantList({3, 4, 5}));
        QCOMPARE(again.js_rocker_cmd_map.keys(), QList<int>({7}));
    }

    void runtimeChangesReachTheFile()
    {
        cycle(path(), [](MyAppConfig& c) {
            c.video1_play_address = QStringList{"rtsp://10.0.0.2/x", "rtsp://10.0.0.3/y"};
            c.destination_address = "10.0.0.9";
            c.language = 1;
            c.default_telemetry_saving_directory = "/data/遥测";
            c.max_speed = 60;
        });
        MyAppConfig cfg(path());
        cfg.load();
        QCOMPARE(cfg.video1_play_address, QStringList({"rtsp://10.0.0.2/x", "rtsp://10.0.0.3/y"}));
        QCOMPARE(cfg.destination_address, QString("10.0.0.9"));
        QCOMPARE(cfg.language, 1);
        QCOMPARE(cfg.default_telemetry_saving_directory, QString("/data/遥测"));
        QCOMPARE(cfg.max_speed, 60);
        // The file itself is UTF-8 text.
        QFile f(path());
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Checks the raw bytes, so the test does not depend on any codec QSettings might apply
        // when reading.
        QVERIFY(f.readAll().contains(QString("/data/遥测").toUtf8()));
    }

    void failedSaveIsReported()
    {
        writeFile(m_dir.filePath("plainfile"), "x");
        // The path runs through a regular file, so its folder can never be created and the save
        // must fail.
        MyAppConfig cfg(m_dir.filePath("plainfile/appCfg.ini"));
        cfg.load();
        // The failure must also produce a warning containing "could not write".
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("could not write"));
        QVERIFY(!cfg.save());
    }

    // A damaged file (stray bytes, values out of their range or not of their form) is repaired
    // on load, each repair noted; the next save leaves a sound file that loads without a note.
    void damagedFileIsRepairedAndNoted()
    {
        // The text mixes out-of-range and non-numeric values, a line of stray bytes, a group and
        // key with stray bytes in their names, and one well-formed key the configuration does not
        // know.
        QByteArray text = "[common]\nlanguage=7\ntheme=-1\nsend_period_ms=fast\napp_title=Station 2\n"
                          "\x01\x7f\xfe\xff\x13junk\xc3\n"
                          "[servo_control]\nmax_speed=9999\n"
                          "[\x05\xee\xa0" "bad]\n\x1bq=\x02\n"
                          "[connection]\ndestination_port=abc\nnewer_key=kept\n";
        writeFile(path(), text);
        MyAppConfig cfg(path());
        cfg.load();
        QCOMPARE(cfg.language, 0);
        QCOMPARE(cfg.theme, 0);
        QCOMPARE(cfg.send_period_ms, 40);
        // 9999 is clamped to the servo maximum, as in the table's row for max_speed.
        QCOMPARE(cfg.max_speed, int(MyAppConfig::kMaxServoSpeed));
        QCOMPARE(cfg.destination_port, 8000);
        QCOMPARE(cfg.app_title, QString("Station 2"));
        const QString notes = cfg.repairs().join('\n');
        for (const char* key : {"language=7", "theme=-1", "send_period_ms=fast", "max_speed=9999", "destination_port=abc"})
            QVERIFY2(notes.contains(key), qPrintable(notes));
        QVERIFY2(cfg.repairs().size() >= 7, qPrintable(notes)); // the five values and the stray entries
        // The stray bytes of the entry removed are shown by their codes, not as glyphs no font has
        // (0xa0 among them, a no-break space that would read as a blank).
        QVERIFY2(notes.contains(QStringLiteral("\\x05\\xee\\xa0bad/\\x1bq")), qPrintable(notes));
        // Every character of the text shown to the operator must be a newline or a printable
        // character other than the no-break space.
        for (const QChar c : ConfigProblemText(cfg))
            QVERIFY2(c == QLatin1Char('\n') || (c.isPrint() && c.unicode() != 0xa0), qPrintable(QString::number(c.unicode(), 16)));
        QVERIFY(cfg.save());

        // What was written holds only entries of the station's own form, and loads clean.
        QSettings back(path(), QSettings::IniFormat);
        for (const QString& key : back.allKeys())
            QVERIFY2(QRegularExpression("^[A-Za-z_]+/[A-Za-z0-9_]+$").match(key).hasMatch(), qPrintable(key));
        // A well-formed key the configuration does not know is carried through the save unchanged.
        QCOMPARE(back.value("connection/newer_key").toString(), QString("kept"));
        QCOMPARE(back.value("common/app_title").toString(), QString("Station 2"));
        MyAppConfig again(path());
        again.load();
        QVERIFY2(again.repairs().isEmpty(), qPrintable(again.repairs().join('\n')));
        // The clamped value was written, so the next load keeps it without noting anything.
        QCOMPARE(again.max_speed, int(MyAppConfig::kMaxServoSpeed));
    }

    // A file the station wrote itself, and no file at all, load without a note.
    void soundFileHasNothingToRepair()
    {
        MyAppConfig none(path());
        none.load();
        QVERIFY(none.repairs().isEmpty());
        // Changes several kinds of field, including a joystick map and a stream list, so that each
        // one's saved form is shown to load back with no note.
        cycle(path(), [](MyAppConfig& c) {
            c.language = 1;
            c.js_btn_cmd_map[3] = QVariantList{1, 2};
            c.video1_play_address = QStringList{"rtsp://a/1", "rtsp://b/2"};
        });
        MyAppConfig cfg(path());
        cfg.load();
        QVERIFY2(cfg.repairs().isEmpty(), qPrintable(cfg.repairs().join('\n')));
        QVERIFY(ConfigProblemText(cfg).isEmpty());
    }

    // A file that cannot be written is told before the run's changes are lost.
    void unwritableFileIsTold()
    {
        MyAppConfig fine(path());
        fine.load();
        QVERIFY(fine.writable()); // no file yet: the folder takes one
        writeFile(m_dir.filePath("plainfile"), "x");
        // The folder here is a regular file, so nothing can ever be written at this path.
        MyAppConfig underFile(m_dir.filePath("plainfile/appCfg.ini"));
        underFile.load();
        QVERIFY(!underFile.writable());
        // The problem text shown to the operator must include the message about the file that
        // cannot be written.
        QVERIFY2(ConfigProblemText(underFile).contains("无法写入"), qPrintable(ConfigProblemText(underFile)));
        if (::geteuid() != 0) { // the superuser writes a file whatever its mode
            writeFile(path(), "[common]\nlanguage=1\n");
            // Leaves the file readable but not writable by its owner, which writable() must
            // report.
            QVERIFY(QFile::setPermissions(path(), QFile::ReadOwner));
            MyAppConfig readOnly(path());
            readOnly.load();
            QVERIFY(!readOnly.writable());
            // Gives write permission back so that init and the temporary folder can remove the
            // file.
            QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner);
        }
    }

    // One station per configuration file: a second claim is refused while the first holds
    // it; a lock left by a station that is gone is taken over.
    void secondStationOnOneFileIsRefused()
    {
        ConfigFileClaim first(path());
        // The first claim on a file succeeds.
        QCOMPARE(first.claim(), ConfigFileClaim::Claimed);
        ConfigFileClaim second(path());
        // A second claim on the same file, even from this same process, is refused and reports
        // this process as the holder.
        QCOMPARE(second.claim(), ConfigFileClaim::HeldByOther);
        QCOMPARE(second.holderPid(), qint64(QCoreApplication::applicationPid()));

        // A lock whose station ended without removing it.
        const QString other = m_dir.filePath("other.ini");
        QProcess gone;
        // Runs a process that ends at once, so its pid names a station that is no longer running.
        gone.start("/bin/true", QStringList());
        QVERIFY(gone.waitForStarted());
        const qint64 gonePid = gone.processId();
        QVERIFY(gone.waitForFinished());
        // Leaves a lock file for the other configuration that names the finished process as its
        // holder.
        writeFile(ConfigFileClaim::lockPath(other), QByteArray::number(gonePid) + "\nvistrel\n\n");
        ConfigFileClaim after(other);
        // The claim succeeds because the process named in the lock has ended.
        QCOMPARE(after.claim(), ConfigFileClaim::Claimed);
    }

    // A configuration file in a folder that takes no new file (read-only, or not the operator's
    // to write): the first station still holds the file and a second one is refused, also when
    // it names the file another way (through a link, relative to the working folder).
    void secondStationRefusedInReadOnlyFolder()
    {
        const QString folder = m_dir.filePath("readonly");
        QVERIFY(QDir().mkpath(folder));
        const QString file = folder + "/appCfg.ini";
        writeFile(file, "[common]\nlanguage=0\n");
        const QString link = m_dir.filePath("linked");
        // A link to the folder gives a second path to the same file.
        QVERIFY(QFile::link(folder, link));
        ReadOnlyFolder readOnly(folder);
        // Stops the test if the folder still takes new files, since the case would then prove
        // nothing.
        QVERIFY2(readOnly.holds(), "the folder still takes new files");
        ConfigFileClaim first(file);
        QCOMPARE(first.claim(), ConfigFileClaim::Claimed);
        // The lock cannot live next to the file, because the folder takes no new file.
        QVERIFY(!ConfigFileClaim::lockPath(file).startsWith(folder));
        // The same file is named directly, through the link and relative to the working folder.
        // Every form must be refused, so the claim depends on the file and not on how its path is
        // written.
        for (const QString& name : {file, link + "/appCfg.ini", QDir::current().relativeFilePath(file)}) {
            ConfigFileClaim second(name);
            QVERIFY2(second.claim() == ConfigFileClaim::HeldByOther, qPrintable(name));
            QCOMPARE(second.holderPid(), qint64(QCoreApplication::applicationPid()));
        }
    }

    void defaultPathIsApplicationFolder()
    {
        // Built without a path, the configuration uses the file in the application's own folder.
        MyAppConfig cfg;
        QCOMPARE(cfg.fileName(), appDir() + "/appCfg.ini");
    }
};

QTEST_GUILESS_MAIN(TestConfig)
#include "tst_config.moc"
