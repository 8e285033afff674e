#pragma once
// Scripted stand-ins for the platform interfaces: tests queue answers and read
// back everything that was shown or started.

#include "platform/clock.h"
#include "platform/cursor.h"
#include "platform/filedialogs.h"
#include "platform/messages.h"
#include "platform/preview.h"
#include "platform/shell.h"
#include "platform/tray.h"

#include <QList>
#include <QStringList>
#include <deque>
#include <functional>

namespace qor {

class ScriptedMessages : public Messages {
public:
    struct Shown {
        QString text;
        MsgKind kind;
        bool question;
    };
    QList<Shown> shown;
    std::deque<Answer> answers;   // consumed by ask(); when empty, defaultAnswer
    Answer defaultAnswer = Answer::No;
    std::function<void(const QString &)> whileShown;   // runs while the box is open, as the user would act

    void show(const QString &text, MsgKind kind) override
    {
        shown.append({text, kind, false});
        if (whileShown)
            whileShown(text);
    }
    Answer ask(const QString &text, Buttons, MsgKind kind) override
    {
        shown.append({text, kind, true});
        if (whileShown)
            whileShown(text);
        if (answers.empty())
            return defaultAnswer;
        const Answer a = answers.front();
        answers.pop_front();
        return a;
    }
    QStringList texts() const
    {
        QStringList out;
        for (const Shown &s : shown)
            out << s.text;
        return out;
    }
};

class ScriptedClock : public Clock {
public:
    QDateTime current = QDateTime(QDate(2026, 1, 1), QTime(8, 0));
    QDateTime now() const override { return current; }
};

class ScriptedShell : public Shell {
public:
    QStringList opened;
    QList<QStringList> started;   // program, then its arguments
    bool result = true;
    bool open(const QString &what) override { opened << what; return result; }
    bool start(const QString &program, const QStringList &args, const QString &) override
    {
        started.append(QStringList{program} + args);
        return result;
    }
};

// Every dialog asked for; each answers with the next of answers, then as cancelled.
class ScriptedFileDialogs : public FileDialogs {
public:
    struct Asked {
        QString caption, suggested, filter;
    };
    QList<Asked> asked;
    QStringList answers;
    QString saveFileName(const QString &caption, const QString &suggested, const QString &filter) override
    {
        asked.append({caption, suggested, filter});
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
};

class ScriptedCursor : public Cursor {
public:
    int depth = 0;       // how many busy() are not yet restored
    int busyCalls = 0;
    void busy() override
    {
        ++depth;
        ++busyCalls;
    }
    void restore() override { --depth; }
};

// Records the text of every page of every report shown.
class ScriptedPreview : public Preview {
public:
    struct Shown {
        QString title;
        QStringList pages;
    };
    QList<Shown> shown;
    std::function<void()> whileShown;   // runs as the user would act in the open preview
    void show(ReportPages &report) override
    {
        Shown s{report.title(), {}};
        for (int p = 0; p < report.pageCount(); ++p)
            s.pages << report.pageText(p);
        shown.append(s);
        if (whileShown)
            whileShown();
    }
    // The steps the progress window of preparing was told, and when its "Storno" is pressed.
    QList<std::pair<int, int>> steps;
    int stornoAt = -1;   // the step at or after which "Storno" is pressed; -1: never
    int windowsOpen = 0;
    std::unique_ptr<ProgressWindow> preparing() override
    {
        struct Window : ProgressWindow {
            ScriptedPreview &p;
            explicit Window(ScriptedPreview &p) : p(p) { ++p.windowsOpen; }
            ~Window() override { --p.windowsOpen; }
            bool step(int done, int total) override
            {
                p.steps.append({done, total});
                return p.stornoAt < 0 || done < p.stornoAt;
            }
        };
        return std::make_unique<Window>(*this);
    }
};

// Records every balloon; supported false stands for a desktop without balloons.
class ScriptedTray : public Tray {
public:
    struct Balloon {
        QString title, text;
        BalloonIcon icon;
        unsigned timeout;
    };
    QList<Balloon> balloons;
    bool supported = true;
    std::function<void()> whileShown;
    bool supportsBalloons() const override { return supported; }
    void showBalloon(const QString &title, const QString &text, BalloonIcon icon, unsigned timeoutSeconds) override
    {
        balloons.append({title, text, icon, timeoutSeconds});
        if (whileShown)
            whileShown();
    }
};

} // namespace qor
