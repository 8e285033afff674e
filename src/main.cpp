#include "app/programfiles.h"
#include "app/session.h"
#include "gui/application.h"
#include "gui/mainwindow.h"
#include "gui/qtplatform.h"

#include <QApplication>
#include <QDir>
#include <QSplashScreen>

using namespace qor;

// The version text, marked so that another program reads it from this file without starting it.
extern "C" __attribute__((used)) const char qorFileVersion[] = "QOR-FILEVERSION=" QOR_VERSION_TEXT;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    setUpApplication(app);

    QSplashScreen splash(splashPicture());
    splash.show();
    app.processEvents();

    QtMessages messages;
    SystemClock clock;
    QtShell shell;
    QtCursor cursor;
    QtFileDialogs files;
    // The program folder becomes the current directory; the required files are looked for there.
    const QString folder = programFolder(app.arguments().mid(1), QDir::currentPath(), QDir::homePath());
    if (!QDir::setCurrent(folder)) {
        splash.close();
        messages.show(QStringLiteral("Složka programu %1 neexistuje.").arg(QDir::toNativeSeparators(folder)), MsgKind::Error);
        return 1;
    }
    const QString missing = Session::checkRequiredFiles(QDir::currentPath());
    if (!missing.isEmpty()) {
        splash.close();
        messages.show(missing, MsgKind::Information);
        return 1;
    }
    Session session(messages, clock);
    MainWindow window(session, {messages, clock, shell, cursor, files}, &splash);
    messages.parent = &window;
    files.parent = &window;
    if (window.endedAtStart())
        return 1;
    window.show();
    // The first showing ends a start without connection; the loop must not run then
    // (the splash's wait for the window may already have swallowed the posted quit).
    if (window.endRequested())
        return 1;
    return app.exec();
}
