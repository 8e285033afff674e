#pragma once
#include <QString>
#include <QStringList>

namespace qor {

// Opening documents and addresses and starting programs; never a command line
// through a shell interpreter.
class Shell {
public:
    virtual ~Shell() = default;
    // Opens a document or an address with the program the desktop associates with it.
    virtual bool open(const QString &documentOrUrl) = 0;
    // Starts a program detached, with separate arguments.
    virtual bool start(const QString &program, const QStringList &arguments, const QString &workingDir = {}) = 0;
};

} // namespace qor
