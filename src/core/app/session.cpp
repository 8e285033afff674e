/*
 * Session owns the database connection, one client dataset per Dataset value and the logged-in
 * user, and turns server.dat and qor.ini into an opened working set. The expected order is
 * checkRequiredFiles before any window, start (which connects, reads qor.ini, opens the datasets
 * through openAll and openDeals and builds their indexes), then login, which copies the user's row
 * so names and rights stay fixed for the run. Rights are read from that copy after login and from
 * the users dataset before it. When isAdm1 holds for the logged-in user, the deals are read from
 * the year table named in the statement, restricted to the branches his row allows.
 */
#include "app/session.h"
#include "app/programfiles.h"
#include "app/users.h"

#include "app/password.h"
#include "app/serverconfig.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

namespace qor {

// Joins the names with commas and " a " before the last: {"A","B","C"} gives "A, B a C"; a single
// name stands alone and an empty list gives an empty name part.
QString texts::unwrittenQuestion(const QStringList &what, const QString &error, const QString &goOn)
{
    QString names = what.value(0);
    for (qsizetype k = 1; k < what.size(); ++k)
        names += (k + 1 == what.size() ? QStringLiteral(" a ") : QStringLiteral(", ")) + what[k];
    return QStringLiteral("Změny %1 se nepodařilo zapsat na server (%2). Chcete přesto %3? Nezapsané změny budou ztraceny.")
        .arg(names, error, goOn);
}

// The usr block runs after the adm block, so a row with both rights gets the user's layout; with
// neither, the defaults of RightsLayout stay.
RightsLayout rightsLayout(bool adm, bool adm1, bool usr, const QString &fullName)
{
    RightsLayout r;
    if (adm) {
        r.filter = RightsLayout::Filter::None;
        r.sellerList = texts::kAllSellers;
        r.adminPrint = true;
        r.userPrint = false;
        r.userFilter = false;
        r.adminFilter = true;
    }
    if (usr) {
        r.filter = RightsLayout::Filter::OwnDeals;
        r.adminPrint = false;
        r.userPrint = true;
        r.sellerList = fullName;
        r.adminFilter = false;
        r.userFilter = true;
    }
    // Hidden from everyone else, also from a user with no role, who otherwise keeps the window design.
    r.userEditItem = r.settingsItem = mayAdministerUsers(adm, adm1, usr);
    return r;
}

// Only an administrator who is neither adm1 nor usr may administer users.
bool mayAdministerUsers(bool adm, bool adm1, bool usr) { return adm && !adm1 && !usr; }

bool placementOnScreens(const QString &normPos, const QList<QRect> &screens, QRect *out)
{
    // normPos holds "left,top,right,bottom"; "10,20,810,620" gives an 800×600 window at 10,20.
    const QStringList parts = normPos.split(QLatin1Char(','));
    if (parts.size() != 4)
        return false;
    qint64 v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].trimmed().toInt(&ok);   // refuses what does not fit an int
        if (!ok)
            return false;
    }
    // 64-bit from here: a saved right edge far from the left one must not wrap.
    qint64 l = v[0], t = v[1], w = v[2] - v[0], h = v[3] - v[1];
    // Sides are capped at 65536 pixels; a zero, negative or larger width or height refuses the
    // saved placement.
    constexpr qint64 kMaxSide = 1 << 16;
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide)
        return false;
    // With no screens known, the position must also lie within ±65536 before it is used unchanged.
    if (screens.isEmpty()) {
        if (l < -kMaxSide || l > kMaxSide || t < -kMaxSide || t > kMaxSide)
            return false;
        *out = QRect(int(l), int(t), int(w), int(h));
        return true;
    }
    constexpr qint64 kStrip = 30, kGrip = 100;   // title strip that must stay reachable
    auto overlap = [](qint64 a0, qint64 a1, qint64 b0, qint64 b1) { return std::max<qint64>(0, std::min(a1, b1) - std::max(a0, b0)); };
    const QRect *best = nullptr;
    double bestArea = -1, bestDistance = 0;
    for (const QRect &a : screens) {
        const qint64 al = a.left(), at = a.top(), ar = al + a.width(), ab = at + a.height();
        // The placement is kept as saved when its top lies on a screen with at least the 30-pixel
        // title strip (or the whole height, if less) inside it, and at least 100 pixels (or the
        // whole width) overlapping horizontally.
        if (t >= at && t + std::min(h, kStrip) <= ab && overlap(l, l + w, al, ar) >= std::min(w, kGrip)) {
            *out = QRect(int(l), int(t), int(w), int(h));
            return true;
        }
        const double area = double(overlap(l, l + w, al, ar)) * double(overlap(t, t + h, at, ab));
        const double dx = (double(l) + double(w) / 2) - (double(al) + double(a.width()) / 2);
        const double dy = (double(t) + double(h) / 2) - (double(at) + double(a.height()) / 2);
        const double distance = dx * dx + dy * dy;
        // Otherwise the screen with the largest overlap wins, ties going to the nearest centre;
        // bestArea starts at -1, so the first screen always becomes best and best is set after the
        // loop.
        if (area > bestArea || (area == bestArea && distance < bestDistance)) {
            best = &a;
            bestArea = area;
            bestDistance = distance;
        }
    }
    const QRect &a = *best;
    // The window is shrunk to the chosen screen, then moved inside it. On a 1920×1080 screen at
    // 0,0, a window at 1900,50 of width 800 overlaps by only 20 pixels, so it is moved to left =
    // 1920 − 800 = 1120.
    w = std::min<qint64>(w, a.width());
    h = std::min<qint64>(h, a.height());
    l = std::clamp<qint64>(l, a.left(), qint64(a.left()) + a.width() - w);
    t = std::clamp<qint64>(t, a.top(), qint64(a.top()) + a.height() - h);
    *out = QRect(int(l), int(t), int(w), int(h));
    return true;
}

