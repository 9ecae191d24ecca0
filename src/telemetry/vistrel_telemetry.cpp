// Telemetry services of the main window: the status pane's values and the telemetry files.
#include "vistrel.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStackedWidget>
#include <cstring>

#include "MyAppConfig.h"
#include "MyMessageBox.h"
#include "make_folder.h"
#include "pod_status.h"
#include "QMyEvent.h"
#include "sei_record.h"
#include "telem_files.h"

namespace {

// Longest rotation period accepted (one day); also keeps minutes x 60000 inside an int.
constexpr int kMaxRotationMinutes = 24 * 60;

void releaseFile(QFile*& file)
{
    if (!file)
        return;
    file->close();
    delete file;
    file = nullptr;
}

} // namespace

// ---- status pane -----------------------------------------------------------------------------

QVector<QLabel*> Vistrel::PodStatusLabels()
{
    // Same order as DecodePodStatus: the first page top to bottom, then the second.
    return {
        ui.m_fldTrackSource, ui.m_fldGestOriAng, ui.m_fldGestPitAng, ui.m_fldGestRollAng,
        ui.m_fldTrackX, ui.m_fldTrackY, ui.m_fldVLFocus, ui.m_fldVLFov, ui.m_fldIRFocus,
        ui.m_fldIRFov, ui.m_fldLaserDist, ui.m_fldRecvFdbk, ui.m_fldRecvFdbk_3,
        ui.m_fldRecvFdbk_4, ui.m_fldRecvFdbk_5, ui.m_fldRecvFdbk_6, ui.m_fldRecvFdbk_7,
        ui.m_fldRecvFdbk_8, ui.m_fldRecvFdbk_9, ui.m_fldRecvFdbk_10, ui.m_fldRecvFdbk_11,
        ui.m_fldRecvFdbk_12, ui.m_fldRecvFdbk_13, ui.m_fldRecvFdbk_14, ui.m_fldRecvFdbk_15,
        ui.m_fldRecvFdbk_16, ui.m_fldRecvFdbk_17,
        ui.m_fldLoadType, ui.m_fldIRStat, ui.m_fldVLStat, ui.m_fldGyroStat,
        ui.m_fldAngSensorStat, ui.m_fldMotorStat, ui.m_fldCompressStat, ui.m_fldMainCtrlStat,
        ui.m_fldEOTStat, ui.m_fldIRPseudoColor, ui.m_fldIRDde, ui.label_load_version_val,
        ui.label_target_locate_lon_val, ui.label_target_locate_lat_val,
        ui.label_target_locate_alt_val, ui.label_qdq_temp, ui.label_ztzswcfk_val,
        ui.label_target_width_val, ui.label_target_height_val, ui.label_target_type_val,
        ui.label_track_state_val, ui.label_max_temp_val, ui.label_save_config_val,
        ui.label_servo_state_val, ui.label_tf_val, ui.label_temp_warning_val, ui.label_hdzs_val,
        ui.label_ckcw_val,
    };
}

void Vistrel::ShowPodTelemetry()
{
    const QVector<QLabel*> labels = PodStatusLabels();
    Q_ASSERT(labels.size() == kPodStatusTextCount);
    const PodStatusTexts texts = DecodePodStatus(m_podTelemetry);
    for (int i = 0; i < kPodStatusTextCount; ++i) {
        if (!texts[size_t(i)].text.isNull())
            labels[i]->setText(texts[size_t(i)].text);
    }
    // The pane floats in a translucent holder: repainting only the changed value labels has
    // left a one-pixel row of it unpainted (seen as a black line across the values), so the
    // page shown is repainted whole, once per record.
    if (ui.widget_stat->isVisible())
        ui.stackedWidget->currentWidget()->update();
}

// ---- telemetry files ---------------------------------------------------------------------------

namespace {

QString telemRoot(MyAppConfig* cfg)
{
    if (cfg && !cfg->default_telemetry_saving_directory.isEmpty())
        return cfg->default_telemetry_saving_directory;
    return MyAppConfig::stationFolder() + QStringLiteral("/telem");
}

} // namespace

