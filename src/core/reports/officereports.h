#pragma once
// The office planner's reports of the "Tisk a Export" group of its page: the
// current vehicle ("Aktuální ...") and all records ("Všechny"), both from the
// template print/d-idezez.html over Table1_z, shown in the modal preview.

#include "reports/engine.h"

#include "platform/clock.h"
#include "platform/preview.h"

#include <memory>

namespace qor {

class Planner;

namespace report {

// The filter of "Aktuální ...": the records with this VIN.
QString officeVinFilter(const QString &vin);

class OfficeReports {
public:
    OfficeReports(Planner &planner, Clock &clock, Preview &preview);

    // "Aktuální ...": the records with the current record's VIN.
    void aktualni();
    // "Všechny": every record.
    void vsechny();

    // print/d-idezez.html below the program folder, else the installed one.
    QString templatePath() const;
    // Lays the report out over the records as they are listed now (no filter change, no preview);
    // null with the message when the template cannot be used.
    std::unique_ptr<PreparedReport> prepare(bool current, QString *message);

private:
    Planner &planner_;
    Clock &clock_;
    Preview &preview_;

    ReportInput input(bool current) const;
    void run(bool current);
};

} // namespace report
} // namespace qor