// A name in server.dat the program does not know, as the message that ends it; empty when none.
static QString refusedSettings(const ServerConfig &cfg)
{
    // The driver is checked before the TLS mode, so at most one of the two messages is given.
    if (!cfg.unknownDriver.isEmpty())
        return texts::kUnknownDriver.arg(cfg.unknownDriver, ServerConfig::knownDriverNames());
    if (!cfg.unknownSslMode.isEmpty())
        return texts::kUnknownSslMode.arg(cfg.unknownSslMode, ConnectionSettings::sslModes().join(QStringLiteral(", ")));
    return {};
}

Session::Session(Messages &messages, Clock &clock, const QString &connectionName)
    : messages_(messages), clock_(clock), conn_(connectionName)
{
    // The vector index equals the Dataset value, which later lookups by Dataset rely on.
    for (int d = 0; d < kDatasetCount; ++d)
        datasets_.push_back(std::make_unique<ClientDataset>(catalogue::datasetTable(Dataset(d))));
    ClientDataset &users = ds(Pass);
    // Each commit of the users dataset is checked by keepsAnAdministrator before it is applied;
    // the connection is held in adminGuard_.
    adminGuard_ = users.beforeCommit.connect(
        [&users](const CommitCheck &change, QSqlError *error) { return keepsAnAdministrator(users, change, error); });
    // The author is read at each write, so history entries name whoever is logged in at that
    // moment.
    const auto author = [this] { return history::Writer::Author{userText(pass::LOGIN), userName()}; };
    dealHistory_ = std::make_unique<history::Writer>(
        deals(),
        std::vector<history::Writer::Identity>{{deal::CISFAKADP, QStringLiteral("Č. faktury ADP:")},
                                               {deal::CISFAKSKOD, QStringLiteral("Č. faktury dodavatele:")}},
        std::vector<FieldId>{deal::POMOC1, deal::DATUM1, deal::CISLO9}, author);
    officeHistory_ = std::make_unique<history::Writer>(
        ds(Office),
        std::vector<history::Writer::Identity>{{office::Klient, QStringLiteral("Příjemce:")}, {office::VIN, QStringLiteral("VIN:")}},
        std::vector<FieldId>{}, author);
}

Session::~Session() = default;