// A failure repeated at every record is logged once (m_telemDatLog, m_telemCsvLog), and its end
// once with the number of records lost meanwhile.
// Appends one whole line (never a part of one) to `file`. On a failed write the file, cut back to
// its last whole line, is closed (and removed when it holds nothing beyond its first `keepAbove`
// bytes), its writer waits for room, and the operator is told with the system's reason.
bool Vistrel::AppendTelemLine(QFile*& file, const QByteArray& bytes, qint64 keepAbove, TelemFailureLog& log,
                              TelemSpaceWait& wait, const char* who)
{
    QString reason;
    if (AppendWholeLine(file, bytes, &reason)) {
        log.succeeded();
        if (!m_telemDatWait.waiting() && !m_telemCsvWait.waiting())
            m_telemWarned = false;
        return true;
    }
    const QString path = file->fileName();
    log.failed(QStringLiteral("%1: write to \"%2\" failed: %3").arg(QLatin1String(who), path, reason));
    const bool nothingKept = QFileInfo(path).size() <= keepAbove;
    releaseFile(file);
    if (nothingKept)
        QFile::remove(path);
    wait.start(QFileInfo(path).absolutePath());
    ShowTelemetryWarning(path, reason);
    return false;
}

void Vistrel::ShowTelemetryWarning(const QString& path, const QString& reason, bool folder)
{
    if (m_telemWarned)
        return;
    m_telemWarned = true;
    const QString text = folder ? tr("遥测数据无法保存：无法创建文件夹 %1\n原因：%2")
                                      .arg(QDir::toNativeSeparators(path), reason)
                                : tr("遥测数据无法写入文件：%1\n原因：%2\n已保存的数据完整保留；空间恢复后写入新文件。")
                                      .arg(QDir::toNativeSeparators(path), reason);
    qWarning().noquote() << "telemetry saving:" << text;
    ShowTelemetryBox(text);
}

void Vistrel::ShowTelemetryBox(const QString& text)
{
    // Not modal: the records go on arriving while the box shows. A box the operator closed goes
    // at the next turn of the event loop: a new one says this.
    if (m_telemWarning && !m_telemWarning->isVisible())
        m_telemWarning = nullptr;
    if (!m_telemWarning) {
        m_telemWarning = new MyMessageBox(MyMessageBox::Information, tr("警告"), text, QDialogButtonBox::Ok, this);
        m_telemWarning->setAttribute(Qt::WA_DeleteOnClose);
    } else {
        m_telemWarning->setText(text);
    }
    MyMessageBox::centerOnParent(this, m_telemWarning);
    m_telemWarning->show();
    m_telemWarning->raise();
}

void Vistrel::LetGoRemovedTelemFile(QFile*& file, const QDateTime& now)
{
    const QString path = file->fileName();
    qWarning().noquote() << "telemetry saving: the open file" << path
                         << "was removed (its folder deleted); a new file is started";
    if (m_telemLostFiles.isEmpty()) {
        m_telemLostUpTo = m_telemLastSavedAt;
        m_telemNewFrom = now;
        m_telemNewFiles.clear();
    }
    m_telemLostFiles << path;
    releaseFile(file);
}

void Vistrel::NoteNewTelemFile(const QFile* file, const QDateTime& now)
{
    if (m_telemLostFiles.isEmpty())
        return;
    // The first record the new files hold (a folder that could not be made at once delays it).
    if (m_telemNewFiles.isEmpty())
        m_telemNewFrom = now;
    m_telemNewFiles << file->fileName();
}

void Vistrel::TellTelemFilesRemoved()
{
    if (m_telemLostFiles.isEmpty() || m_telemNewFiles.isEmpty())
        return;
    const QString stamp = QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz");
    QStringList lost, made;
    for (const QString& f : qAsConst(m_telemLostFiles))
        lost << QDir::toNativeSeparators(f);
    for (const QString& f : qAsConst(m_telemNewFiles))
        made << QDir::toNativeSeparators(f);
    const QString upTo = m_telemLostUpTo.isValid() ? m_telemLostUpTo.toString(stamp) : tr("（无）");
    const QString text =
        tr("遥测文件所在的文件夹已被删除，原文件已无法写入：\n%1\n%2 及以前的记录在原文件中；%3 起的记录写入新文件：\n%4")
            .arg(lost.join(QLatin1Char('\n')), upTo, m_telemNewFrom.toString(stamp), made.join(QLatin1Char('\n')));
    qWarning().noquote() << "telemetry saving:" << text;
    m_telemLostFiles.clear();
    m_telemNewFiles.clear();
    ShowTelemetryBox(text);
}

