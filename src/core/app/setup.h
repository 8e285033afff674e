#pragma once
// The program settings (TFormSetup) without its widgets: the seller's fixed
// commission per branch in the first row of the session's Table_setup. The
// commission runs read that row, so a saved amount takes effect at once.

#include "app/session.h"

#include <array>
#include <optional>

namespace qor {

namespace texts {
inline const QString kSetupCaption = QStringLiteral("Nastavení ");
inline const QString kSetupHint = QStringLiteral("Nastavení programu");   // of the side-bar command
} // namespace texts

class SettingsEditor {
public:
    // The amount fields in the order of their Enter chain: S, O, VW, VWU.
    static const std::array<Field<Columns::Setup>, 4> &chain();

    SettingsEditor(Session &session, Messages &messages);

    ClientDataset &settings() { return settings_; }
    // On show: the first row is the one shown and used.
    void FormShow();
    // FormCloseQuery: an unsaved change is asked about as in the record forms (save,
    // drop, keep editing). True: the window may close.
    bool closeQuery();

    // The text a field shows: what was typed while editing, else the stored amount;
    // empty when there is no settings row.
    QString text(const Field<Columns::Setup> &field) const;
    QString idText() const;
    bool editing() const;
    // Typing in a field puts the row into editing (with no row yet, a new one).
    void typed(const Field<Columns::Setup> &field, const QString &text);

    // Enter in a field: the next field of the chain; after VWU, nullopt and the row is
    // saved when it is being edited.
    std::optional<Field<Columns::Setup>> enter(const Field<Columns::Setup> &field);
    // The navigator's save: the typed texts go into the row, which is posted (and written
    // to the server by its after-save handling). A text that is no number is refused with
    // the conversion error and the row stays in editing. False when nothing was saved.
    bool save();
    // The navigator's cancel: the change is discarded.
    void cancel();

private:
    Session &session_;
    Messages &messages_;
    ClientDataset &settings_;
    std::array<std::optional<QString>, 4> typed_;
    static int indexOf(const Field<Columns::Setup> &field);
};

} // namespace qor
