/*
 * Finds the program's folder and its shipped files, opens the manual through Shell and reports
 * failures through Messages, and names the temporary folder. openHelp relies on shippedFile for
 * its lookup; programFolder, shippedFile and programTempFolder only compute paths and create
 * nothing.
 */
#include "app/programfiles.h"
#include "platform/messages.h"
#include "platform/shell.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace qor {

QString programFolder(const QStringList &arguments, const QString &current, const QString &home)
{
    // A folder given on the command line wins even if it is not set up; a relative one is resolved
    // against current and cleaned, so "../q" from /home/a gives /home/q.
    if (!arguments.isEmpty())
        return QDir::cleanPath(QDir(current).absoluteFilePath(arguments.first()));
    auto setUp = [](const QString &dir) { return QFileInfo(QDir(dir).filePath(QStringLiteral("server.dat"))).isFile(); };
    if (setUp(current))
        return current;
    const QString own = QDir(home).filePath(QStringLiteral("Qorvena"));
    // An empty home is skipped, since the path would then be a relative "Qorvena".
    if (!home.isEmpty() && setUp(own))
        return own;
    return current;
}

QString shippedFile(const QString &relativePath, const QString &programDir, const QString &applicationDir)
{
    const QString candidates[] = {
        QDir(programDir).filePath(relativePath),
        QDir(applicationDir).filePath(QStringLiteral("../share/qorvena/") + relativePath),
    };
    // The first candidate that is a file wins; its path is made absolute and cleaned, so
    // "bin/../share/qorvena/Help/index.html" comes back without the "..".
    for (const QString &c : candidates)
        if (QFileInfo(c).isFile())
            return QDir::cleanPath(QFileInfo(c).absoluteFilePath());
    return {};
}

bool openHelp(const QString &programDir, const QString &applicationDir, Shell &shell, Messages &messages)
{
    const QString relative = QStringLiteral("Help/index.html");
    const QString index = shippedFile(relative, programDir, applicationDir);
    if (index.isEmpty()) {
        messages.show(texts::kHelpMissing.arg(QDir::toNativeSeparators(relative)), MsgKind::Warning);
        return false;
    }
    if (!shell.open(index)) {
        messages.show(texts::kHelpNotOpened.arg(QDir::toNativeSeparators(index)), MsgKind::Warning);
        return false;
    }
    return true;
}

QString programTempFolder()
{
    // completeBaseName drops only the last suffix; the first letter is kept as it is and the rest
    // lowered, so "QOR" gives "Qor" and "qor" stays "qor".
    QString title = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    if (!title.isEmpty())
        title = title.left(1) + title.mid(1).toLower();
    return QDir(QDir::tempPath()).filePath(title.isEmpty() ? QStringLiteral("Qor") : title);
}

} // namespace qor
