#pragma once
// The text search over a listed dataset (Hledej, Hledejznova): upper-cased
// substring test over a fixed list of fields, only the rows the filter lets
// through, in the active order.

#include <QString>
#include <QStringList>

namespace qor {

class ClientDataset;
class Messages;

namespace texts {
inline const QString kNotFound = QStringLiteral(
    "\"CHYBA, Vámi požadované data se nenacházejí v databázi....!\". Zkontrolujte zadání a zkuste to znovu.");
} // namespace texts

// The deal fields the search looks in, in order.
const QStringList &dealSearchFields();

enum class SearchStart { First, AfterCurrent };

// Moves the cursor to the first matching row from the start and returns true;
// with no match shows the message and leaves the cursor where it was. An empty
// text matches nothing.
bool searchList(ClientDataset &ds, const QStringList &fields, const QString &text, SearchStart start,
                Messages &messages);

} // namespace qor
