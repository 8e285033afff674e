/*
 * Implements the helpers shared by the command-line tools. parseOptions walks argv from a given
 * index and sorts each word into positional arguments, flags or valued options, using the table of
 * known options. readPassword takes one line from standard input, or reads it twice from the
 * terminal with echo switched off through readHidden. fail prints one line and hands back the exit
 * status for the caller to return.
 */
#include "cli.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace qor::cli {

bool parseOptions(const QStringList &argv, qsizetype first, const QHash<QString, bool> &known, int maxPositional,
                  const QString &command, Args *out, QString *error)
{
    for (qsizetype i = first; i < argv.size(); ++i) {
        QString arg = argv[i];
        if (!arg.startsWith(QLatin1String("--"))) {
            // Plain arguments beyond maxPositional are rejected; with maxPositional 0, any word
            // not starting with "--" is an error.
            if (out->positional.size() >= maxPositional) {
                *error = QStringLiteral("unexpected argument \"%1\"").arg(arg);
                return false;
            }
            out->positional << arg;
            continue;
        }
        QString value;
        bool inlineValue = false;
        // Only an '=' after the first character splits the word: "--db=x" gives option "--db" and
        // value "x". "--db=" gives an empty value that still counts as given inline.
        if (const qsizetype eq = arg.indexOf(QLatin1Char('=')); eq > 0) {
            value = arg.mid(eq + 1);
            arg = arg.left(eq);
            inlineValue = true;
        }
        if (!known.contains(arg)) {
            *error = command.isEmpty() ? QStringLiteral("unknown option %1").arg(arg)
                                       : QStringLiteral("unknown option %1 for %2").arg(arg, command);
            return false;
        }
        // A flag written with "=value" is refused rather than having the value dropped. Repeated
        // flags are appended again.
        if (!known[arg]) {
            if (inlineValue) {
                *error = QStringLiteral("option %1 takes no value").arg(arg);
                return false;
            }
            out->flags << arg;
            continue;
        }
        if (!inlineValue) {
            if (i + 1 >= argv.size()) {
                *error = QStringLiteral("option %1 needs a value").arg(arg);
                return false;
            }
            // The next word is taken as the value even when it starts with "--", and i moves past
            // it.
            value = argv[++i];
        }
        // A valued option given twice is an error, whether written inline or as a separate word.
        if (out->values.contains(arg)) {
            *error = QStringLiteral("option %1 is given twice").arg(arg);
            return false;
        }
        out->values.insert(arg, value);
    }
    return true;
}

namespace {

// One line from the terminal without echo.
bool readHidden(const char *prompt, std::string *line)
{
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    termios old{};
    // tcgetattr fails when standard input is not a terminal; the line is then read with the
    // settings untouched.
    const bool tty = tcgetattr(STDIN_FILENO, &old) == 0;
    if (tty) {
        termios quiet = old;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    const bool ok = bool(std::getline(std::cin, *line));
    if (tty) {
        // Restores the saved settings and prints the newline that the hidden Enter did not echo.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
        std::fputs("\n", stderr);
    }
    return ok;
}

} // namespace

bool readPassword(bool fromStdin, const QString &login, QString *out, QString *error)
{
    std::string first;
    if (fromStdin) {
        if (!std::getline(std::cin, first)) {
            *error = QStringLiteral("no password on standard input");
            return false;
        }
    } else {
        // Without --password-stdin a terminal is required, so a piped password is refused instead
        // of being read without the repeat check.
        if (!isatty(STDIN_FILENO)) {
            *error = QStringLiteral("standard input is not a terminal; use --password-stdin");
            return false;
        }
        const std::string prompt = "Password for " + login.toStdString() + ": ";
        std::string second;
        if (!readHidden(prompt.c_str(), &first) || !readHidden("Repeat the password: ", &second)) {
            *error = QStringLiteral("no password entered");
            return false;
        }
        if (first != second) {
            *error = QStringLiteral("the two passwords differ");
            return false;
        }
    }
    // Drops the carriage return that a CRLF line ending leaves, so the password does not end in
    // it.
    if (!first.empty() && first.back() == '\r')
        first.pop_back();
    *out = QString::fromStdString(first);
    if (out->isEmpty()) {
        *error = QStringLiteral("an empty password is not allowed");
        return false;
    }
    return true;
}

int fail(const char *tool, const QString &text, int code)
{
    // simplified() turns any newlines in the text into single spaces, keeping the message on one
    // line.
    std::fprintf(stderr, "%s: %s\n", tool, text.simplified().toUtf8().constData());
    return code;
}

} // namespace qor::cli
