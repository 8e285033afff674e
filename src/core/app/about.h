#pragma once
// What the about window says about the program: name, version, build, database and
// the licences of what it ships with.

#include "data/connection.h"

#include <QString>

namespace qor::about {

inline const QString kCaption = QStringLiteral("O programu Qorvena");

// "SQLite (soubor qor.db)", "PostgreSQL (server db1, databáze qor)", …; "nepřipojeno" when closed.
QString databaseText(const Connection &connection);
// The program's lines: version, build date and the database in use.
QString programText(const Connection &connection);
// The components the program ships with, each with its version where known and its licence.
QString licencesHtml();

} // namespace qor::about