int Vistrel::SaveTelemParams()
{
    const QDateTime now = QDateTime::currentDateTime();
    // Checked before every line: a line written into a file its folder no longer holds is lost.
    if (m_telemDatFile && TelemFileRemoved(m_telemDatFile))
        LetGoRemovedTelemFile(m_telemDatFile, now);
    if (!m_telemDatFile && !m_telemDatWait.mayWrite()) {
        // The disk had no room for the last line: no new file until it has.
        m_telemDatLog.failed(QStringLiteral("SaveTelemParams: waiting for room on the disk"));
        return -2;
    }
    if (!m_telemDatFile) {
        const QString day = TelemDayFolder(telemRoot(AppConfig()), now.date());
        QString why;
        if (!MakeFolder(day, &why)) {
            m_telemDatLog.failed(QStringLiteral("SaveTelemParams: Create dir failed! %1: %2").arg(day, why));
            ShowTelemetryWarning(day, why, true);
            return -1;
        }
        QString path;
        m_telemDatFile = OpenNewTelemFile(day, now.time(), QStringLiteral(".dat"), &path);
        if (!m_telemDatFile) {
            // Nothing stays current: the next record tries to open a file again.
            m_telemDatLog.failed(QStringLiteral("open file\"%1\"failed!").arg(path));
            return -2;
        }
        NoteNewTelemFile(m_telemDatFile, now);
    }
    if (!AppendTelemLine(m_telemDatFile, FormatTelemDatLine(m_podTelemetry, now), 0, m_telemDatLog, m_telemDatWait,
                         "SaveTelemParams"))
        return -2;
    m_telemLastSavedAt = now;
    return 0;
}

int Vistrel::SaveTelemIndividuals()
{
    MyAppConfig* cfg = AppConfig();
    const int mask = cfg ? cfg->telemetry_saving_option : 15;
    if (!(mask & TELEM_SAVE_COLUMNS))
        return 0;

    const QDateTime now = QDateTime::currentDateTime();
    const QString day = TelemDayFolder(telemRoot(cfg), now.date());
    // The day folder is made at every record, so a new day's folder appears with its first
    // record; an open file stays where it is until the next rotation.
    QString why;
    if (!MakeFolder(day, &why)) {
        const QString failed = QStringLiteral("SaveTelemIndividuals: Create dir failed! %1: %2").arg(day, why);
        if (!m_telemCsvFile) {
            m_telemCsvLog.failed(failed);
            ShowTelemetryWarning(day, why, true);
            return -1;
        }
        // The open file takes the row all the same. Its own log is not touched, so the rows
        // written meanwhile do not end the folder's run of failures at every record.
        m_telemCsvDayLog.failed(failed);
    } else {
        m_telemCsvDayLog.succeeded();
    }
    if (m_telemCsvFile && TelemFileRemoved(m_telemCsvFile))
        LetGoRemovedTelemFile(m_telemCsvFile, now);
    if (!m_telemCsvFile && !m_telemCsvWait.mayWrite()) {
        m_telemCsvLog.failed(QStringLiteral("SaveTelemIndividuals: waiting for room on the disk"));
        return -2;
    }
    if (!m_telemCsvFile) {
        const QStringList titles = {
            tr("序号,"),         tr("时间"),         tr(", 框架方位角"), tr(", 框架俯仰角"),
            tr(", 框架横滚角"),  tr(", ,姿态方位角"), tr(", 姿态俯仰角"), tr(", 姿态横滚角"),
            tr(", ,跟踪宽偏差"), tr(", 跟踪高偏差"),
        };
        // The spreadsheet's header is GB2312: without that codec no file is made rather than
        // a file of another encoding.
        const QByteArray header = TelemCsvHeader(mask, titles);
        if (header.isEmpty()) {
            m_telemCsvLog.failed(QStringLiteral(
                "SaveTelemIndividuals: no GB2312 text codec, the spreadsheet file is not written"));
            return -2;
        }
        g_telem_seq = 0;
        QString path;
        m_telemCsvFile = OpenNewTelemFile(day, now.time(), QStringLiteral("_params.csv"), &path);
        if (!m_telemCsvFile) {
            m_telemCsvLog.failed(QStringLiteral("open file\"%1\"failed!").arg(path));
            return -2;
        }
        if (!AppendTelemLine(m_telemCsvFile, header, 0, m_telemCsvLog, m_telemCsvWait, "SaveTelemIndividuals"))
            return -2;
        m_telemCsvHeaderBytes = header.size();
        NoteNewTelemFile(m_telemCsvFile, now);
    }
    ++g_telem_seq;
    if (AppendTelemLine(m_telemCsvFile, FormatTelemCsvRow(g_telem_seq, m_podTelemetry, now, mask),
                        m_telemCsvHeaderBytes, m_telemCsvLog, m_telemCsvWait, "SaveTelemIndividuals")) {
        m_telemLastSavedAt = now;
        return 0;
    }
    --g_telem_seq;  // the row is not in any file
    return -2;
}

