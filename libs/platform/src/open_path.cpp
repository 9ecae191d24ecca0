#include "platform/open_path.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace platform {

bool openLocalPath(const QString& path, QObject* context, OpenFailed failed)
{
    auto fail = [&failed](OpenFailure why) {
        if (failed)
            failed(why);
        return false;
    };
    if (path.isEmpty())
        return fail(OpenFailure::EmptyPath);
    const QFileInfo info(path);
    if (!info.exists())
        return fail(OpenFailure::Missing);
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return fail(OpenFailure::NoOpener);

    auto* proc = new QProcess(context ? context : QCoreApplication::instance());
    // The handler the opener starts inherits these: it reads nothing from the station, and its
    // chatter goes nowhere; the opener's own complaints reach the station's log.
    proc->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    proc->setStandardInputFile(QProcess::nullDevice());
    proc->setStandardOutputFile(QProcess::nullDevice());
    QObject::connect(proc, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), proc,
                     [proc, failed](int code, QProcess::ExitStatus status) {
                         proc->deleteLater();
                         if ((status != QProcess::NormalExit || code != 0) && failed)
                             failed(OpenFailure::Refused);
                     });
    QObject::connect(proc, &QProcess::errorOccurred, proc, [proc, failed](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return; // a crash is reported by finished()
        proc->deleteLater();
        if (failed)
            failed(OpenFailure::NoOpener);
    });
    proc->start(opener, {info.absoluteFilePath()});
    return true;
}

} // namespace platform