QString Session::checkRequiredFiles(const QString &programDir, const QStringList &pluginDirs)
{
    const QString serverDat = QDir(programDir).filePath(QStringLiteral("server.dat"));
    ServerConfig cfg;
    // Without server.dat the default config (SQL Server) is checked, so a missing SQL Server
    // plugin is reported before the missing server.dat itself.
    if (QFileInfo::exists(serverDat))
        cfg = ServerConfig::fromIni(IniFile(serverDat));
    if (const QString refusal = refusedSettings(cfg); !refusal.isEmpty())
        return refusal;
    const QStringList dirs = pluginDirs.isEmpty() ? QCoreApplication::libraryPaths() : pluginDirs;
    bool plugin = false;
    // The plugin counts as found when it lies in the sqldrivers folder of any of the given
    // directories.
    for (const QString &d : dirs)
        plugin = plugin || QFileInfo::exists(QDir(d).filePath(QStringLiteral("sqldrivers/") + cfg.pluginFileName()));
    if (!plugin)
        return texts::kMissingFile.arg(cfg.pluginFileName());
    if (!QFileInfo::exists(serverDat))
        return texts::kMissingFile.arg(QStringLiteral("server.dat"));
    return {};
}

Session::Start Session::start(const QString &programDir)
{
    programDir_ = programDir;
    // The temporary folder is created even when the start ends later on.
    QDir().mkpath(programTempFolder());

    const ServerConfig cfg = ServerConfig::fromIni(IniFile(QDir(programDir).filePath(QStringLiteral("server.dat"))));
    hostName = cfg.host;
    databaseName = cfg.database;
    updatePath = cfg.updatePath;
    // Settings are checked in the order driver/TLS name, host, database; each ends the start with
    // its own message before any connection is tried.
    if (const QString refusal = refusedSettings(cfg); !refusal.isEmpty()) {
        messages_.show(refusal, MsgKind::Error);
        return Start::End;
    }
    if (hostName.isEmpty()) {
        messages_.show(texts::kNoHost);
        return Start::End;
    }
    if (databaseName.isEmpty()) {
        messages_.show(texts::kNoDatabase);
        return Start::End;
    }
    // Only a failed connection returns NotConnected, with the driver's own error text; settings
    // problems return End.
    if (!conn_.open(cfg, programDir)) {
        messages_.show(conn_.lastError(), MsgKind::Error);
        return Start::NotConnected;
    }
    mappedUser_ = readMappedUser();
    qorIni_.load(QDir(programDir).filePath(QStringLiteral("qor.ini")));
    // Without a stored statement the trial table qor is opened.
    statement = iniValue(QStringLiteral("QOR"), QStringLiteral("EditNastav_ex_Text"), QStringLiteral("select * from qor"));
    loginName = iniValue(QStringLiteral("QOR"), QStringLiteral("EditLogin_Text"));
    // The server's text was shown and the rest of the start is skipped, except when only
    // the year's deal table is missing: then the users and the year switch still need
    // their indexes.
    if (!openAll() && !ds(Setup).isActive())
        return Start::Ok;
    // A database made for the first version of the program has room for a typed password only.
    passWidth_ = serverColumnWidth(ds(Pass).def().table, pass::PASS.str());
    createIndexes();
    if (iniBool(QStringLiteral("Index"), QStringLiteral("Rdatum_Checked"))) {
        deals().setIndexName(QStringLiteral("dat"));
        if (deals().isActive())
            deals().first();
    }
    if (iniBool(QStringLiteral("IndexOff"), QStringLiteral("dat_Checked"))) {
        ds(Office).setIndexName(QStringLiteral("dat"));
        ds(Office).first();
    }
    return Start::Ok;
}

QString Session::iniValue(const QString &section, const QString &key, const QString &def) const
{
    // A negative FormVersion marks the section as not written by this program, so the defaults are
    // used instead of its values.
    if (qorIni_.intValue(section, QStringLiteral("FormVersion"), 0) < 0)
        return def;
    return qorIni_.value(section, key, def);
}

bool Session::iniBool(const QString &section, const QString &key, bool def) const
{
    if (qorIni_.intValue(section, QStringLiteral("FormVersion"), 0) < 0)
        return def;
    return qorIni_.boolValue(section, key, def);
}

void Session::markSectionWritten(const QString &section)
{
    qorIni_.setValue(section, QStringLiteral("FormVersion"), QStringLiteral("0"));
}

// Each listed section is marked with FormVersion 0 before saving, so its values are read back at
// the next start.
bool Session::saveQorIni(const std::vector<QString> &sections)
{
    for (const QString &s : sections)
        markSectionWritten(s);
    return qorIni_.save(QDir(programDir_).filePath(QStringLiteral("qor.ini")));
}

