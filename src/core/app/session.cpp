#include "app/session.h"

#include "app/password.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace qor {

QString filterQuote(const QString &text)
{
    QString t = text;
    t.replace(QLatin1Char('\''), QLatin1String("''"));
    return t;
}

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
        if (adm1)
            r.userEditItem = r.settingsItem = false;
    }
    if (usr) {
        r.filter = RightsLayout::Filter::OwnDeals;
        r.adminPrint = false;
        r.userPrint = true;
        r.userEditItem = r.settingsItem = false;
        r.sellerList = fullName;
        r.adminFilter = false;
        r.userFilter = true;
    }
    return r;
}

Session::Session(Messages &messages, Clock &clock) : messages_(messages), clock_(clock)
{
    for (const TableDef &t : catalogue::auxTables())
        datasets_.push_back(std::make_unique<ClientDataset>(t));
    datasets_.push_back(std::make_unique<ClientDataset>(catalogue::dealTable(0)));
    Q_ASSERT(datasets_.size() == DatasetCount);
}

Session::~Session() = default;

QString Session::checkRequiredFiles(const QString &programDir, const QStringList &pluginDirs)
{
    const QString serverDat = QDir(programDir).filePath(QStringLiteral("server.dat"));
    ServerConfig cfg;
    if (QFileInfo::exists(serverDat))
        cfg = ServerConfig::fromIni(IniFile(serverDat));
    const QStringList dirs = pluginDirs.isEmpty() ? QCoreApplication::libraryPaths() : pluginDirs;
    bool plugin = false;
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
    // A folder named after the program title in the temporary folder.
    QString title = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    if (!title.isEmpty())
        title = title.left(1) + title.mid(1).toLower();
    QDir(QDir::tempPath()).mkpath(title.isEmpty() ? QStringLiteral("Qor") : title);

    const ServerConfig cfg = ServerConfig::fromIni(IniFile(QDir(programDir).filePath(QStringLiteral("server.dat"))));
    hostName = cfg.host;
    databaseName = cfg.database;
    updatePath = cfg.updatePath;
    if (hostName.isEmpty()) {
        messages_.show(texts::kNoHost);
        return Start::End;
    }
    if (databaseName.isEmpty()) {
        messages_.show(texts::kNoDatabase);
        return Start::End;
    }
    if (!conn_.open(cfg, programDir)) {
        messages_.show(conn_.lastError(), MsgKind::Error);
        return Start::NotConnected;
    }
    qorIni_.load(QDir(programDir).filePath(QStringLiteral("qor.ini")));
    statement = iniValue(QStringLiteral("QOR"), QStringLiteral("EditNastav_ex_Text"), QStringLiteral("select * from qor"));
    loginName = iniValue(QStringLiteral("QOR"), QStringLiteral("EditLogin_Text"));
    if (!openAll())
        return Start::Ok;   // the server's text was shown; the rest of the start is skipped
    createIndexes();
    if (iniBool(QStringLiteral("Index"), QStringLiteral("Rdatum_Checked"))) {
        deals().setIndexName(QStringLiteral("dat"));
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

bool Session::saveQorIni(const std::vector<QString> &sections)
{
    for (const QString &s : sections)
        markSectionWritten(s);
    return qorIni_.save(QDir(programDir_).filePath(QStringLiteral("qor.ini")));
}

bool Session::openAll()
{
    try {
        for (int d = 0; d < Deals; ++d) {
            ClientDataset &set = ds(Dataset(d));
            if (d != TempZ && d != Graf)
                set.close();
            set.open(conn_);
            if (d == TempZ || d == Graf)
                set.emptyDataSet();
        }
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
        const char *name, *fields;
        IndexOptions options;
        bool active;
    };
    const IndexOptions none, desc{true, false}, ci{false, true}, descCi{true, true};
    const Def defs[] = {
        {Pass, "log", "LOGIN", ci, true},
        {Odber, "odber", "odberatel", none, true},
        {Setup, "id", "id", none, true},
        {Vozy, "mod", "MODEL", none, true},
        {Rady, "moda", "MODELRADA", none, true},
        {Zpr, "ZPR", "ZPROSTRED", none, true},
        {Ls, "lss", "LS", none, true},
        {Drz, "zak", "zakaznik", none, true},
        {Prij, "kli", "klient", none, true},
        {Office, "zak", "zakaznik", none, true},
        {Office, "dat", "datum", desc, false},
        {Office, "kli", "klient", none, false},
        {Office, "mod", "model", none, false},
        {Office, "ozn", "oznaceni", none, false},
        {Del, "dat", "DATUM", descCi, true},
        {Deals, "dat", "DATUM", desc, false},
        {Deals, "odber", "ODBERATEL", ci, false},
        {Deals, "pro", "PROVOZ;DATUM", desc, false},
        {Deals, "mod", "MODELVOZU", ci, false},
        {Deals, "nw", "CISLOKOMIS", ci, false},
        {Deals, "adp", "CISFAKADP", ci, false},
    };
    for (const Def &d : defs) {
        ClientDataset &set = ds(d.ds);
        set.addIndex(QLatin1String(d.name), QLatin1String(d.fields), d.options);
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
    case 0: return QString::number(now.time().hour());
    case 1: return QString::number(now.time().minute());
    case 2: return QString::number(now.date().day());
    case 3: return QString::number(now.date().month());
    default: return QString::number(now.date().year());
    }
}

QStringList Session::pickList(Dataset d, const char *field, const QString &allEntry)
{
    QStringList out{allEntry};
    ClientDataset &set = ds(d);
    if (!set.isActive())
        return out;
    const int f = set.field(QLatin1String(field));
    for (int pos = 0; pos < set.recordCount(); ++pos)
        out << set.textAt(pos, f);
    return out;
}

void Session::openDeals()
{
    if (loggedIn() && isAdm1()) {
        restrictToBranches();
        return;
    }
    const QString table = tableOfStatement(statement);
    deals().close();
    deals().setUpdateTable(table);
    deals().open(conn_, QStringLiteral("select * from ") + table);
}

void Session::restrictToBranches()
{
    static const char *const columns[] = {"queryS", "queryVW", "queryVWU", "queryO"};
    static const char *const codes[] = {"S", "VW", "VWU", "O"};
    QStringList terms;
    QVariantList params;
    for (int k = 0; k < 4; ++k) {
        const QString text = userText(columns[k]);
        // Only the known condition of each branch is honoured; it becomes a bound value.
        const QString known = QStringLiteral("provoz = '%1'").arg(QLatin1String(codes[k]));
        const bool accepted = text.simplified().compare(known, Qt::CaseInsensitive) == 0;
        branchConditions[size_t(k)] = accepted ? text : QString();
        if (accepted) {
            terms << QStringLiteral("provoz = ?");
            params << QString::fromLatin1(codes[k]);
        }
    }
    const QString table = tableOfStatement(statement);
    const QString where = terms.isEmpty() ? QStringLiteral("1 = 0") : terms.join(QStringLiteral(" or "));
    deals().close();
    deals().setUpdateTable(table);
    deals().open(conn_, QStringLiteral("select * from ") + table + QStringLiteral(" where ") + where, params);
}

bool Session::hasBranches() const
{
    static const char *const columns[] = {"queryS", "queryVW", "queryVWU", "queryO"};
    static const char *const codes[] = {"S", "VW", "VWU", "O"};
    for (int k = 0; k < 4; ++k)
        if (userText(columns[k]).simplified().compare(QStringLiteral("provoz = '%1'").arg(QLatin1String(codes[k])),
                                                      Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

int Session::userPos() const
{
    ClientDataset &p = *datasets_[Pass];
    if (userKey_ >= 0)
        return p.positionOfKey(userKey_);
    return p.recNo();
}

QString Session::userText(const char *column) const
{
    ClientDataset &p = *datasets_[Pass];
    const int pos = userPos();
    if (!p.isActive() || pos < 0)
        return {};
    return p.textAt(pos, p.field(QLatin1String(column)));
}

bool Session::right(const char *column) const
{
    ClientDataset &p = *datasets_[Pass];
    const int pos = userPos();
    if (!p.isActive() || pos < 0)
        return false;
    const QVariant v = p.valueAt(pos, p.field(QLatin1String(column)));
    return v.isValid() && v.toBool();
}

QString Session::userName() const { return userText("JMENOAPRIJ"); }

QString Session::ownDealsFilter() const
{
    return QStringLiteral("prodejce = '") + filterQuote(userName()) + QLatin1Char('\'');
}

Session::Login Session::login(const QString &typedName, const QString &typedPassword)
{
    ClientDataset &p = ds(Pass);
    const QString typed = typedName.toUpper();
    const ClientDataset::Bookmark remembered = p.bookmark();
    int match = -1;
    if (!typed.isEmpty() && p.isActive()) {
        const int f = p.field(QStringLiteral("LOGIN"));
        for (int pos = 0; pos < p.recordCount() && match < 0; ++pos)
            if (p.textAt(pos, f).toUpper().contains(typed))
                match = pos;
    }
    if (match < 0) {
        p.gotoBookmark(remembered);
        messages_.show(texts::kUnknownName);
        return Login::UnknownName;
    }
    p.setRecNo(match);
    const QString stored = p.text(QStringLiteral("PASS"));
    if (!password::verify(typedPassword, stored)) {
        messages_.show(texts::kUnknownPassword, MsgKind::Error);
        return Login::WrongPassword;
    }
    userKey_ = p.key().toLongLong();
    if (!password::isHash(stored)) {
        // An old plain-text password: keep it only as a hash from now on.
        const QString hash = password::hash(typedPassword);
        if (!hash.isEmpty()) {
            try {
                p.edit();
                p.setValue(QStringLiteral("PASS"), hash);
                p.post();
                p.applyUpdates(0);
            } catch (const DatasetError &) {
                p.cancel();   // the next login tries again
            }
        }
    }
    if (isAdm1() && !hasBranches())
        return Login::Blocked;
    return Login::Success;
}

} // namespace qor
