// The program, qorreport and qordb against PostgreSQL servers of the test's own:
// one that speaks TLS with a certificate made here by openssl (each TLS mode of
// server.dat that must work works, each that must refuse refuses with the
// reason in Czech), and a hot standby streaming from a primary, on which the
// reports run and a login writes nothing. Skipped without the server's programs.

#include "app/password.h"
#include "app/serverconfig.h"
#include "app/session.h"
#include "owncluster.h"
#include "platform/scripted.h"
#include "toolrun.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTest>

using namespace qor;
using qor::test::OwnCluster;
using qor::test::ToolRun;
using qor::test::runTool;

namespace {

// The administrator's password. qordb init sets it, and every login, report run and tool run reads
// it from standard input.
const QString kPassword = QStringLiteral("heslo");
// The current year names the deals table qor<year> and is passed to qorreport as --year, so the
// data and the report always agree on it.
const QString kYear = QString::number(QDate::currentDate().year());

// Writes a program folder's server.dat for PostgreSQL with host:port and database qor. The extra
// lines are appended verbatim, so each must end with a newline. A folder that cannot be written
// stops the whole run through qFatal.
void writeServerDat(const QString &dir, const QString &host, const QString &extra = {})
{
    QDir().mkpath(dir);
    QFile f(QDir(dir).filePath(QStringLiteral("server.dat")));
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write server.dat in %s", qPrintable(dir));
    f.write(QStringLiteral("[MSSQL]\nQOR_Driver_Text=PostgreSQL\nQOR_hostname_Text=%1\nQOR_DataBase_Text=qor\n%2")
                .arg(host, extra)
                .toUtf8());
    // The report templates the program finds below its folder.
    QDir().mkpath(QDir(dir).filePath(QStringLiteral("print")));
    // The report templates are copied into print/ so that qorreport, run on this folder, finds the
    // predpoklady template.
    for (const QString &name : QDir(QStringLiteral(QOR_PRINT_DIR)).entryList({QStringLiteral("*.html")}))
        QFile::copy(QStringLiteral(QOR_PRINT_DIR "/") + name, QDir(dir).filePath(QStringLiteral("print/") + name));
}

// A database "qor" on the cluster, reached through its socket as the superuser.
bool createDatabase(const OwnCluster &c, QString *error)
{
    ConnectionSettings s;
    s.driver = Dialect::PostgreSQL;
    s.host = QStringLiteral("%1:%2").arg(c.socketDir()).arg(c.port());
    s.database = QStringLiteral("postgres");
    // Each helper uses its own connection name ("maker", "probe"), so their connections do not
    // replace one another.
    Connection conn(QStringLiteral("maker"));
    if (!conn.open(s, {})) {
        *error = conn.lastError();
        return false;
    }
    QSqlQuery q(conn.db());
    if (!q.exec(QStringLiteral("CREATE DATABASE qor"))) {
        *error = q.lastError().text();
        return false;
    }
    return true;
}

// A statement on the folder's database as the program connects to it.
QVariant scalar(const QString &dir, const QString &sql)
{
    const ServerConfig cfg = ServerConfig::fromIni(IniFile(QDir(dir).filePath(QStringLiteral("server.dat"))));
    Connection conn(QStringLiteral("probe"));
    if (!conn.open(cfg, dir))
        return QStringLiteral("<no connection: %1>").arg(conn.lastError());
    QSqlQuery q(conn.db());
    if (!q.exec(sql) || !q.next())
        return QStringLiteral("<error: %1>").arg(q.lastError().text());
    return q.value(0);
}

ToolRun qordb(const QStringList &args, const QByteArray &input = {})
{
    return runTool(QStringLiteral(QORDB_EXE), args, input);
}

// Runs the predpoklady report as EKONOM for kYear into the given PDF, with the password on
// standard input.
ToolRun qorreport(const QString &dir, const QString &pdf)
{
    return runTool(QStringLiteral(QORREPORT_EXE),
                   {dir, QStringLiteral("--login"), QStringLiteral("EKONOM"), QStringLiteral("--password-stdin"), QStringLiteral("--year"),
                    kYear, QStringLiteral("--report"), QStringLiteral("predpoklady"), QStringLiteral("--pdf"), pdf},
                   kPassword.toUtf8() + '\n');
}

// Failures are appended, not assigned, so in a chain joined by && the first failing call leaves
// its text and the later calls do not run.
bool openssl(const QStringList &args, QString *error)
{
    const ToolRun r = runTool(QStringLiteral("openssl"), args);
    if (r.exitCode != 0)
        *error += QStringLiteral("openssl %1: %2\n").arg(args.join(QLatin1Char(' ')), r.err);
    return r.exitCode == 0;
}

} // namespace

