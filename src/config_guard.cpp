#include "config_guard.h"
#include "station_files.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QPointer>
#include <QSettings>
#include <QTimer>
#include <QTranslator>
#include <QWidget>

#include "MyAppConfig.h"
#include "MyMessageBox.h"

namespace {

// The texts' translation context, where the translation tools can see it.
struct ConfigFile {
    Q_DECLARE_TR_FUNCTIONS(ConfigFile)
};

// At most this many repaired entries are listed; the rest are counted.
const int kListed = 3;

} // namespace

ConfigFileClaim::ConfigFileClaim(const QString& configPath)
    : m_configPath(configPath), m_lock(lockPath(configPath))
{
    // A live station's lock never goes stale by age, only when its process is gone.
    m_lock.setStaleLockTime(0);
}

QString ConfigFileClaim::lockPath(const QString& configPath)
{
    // The file's full path with links resolved; a file not made yet by its folder's.
    const QFileInfo file(configPath);
    QString full = file.canonicalFilePath();
    if (full.isEmpty()) {
        const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
        full = folder.isEmpty() ? file.absoluteFilePath() : folder + QLatin1Char('/') + file.fileName();
    }
    const QByteArray key = QCryptographicHash::hash(full.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QDir(QDir::tempPath())
        .filePath(QStringLiteral("vistrel-%1-%2.station.lock").arg(file.fileName().left(40), QString::fromLatin1(key)));
}

ConfigFileClaim::Result ConfigFileClaim::claim()
{
    if (m_lock.tryLock(0))
        return Claimed;
    switch (m_lock.error()) {
    case QLockFile::LockFailedError:
        return HeldByOther;
    case QLockFile::PermissionError:
    case QLockFile::UnknownError:
    case QLockFile::NoError:
        break;
    }
    qWarning() << "no lock file" << lockPath(m_configPath) << "for" << m_configPath << "(error" << int(m_lock.error())
               << ")";
    return NotClaimable;
}

qint64 ConfigFileClaim::holderPid() const
{
    qint64 pid = 0;
    QString host, app;
    return m_lock.getLockInfo(&pid, &host, &app) ? pid : 0;
}

void TellConfigFileHeld(const ConfigFileClaim& claim)
{
    const qint64 pid = claim.holderPid();
    qWarning().noquote() << "configuration file" << claim.configPath() << "is in use by process" << pid
                         << ": this station does not start";
    // No window has applied the configured language yet: the box follows the file's language.
    QSettings file(claim.configPath(), QSettings::IniFormat);
    const bool english = file.value(QStringLiteral("common/language")).toInt() == 1;
    QTranslator own, qt;
    if (english && own.load(station_files::path(QStringLiteral("translations/Translation_en.qm"))))
        QCoreApplication::installTranslator(&own);
    if (!english && qt.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::location(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qt);
    QString text = ConfigFile::tr("另一个站点正在使用配置文件：\n%1\n").arg(QDir::toNativeSeparators(claim.configPath()));
    if (pid > 0)
        text += ConfigFile::tr("（进程 %1）\n").arg(pid);
    text += ConfigFile::tr("两个站点会互相覆盖设置，本站点不启动。");
    MyMessageBox::information(nullptr, ConfigFile::tr("警告"), text);
}

QString ConfigProblemText(const MyAppConfig& config)
{
    // The box is small: a few repairs are named, the log has them all.
    const QString file = QDir::toNativeSeparators(config.fileName());
    const bool writable = config.writable();
    const int listed = writable ? kListed : 1;
    QStringList parts;
    const QStringList repairs = config.repairs();
    if (!repairs.isEmpty()) {
        QStringList lines = repairs.mid(0, listed);
        if (repairs.size() > listed)
            lines << ConfigFile::tr("……另有 %1 项（见日志）").arg(repairs.size() - listed);
        parts << ConfigFile::tr("配置文件已损坏，已改为默认值或允许范围内的值：\n%1\n%2").arg(file, lines.join(QLatin1Char('\n')));
    }
    if (!writable)
        parts << ConfigFile::tr("配置文件无法写入：\n%1\n本次运行中更改的设置将不会保存。").arg(file);
    return parts.join(QLatin1Char('\n'));
}

void TellConfigProblems(QWidget* window, const MyAppConfig& config)
{
    const QString text = ConfigProblemText(config);
    if (text.isEmpty())
        return;
    qWarning().noquote() << text;
    const QPointer<QWidget> owner(window);
    QTimer::singleShot(0, window, [owner, text]() {
        if (owner)
            MyMessageBox::information(owner, ConfigFile::tr("警告"), text);
    });
}
