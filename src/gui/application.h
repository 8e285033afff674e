#pragma once
// What the program sets for the whole application before its first window.

class QApplication;
class QPixmap;
class QTranslator;

namespace qor {

// The name, the icon, the hint style and Qt's own texts in Czech.
void setUpApplication(QApplication &app);

// Qt's own dialogs and questions (files, printing, "… již existuje") in Czech, from
// the translations the system installs with Qt. Null when the system has none: they
// then stay in English.
QTranslator *installQtTranslations(QApplication &app);

// The picture of the splash shown while the program starts.
QPixmap splashPicture();

} // namespace qor
