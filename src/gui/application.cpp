/*
 * Sets application-wide state before any window exists: the name, the window icon, the hint style
 * and Qt's Czech translations. It also paints the splash picture in code, with no image file.
 */
#include "gui/application.h"

#include "gui/hintstyle.h"
#include "gui/qttray.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QTranslator>

namespace qor {

void setUpApplication(QApplication &app)
{
    QApplication::setApplicationName(QStringLiteral("Qorvena"));
    QApplication::setWindowIcon(programIcon());
    applyHintStyle(app);
    // The returned translator is not kept, because the call matters only for its side effect;
    // without the Czech files Qt's own texts stay in English.
    installQtTranslations(app);
}

QTranslator *installQtTranslations(QApplication &app)
{
    // Czech whatever the desktop's language: the program speaks only Czech.
    auto *qt = new QTranslator(&app);
    // QTranslator builds the file name from "qtbase", the "_" prefix and the Czech locale, e.g.
    // qtbase_cs_CZ.qm or qtbase_cs.qm, in Qt's translations directory.
    if (!qt->load(QLocale(QLocale::Czech, QLocale::Czechia), QStringLiteral("qtbase"), QStringLiteral("_"),
                  QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // A translator that loaded nothing is deleted instead of being installed.
        delete qt;
        return nullptr;
    }
    QApplication::installTranslator(qt);
    return qt;
}

QPixmap splashPicture()
{
    // 420×200 pixels filled with one blue, with the name in white bold 24 pt centred over the
    // whole rectangle.
    QPixmap pix(420, 200);
    pix.fill(QColor(58, 110, 165));
    QPainter p(&pix);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPointSize(24);
    f.setBold(true);
    p.setFont(f);
    p.drawText(pix.rect(), Qt::AlignCenter, QStringLiteral("Qorvena"));
    return pix;
}

} // namespace qor
