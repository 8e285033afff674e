#pragma once
// Plausible data for trying the program out and for benchmarks: pick lists,
// users of every kind, deals of all four branches, planner records.

#include "data/connection.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <utility>
#include <vector>

namespace qor::qordb {

struct DemoOptions {
    int fromYear = 0;        // 0: the year of today minus two
    int toYear = 0;          // 0: the year of today
    int dealsPerYear = 2000;
    int trialDeals = 60;     // into table qor
    QDate today;             // invalid: the system date
    quint32 seed = 20060101; // the same options give the same deals
};

struct DemoUser {
    QString login, fullName, role, password;
    bool created = false;    // false: the login existed already and was left alone
};

struct DemoResult {
    std::vector<std::pair<QString, int>> rows;   // table and rows added, in the order written
    std::vector<DemoUser> users;
    int alarmsToday = 0;
};

// Writes everything in one transaction. Pick list names and logins already
// present are skipped, and the planner tables and the trial deals are written
// only while empty, so running it again only adds deals to the year tables.
bool fillDemo(const QSqlDatabase &db, Dialect d, const DemoOptions &opt, DemoResult *result, QString *error);

} // namespace qor::qordb
