#pragma once
// What the station tells the operator about its configuration file: a second station on the
// same file is refused (both would write it at exit, the last one's settings winning without a
// word), and a file that was damaged or cannot be written is said once at start-up.
#include <QLockFile>
#include <QString>

class MyAppConfig;
class QWidget;

// This station's hold on its configuration file: a lock file, kept for the whole run, holding
// the station's process id. It lies in the system's temporary folder, where it can be made
// whatever the configuration file's folder allows (a read-only folder, a file of another
// user's), and is named by the file's full path with links resolved, so every name of one file
// finds the same lock. A lock left by a station that ended without removing it (killed,
// crashed) is taken over.
class ConfigFileClaim {
public:
    enum Result {
        Claimed,      // this station holds the file
        HeldByOther,  // another running station holds it
        NotClaimable, // no lock file can be made (the temporary folder refuses it)
    };

    explicit ConfigFileClaim(const QString& configPath);
    Result claim();
    // The process id of the station that holds the file (after HeldByOther), 0 when unknown.
    qint64 holderPid() const;
    QString configPath() const { return m_configPath; }
    // The lock file of a configuration file.
    static QString lockPath(const QString& configPath);

private:
    QString m_configPath;
    QLockFile m_lock;
};

// The box that refuses a second station on the same file.
void TellConfigFileHeld(const ConfigFileClaim& claim);

// Once the event loop runs, one "警告" box over `window` when the configuration was repaired on
// load or cannot be written; nothing for a sound, writable file.
void TellConfigProblems(QWidget* window, const MyAppConfig& config);

// The box's text, empty when there is nothing to tell.
QString ConfigProblemText(const MyAppConfig& config);
