#pragma once
// What the command-line tools share: options read from the arguments by a
// table, the password from the terminal or standard input, one-line errors.

#include <QHash>
#include <QString>
#include <QStringList>

namespace qor::cli {

struct Args {
    QStringList positional;          // the arguments that are no options (DIR)
    QHash<QString, QString> values;  // options with a value, "--name" -> value
    QStringList flags;               // options without one, in order
    bool has(const QString &option) const { return values.contains(option) || flags.contains(option); }
};

// Reads argv[first..] by the known options (true: the option takes a value, as
// "--name value" or "--name=value"). maxPositional: how many plain arguments
// may be given. False with a one-line message naming what is wrong.
bool parseOptions(const QStringList &argv, qsizetype first, const QHash<QString, bool> &known, int maxPositional,
                  const QString &command, Args *out, QString *error);

// The password: one line of standard input, else asked twice on the terminal
// (not echoed). False with the message when there is none or the two differ.
bool readPassword(bool fromStdin, const QString &login, QString *out, QString *error);

// Writes "tool: text" as one line to standard error and returns the exit status.
int fail(const char *tool, const QString &text, int code = 1);

} // namespace qor::cli