class TestPgServer : public QObject {
    Q_OBJECT
    OwnCluster tls_;
    // Empty means the TLS cases run. Otherwise tlsModes skips with this text.
    QString tlsSkip_;   // why the TLS cases cannot run

private slots:
    void initTestCase()
    {
        // PGUSER and PGCONNECT_TIMEOUT are read by libpq, also in the child processes qordb and
        // qorreport. Each connection attempt gives up after 20 seconds instead of hanging.
        qputenv("PGUSER", "postgres");
        qputenv("PGCONNECT_TIMEOUT", "20");
        // Missing programs skip without failing. The hot standby case checks the server programs
        // again on its own, since it does not need openssl.
        if (OwnCluster::binDir().isEmpty() || QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty()) {
            tlsSkip_ = QStringLiteral("needs the PostgreSQL server programs and openssl");
            return;
        }
        // A certificate authority, a certificate of the server for the name localhost
        // signed by it, and a second authority that signed nothing of this server.
        QString error;
        QVERIFY2(tls_.init(&error), qPrintable(error));
        auto f = [&](const char *name) { return tls_.file(QLatin1String(name)); };
        // A new unencrypted 2048-bit RSA key, so the server can read it without a passphrase.
        const QStringList key{QStringLiteral("-newkey"), QStringLiteral("rsa:2048"), QStringLiteral("-nodes")};
        // Two self-signed authorities valid for two days, and a signing request for the name
        // localhost. A failure at any step stops the chain and reports the accumulated openssl
        // errors.
        QVERIFY2(openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + key
                             + QStringList{QStringLiteral("-keyout"), f("ca.key"), QStringLiteral("-out"), f("ca.crt"),
                                           QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=Qorvena test CA")},
                         &error)
                     && openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + key
                                    + QStringList{QStringLiteral("-keyout"), f("other.key"), QStringLiteral("-out"), f("other.crt"),
                                                  QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                                                  QStringLiteral("/CN=Another CA")},
                                &error)
                     && openssl(QStringList{QStringLiteral("req")} + key
                                    + QStringList{QStringLiteral("-keyout"), f("server.key"), QStringLiteral("-out"), f("server.csr"),
                                                  QStringLiteral("-subj"), QStringLiteral("/CN=localhost")},
                                &error),
                 qPrintable(error));
        {
            QFile ext(f("server.ext"));
            QVERIFY(ext.open(QIODevice::WriteOnly));
            ext.write("subjectAltName=DNS:localhost\n");
        }
        // The server certificate is signed by ca.crt only, so a client trusting other.crt refuses
        // it. -CAcreateserial makes the serial file the first signing needs.
        QVERIFY2(openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), f("server.csr"), QStringLiteral("-CA"),
                          f("ca.crt"), QStringLiteral("-CAkey"), f("ca.key"), QStringLiteral("-CAcreateserial"), QStringLiteral("-out"),
                          f("server.crt"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"), f("server.ext")},
                         &error),
                 qPrintable(error));
        // PostgreSQL refuses a key file that group or others can read, so only the owner may.
        QFile::setPermissions(f("server.key"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        tls_.handOver();
        // The server starts with TLS on and the certificate and key made above.
        QVERIFY2(tls_.start({QStringLiteral("ssl=on"), QStringLiteral("ssl_cert_file=") + f("server.crt"),
                             QStringLiteral("ssl_key_file=") + f("server.key")},
                            &error),
                 qPrintable(error));
        QVERIFY2(createDatabase(tls_, &error), qPrintable(error));

        // qordb makes the tables over TLS, verifying the server as server.dat will.
        QTemporaryDir made;
        const ToolRun init = qordb({QStringLiteral("init"), made.path(), QStringLiteral("--driver"), QStringLiteral("postgresql"),
                                    QStringLiteral("--host"), QStringLiteral("localhost:%1").arg(tls_.port()), QStringLiteral("--database"),
                                    QStringLiteral("qor"), QStringLiteral("--admin"), QStringLiteral("EKONOM"), QStringLiteral("--password-stdin"),
                                    QStringLiteral("--sslmode"), QStringLiteral("verify-full"), QStringLiteral("--sslrootcert"), f("ca.crt")},
                                   kPassword.toUtf8() + '\n');
        QVERIFY2(init.exitCode == 0, qPrintable(init.err));
        // qordb writes the mode and the CA path it was given into server.dat.
        const ServerConfig written = ServerConfig::fromIni(IniFile(QDir(made.path()).filePath(QStringLiteral("server.dat"))));
        QCOMPARE(written.sslMode, QStringLiteral("verify-full"));
        QCOMPARE(written.sslRootCert, f("ca.crt"));
    }

    // Each row a server.dat: the host name it connects to, the mode, the CA file (in
    // the program folder, named relative to it), and what the user is told; empty when it works.
    void tlsModes_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("ca");
        QTest::addColumn<QString>("refusal");
        // The refusal for a name mismatch quotes the host that was used, here 127.0.0.1.
        const QString otherName = QStringLiteral("nepatří k názvu serveru \"127.0.0.1\"");
        const QString otherCa = QStringLiteral("nevystavila certifikační autorita ze souboru");
        QTest::newRow("verify-full, the certificate's name") << "localhost" << "verify-full" << "ca.crt" << "";
        QTest::newRow("verify-full, another name of the server") << "127.0.0.1" << "verify-full" << "ca.crt" << otherName;
        QTest::newRow("verify-ca, another name of the server") << "127.0.0.1" << "verify-ca" << "ca.crt" << "";
        // require encrypts without verifying anything, so it works with no CA file.
        QTest::newRow("require without a CA") << "127.0.0.1" << "require" << "" << "";
        QTest::newRow("verify-full, another CA") << "localhost" << "verify-full" << "other.crt" << otherCa;
        QTest::newRow("verify-ca, another CA") << "localhost" << "verify-ca" << "other.crt" << otherCa;
        // missing.crt does not exist in the cluster's folder, so the copy fails and server.dat
        // names a file that is absent.
        QTest::newRow("verify-full, no CA file") << "localhost" << "verify-full" << "missing.crt"
                                                 << "Soubor s certifikátem certifikační autority";
    }
    void tlsModes()
    {
        if (!tlsSkip_.isEmpty())
            QSKIP(qPrintable(tlsSkip_));
        QFETCH(QString, host);
        QFETCH(QString, mode);
        QFETCH(QString, ca);
        QFETCH(QString, refusal);
        QTemporaryDir dir;
        QString extra = QStringLiteral("QOR_SSLMode_Text=%1\n").arg(mode);
        if (!ca.isEmpty()) {
            // The CA file sits in the program folder and server.dat names it relative to that
            // folder.
            QFile::copy(tls_.file(ca), dir.filePath(ca));
            extra += QStringLiteral("QOR_SSLRootCert_Text=%1\n").arg(ca);
        }
        writeServerDat(dir.path(), QStringLiteral("%1:%2").arg(host).arg(tls_.port()), extra);

        // The program's start.
        ScriptedMessages messages;
        ScriptedClock clock;
        {
            // The block ends the session and closes its connection before qorreport and qordb use
            // the same folder.
            Session session(messages, clock, QStringLiteral("tls"));
            const Session::Start started = session.start(dir.path());
            if (refusal.isEmpty()) {
                QVERIFY2(started == Session::Start::Ok && session.connected(), qPrintable(messages.texts().join('\n')));
                QCOMPARE(session.login(QStringLiteral("EKONOM"), kPassword), Session::Login::Success);
                QSqlQuery q(session.connection().db());
                // pg_stat_ssl for the session's own backend shows whether this very connection is
                // encrypted, including in require mode.
                QVERIFY(q.exec(QStringLiteral("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()")) && q.next());
                QVERIFY2(q.value(0).toBool(), "the connection is not encrypted");
            } else {
                // A refused start shows exactly one message, with the reason and the driver's own
                // report after "Hlášení ovladače:".
                QCOMPARE(started, Session::Start::NotConnected);
                QCOMPARE(messages.shown.size(), 1);
                QVERIFY2(messages.shown[0].text.contains(refusal), qPrintable(messages.shown[0].text));
                QVERIFY(messages.shown[0].text.contains(QStringLiteral("Hlášení ovladače:")));
            }
        }

        // qorreport and qordb read the same file.
        const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
        // Both tools run for every row. They must succeed and fail in the same rows as the session
        // did.
        const ToolRun report = qorreport(dir.path(), pdf);
        const ToolRun upgrade = qordb({QStringLiteral("upgrade"), dir.path()});
        if (refusal.isEmpty()) {
            QVERIFY2(report.exitCode == 0 && QFile::exists(pdf), qPrintable(report.err));
            QVERIFY2(upgrade.exitCode == 0, qPrintable(upgrade.err));
        } else {
            // On refusal each tool exits with 1, writes the same reason to standard error, and
            // makes no PDF.
            QCOMPARE(report.exitCode, 1);
            QVERIFY2(report.err.contains(refusal), qPrintable(report.err));
            QVERIFY(!QFile::exists(pdf));
            QCOMPARE(upgrade.exitCode, 1);
            QVERIFY2(upgrade.err.contains(refusal), qPrintable(upgrade.err));
        }
    }

    // Reports on a hot standby: what the primary commits arrives, qorreport reads it,
    // and a login with a password still stored as typed writes nothing there (the
    // standby would refuse it), while the same login on the primary stores the hash.
    void reportsOnHotStandby()
    {
        if (OwnCluster::binDir().isEmpty())
            QSKIP("needs the PostgreSQL server programs");
        // Two plain clusters without TLS: the primary, and a standby copied from it after its
        // first deal.
        OwnCluster primary, standby;
        QString error;
        QVERIFY2(primary.init(&error) && primary.start({}, &error) && createDatabase(primary, &error), qPrintable(error));
        QTemporaryDir primaryDir, standbyDir;
        const ToolRun init = qordb({QStringLiteral("init"), primaryDir.path(), QStringLiteral("--driver"), QStringLiteral("postgresql"),
                                    QStringLiteral("--host"), QStringLiteral("127.0.0.1:%1").arg(primary.port()), QStringLiteral("--database"),
                                    QStringLiteral("qor"), QStringLiteral("--admin"), QStringLiteral("EKONOM"), QStringLiteral("--password-stdin")},
                                   kPassword.toUtf8() + '\n');
        QVERIFY2(init.exitCode == 0, qPrintable(init.err));
        // %1 is the year and is used twice, in the table name and in the date. %2 is the buyer.
        const QString insertDeal = QStringLiteral("INSERT INTO qor%1 (PROVOZ, PRODEJCE, ODBERATEL, DATUM) VALUES ('S', 'Jan Novák', '%2', '%1-03-01')");
        // The password as the first version of the program stored it: the next login hashes it.
        QCOMPARE(scalar(primaryDir.path(), QStringLiteral("WITH u AS (UPDATE pass SET PASS = 'heslo' RETURNING 1) SELECT count(*) FROM u")).toInt(), 1);
        QCOMPARE(scalar(primaryDir.path(), QStringLiteral("WITH i AS (") + insertDeal.arg(kYear, QStringLiteral("Před kopií s.r.o."))
                                               + QStringLiteral(" RETURNING 1) SELECT count(*) FROM i")).toInt(), 1);

        // hot_standby=on lets the standby answer reads while it replays the primary.
        QVERIFY2(standby.initStandbyOf(primary, &error) && standby.start({QStringLiteral("hot_standby=on")}, &error), qPrintable(error));
        writeServerDat(standbyDir.path(), QStringLiteral("127.0.0.1:%1").arg(standby.port()));
        // Confirms that the standby folder really reaches a server in recovery.
        QCOMPARE(scalar(standbyDir.path(), QStringLiteral("SELECT pg_is_in_recovery()")).toBool(), true);
        // This deal is inserted after the copy, so it can reach the standby only by streaming.
        QCOMPARE(scalar(primaryDir.path(), QStringLiteral("WITH i AS (") + insertDeal.arg(kYear, QStringLiteral("Po kopii a.s."))
                                               + QStringLiteral(" RETURNING 1) SELECT count(*) FROM i")).toInt(), 1);
        // Retries for up to 60 seconds until the standby sees both deals.
        QTRY_COMPARE_WITH_TIMEOUT(scalar(standbyDir.path(), QStringLiteral("SELECT count(*) FROM qor") + kYear).toInt(), 2, 60000);

        ScriptedMessages messages;
        ScriptedClock clock;
        {
            Session session(messages, clock, QStringLiteral("standby"));
            QCOMPARE(session.start(standbyDir.path()), Session::Start::Ok);
            // The standby connection reports read-only. Login must still succeed while leaving the
            // plain password unchanged.
            QVERIFY(session.connection().readOnly());
            QCOMPARE(session.login(QStringLiteral("EKONOM"), kPassword), Session::Login::Success);
        }
        // The same messages object serves both sessions. The standby part must have shown nothing.
        QVERIFY2(messages.shown.isEmpty(), qPrintable(messages.texts().join('\n')));
        const QString pdf = standbyDir.filePath(QStringLiteral("standby.pdf"));
        const ToolRun report = qorreport(standbyDir.path(), pdf);
        QVERIFY2(report.exitCode == 0 && QFile::exists(pdf), qPrintable(report.err));
        // pdftotext is optional. When present, it checks that the report holds the deals from
        // before and after the copy.
        if (!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
            const ToolRun text = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
            QVERIFY2(text.out.contains(QStringLiteral("Před kopií s.r.o.")) && text.out.contains(QStringLiteral("Po kopii a.s.")),
                     qPrintable(text.out));
        }
        // Nothing was sent that the standby refused.
        QVERIFY2(!standby.log().contains(QStringLiteral("read-only transaction")), qPrintable(standby.log()));
        // The password on the primary is still plain after the standby login.
        QCOMPARE(scalar(primaryDir.path(), QStringLiteral("SELECT PASS FROM pass")).toString(), QStringLiteral("heslo"));

        {
            // The same login on the writable primary replaces the plain password with a hash.
            Session session(messages, clock, QStringLiteral("primary"));
            QCOMPARE(session.start(primaryDir.path()), Session::Start::Ok);
            QVERIFY(!session.connection().readOnly());
            QCOMPARE(session.login(QStringLiteral("EKONOM"), kPassword), Session::Login::Success);
        }
        QVERIFY(password::isHash(scalar(primaryDir.path(), QStringLiteral("SELECT PASS FROM pass")).toString()));
    }
};

QTEST_GUILESS_MAIN(TestPgServer)
#include "tst_pgserver.moc"
