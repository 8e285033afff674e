#pragma once
// The deal list filter: the state of the two filter panels in, the filter of
// the deal dataset out. Each handler builds the whole filter from the panel
// state, as the choices never combine with the filter already set.

#include "app/texts.h"
#include "data/dataset.h"
#include "platform/messages.h"

#include <QString>
#include <functional>

namespace qor {

namespace filtertexts {
using texts::kLocked;
using texts::kAllCompanies;
using texts::kAllCustomers;
using texts::kAllModels;
using texts::kAllSellers;
inline const QString kCaptionAll = QStringLiteral(" Filtry -  Aktivní filtr: Zobrazovat vše");
} // namespace filtertexts

struct FilterPanels {
    enum class Adm { None, All, Skoda, VW, VWU, Ojete, Zamcene };
    enum class Usr { None, All, Skoda, VW, VWU };

    // administrator's panel (GroupBox6)
    Adm adm = Adm::None;
    bool boxDat = false, boxOj = false, boxZam = false;
    bool boxOjEnabled = true, boxZamEnabled = true;
    QString seller = filtertexts::kAllSellers;     // EditUser (the salesman's own name for a salesman)
    QString model = filtertexts::kAllModels;       // Edit_Model
    QString customer = filtertexts::kAllCustomers; // Edit_odber
    QString company = filtertexts::kAllCompanies;  // Edit_ls
    // The graph panel's "..." add buttons beside the seller and model lists: enabled by a pick, never disabled.
    bool grafPrdEnabled = false, grafMrEnabled = false;
    // salesman's panel (GroupBox4)
    Usr usr = Usr::All;
    bool boxDat1 = false;
    QString model1 = filtertexts::kAllModels, customer1 = filtertexts::kAllCustomers,
            company1 = filtertexts::kAllCompanies;
    // shared
    QString S;             // the branch code the branch choice compares with
    QString from, to;      // the date dialog's FromEdit and ToEdit

    bool sellerSelected() const { return seller != filtertexts::kAllSellers; }
    bool modelSelected() const { return model != filtertexts::kAllModels; }
};

class DealFilter {
public:
    DealFilter(ClientDataset &deals, Messages &messages);

    FilterPanels state;
    // Shows the date dialog, which edits state.from and state.to.
    std::function<void()> askDateRange;
    // The totals refresh after every change of the deal filter.
    std::function<void()> refreshTotals;
    // The panel state changed (lists reset, options, captions): the window shows it.
    std::function<void()> changed;

    // Administrator's branch choices: select the radio choice (its handler runs when it was not selected).
    void selectAdm(FilterPanels::Adm choice);
    void selectUsr(FilterPanels::Usr choice);
    // Menu items: unselect, then select, so that the handler always runs; then the caption.
    void showAllBranches();
    void showSkodaBranch();
    void showVwBranch();
    void showVwCommercialBranch();
    void showUsedCarBranch();
    void showLockedDeals();
    void showReceivedSupport();
    void showPendingSupport();
    void showPartlyReceivedSupport();
    void showReceivedSupportNewUnlocked();
    void showAllOwn();
    void showOwnSkoda();
    void showOwnVw();
    void showOwnVwCommercial();
    // Pick lists (the new text is already in the state).
    void sellerPicked();
    void modelPicked();
    void customerPicked();
    void leasingCompanyPicked();
    void ownModelPicked();
    void ownCustomerPicked();
    void ownLeasingCompanyPicked();
    // Options: the state holds the new value.
    void usedCarsOptionToggled();
    void lockedOptionToggled();
    // After a deletion: "Vše" of the user's panel anew, with its caption.
    void selectAllAnew(bool administrator);
    // A command outside the panels opens the list (a new deal, the end of the
    // current-deal report): every deal for an administrator, his own for anyone
    // else; then the totals refresh.
    void showWholeList(bool administrator);

    // Every choice of the state at once, all of them holding: the administrator's
    // panel (branch, seller, model, customer, leasing company, dates, the used-car
    // and lock options), or the salesman's (his own deals by branch, model,
    // customer, leasing company, dates). For the report tool, whose options
    // combine where the panel's choices replace each other.
    void applyAll(bool administrator);

    // What the last handler did, for the window and for tests.
    QString expression() const { return deals_.filtered() ? deals_.filter() : QString(); }
    int dateAsked = 0;

    // What the list shows, named only from the filter in force, never from a
    // choice that no longer filters it (a branch button kept selected, a list
    // whose entry a later choice left out): the panels' caption and the
    // reports' headings read these. A filter set elsewhere (the own deals of
    // the login, a deletion narrowing the list) names nothing.
    QString caption() const;
    // The branch code of the branch term in force ("S", "VW", "VWU", "O") or
    // the lock text for the locked deals; empty when every branch is listed.
    QString branchShown() const;
    bool sellerShown() const;                       // the seller of the panel state
    bool modelShown(const QString &model) const;    // Edit_Model's or Edit_Model1's entry
    // The date range the list is filtered by as "from - to"; empty when none.
    QString datesShown() const;

    // Terms, with their values quoted for the filter syntax.
    static QString branchTerm(const QString &code);
    static QString sellerTerm(const QString &seller);
    static QString dateTerm(const QString &from, const QString &to);

private:
    ClientDataset &deals_;
    Messages &messages_;

    // The terms of the filter last set here and the expression they made.
    QStringList inForce_;
    QString applied_;
    QString from_, to_;   // the range of the last date term set

    void admHandler(FilterPanels::Adm choice, bool selected);
    void usrHandler(FilterPanels::Usr choice, bool selected);
    void menuAdm(FilterPanels::Adm choice);
    void menuUsr(FilterPanels::Usr choice);
    void supportChoice(const QString &term);
    void customerOrCompany(const QString &x, bool honourBoxOj);
    void salesmanPick(const QString &picked, const QString &allEntry, const QString &x);
    // Asks the date range; false when a typed text is no date (a message was shown).
    bool askDates();
    // Sets the conjunction of the terms (no terms: filter off), then the totals refresh.
    void apply(const QStringList &terms);
    void noFilter();
    void notify();
    bool showing(const QString &term) const;
    static QString codeOf(FilterPanels::Adm c);
    static QString codeOf(FilterPanels::Usr c);
};

// The planner's two pick lists on its dataset.
class OfficeFilter {
public:
    explicit OfficeFilter(ClientDataset &office) : office_(office) {}
    QString holder = QStringLiteral("Zobrazit všechny držitele");
    QString recipient = QStringLiteral("Zobrazit všechny příjemce");
    void holderPicked();
    void recipientPicked();

private:
    ClientDataset &office_;
};

} // namespace qor
