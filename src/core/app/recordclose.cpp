#include "app/recordclose.h"

namespace qor {

bool isEditing(const ClientDataset &records)
{
    const DatasetState s = records.state();
    return s == DatasetState::Edit || s == DatasetState::Insert;
}

bool closeRecordForm(ClientDataset &records, Messages &messages, const RecordClose &steps)
{
    bool mayClose = true;
    if (isEditing(records)) {
        switch (messages.ask(texts::kSaveChanges, Buttons::YesNoCancel)) {
        case Answer::Yes:
            // A failed save keeps the form open with the record as it is.
            mayClose = steps.save();
            break;
        case Answer::No: {
            // A new record dropped leaves nothing of the user's to check: the current record is another one.
            const bool dropped = records.state() == DatasetState::Insert;
            steps.drop();
            if (dropped)
                return true;
            break;
        }
        default:
            mayClose = false;
            break;
        }
    }
    if (!records.isEmpty() || isEditing(records)) {
        if (const std::optional<QString> message = steps.incomplete()) {
            messages.show(*message);
            return false;
        }
    }
    return mayClose;
}

} // namespace qor
