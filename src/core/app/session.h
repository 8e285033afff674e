#pragma once
// The non-visual half of the main window: program folder, settings files, the
// connection, every client dataset, the logged-in user and the active year.
// The window binds to it; tests drive it directly or through the window.

#include "app/inifile.h"
#include "app/texts.h"
#include "data/connection.h"
#include "data/dataset.h"
#include "data/history.h"
#include "platform/clock.h"
#include "platform/messages.h"

#include <QList>
#include <QRect>
#include <QStringList>
#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace qor {

// Texts of the system, exactly as the user sees them.
namespace texts {
inline const QString kMissingFile = QStringLiteral("Soubor \"%1\", nebyl nalezen. Program bude ukončen");
inline const QString kNoHost = QStringLiteral("V souboru \"Server.dat\" není nastaven název SQL serveru.");
inline const QString kNoDatabase = QStringLiteral("V souboru \"Server.dat\" není nastaven název SQL databáze.");
inline const QString kUnknownDriver = QStringLiteral(
    "V souboru \"Server.dat\" je uveden neznámý ovladač databáze \"%1\". Známé ovladače: %2. Program bude ukončen");
inline const QString kUnknownSslMode = QStringLiteral(
    "V souboru \"Server.dat\" je uveden neznámý režim šifrování spojení \"%1\" (QOR_SSLMode_Text). "
    "Známé režimy: %2. Program bude ukončen");
inline const QString kNarrowPassword = QStringLiteral(
    "Sloupec PASS tabulky pass má v této databázi jen %1 znaků, a tak do něj nelze uložit zabezpečená hesla. "
    "Hesla zůstávají uložena tak, jak byla zadána. Databázi převeďte příkazem \"qordb upgrade\".");
inline const QString kNoData = QStringLiteral("Data na serveru nebyla nalezena nebo nemáte přístup do SQL databáze.");
inline const QString kCloseQuestion = QStringLiteral("Chcete ukončit program QOR?");
inline const QString kUnknownName = QStringLiteral("Neznámé uživatelské jméno.");
inline const QString kUnknownPassword = QStringLiteral("Neznámé uživatelské heslo");
inline const QString kBlockedManager = QStringLiteral(
    "Ve Vašem profilu není nastaveno, ke kterým provozovnám máte přístup. Ukončete prosím IHNED program a kontaktujte prosím Vaší účetní.");
inline const QString kTrialChoice = QStringLiteral("Testovací data (pouze pro testovací a zkušební účely)");
inline const QString kTitle = QStringLiteral("Qorvena");
inline const QString kUnwrittenDeals = QStringLiteral("obchodů");
inline const QString kGoOnEnd = QStringLiteral("ukončit program");
inline const QString kGoOnYear = QStringLiteral("otevřít jiný rok");
// Asked before the data is closed while changes stay unwritten: what (genitive names,
// e.g. "obchodů"), the server's text and what the user is about to do.
QString unwrittenQuestion(const QStringList &what, const QString &error, const QString &goOn);
} // namespace texts

// What the rights of a user do to the main window.
struct RightsLayout {
    bool adminPrint = true, userPrint = true;            // the two "Tisk a Export" groups
    bool adminFilter = true, userFilter = true;          // GroupBox6, GroupBox4
    bool userEditItem = true, settingsItem = true;       // "Editace uživatelů", "Nastavení"
    enum class Filter { OwnDeals, None } filter = Filter::OwnDeals;
    QString sellerList;                                  // text for EditUser; empty: unchanged
};
RightsLayout rightsLayout(bool adm, bool adm1, bool usr, const QString &fullName);
// Who may administer users and the program settings: an administrator who is neither a
// sales manager nor a salesman. Anyone else in the user form could give himself any right.
bool mayAdministerUsers(bool adm, bool adm1, bool usr);

// A saved normal placement "left,top,right,bottom" on the available screens.
// False when it is not four whole numbers of a window of sane size. A window
// whose title strip is out of reach (the monitor it was on is gone) is moved
// onto the nearest screen and fitted into it; a reachable one stays as saved.
bool placementOnScreens(const QString &normPos, const QList<QRect> &screens, QRect *out);

class Session {
public:
    // The catalogue's datasets: Session::Pass .. Session::Deals.
    using Dataset = qor::Dataset;
    using enum qor::Dataset;
    enum class Start { Ok, End, NotConnected };
    enum class Login { UnknownName, WrongPassword, Success, Blocked };

    // connectionName: Qt's name of the connection; a second session in one process (a test's
    // second client) needs its own.
    Session(Messages &messages, Clock &clock, const QString &connectionName = QStringLiteral("qor"));
    ~Session();

    // --- start -----------------------------------------------------------
    // The first missing required file, as the message to show; empty when all are there.
    // pluginDirs: where driver plugins are looked for (default: Qt's library paths).
    static QString checkRequiredFiles(const QString &programDir, const QStringList &pluginDirs = {});
    // Reads the settings, connects and opens every dataset. End: a message was shown and
    // the program must end at once. NotConnected: the rest of the start was skipped.
    Start start(const QString &programDir);
    bool connected() const { return conn_.isOpen(); }
    // Opens all datasets in catalogue order; false after showing the server's text.
    bool openAll();
    void createIndexes();
    // VypniData in two halves, so that a failed write-back can keep the program open:
    // writes pending deal changes back (filters off first), then closes everything.
    ApplyResult writeBackDeals();
    void closeAll();

