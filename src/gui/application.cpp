#include "gui/application.h"

#include "gui/hintstyle.h"
#include "gui/qttray.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace qor {

void setUpApplication(QApplication &app)
{
    QApplication::setApplicationName(QStringLiteral("Qorvena"));
    QApplication::setWindowIcon(programIcon());
    applyHintStyle(app);
    installQtTranslations(app);
}

QTranslator *installQtTranslations(QApplication &app)
{
    // Czech whatever the desktop's language: the program speaks only Czech.
    auto *qt = new QTranslator(&app);
    if (!qt->load(QLocale(QLocale::Czech, QLocale::Czechia), QStringLiteral("qtbase"), QStringLiteral("_"),
                  QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete qt;
        return nullptr;
    }
    QApplication::installTranslator(qt);
    return qt;
}

} // namespace qor