void Vistrel::ToggleTelemetrySaving()
{
    // Stopping always works, also once the link has closed; the link is needed to start.
    if (m_telemSaving) {
        if (m_telemRotateTimerId != 0)
            killTimer(m_telemRotateTimerId);
        releaseFile(m_telemDatFile);
        releaseFile(m_telemCsvFile);
        m_telemRotateTimerId = 0;
        m_telemSaving = false;
        // A new start tries the disk again (and tells again if it still has no room).
        m_telemDatWait = TelemSpaceWait();
        m_telemCsvWait = TelemSpaceWait();
        m_telemWarned = false;
        // A loss not told yet (no new file could be made, which the folder's warning said) ends
        // with saving.
        m_telemLostFiles.clear();
        m_telemNewFiles.clear();
        return;
    }
    if (!IsControlConnected()) {
        MyMessageBox::information(this, tr("警告"), tr("控制连接未打开"), QDialogButtonBox::Ok);
        return;
    }
    MyAppConfig* cfg = AppConfig();
    const int minutes = qBound(1, cfg ? cfg->telemetry_saving_interval : 10, kMaxRotationMinutes);
    m_telemRotateTimerId = startTimer(minutes * 60000, Qt::CoarseTimer);
    m_telemSaving = m_telemRotateTimerId != 0;
}

// ---- stream metadata and the information panel -----------------------------------------------

void Vistrel::OnSeiData(const void* data, int len, int codec)
{
    // Player thread: touches nothing of the window, only posts a copy of a record that checks.
    uint8_t record[kSeiTelemetryRecordSize];
    if (!ExtractSeiRecord(static_cast<const uint8_t*>(data), len, codec, record))
        return;
    void* block = AllocEventBlock(kSeiTelemetryRecordSize);
    if (!block)
        return;
    std::memcpy(block, record, kSeiTelemetryRecordSize);
    PostMainWindowEvent(EVT_SEI_RECORD, block, 0);
}

void Vistrel::ShowSeiTelemetry(const uint8_t* record97)
{
    if (!record97)
        return;
    // Same order as DecodeSeiRecord: the left column, then the right.
    Ui_ui_sei_info& u = m_uiSeiInfo;
    QLabel* const labels[kSeiFieldCount] = {
        u.label_2,  u.label_4,  u.label_6,  u.label_8,  u.label_10, u.label_12, u.label_14,
        u.label_33, u.label_35, u.label_37, u.label_45, u.label_47, u.label_49, u.label_51,
        u.label_61, u.label_63,
        u.label_16, u.label_18, u.label_20, u.label_22, u.label_24, u.label_26, u.label_28,
        u.label_30, u.label_39, u.label_41, u.label_43, u.label_53, u.label_55, u.label_57,
        u.label_59, u.label_65,
    };
    const SeiFieldTexts texts = DecodeSeiRecord(record97);
    for (int i = 0; i < kSeiFieldCount; ++i)
        labels[i]->setText(texts[size_t(i)].text);
}