bool Session::openAll()
{
    try {
        // The datasets ordered before Deals are opened in enum order; TempZ and Graf are not
        // closed first and are emptied after opening, so they start without rows.
        for (int i = 0; i < int(Deals); ++i) {
            const Dataset d = Dataset(i);
            ClientDataset &set = ds(d);
            if (d != TempZ && d != Graf)
                set.close();
            set.open(conn_);
            if (d == TempZ || d == Graf)
                set.emptyDataSet();
        }
        // The deals are reopened through openDeals, which applies the branch restriction when it
        // is needed.
        deals().close();
        openDeals();
    } catch (const DatasetError &e) {
        messages_.show(e.message(), MsgKind::Error);
        return false;
    }
    return true;
}

void Session::createIndexes()
{
    struct Def {
        Dataset ds;
        const char *name;
        std::vector<FieldId> fields;
        IndexOptions options;
        bool active;
    };
    const IndexOptions none, desc{true, false}, ci{false, true}, descCi{true, true};
    const Def defs[] = {
        {Pass, "log", {pass::LOGIN}, ci, true},
        {Odber, "odber", {odber::ODBERATEL}, none, true},
        {Setup, "id", {setup::ID}, none, true},
        {Vozy, "mod", {vozy::MODEL}, none, true},
        {Rady, "moda", {rady::MODELRADA}, none, true},
        {Zpr, "ZPR", {zpr::ZPROSTRED}, none, true},
        {Ls, "lss", {ls::LS}, none, true},
        {Drz, "zak", {office::Zakaznik}, none, true},
        {Prij, "kli", {office::Klient}, none, true},
        {Office, "zak", {office::Zakaznik}, none, true},
        {Office, "dat", {office::Datum}, desc, false},
        {Office, "kli", {office::Klient}, none, false},
        {Office, "mod", {office::Model}, none, false},
        {Office, "ozn", {office::Oznaceni}, none, false},
        {Del, "dat", {deal::DATUM}, descCi, true},
        {Deals, "dat", {deal::DATUM}, desc, false},
        {Deals, "odber", {deal::ODBERATEL}, ci, false},
        {Deals, "pro", {deal::PROVOZ, deal::DATUM}, desc, false},
        {Deals, "mod", {deal::MODELVOZU}, ci, false},
        {Deals, "nw", {deal::CISLOKOMIS}, ci, false},
        {Deals, "adp", {deal::CISFAKADP}, ci, false},
    };
    for (const Def &d : defs) {
        ClientDataset &set = ds(d.ds);
        set.addIndex(QLatin1String(d.name), d.fields, d.options);
        // An index is selected only when it is marked active and its dataset is open; the other
        // indexes are only defined, and start selects the two date indexes when qor.ini asks for
        // them.
        if (d.active && set.isActive()) {
            set.setIndexName(QLatin1String(d.name));
            set.first();
        }
    }
}

ApplyResult Session::writeBackDeals()
{
    ApplyResult r;
    if (!deals().isActive())
        return r;
    deals().setFiltered(false);
    ds(Office).setFiltered(false);
    // With the deals not open, nothing is written and a default ApplyResult is returned.
    return deals().applyUpdates(ClientDataset::kNoLimit);
}

void Session::closeAll()
{
    // Deals first, then the rest; pending changes of the others were written by their own handlers.
    const Dataset order[] = {Deals, Del, Office, Total, Vozy, Odber, Zpr, Rady, Ls, Drz, Prij, Pass, TempZ, Graf, Temp, Setup};
    for (Dataset d : order)
        ds(d).close();
    conn_.close();
}

