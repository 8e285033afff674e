#pragma once
// The platform interfaces as the running program implements them.

#include "platform/cursor.h"
#include "platform/filedialogs.h"
#include "platform/messages.h"
#include "platform/shell.h"

class QWidget;

namespace qor {

// With QOR_UNATTENDED set (scripts and tests that run the program itself) no box is
// shown: each text goes to standard error as a line "QOR: text" and a question is
// answered with its first button.
class QtMessages : public Messages {
public:
    QWidget *parent = nullptr;
    void show(const QString &text, MsgKind kind) override;
    Answer ask(const QString &text, Buttons buttons, MsgKind kind) override;
};

class QtShell : public Shell {
public:
    bool open(const QString &documentOrUrl) override;
    bool start(const QString &program, const QStringList &arguments, const QString &workingDir) override;
};

class QtFileDialogs : public FileDialogs {
public:
    QWidget *parent = nullptr;
    QString saveFileName(const QString &caption, const QString &suggested, const QString &filter) override;
};

class QtCursor : public Cursor {
public:
    void busy() override;
    void restore() override;
};

} // namespace qor