    // --- settings files --------------------------------------------------
    QString programDir() const { return programDir_; }
    IniFile &qorIni() { return qorIni_; }
    // Sections of qor.ini whose FormVersion is negative read as absent.
    QString iniValue(const QString &section, const QString &key, const QString &def = {}) const;
    bool iniBool(const QString &section, const QString &key, bool def = false) const;
    // Writes qor.ini; each section written gets FormVersion=0.
    bool saveQorIni(const std::vector<QString> &sections);
    void markSectionWritten(const QString &section);

    // --- state values ----------------------------------------------------
    QString hostName, databaseName, updatePath;   // QOR_hostname, QOR_DataBase, edit_update_path
    QString statement = QStringLiteral("select * from qor");   // EditNastav_ex
    QString loginName;                                          // EditLogin
    // The deal table the statement names, when it names one; otherwise "qor".
    static QString tableOfStatement(const QString &statement, bool *valid = nullptr);
    // The statements of the year dialog: trial data, then 2006 .. this year.
    QStringList yearStatements() const;
    QStringList yearChoices() const;   // their captions in the dialog
    QString caption() const;           // PrevedCaption
    // Clock values lblhod, lblmin, lblden, lblmesic, lblrok.
    QString clockValue(int which) const;

    // --- datasets --------------------------------------------------------
    ClientDataset &ds(Dataset d) { return *datasets_[size_t(d)]; }
    ClientDataset &deals() { return ds(Deals); }
    Connection &connection() { return conn_; }
    // A pick list: its all-entry, then the field of every row in the dataset's index order.
    QStringList pickList(Dataset d, const FieldId &field, const QString &allEntry);
    // The field of every row in the dataset's index order; empty when it is closed.
    QStringList listEntries(Dataset d, const FieldId &field);
    // Reopens the deal list on the statement (for a sales manager with his branches).
    void openDeals();
    // Another year's deals, read only, with the rows the user's branches allow (all
    // for anyone but a sales manager); null with the reason when that year's table
    // does not exist or cannot be read.
    std::unique_ptr<ClientDataset> openYear(int year, QString *why);
    // Branch conditions used for the current sales manager (DBEditqs1 .. DBEditqo1).
    std::array<QString, 4> branchConditions;

    // --- user ------------------------------------------------------------
    Login login(const QString &typedName, const QString &typedPassword);
    bool loggedIn() const { return userKey_ >= 0; }
    // The key of the logged-in user's row; -1 before a login.
    qint64 userKey() const { return userKey_; }
    // Name and rights of the logged-in user as they were at the login, whatever the user
    // administration does to the row later (before a login: of the current users row).
    QString userName() const;
    bool right(const Field<Columns::Pass> &column) const;
    QString userText(const Field<Columns::Pass> &column) const;
    bool isAdm() const { return right(pass::ADM); }
    bool isAdm1() const { return right(pass::ADM1); }
    bool isUsr() const { return right(pass::USR); }
    // "Editace uživatelů" and "Nastavení": asked by every way into them.
    bool mayAdminister() const { return loggedIn() && mayAdministerUsers(isAdm(), isAdm1(), isUsr()); }
    // The deal filter for the user's own deals.
    QString ownDealsFilter() const;
    // Kontrola_Provozu: reopen the deals with only the user's branches.
    void restrictToBranches();
    // Whether the user's profile names at least one branch (a sales manager needs one).
    bool hasBranches() const;
    // The key of the user whom the connection's database role is mapped to, on a server
    // that keeps the rights itself (PostgreSQL set up by qordb); -1 when none. Such a
    // connection logs in as that user only.
    qint64 mappedUser() const { return mappedUser_; }
    // Width of the server's PASS column, read at start; 0 when it has no limit we know of.
    int passwordWidth() const { return passWidth_; }
    // Reads that width from the server again (the database may have been converted meanwhile).
    int readPasswordWidth();

private:
    Messages &messages_;
    Clock &clock_;
    QString programDir_;
    IniFile qorIni_;
    Connection conn_;
    std::vector<std::unique_ptr<ClientDataset>> datasets_;
    qint64 userKey_ = -1;
    qint64 mappedUser_ = -1;
    std::vector<QVariant> userRow_;   // the user's row as it was at the login
    int passWidth_ = 0;
    HookConnection adminGuard_;   // keeps an administrator on the server, whichever client saves
    // The change history of the deals and the planner records, written with each change.
    std::unique_ptr<history::Writer> dealHistory_, officeHistory_;
    bool narrowPasswordShown_ = false;
    int serverColumnWidth(const QString &table, const QString &column) const;

    int userPos() const;
    qint64 readMappedUser();
    std::optional<QStringList> userNamesFromServer();
};

} // namespace qor
