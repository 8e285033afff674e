/*
 * Tests the update check and its helpers. Each test builds fake program files, installer packages
 * and folders in temporary directories. Version comparison is checked both through isNewer and
 * through check on real files. The update offer runs with ScriptedMessages and ScriptedShell,
 * which record what would be shown, opened or started, so results are read back from them. Further
 * tests cover reading the version mark, choosing the program folder, finding shipped files and
 * opening the manual.
 */
#include "app/programfiles.h"
#include "app/update.h"
#include "platform/scripted.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace qor;

// Each private slot is one Qt Test case, and a slot named with _data supplies rows to the slot of
// the same name without the suffix.
class TestUpdate : public QObject {
    Q_OBJECT

    // A program file whose bytes hold the given version mark (none when empty).
    static QString writeProgram(const QString &folder, const QByteArray &version, const QString &name = update::programFileName())
    {
        const QString path = QDir(folder).filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        // The explicit length 14 is exactly the characters of the two joined literals, so no
        // terminating zero is written before the marker copies.
        f.write(QByteArray("\x7f" "ELF some code", 14));
        // The reader's own copy of the marker, as in every program that checks versions.
        f.write(QByteArray(update::kVersionMarker) + '\0' + "more code");
        // When version is empty, the only marker in the file is the bare one followed by '\0', and
        // versionText must still report kNoVersion for it (see versionOfProgramFiles).
        if (!version.isEmpty())
            f.write(QByteArray(update::kVersionMarker) + version + '\0');
        f.write("tail");
        return path;
    }
    // The installer package beside it, as a whole copy leaves it.
    static void writePackage(const QString &folder)
    {
        QFile f(QDir(folder).filePath(update::installerFileName()));
        f.open(QIODevice::WriteOnly);
        // Only a non-empty regular file under installerFileName is needed here; offerOfTheFolder
        // separately tests the missing, empty and directory cases.
        f.write("!<arch>\ndebian-binary   ");
    }

private slots:
    void decision_data()
    {
        QTest::addColumn<QString>("running");
        QTest::addColumn<QString>("offered");
        QTest::addColumn<bool>("install");
        QTest::newRow("one build newer") << "10.3.0.0" << "10.3.0.1" << true;
        // Compared as numbers: 9 is older than 10 although its character sorts later.
        QTest::newRow("older by number, later by character") << "10.3.0.0" << "9.0.0.0" << false;
        QTest::newRow("newer by number, earlier by character") << "9.0.0.0" << "10.0.0.0" << true;
        QTest::newRow("equal") << "10.3.0.0" << "10.3.0.0" << false;
        // A file without a version would otherwise install itself at every start.
        QTest::newRow("offered file without version") << "10.3.0.0" << update::kNoVersion << false;
        QTest::newRow("running file without version") << update::kNoVersion << "10.3.0.0" << false;
        QTest::newRow("minor beats build") << "1.2.9.9" << "1.3.0.0" << true;
        // Here "2.0.0" is refused even though 2 > 1, because it has only three numbers.
        QTest::newRow("three numbers") << "1.0.0.0" << "2.0.0" << false;
        QTest::newRow("not a number") << "1.0.0.0" << "2.0.0.x" << false;
        QTest::newRow("signed number") << "1.0.0.0" << "+2.0.0.0" << false;
    }
    void decision()
    {
        QFETCH(QString, running);
        QFETCH(QString, offered);
        QFETCH(bool, install);
        QCOMPARE(update::isNewer(running, offered), install);

        // The same through the files of a real update folder.
        QTemporaryDir here, folder;
        // kNoVersion maps to an empty version, so the file gets only the bare marker; check must
        // then give the same answer as isNewer gave on the strings.
        const QString program = writeProgram(here.path(), running == update::kNoVersion ? QByteArray() : running.toLatin1(), QStringLiteral("running"));
        writeProgram(folder.path(), offered == update::kNoVersion ? QByteArray() : offered.toLatin1());
        // A whole package is written so that the only difference between rows is the two versions.
        writePackage(folder.path());
        const update::Decision d = update::check(program, folder.path());
        QCOMPARE(d.install, install);
    }

