/*
 * Edits the single settings row of the session's setup dataset, holding each typed text per field
 * of a fixed four-field chain until a save writes them into the row. Typing puts the dataset into
 * editing, and Enter walks the chain and saves after its last field. Save clears the held texts
 * only when the post succeeded, while cancel and showing the form always clear them. Every dataset
 * call runs through attempt with the messages, and its boolean result decides whether a text is
 * held or a save counts.
 */
#include "app/setup.h"

#include "app/recordclose.h"
#include "app/users.h"
#include "data/attempt.h"

namespace qor {

// Built once on the first call and shared; its order is both the Enter order and the index into
// typed_.
const std::array<Field<Columns::Setup>, 4> &SettingsEditor::chain()
{
    static const std::array<Field<Columns::Setup>, 4> fields{setup::S, setup::O, setup::VW, setup::VWU};
    return fields;
}

SettingsEditor::SettingsEditor(Session &session, Messages &messages)
    : session_(session), messages_(messages), settings_(session.ds(Session::Setup))
{
}

// Linear search over the four chain fields, -1 when the field is not among them; setup::VW gives
// 2.
int SettingsEditor::indexOf(const Field<Columns::Setup> &field)
{
    for (size_t k = 0; k < chain().size(); ++k)
        if (chain()[k] == field)
            return int(k);
    return -1;
}

void SettingsEditor::FormShow()
{
    // Texts held from an earlier showing would otherwise override the row's values.
    typed_ = {};
    attempt(messages_, [&] {
        // Moves to the first row only outside an insert or edit, so an open change is not moved
        // away from.
        if (settings_.isActive() && settings_.state() == DatasetState::Browse)
            settings_.first();
    });
}

bool SettingsEditor::closeQuery()
{
    // Save and cancel are passed in so the shared close handling posts through save(), with its
    // held texts and rights check, or drops them through cancel().
    return closeRecordForm(settings_, messages_, {[this] { return save(); }, [this] { cancel(); }});
}

bool SettingsEditor::editing() const
{
    return settings_.isActive() && settings_.state() != DatasetState::Browse;
}

QString SettingsEditor::text(const Field<Columns::Setup> &field) const
{
    // A held text wins even on an empty dataset, so what was typed into a new row shows before it
    // is saved.
    if (const auto &t = typed_[size_t(indexOf(field))])
        return *t;
    // An empty dataset outside editing has no current row to read.
    if (!settings_.isActive() || (settings_.isEmpty() && !editing()))
        return {};
    return settings_.text(field);
}

QString SettingsEditor::idText() const
{
    if (!settings_.isActive() || settings_.isEmpty())
        return {};
    const QVariant key = settings_.key();
    return key.isNull() ? QString() : key.toString();
}

void SettingsEditor::typed(const Field<Columns::Setup> &field, const QString &text)
{
    if (!settings_.isActive())
        return;
    // The text is held only when the row could be put into editing; a refused edit leaves the
    // field showing the stored amount.
    if (attempt(messages_, [&] { settings_.edit(); }))
        typed_[size_t(indexOf(field))] = text;
}

std::optional<Field<Columns::Setup>> SettingsEditor::enter(const Field<Columns::Setup> &field)
{
    const int k = indexOf(field);
    // From O (index 1) the answer is VW (index 2); from VWU (index 3) the chain ends and the row
    // is saved.
    if (k + 1 < int(chain().size()))
        return chain()[size_t(k + 1)];
    if (editing())
        save();
    return std::nullopt;
}

bool SettingsEditor::save()
{
    if (!editing())
        return false;
    // The rights check sits inside attempt so its refusal is reported like any dataset error and
    // nothing is posted.
    const bool saved = attempt(messages_, [&] {
        // The window is hidden from them; this holds for any other way in.
        if (session_.loggedIn() && !session_.mayAdminister())
            throw DatasetError(texts::kNotAdministrator);
        for (size_t k = 0; k < chain().size(); ++k)
            if (typed_[k])
                settings_.setText(chain()[k], *typed_[k]);
        settings_.post();
    });
    // Cleared only after a successful post, so a refused save keeps every typed text for
    // correction.
    if (saved)
        typed_ = {};
    return saved;
}

void SettingsEditor::cancel()
{
    // Cleared even when the row is not in editing, so no held text survives into the next edit.
    typed_ = {};
    if (editing())
        settings_.cancel();
}

} // namespace qor
