/*
 * Implements the program's message, shell, file-dialog and cursor interfaces with Qt widgets and
 * services. Messages and questions are shown in a QMessageBox titled "QOR", unless unattended mode
 * is on; then each text is printed to standard error and every question gets its first button as
 * the answer. The shell opens paths that exist as local files and any other text as a URL, and
 * starts programs detached. busy and restore push and pop Qt's override cursor, so each busy call
 * needs its own restore.
 */
#include "qtplatform.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QUrl>

#include <cstdio>

namespace qor {

namespace {
// Information, and any value not listed, map to the information icon.
QMessageBox::Icon icon(MsgKind k)
{
    switch (k) {
    case MsgKind::Warning: return QMessageBox::Warning;
    case MsgKind::Error: return QMessageBox::Critical;
    case MsgKind::Confirmation: return QMessageBox::Question;
    case MsgKind::Information: break;
    }
    return QMessageBox::Information;
}

bool unattended(const QString &text)
{
    // The variable is read once per process through a function-local static, so setting it after
    // the first message changes nothing. Newlines become spaces so that each message is one line:
    // "a\nb" prints "QOR: a b".
    static const bool on = qEnvironmentVariableIsSet("QOR_UNATTENDED");
    if (on)
        std::fprintf(stderr, "QOR: %s\n", qPrintable(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '))));
    return on;
}
} // namespace

void QtMessages::show(const QString &text, MsgKind kind)
{
    if (unattended(text))
        return;
    QMessageBox box(icon(kind), QStringLiteral("QOR"), text, QMessageBox::Ok, parent);
    box.exec();
}

Answer QtMessages::ask(const QString &text, Buttons buttons, MsgKind kind)
{
    // The first button is the answer: Ok for Ok and OkCancel, Yes for YesNo and YesNoCancel.
    if (unattended(text))
        return buttons == Buttons::Ok || buttons == Buttons::OkCancel ? Answer::Ok : Answer::Yes;
    QMessageBox::StandardButtons b;
    switch (buttons) {
    case Buttons::Ok: b = QMessageBox::Ok; break;
    case Buttons::OkCancel: b = QMessageBox::Ok | QMessageBox::Cancel; break;
    case Buttons::YesNo: b = QMessageBox::Yes | QMessageBox::No; break;
    case Buttons::YesNoCancel: b = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    }
    QMessageBox box(icon(kind), QStringLiteral("QOR"), text, b, parent);
    // Alt+A, Alt+N; Esc answers Storno, or Ne where there is no Storno.
    if (auto *yes = box.button(QMessageBox::Yes))
        yes->setText(QStringLiteral("&Ano"));
    // Esc is set to Ne first and then replaced by Storno when there is one. So YesNoCancel escapes
    // to Storno and YesNo escapes to Ne.
    if (auto *no = box.button(QMessageBox::No)) {
        no->setText(QStringLiteral("&Ne"));
        box.setEscapeButton(no);
    }
    if (auto *cancel = box.button(QMessageBox::Cancel)) {
        cancel->setText(QStringLiteral("Storno"));
        box.setEscapeButton(cancel);
    }
    switch (box.exec()) {
    case QMessageBox::Ok: return Answer::Ok;
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    // Any other result, Cancel included, is reported as Cancel.
    default: return Answer::Cancel;
    }
}

bool QtShell::open(const QString &what)
{
    // An existing path becomes an absolute file URL. Any other text is read as a URL the way a
    // user would type it. The result is openUrl's success.
    const QUrl url = QFileInfo::exists(what) ? QUrl::fromLocalFile(QFileInfo(what).absoluteFilePath())
                                             : QUrl::fromUserInput(what);
    return QDesktopServices::openUrl(url);
}

bool QtShell::start(const QString &program, const QStringList &arguments, const QString &workingDir)
{
    // The program runs apart from this process; the result says only whether it started.
    return QProcess::startDetached(program, arguments, workingDir);
}

QString QtFileDialogs::saveFileName(const QString &caption, const QString &suggested, const QString &filter)
{
    // Qt returns an empty string when the dialog is cancelled.
    return QFileDialog::getSaveFileName(parent, caption, suggested, filter);
}

// Qt stacks override cursors, so an unmatched busy leaves the wait cursor in place.
void QtCursor::busy() { QApplication::setOverrideCursor(Qt::WaitCursor); }
void QtCursor::restore() { QApplication::restoreOverrideCursor(); }

} // namespace qor
