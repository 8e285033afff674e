#pragma once
// A PostgreSQL cluster of one test's own: made with initdb in a temporary folder,
// started with the settings the test needs (TLS, a standby) on a free port of
// 127.0.0.1, stopped and removed when the object goes. The tests that need one
// skip without the server's programs.

#include "toolrun.h"

#include <QStringList>
#include <QTemporaryDir>

namespace qor::test {

class OwnCluster {
public:
    OwnCluster();
    ~OwnCluster();
    OwnCluster(const OwnCluster &) = delete;
    OwnCluster &operator=(const OwnCluster &) = delete;

    // The newest installed server's programs; empty when there is none.
    static QString binDir();

    // initdb with trust authentication for the superuser postgres; false with *error.
    bool init(QString *error);
    // A standby of primary: its data copied by pg_basebackup -R, streaming from it.
    bool initStandbyOf(const OwnCluster &primary, QString *error);
    // Starts the server with "name=value" settings; listens on 127.0.0.1:port() and socketDir().
    bool start(const QStringList &settings, QString *error);
    void stop();

    int port() const { return port_; }
    QString socketDir() const { return dir_.filePath(QStringLiteral("sock")); }
    QString dataDir() const { return dir_.filePath(QStringLiteral("data")); }
    // A file in the cluster's folder, which the server's user may read.
    QString file(const QString &name) const { return dir_.filePath(name); }
    QString log() const;
    // Gives the folder's files to the server's user (after adding files to it).
    void handOver() const;
    // A program run as the server's user (postgres when the test runs as root).
    ToolRun runAsOwner(const QString &program, const QStringList &args) const;

private:
    QTemporaryDir dir_;
    int port_ = 0;
    bool started_ = false;
    bool prepareFolder(QString *error);
};

} // namespace qor::test