QString Session::tableOfStatement(const QString &statement, bool *valid)
{
    // Only "select * from <word>" is accepted, in any case and with any blanks around the words,
    // and only for a deal table name; "SELECT * FROM Qor2024" gives "qor2024" when the catalogue
    // knows that table. Anything else falls back to "qor".
    static const QRegularExpression re(QStringLiteral("^\\s*select\\s+\\*\\s+from\\s+(\\w+)\\s*$"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(statement);
    const bool ok = m.hasMatch() && catalogue::isDealTableName(m.captured(1));
    if (valid)
        *valid = ok;
    return ok ? m.captured(1).toLower() : QStringLiteral("qor");
}

QStringList Session::yearStatements() const
{
    QStringList out{QStringLiteral("SELECT * from qor")};
    // One entry per year from kFirstYear to the current year inclusive, after the trial table at
    // index 0; yearChoices below keeps the same positions.
    for (int y = catalogue::kFirstYear; y <= clock_.today().year(); ++y)
        out << QStringLiteral("SELECT * from qor%1").arg(y);
    return out;
}

QStringList Session::yearChoices() const
{
    QStringList out{texts::kTrialChoice};
    for (int y = catalogue::kFirstYear; y <= clock_.today().year(); ++y)
        out << QString::number(y);
    return out;
}

QString Session::caption() const
{
    const QStringList statements = yearStatements();
    // The statement must match a list entry exactly, letter case included; for "SELECT * from
    // qor2024" the last four characters give the year 2024.
    const qsizetype i = statements.indexOf(statement);
    if (i < 0)
        return texts::kTitle;
    const QString year = i == 0 ? QStringLiteral("ZKUŠEBNÍ DATA") : statement.right(4);
    return texts::kTitle + QStringLiteral(" - Aktivní rok: ") + year + QStringLiteral(" - Přihlášený uživatel: ") + userName();
}

QString Session::clockValue(int which) const
{
    const QDateTime now = clock_.now();
    switch (which) {
    // 0 gives the hour, 1 the minute, 2 the day, 3 the month and anything else the year, with no
    // zero padding.
    case 0: return QString::number(now.time().hour());
    case 1: return QString::number(now.time().minute());
    case 2: return QString::number(now.date().day());
    case 3: return QString::number(now.date().month());
    default: return QString::number(now.date().year());
    }
}

QStringList Session::pickList(Dataset d, const FieldId &field, const QString &allEntry)
{
    return QStringList{allEntry} + listEntries(d, field);
}

QStringList Session::listEntries(Dataset d, const FieldId &field)
{
    // For user names, when the database role maps to a user, the server's list is used; if it is
    // not given (the user administers, or the query fails), the local dataset is read instead.
    if (d == Pass && field.def == pass::JMENOAPRIJ.def && mappedUser_ >= 0)
        if (std::optional<QStringList> names = userNamesFromServer())
            return *names;
    QStringList out;
    ClientDataset &set = ds(d);
    if (!set.isActive())
        return out;
    const int f = set.field(field);
    for (int pos = 0; pos < set.recordCount(); ++pos)
        out << set.textAt(pos, f);
    return out;
}

qint64 Session::readMappedUser()
{
    // The mapping exists only on PostgreSQL; -1 means no mapped user, which turns off the login
    // restriction and the server name list.
    if (conn_.dialect() != Dialect::PostgreSQL)
        return -1;
    // A database without the mapping (made before it, or by hand) maps no role.
    QSqlQuery q(conn_.db());
    if (!q.exec(QStringLiteral("SELECT qor_user(current_user)")) || !q.next() || q.value(0).isNull())
        return -1;
    return q.value(0).toLongLong();
}

// The server lets a user who does not administer read only his own row of the users;
// the names of the others come from the server's list of names, in login order.
std::optional<QStringList> Session::userNamesFromServer()
{
    QSqlQuery q(conn_.db());
    // A user who administers reads the whole users table, so no server list is needed and the
    // caller falls back to the dataset.
    if (!q.exec(QStringLiteral("SELECT qor_administers(current_user)")) || !q.next() || q.value(0).toBool())
        return std::nullopt;
    // The first query is finished before the dataset runs its own statement on the same
    // connection.
    q.finish();
    ClientDataset names(catalogue::datasetTable(Pass));
    try {
        names.open(conn_, QStringLiteral("select * from qor_user_names(current_user)"));
    } catch (const DatasetError &) {
        return std::nullopt;
    }
    // The list is indexed on the login, so the names come in login order.
    names.addIndex(QStringLiteral("log"), {pass::LOGIN}, IndexOptions{false, true});
    names.setIndexName(QStringLiteral("log"));
    QStringList out;
    const int f = names.field(pass::JMENOAPRIJ);
    for (int pos = 0; pos < names.recordCount(); ++pos)
        out << names.textAt(pos, f);
    return out;
}

void Session::openDeals()
{
    // A logged-in user for whom isAdm1 holds gets only his branches' deals; everyone else gets the
    // whole table.
    if (loggedIn() && isAdm1()) {
        restrictToBranches();
        return;
    }
    const QString table = tableOfStatement(statement);
    deals().close();
    deals().setUpdateTable(table);
    deals().open(conn_, QStringLiteral("select * from ") + table);
}

namespace {
const Field<Columns::Pass> kBranchColumns[] = {pass::queryS, pass::queryVW, pass::queryVWU, pass::queryO};
const char *const kBranchCodes[] = {"S", "VW", "VWU", "O"};

// The one condition a branch's column may hold: "provoz = '<code>'", with any
// blanks around the words and in any letter case. Anything else is ignored.
bool isBranchCondition(const QString &text, int branch)
{
    // For branch 1, "  PROVOZ = 'vw' " matches, while "provoz = 'VW' or 1=1" does not.
    static const QRegularExpression re(QStringLiteral("^\\s*provoz\\s*=\\s*'([^']*)'\\s*$"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(text);
    return m.hasMatch() && m.captured(1).compare(QLatin1String(kBranchCodes[branch]), Qt::CaseInsensitive) == 0;
}
} // namespace

std::unique_ptr<ClientDataset> Session::openYear(int year, QString *why)
{
    const QString table = catalogue::dealTableName(year);
    // A missing year table is reported before any query, the name being compared in any letter
    // case.
    if (!conn_.db().tables().contains(table, Qt::CaseInsensitive)) {
        *why = QStringLiteral("Obchody roku %1 v databázi nejsou.").arg(year);
        return nullptr;
    }
    QString sql = QStringLiteral("select * from ") + table;
    QVariantList params;
    if (loggedIn() && isAdm1()) {
        QStringList terms;
        for (int k = 0; k < 4; ++k)
            if (isBranchCondition(userText(kBranchColumns[k]), k)) {
                terms << deal::PROVOZ.str() + QStringLiteral(" = ?");
                params << QString::fromLatin1(kBranchCodes[k]);
            }
        // With no accepted branch, "1 = 0" yields no rows instead of the whole table.
        sql += QStringLiteral(" where ") + (terms.isEmpty() ? QStringLiteral("1 = 0") : terms.join(QStringLiteral(" or ")));
    }
    auto ds = std::make_unique<ClientDataset>(catalogue::dealTable(year));
    try {
        ds->open(conn_, sql, params);
    } catch (const DatasetError &e) {
        *why = QStringLiteral("Obchody roku %1 nelze přečíst: %2").arg(year).arg(e.message());
        return nullptr;
    }
    return ds;
}

void Session::restrictToBranches()
{
    QStringList terms;
    QVariantList params;
    for (int k = 0; k < 4; ++k) {
        const QString text = userText(kBranchColumns[k]);
        // Only the known condition of each branch is honoured; it becomes a bound value.
        const bool accepted = isBranchCondition(text, k);
        // branchConditions keeps each column's text only when it was accepted, and is empty for
        // the others.
        branchConditions[size_t(k)] = accepted ? text : QString();
        if (accepted) {
            terms << deal::PROVOZ.str() + QStringLiteral(" = ?");
            params << QString::fromLatin1(kBranchCodes[k]);
        }
    }
    const QString table = tableOfStatement(statement);
    const QString where = terms.isEmpty() ? QStringLiteral("1 = 0") : terms.join(QStringLiteral(" or "));
    deals().close();
    deals().setUpdateTable(table);
    deals().open(conn_, QStringLiteral("select * from ") + table + QStringLiteral(" where ") + where, params);
}

int Session::serverColumnWidth(const QString &table, const QString &column) const
{
    return declaredColumnWidth(conn_.db(), conn_.dialect(), table, column);
}

bool Session::hasBranches() const
{
    for (int k = 0; k < 4; ++k)
        if (isBranchCondition(userText(kBranchColumns[k]), k))
            return true;
    return false;
}

int Session::readPasswordWidth()
{
    if (conn_.isOpen())
        passWidth_ = serverColumnWidth(ds(Pass).def().table, pass::PASS.str());
    return passWidth_;
}

int Session::userPos() const
{
    ClientDataset &p = *datasets_[size_t(Pass)];
    if (userKey_ >= 0)
        return p.positionOfKey(userKey_);
    // Before login userKey_ is negative, so the users dataset's current record stands for the
    // user.
    return p.recNo();
}

QString Session::userText(const Field<Columns::Pass> &column) const
{
    ClientDataset &p = *datasets_[size_t(Pass)];
    // After login the copied row answers, so later edits to the users table do not change the
    // session's user.
    if (loggedIn())
        return userRow_[size_t(p.field(column))].toString();
    const int pos = userPos();
    if (!p.isActive() || pos < 0)
        return {};
    return p.textAt(pos, p.field(column));
}

bool Session::right(const Field<Columns::Pass> &column) const
{
    ClientDataset &p = *datasets_[size_t(Pass)];
    if (loggedIn()) {
        const QVariant &v = userRow_[size_t(p.field(column))];
        // A null value counts as no right.
        return v.isValid() && v.toBool();
    }
    const int pos = userPos();
    if (!p.isActive() || pos < 0)
        return false;
    const QVariant v = p.valueAt(pos, p.field(column));
    return v.isValid() && v.toBool();
}

QString Session::userName() const { return userText(pass::JMENOAPRIJ); }

QString Session::ownDealsFilter() const
{
    // The seller column is compared with the user's full name, turned into a literal by
    // filterLiteral.
    return deal::PRODEJCE.str() + QStringLiteral(" = ") + filterLiteral(userName());
}

Session::Login Session::login(const QString &typedName, const QString &typedPassword)
{
    ClientDataset &p = *datasets_[size_t(Pass)];
    // The typed name is matched as a substring of the logins, without regard to case; the first
    // row in dataset order wins, so "AN" finds "JAN". An empty name matches nothing.
    const QString typed = typedName.toUpper();
    const ClientDataset::Bookmark remembered = p.bookmark();
    int match = -1;
    if (!typed.isEmpty() && p.isActive()) {
        const int f = p.field(pass::LOGIN);
        for (int pos = 0; pos < p.recordCount() && match < 0; ++pos)
            if (p.textAt(pos, f).toUpper().contains(typed))
                match = pos;
    }
    // A database role mapped to one user logs in as him only; his password is not even asked about another.
    if (match >= 0 && mappedUser_ >= 0 && p.keyAt(match).toLongLong() != mappedUser_)
        match = -1;
    if (match < 0) {
        // On an unknown name the dataset's position is put back where it was.
        p.gotoBookmark(remembered);
        messages_.show(texts::kUnknownName);
        return Login::UnknownName;
    }
    p.setRecNo(match);
    const QString stored = p.text(pass::PASS);
    if (!password::verify(typedPassword, stored)) {
        messages_.show(texts::kUnknownPassword, MsgKind::Error);
        return Login::WrongPassword;
    }
    userKey_ = p.key().toLongLong();
    // Who logged in, with the name and rights of this moment, until the program ends.
    userRow_.clear();
    for (int f = 0; f < p.fieldCount(); ++f)
        userRow_.push_back(p.value(f));
    if (!password::isHash(stored)) {
        // An old plain-text password: keep it only as a hash from now on, where the column
        // has room for one.
        const QString hash = password::hash(typedPassword);
        // The hash replaces the password only where it fits: a positive column width smaller than
        // the hash keeps the old text.
        if (passWidth_ > 0 && hash.size() > passWidth_) {
            // A database made for the first version: the password stays as it is until the
            // database is converted; an administrator is told how, once a run.
            if (isAdm() && !narrowPasswordShown_) {
                narrowPasswordShown_ = true;
                messages_.show(texts::kNarrowPassword.arg(passWidth_), MsgKind::Warning);
            }
        } else if (!hash.isEmpty() && !conn_.readOnly()) {
            // A database we may only read keeps the typed form until a login that may write.
            try {
                p.edit();
                p.setValue(pass::PASS, hash);
                p.post();
                p.applyUpdates(0);
            } catch (const DatasetError &) {
                p.cancel();
            }
            // The next login tries again; nothing is left pending meanwhile.
            if (p.hasPendingChanges())
                p.cancelUpdates();
        }
    }
    // A user for whom isAdm1 holds but whose row has no valid branch is refused only after his
    // password was checked and perhaps stored as a hash.
    if (isAdm1() && !hasBranches())
        return Login::Blocked;
    return Login::Success;
}

} // namespace qor
