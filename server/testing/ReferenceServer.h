#pragma once

// Starts the reference server (server/run) on a free loopback port for integration tests and
// stops it again; plain HTTP or behind the TLS front with a CA made for this run.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QProcess;
class QTemporaryDir;

namespace qln::testing {

class ReferenceServer {
public:
    struct Options {
        bool tls = false;
        QString dataDir;          // empty: a fresh temporary folder, removed by the destructor
        QString clientProgram;    // offered as the client program ("../../win/qlnwin.zip")
        QStringList pluginDirs;   // trees copied into dist/plugins/common/ (offered to everyone)
        int workers = 4;          // php worker processes
        int startTimeoutMs = 30000;
    };

    ReferenceServer();
    explicit ReferenceServer(Options options);
    ~ReferenceServer();
    ReferenceServer(const ReferenceServer &) = delete;
    ReferenceServer &operator=(const ReferenceServer &) = delete;

    bool start(QString *error = nullptr);
    void stop();
    bool isRunning() const;

    QString baseUrl() const;      // "http://127.0.0.1:N/qln/" or "https://127.0.0.1:N/qln/"
    QString hostAddress() const;  // "127.0.0.1:N/qln", what a host record holds
    QString loginUrl(const QString &dbKey = QStringLiteral("demo")) const; // base + "login.php?DB_KEY=" + key
    int port() const;
    QString caFile() const;       // PEM of the test CA when tls, else empty
    QString dataDir() const;
    QString filesDir() const;     // files served by getfile.php and written by putfile.php
    QString distDir() const;      // files served by getplugin.php (win/, plugins/<lang>/)

    QList<QJsonObject> requestLog() const; // parsed request log lines so far
    void clearRequestLog();

    // Runs server/lib/admin.php on the data folder: "expire-sessions", "set-setting NAME VALUE",
    // "set-password LOGIN PASSWORD", "grant|revoke LOGIN APP SCR". False (and error) on failure.
    bool admin(const QStringList &arguments, QString *error = nullptr) const;

    static QString sourceDir();   // server/ in the source tree

private:
    Options m_options;
    std::unique_ptr<QTemporaryDir> m_tempDir;
    std::unique_ptr<QProcess> m_process;
    QString m_dataDir;
    QString m_baseUrl;
    int m_port = 0;
};

} // namespace qln::testing
