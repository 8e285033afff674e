#pragma once
// The user administration (TForm_Users) without its widgets: the button states,
// the bound fields of the current user, the branch condition texts, the password
// (hashed at saving, never shown) and the refusals that keep someone able to
// administer the program. It works on the session's Table_pass; the logged-in
// user is the session's by key, so moving through the list does not change him.

#include "app/session.h"

#include <array>
#include <vector>

namespace qor {

namespace texts {
inline const QString kUsersCaption = QStringLiteral("Uživatelé");
inline const QString kDeleteUserQuestion = QStringLiteral("Vymazat záznam?");
inline const QString kUserRules = QStringLiteral(
    "Je důležité dodržovat určitá pravidla. A to:\n"
    "Obchodník nemůže být zárověň Vedoucí prodeje nebo admin.\n"
    "Jakmile vybereme položku \"Vedoucí prodeje\" musíme již vybrat\n"
    "správnou provozovnu. Jestliže žádnou nevybereme a vedoucí se přihlásí \n"
    "do programu, tak se mu zobrazí na obrazovce chyba.\n"
    "U uživatele, který je POUZE administrátor nebo POUZE obchodník\n"
    "ŽÁDNÉ provozovny nenastavujeme.");
inline const QString kNewUserNeedsPassword = QStringLiteral(
    "Nový uživatel musí mít heslo. Zadejte ho do pole \"Heslo\" a záznam uložte znovu.");
inline const QString kCannotDeleteSelf = QStringLiteral(
    "Právě přihlášeného uživatele nelze smazat. Nic nebylo změněno.");
inline const QString kCannotDeleteLastAdmin = QStringLiteral(
    "Posledního administrátora nelze smazat: nikdo by pak nemohl spravovat uživatele a nastavení programu. "
    "Nic nebylo změněno.");
inline const QString kCannotLimitLastAdmin = QStringLiteral(
    "Poslední administrátor nemůže být zároveň \"Vedoucí prodeje\" ani \"Obchodník\": nikdo by pak nemohl spravovat "
    "uživatele a nastavení programu. Záznam nebyl uložen.");
inline const QString kDropRefusedUser = QStringLiteral(
    "Záznam uživatele nebyl uložen. Chcete změny zahodit a okno zavřít? (Ne: okno zůstane otevřené a změny můžete "
    "opravit.)");
inline const QString kNotAdministrator = QStringLiteral(
    "Uživatele a nastavení programu může měnit jen administrátor, který není vedoucím prodeje ani obchodníkem.");
inline const QString kCannotDropLastAdmin = QStringLiteral(
    "Poslednímu administrátorovi nelze odebrat právo \"Administrátor\": nikdo by pak nemohl spravovat uživatele "
    "a nastavení programu. Záznam nebyl uložen.");
inline const QString kPasswordColumnNarrow = QStringLiteral(
    "Heslo nelze uložit: sloupec PASS tabulky pass má v této databázi jen %1 znaků a zabezpečené heslo (%2 znaků) "
    "se do něj nevejde. Záznam nebyl uložen. Databázi převeďte příkazem \"qordb upgrade %3\" a program spusťte "
    "znovu. Ostatní změny existujícího uživatele uložíte, když pole \"Heslo\" necháte prázdné.");
inline const QString kPasswordNotHashed = QStringLiteral(
    "Heslo se nepodařilo zabezpečit (nedostatek paměti). Záznam nebyl uložen.");
} // namespace texts

// The four branch boxes in their order on the form: Škoda, VW, VWU, used cars.
struct BranchColumns {
    Field<Columns::Pass> box;         // S, VW, VWU, O
    Field<Columns::Pass> condition;   // queryS, queryVW, queryVWU, queryO
    const char *code;
};
const std::array<BranchColumns, 4> &branchColumns();
// The condition text of a checked branch box: " provoz = 'VW'", with its leading blank.
QString branchConditionText(int branch);

// Whether the row's values (by field index) let its user administer users.
bool administersUsers(const ClientDataset &users, const std::vector<QVariant> &row);
// The users on the server who may administer users, but for the one with the key
// exceptKey (none: -1); every committed change of other clients counted. -1 with *error
// when the server did not answer.
qint64 administratorsOnServer(const ClientDataset &users, Connection &conn, qint64 exceptKey, QSqlError *error);
// The write-back's check of a change of the user table inside its transaction: a change
// that takes the right to administer from the last user who has it is refused with the
// text the user form shows. Clients that save at once are serialised, so that two of
// them cannot each take it from the other.
QString keepsAnAdministrator(const ClientDataset &users, const CommitCheck &change, QSqlError *error);

class UserAdmin {
public:
    UserAdmin(Session &session, Messages &messages);
    ~UserAdmin();
    UserAdmin(const UserAdmin &) = delete;
    UserAdmin &operator=(const UserAdmin &) = delete;

    ClientDataset &users() { return users_; }

    // FormShow: the login index, the users read again from the server, the first user.
    void FormShow();
    // FormClose: a row being edited is saved, then the list goes to its first user. A refused
    // row (its message shown) is dropped only when the user says so; false: it stays in
    // editing and the form stays open.
    bool FormClose();

    struct Commands {
        bool first = false, prior = false, next = false, last = false;
        bool add = false, save = false, remove = false;
        friend bool operator==(const Commands &, const Commands &) = default;
    };
    // What the button bar allows now.
    Commands commands() const;
    bool editing() const;

    // The buttons. Each shows its own refusal; false when nothing happened.
    bool first();
    bool prior();
    bool next();
    bool last();
    bool add();      // Přidat
    bool save();     // Uložit
    bool remove();   // Smazat (also the grid's delete): asks "Vymazat záznam?"

    // The bound controls of the current user (the edit buffer while editing).
    QString text(const Field<Columns::Pass> &column) const;
    bool checked(const Field<Columns::Pass> &column) const;
    // A change of a field or a box puts the row into editing; false when refused (shown).
    bool setText(const Field<Columns::Pass> &column, const QString &text);
    bool setChecked(const Field<Columns::Pass> &column, bool on);
    // The branch boxes are open to a sales manager only; their values stay as they are.
    bool branchBoxesEnabled() const;
    // The mouse released over a branch box: its condition text follows the box.
    // A box toggled from the keyboard leaves the text alone.
    bool branchMouseUp(int branch);

    // "Heslo": never a stored value; what is typed is kept here until the row is saved,
    // then stored as its hash. Typing puts the row into editing.
    QString typedPassword() const { return typed_; }
    bool setTypedPassword(const QString &text);

    // The refusal of deleting the current user, empty when allowed.
    QString deleteRefusal() const;

private:
    Session &session_;
    Messages &messages_;
    ClientDataset &users_;
    QString typed_;
    std::vector<HookConnection> hooks_;

    void beforePost();
    void beforeDelete();
    int adminsOtherThan(int pos) const;
    QString refusalOfLosingAdministrator(bool deleting) const;
    bool run(const std::function<void()> &action);
};

} // namespace qor
