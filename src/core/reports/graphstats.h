#pragma once
// Seller and model statistics: rows gathered one at a time from the current
// filter into the in-memory table graf (TableTempG), newest first, and printed
// through the graph templates grafy and grafy_1.

#include "reports/engine.h"

#include "platform/clock.h"
#include "platform/cursor.h"
#include "platform/messages.h"
#include "platform/preview.h"

#include <functional>
#include <memory>

namespace qor {

class ClientDataset;
class Session;
class DealFilter;

namespace report {

class GraphStats {
public:
    enum class Kind { None, Seller, Model };

    GraphStats(Session &session, DealFilter &filter, Messages &messages, Clock &clock, Cursor *cursor = nullptr);

    // "Statistika prodejce", "Statistika modelů".
    static QString kindName(Kind k);
    // The add button's hint for the kind it adds.
    static QString addHint(Kind k);
    // print/grafy.html or print/grafy_1.html below the program folder, else the installed one.
    QString templatePath(Kind k) const;

    Kind kind() const { return kind_; }
    // "Tisk grafů": enabled by the first row added, never disabled again.
    bool printEnabled() const { return printEnabled_; }
    // The grid's columns 0..3 (PRODEJCE, CISLO1 | MODELRADA, CISLO7): shown for the kind on.
    bool columnVisible(int column) const;

    // A kind's radio button turned on: asks whether to empty the rows (when there are any).
    void kindChosen(Kind k);
    // The "..." buttons beside the seller and the model choices.
    void addSellerClicked();   // btn_graf_prd
    void addModelClicked();    // btn_graf_mr
    // Rows from the filter as it is now (the totals record as last refreshed).
    void PridejDataDoGrafu();
    void PridejDataDoGrafu1();
    // "Tisk grafů": the kind's template and the preview, or a message.
    void print(Preview &preview);
    // The report variables datvy and prdj.
    std::vector<std::pair<QString, QString>> variables() const;
    // Reads the kind's template and lays its report out over the rows; null with the message when it cannot.
    std::unique_ptr<PreparedReport> prepare(Kind k, QString *message) const;

    ClientDataset &rows() const;
    // Draws the templates' charts; without one the page shows a note in the chart's place.
    const ChartRenderer *charts = nullptr;
    // Something shown changed (rows, kind, the print command): the window shows it.
    std::function<void()> changed;

private:
    Session &session_;
    DealFilter &filter_;
    Messages &messages_;
    Clock &clock_;
    Cursor *cursor_;
    Kind kind_ = Kind::None;
    bool printEnabled_ = false;

    void addClicked(Kind k, bool choiceSet);
    // A new row at the start of the table, its fields set by fill.
    void insertFirst(const std::function<void(ClientDataset &)> &fill);
    ReportInput input(Kind k) const;
    void notify();
};

} // namespace report
} // namespace qor
