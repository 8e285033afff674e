#pragma once
// The pick lists kept in the database: the check that adds a typed name to a
// list (the "P." buttons of the edit forms), and what follows every change of
// a list — the write-back to the server and the refill of the main window's
// filter lists.

#include "app/session.h"

#include <functional>
#include <optional>
#include <set>

namespace qor {

namespace texts {
inline const QString kEmptyEntry = QStringLiteral("Nelze přidat prázdný záznam.");
inline const QString kListNotWritten = QStringLiteral(
    "Změnu seznamu se nepodařilo zapsat na server (%1). Změna zůstává uložena v programu a bude znovu "
    "odeslána při příští změně tohoto seznamu. Do té doby ji ostatní uživatelé nevidí.");
} // namespace texts

// The six "P." buttons: four of the deal edit form, two of the planner form.
enum class LookupId { Customers, Leasing, Models, Intermediaries, Recipients, Holders };

struct LookupKind {
    Session::Dataset list;
    FieldId column;            // compared column of the list
    FieldId recordField;       // field of the form's record
    QString prefix;            // ends with a double quote
    QString present;           // completion when the name is already there
    QString added;             // completion when it was added
    QString hint;              // of the "P." button
};
const LookupKind &lookupKind(LookupId id);

enum class LookupOutcome { Blank, Present, Added, Failed };

// Refused: not greater than ten spaces in code-unit order (empty, or up to ten blanks).
bool isBlankName(const QString &text);

// kontrola_odb, kontrola_ls, ...: refuses a blank name, else looks for the
// upper-cased name inside the upper-cased entries and appends it as typed when
// no entry contains it (the save writes it to the server through the list's
// after-save handling). Shows its message; a failing step is shown and gives Failed.
LookupOutcome checkLookup(ClientDataset &list, const FieldId &column, const LookupKind &kind, const QString &typed,
                          Messages &messages);
LookupOutcome checkLookup(Session &session, LookupId id, const QString &typed, Messages &messages);

// The filter lists of the main window that show the entries of a list.
struct FilterLists {
    QStringList names;     // object names of the lists
    FieldId field;
    QString allEntry;      // the first entry
};
std::optional<FilterLists> filterListsOf(Session::Dataset d);

// The after-save and after-delete handling of the pick lists, the users and the settings.
class ListWriteBack {
public:
    ListWriteBack(Session &session, Messages &messages);
    // Hangs the handlers on every list dataset, Table_pass and Table_setup; they stay while this object lives.
    void attach();
    // What both handlers of a dataset do: write back stopping at the first
    // refused change, then refill its filter lists (also when nothing was pending).
    void changed(Session::Dataset d);
    // Receives each refilled list: its object name and its entries.
    std::function<void(const QString &name, const QStringList &entries)> refill;

    static const std::vector<Session::Dataset> &datasets();
    // At the program's end: saves the rows still being edited (a new row left empty is
    // dropped) and writes back every change still pending, trying all. Returns the
    // names (genitive, for the question) of the datasets whose changes stay unwritten;
    // lastError receives the server's text.
    QStringList finish(QString *lastError);
    static QString unwrittenName(Session::Dataset d);

private:
    Session &session_;
    Messages &messages_;
    bool quiet_ = false;     // the end asks once for all, no warning per list
    std::set<int> warned_;   // datasets whose refused change the user was told about
    std::vector<HookConnection> hooks_;
};

} // namespace qor