    // A newer program whose package is not there whole (a folder still being copied) or
    // whose installer does not start: said once, and the program goes on instead of
    // ending at every start.
    void offerOfTheFolder_data()
    {
        // "missing" writes no package, "empty" creates a zero-length file, and "folder" makes a
        // directory with the installer's name.
        QTest::addColumn<QString>("package");   // whole, missing, empty, folder
        QTest::addColumn<QByteArray>("offered");
        QTest::addColumn<bool>("starts");
        QTest::addColumn<bool>("ends");
        QTest::addColumn<QStringList>("said");
        const QStringList none;
        const QStringList installing{update::kNewVersionMessage};
        const QStringList unusable{QStringLiteral("chybí nebo jej nelze otevřít")};
        const QStringList notStarted{update::kNewVersionMessage, QStringLiteral("nelze spustit")};
        QTest::newRow("whole package") << "whole" << QByteArray("2.0.0.0") << true << true << installing;
        QTest::newRow("package missing") << "missing" << QByteArray("2.0.0.0") << true << false << unusable;
        QTest::newRow("package empty") << "empty" << QByteArray("2.0.0.0") << true << false << unusable;
        QTest::newRow("package is a folder") << "folder" << QByteArray("2.0.0.0") << true << false << unusable;
        // The package is whole but the scripted shell fails. Both the new-version message and the
        // start failure are shown, and offer returns false, so the program keeps running.
        QTest::newRow("installer does not start") << "whole" << QByteArray("2.0.0.0") << false << false << notStarted;
        // The running version equals the offered one, so nothing is said and nothing is started,
        // even though the package is absent.
        QTest::newRow("not newer, package missing") << "missing" << QByteArray("1.0.0.0") << true << false << none;
    }
    void offerOfTheFolder()
    {
        QFETCH(QString, package);
        QFETCH(QByteArray, offered);
        QFETCH(bool, starts);
        QFETCH(bool, ends);
        QFETCH(QStringList, said);
        QTemporaryDir here, folder;
        const QString program = writeProgram(here.path(), "1.0.0.0", QStringLiteral("running"));
        writeProgram(folder.path(), offered);
        const QString packageFile = QDir(folder.path()).filePath(update::installerFileName());
        if (package == QLatin1String("whole"))
            writePackage(folder.path());
        else if (package == QLatin1String("empty"))
            QVERIFY(QFile(packageFile).open(QIODevice::WriteOnly));
        else if (package == QLatin1String("folder"))
            QVERIFY(QDir(folder.path()).mkdir(update::installerFileName()));

        ScriptedMessages messages;
        ScriptedShell shell;
        // shell.result scripts whether opening or starting the installer succeeds.
        shell.result = starts;
        // offer takes check's decision and returns whether the program should end so that the
        // installer can run.
        QCOMPARE(update::offer(update::check(program, folder.path()), folder.path(), messages, shell), ends);
        QCOMPARE(messages.shown.size(), said.size());
        // Each expected text is matched as a substring of the message at the same position, in
        // order, so wording around it may change.
        for (qsizetype k = 0; k < said.size(); ++k)
            QVERIFY2(messages.shown[k].text.contains(said[k]), qPrintable(messages.shown[k].text));
        // What went wrong names the package and both versions, so that somebody can mend the folder.
        if (!ends && !said.isEmpty()) {
            const QString last = messages.shown.last().text;
            // The path is compared in native separators because the message shows it that way.
            QVERIFY2(last.contains(QDir::toNativeSeparators(packageFile)) && last.contains(QStringLiteral("2.0.0.0"))
                         && last.contains(QStringLiteral("1.0.0.0")),
                     qPrintable(last));
            QCOMPARE(messages.shown.last().kind, MsgKind::Warning);
        }
        // The installer is started only with a package there is to read.
        const bool started = said.contains(update::kNewVersionMessage);
        // Whichever way the platform launches the installer, there is exactly one launch when the
        // new-version message was shown. For example, "installer does not start" counts 1, while
        // "package missing" counts 0.
        QCOMPARE(shell.opened.size() + shell.started.size(), started ? 1 : 0);
    }

