#pragma once
// The close question of the forms that edit a record of a list in place: the deals',
// the planner's and the settings'.

#include "data/dataset.h"
#include "platform/messages.h"

#include <functional>
#include <optional>

namespace qor {

namespace texts {
inline const QString kSaveChanges = QStringLiteral("Záznam byl změněn, chcete uložit změny?");
} // namespace texts

// A record of the list is being edited or inserted.
bool isEditing(const ClientDataset &records);

// FormCloseQuery of a record form. While the record is being edited or inserted,
// kSaveChanges: Yes saves (a failed save keeps the form open), No drops the edit (a
// dropped new record leaves nothing of the user's to check: the form closes), Cancel
// keeps the form open. Then, after every answer, while the list holds a record or one
// is being entered, the first completeness message is shown and keeps the form open.
// True: the form may close.
struct RecordClose {
    std::function<bool()> save;
    std::function<void()> drop;
    std::function<std::optional<QString>()> incomplete = [] { return std::optional<QString>(); };
};
bool closeRecordForm(ClientDataset &records, Messages &messages, const RecordClose &steps);

} // namespace qor
