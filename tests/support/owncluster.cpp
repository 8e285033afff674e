/*
 * Manages a throwaway PostgreSQL cluster through the server's command-line programs: it finds the
 * newest installed programs, picks a free loopback port from a configured range, creates or copies
 * a data folder, and starts and stops the server with pg_ctl. init() or initStandbyOf() must come
 * before start(), since they pick the port and prepare the folder. When the test runs as root,
 * programs run as postgres and the folder is handed to that user, because the server programs
 * refuse to run as root. The destructor stops the server, which only acts after a successful
 * start.
 */
#include "owncluster.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qor::test {

namespace {

// Tests a port by binding it on loopback; the socket is closed at once, so the port is only known
// free at that moment.
bool portFree(int port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool free = ::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    ::close(s);
    return free;
}

// QOR_TEST_OWN_PGPORTS=FROM-TO: the ports this machine lets the tests' own clusters use.
int freePort()
{
    // The value splits at '-': the default tries 55412 through 55419 and returns the first
    // bindable one; a single number such as "55500" tries just that port.
    const QStringList range = qEnvironmentVariable("QOR_TEST_OWN_PGPORTS", QStringLiteral("55412-55419")).split(QLatin1Char('-'));
    const int from = range.value(0).toInt();
    const int to = range.size() > 1 ? range[1].toInt() : from;
    // A missing or non-numeric bound reads as 0, which the p > 0 test turns into no tries and a
    // result of 0.
    for (int p = from; p > 0 && p <= to; ++p)
        if (portFree(p))
            return p;
    return 0;
}

bool asRoot() { return ::geteuid() == 0; }

} // namespace

OwnCluster::OwnCluster() = default;

OwnCluster::~OwnCluster() { stop(); }

QString OwnCluster::binDir()
{
    QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Sorted by numeric value so folder 16 comes after 9, then walked from the highest; names that
    // are not numbers count as 0.
    std::sort(versions.begin(), versions.end(), [](const QString &a, const QString &b) { return a.toInt() < b.toInt(); });
    for (auto v = versions.crbegin(); v != versions.crend(); ++v) {
        const QString bin = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(*v);
        // A version folder without initdb, holding client programs only, is skipped.
        if (QFile::exists(bin + QStringLiteral("/initdb")))
            return bin;
    }
    return {};
}

ToolRun OwnCluster::runAsOwner(const QString &program, const QStringList &args) const
{
    // A name without a slash is looked up in the newest server's bin folder.
    const QString path = program.contains(QLatin1Char('/')) ? program : binDir() + QLatin1Char('/') + program;
    if (asRoot())
        return runTool(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), path} + args);
    return runTool(path, args);
}

void OwnCluster::handOver() const
{
    // Only as root; otherwise the running user already owns the files and is also the server's
    // user.
    if (asRoot())
        runTool(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("postgres:postgres"), dir_.path()});
}

bool OwnCluster::prepareFolder(QString *error)
{
    if (binDir().isEmpty()) {
        *error = QStringLiteral("no PostgreSQL server programs");
        return false;
    }
    port_ = freePort();
    if (!port_) {
        *error = QStringLiteral("no free port for a cluster (QOR_TEST_OWN_PGPORTS)");
        return false;
    }
    // The socket folder given to the server's -k must exist before start.
    QDir(dir_.path()).mkpath(QStringLiteral("sock"));
    // Hands the new folder to postgres, so initdb or pg_basebackup, run as that user, can write
    // the data folder.
    handOver();
    return true;
}

bool OwnCluster::init(QString *error)
{
    if (!prepareFolder(error))
        return false;
    // trust means no connection is asked for a password; the fixed C.UTF-8 locale keeps the
    // cluster independent of the machine's settings.
    const ToolRun r = runAsOwner(QStringLiteral("initdb"), {QStringLiteral("-D"), dataDir(), QStringLiteral("-A"), QStringLiteral("trust"),
                                                           QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("-E"),
                                                           QStringLiteral("UTF8"), QStringLiteral("--locale=C.UTF-8")});
    if (r.exitCode != 0)
        *error = QStringLiteral("initdb: ") + r.err + r.out;
    return r.exitCode == 0;
}

bool OwnCluster::initStandbyOf(const OwnCluster &primary, QString *error)
{
    if (!prepareFolder(error))
        return false;
    // primary must already be running; -R writes the settings that make this copy start as a
    // standby, and -X stream also copies the WAL made during the copy.
    const ToolRun r = runAsOwner(QStringLiteral("pg_basebackup"),
                                 {QStringLiteral("-D"), dataDir(), QStringLiteral("-R"), QStringLiteral("-h"), QStringLiteral("127.0.0.1"),
                                  QStringLiteral("-p"), QString::number(primary.port()), QStringLiteral("-U"), QStringLiteral("postgres"),
                                  QStringLiteral("-X"), QStringLiteral("stream"), QStringLiteral("--checkpoint=fast")});
    if (r.exitCode != 0)
        *error = QStringLiteral("pg_basebackup: ") + r.err + r.out;
    return r.exitCode == 0;
}

bool OwnCluster::start(const QStringList &settings, QString *error)
{
    // Listens on loopback TCP only; fsync=off speeds up test writes by skipping flushes to disk.
    QString options = QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off").arg(port_).arg(socketDir());
    for (const QString &s : settings)
        options += QStringLiteral(" -c ") + s;
    // -w waits up to 60 seconds for the server to accept connections, so success means it is
    // ready.
    const ToolRun r = runAsOwner(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), dataDir(), QStringLiteral("-l"), file(QStringLiteral("server.log")),
                                                           QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("-o"),
                                                           options, QStringLiteral("start")});
    started_ = r.exitCode == 0;
    if (!started_)
        *error = QStringLiteral("pg_ctl start: ") + r.err + r.out + log();
    return started_;
}

void OwnCluster::stop()
{
    if (!started_)
        return;
    // immediate mode stops without waiting for clients or a checkpoint, which a cluster to be
    // thrown away does not need.
    runAsOwner(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), dataDir(), QStringLiteral("-m"), QStringLiteral("immediate"),
                                         QStringLiteral("-w"), QStringLiteral("stop")});
    started_ = false;
}

QString OwnCluster::log() const
{
    QFile f(file(QStringLiteral("server.log")));
    // Empty when the server never wrote a log.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace qor::test