    void versionOfProgramFiles()
    {
        QTemporaryDir dir;
        QCOMPARE(update::versionText(writeProgram(dir.path(), "10.3.0.0", QStringLiteral("a"))), QStringLiteral("10.3.0.0"));
        QCOMPARE(update::versionText(writeProgram(dir.path(), {}, QStringLiteral("b"))), update::kNoVersion);
        // A path that does not exist yields kNoVersion rather than an error.
        QCOMPARE(update::versionText(dir.filePath(QStringLiteral("missing"))), update::kNoVersion);
        // The program we build carries the project's version.
        QCOMPARE(update::versionText(QStringLiteral(QOR_EXE)), QStringLiteral(QOR_VERSION_TEXT));
    }

    void markAcrossReadPieces()
    {
        // The file is read in pieces of 1 MiB: a mark cut anywhere by a piece's end is still found.
        QTemporaryDir dir;
        const QByteArray mark = QByteArray(update::kVersionMarker) + "12.0.3.4" + '\0';
        // Each pass starts the mark cut bytes before the 1 MiB boundary. For example, with cut = 3
        // the first three mark bytes end the first piece and the rest begin the next. With cut = 0
        // the mark opens the second piece.
        for (qsizetype cut = 0; cut <= mark.size(); cut += 3) {
            QFile f(dir.filePath(QStringLiteral("p")));
            // Truncate rewrites the same file on every pass, so the mark is always at the position
            // set by the current cut.
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QByteArray((1 << 20) - cut, 'x') + mark + QByteArray(100, 'y'));
            f.close();
            QCOMPARE(update::versionText(f.fileName()), QStringLiteral("12.0.3.4"));
        }
    }

    void nothingWithoutProgramFile()
    {
        QTemporaryDir here, empty;
        const QString program = writeProgram(here.path(), "1.0.0.0", QStringLiteral("running"));
        // An empty folder path, a missing folder, and a folder without the program file all give
        // no install.
        QVERIFY(!update::check(program, {}).install);
        QVERIFY(!update::check(program, empty.filePath(QStringLiteral("unreachable"))).install);
        QVERIFY(!update::check(program, empty.path()).install);
        // A folder named like the program file is not one.
        QDir(empty.path()).mkdir(update::programFileName());
        QVERIFY(!update::check(program, empty.path()).install);
    }

    void installerOfTheFolder()
    {
        ScriptedShell shell;
        // A platform-independent path is passed so the expected installer paths can be written
        // literally.
        QVERIFY(update::startInstaller(shell, QStringLiteral("/srv/update")));
#ifdef Q_OS_WIN
        QCOMPARE(shell.started, (QList<QStringList>{{QStringLiteral("/srv/update/zuviv.msi"), QStringLiteral("/passive"), QStringLiteral("/norestart")}}));
#else
        QCOMPARE(shell.opened, QStringList{QStringLiteral("/srv/update/zuviv.deb")});
        QVERIFY(shell.started.isEmpty());
#endif
    }

    void programFolders()
    {
        QTemporaryDir root;
        QDir r(root.path());
        for (const char *d : {"set", "bare", "home", "home/Qorvena", "emptyhome"})
            r.mkpath(QString::fromLatin1(d));
        for (const char *f : {"set/server.dat", "home/Qorvena/server.dat"}) {
            QFile file(r.filePath(QString::fromLatin1(f)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const QString set = r.filePath(QStringLiteral("set")), bare = r.filePath(QStringLiteral("bare"));
        const QString home = r.filePath(QStringLiteral("home")), emptyHome = r.filePath(QStringLiteral("emptyhome"));
        // Named on the command line: taken as given, relative to the current folder.
        QCOMPARE(programFolder({QStringLiteral("../set")}, bare, home), QDir::cleanPath(set));
        QCOMPARE(programFolder({}, set, home), set);
        // Started from the menu in a folder that is not set up.
        QCOMPARE(programFolder({}, bare, home), r.filePath(QStringLiteral("home/Qorvena")));
        // When neither the current folder nor the home is set up, or no home is given, the current
        // folder is kept.
        QCOMPARE(programFolder({}, bare, emptyHome), bare);
        QCOMPARE(programFolder({}, bare, {}), bare);
    }

    void shippedFiles()
    {
        QTemporaryDir root;
        QDir r(root.path());
        r.mkpath(QStringLiteral("prefix/bin"));
        r.mkpath(QStringLiteral("prefix/share/qorvena/Help"));
        r.mkpath(QStringLiteral("own/Help"));
        r.mkpath(QStringLiteral("plain"));
        for (const char *f : {"prefix/share/qorvena/Help/index.html", "own/Help/index.html"}) {
            QFile file(r.filePath(QString::fromLatin1(f)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const QString bin = r.filePath(QStringLiteral("prefix/bin"));
        const QString help = QStringLiteral("Help/index.html");
        // The file is found first in the given program folder. Otherwise it is looked for under
        // share beside the binary folder's parent.
        QCOMPARE(shippedFile(help, r.filePath(QStringLiteral("own")), bin), r.filePath(QStringLiteral("own/Help/index.html")));
        QCOMPARE(shippedFile(help, r.filePath(QStringLiteral("plain")), bin), r.filePath(QStringLiteral("prefix/share/qorvena/Help/index.html")));
        // The binary folder has no share tree beside it, so the lookup yields an empty string.
        QCOMPARE(shippedFile(help, r.filePath(QStringLiteral("plain")), r.filePath(QStringLiteral("plain"))), QString());
    }

    // The manual opens through the shell; missing, or with no program for HTML, it is said.
    void helpOpensOrSays_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<bool>("viewer");
        QTest::addColumn<QString>("said");
        QTest::newRow("opened") << true << true << QString();
        QTest::newRow("no program for HTML") << true << false << "pro soubory html není nastaven žádný program";
        QTest::newRow("manual missing") << false << true << "nebyl nalezen";
    }
    void helpOpensOrSays()
    {
        QFETCH(bool, present);
        QFETCH(bool, viewer);
        QFETCH(QString, said);
        QTemporaryDir dir;
        QDir(dir.path()).mkdir(QStringLiteral("Help"));
        const QString index = dir.filePath(QStringLiteral("Help/index.html"));
        if (present)
            QVERIFY(QFile(index).open(QIODevice::WriteOnly));
        ScriptedShell shell;
        shell.result = viewer;
        ScriptedMessages messages;
        // openHelp returns true only when the manual was opened, which here is the row with no
        // expected text.
        QCOMPARE(openHelp(dir.path(), dir.path(), shell, messages), said.isEmpty());
        // The shell is asked to open the index only when it exists; a missing manual is reported
        // without any open attempt.
        QCOMPARE(shell.opened, present ? QStringList{index} : QStringList());
        // Each failure shows exactly one message, and it names index.html so the user knows which
        // file is missing or cannot be shown.
        QCOMPARE(messages.shown.size(), said.isEmpty() ? 0 : 1);
        if (!said.isEmpty())
            QVERIFY2(messages.shown[0].text.contains(said) && messages.shown[0].text.contains(QStringLiteral("index.html")),
                     qPrintable(messages.shown[0].text));
    }
};

// Runs the tests without a GUI application. The moc include that follows is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestUpdate)
#include "tst_update.moc"
