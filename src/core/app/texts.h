#pragma once
// Texts of the system shared by the session and the deal rules, exactly as the user sees them.

#include <QString>

namespace qor::texts {
inline const QString kAllSellers = QStringLiteral("Zobrazit všechny prodejce");
inline const QString kAllModels = QStringLiteral("Všechny modely");
inline const QString kAllCustomers = QStringLiteral("Všechny odběratele");
inline const QString kAllCompanies = QStringLiteral("Všechny Leas. spol.");
inline const QString kAllRecipients = QStringLiteral("Zobrazit všechny příjemce");
inline const QString kAllHolders = QStringLiteral("Zobrazit všechny držitele");
inline const QString kLocked = QStringLiteral("Obchod je uzamčen");   // ZAMEK1 of a locked deal
} // namespace qor::texts
