#pragma once
// A command-line tool run as a separate process, as scripts run it.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>

namespace qor::test {

struct ToolRun {
    int exitCode = -1;   // -1 when it crashed or had to be stopped
    QString out, err;
};

// prepare sets the process up before it starts (its environment, the user it runs as).
inline ToolRun runTool(const QString &program, const QStringList &args, const QByteArray &input = {},
                       const std::function<void(QProcess &)> &prepare = {})
{
    QProcess p;
    if (prepare)
        prepare(p);
    p.start(program, args);
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(120000))
        p.kill();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

} // namespace qor::test
