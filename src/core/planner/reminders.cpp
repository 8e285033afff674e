/*
 * Looks for office reminders dated today and announces them. Each of three slots pairs a date
 * field with a text field. Hledej walks the listed records through Planner::forEachListed, and for
 * each hit appends holder, recipient and VIN to the TempZ list, records the slot number and text
 * in listed_ for row tips, and shows a tray balloon and a message. Timer ticks run the check only
 * outside Edit and Insert. Every Hledej stops the timer when it ends. findListed finds an office
 * record again from a TempZ row's VIN.
 */
#include "planner/reminders.h"

#include "data/attempt.h"

namespace qor {

using namespace remindertexts;

namespace {

// Each slot is the number shown in row tips, the date field and the text field.
const ReminderSlot kSlots[] = {
    {1, office::Alarm, office::AlarmTxt},
    {2, office::Alarm2, office::AlarmTxt2},
    {3, office::Alarm3, office::AlarmTxt3},
};

// The first n characters; one step shorter when the cut would split a surrogate pair.
QString leftWhole(const QString &s, int n)
{
    if (s.size() <= n)
        return s;
    // Example: with n 250 and a high surrogate at index 249, the cut keeps 249 characters, so no
    // half pair is left.
    if (n > 0 && s.at(n - 1).isHighSurrogate())
        --n;
    return s.left(n);
}

} // namespace

std::span<const ReminderSlot> reminderSlots() { return kSlots; }

BalloonTip balloonTip(const QString &title, const QString &text, BalloonIcon icon, unsigned timeoutSeconds)
{
    // Texts of 256 or more characters become 250 plus " ..." (254 in all), within the 255 cap. The
    // title, prefix included, is capped at 63.
    const QString shown = text.size() >= 256 ? leftWhole(text, 250) + QStringLiteral(" ...") : text;
    return {leftWhole(kTitlePrefix + title, 63), leftWhole(shown, 255), icon, timeoutSeconds};
}

void Balloon(Tray *tray, const QString &title, const QString &text, BalloonIcon icon, unsigned timeoutSeconds)
{
    // Without a tray, or without balloon support, nothing is shown.
    if (!tray || !tray->supportsBalloons())
        return;
    const BalloonTip tip = balloonTip(title, text, icon, timeoutSeconds);
    tray->showBalloon(tip.title, tip.text, tip.icon, tip.timeout);
}

QString alarmBalloonText(const QString &reminderText)
{
    return kAnnounced + QLatin1Char('"') + reminderText + QStringLiteral("\".");
}

QString alarmMessageText(const QString &reminderText)
{
    return kAnnounced + QStringLiteral("\n\"") + reminderText + QLatin1Char('"');
}

Reminders::Reminders(Planner &planner, Messages &messages, Clock &clock)
    : planner_(planner), messages_(messages), clock_(clock)
{
    timer_.setObjectName(QStringLiteral("Timer_upoz"));
    timer_.setInterval(kInterval);
    // The connection's context is timer_ itself, so the connection lives exactly as long as the
    // timer.
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { timerTick(); });
}

ClientDataset &Reminders::list() { return planner_.session().ds(Session::TempZ); }

void Reminders::install()
{
    hooks_.clear();
    // Reopening the list clears listed_, so row tips match the rows again.
    hooks_.push_back(list().afterOpen.connect([this] { listed_.clear(); }));
}

void Reminders::loginAttempt(bool switchTicked)
{
    if (switchTicked)
        timer_.start();
    else
        timer_.stop();
}

void Reminders::checkAll()
{
    for (const ReminderSlot &s : kSlots)
        Hledej(s);
}

void Reminders::timerTick()
{
    // Skips ticks while a record is edited or inserted; forEachListed would not walk outside
    // Browse anyway.
    const DatasetState s = records().state();
    if (s == DatasetState::Edit || s == DatasetState::Insert)
        return;
    attempt(messages_, [this] { checkAll(); });
}

void Reminders::checkOnDemand()
{
    attempt(messages_, [this] {
        // A check on demand empties the list and its tips first. Timer ticks do not, so each tick
        // appends its hits again.
        list().emptyDataSet();
        listed_.clear();
        checkAll();
    });
}

void Reminders::Hledej(const ReminderSlot &slot)
{
    // Repaint and stop the timer also when the walk fails; the walk restores the position and the views itself.
    struct End {
        Reminders &r;
        ~End()
        {
            if (r.repaint)
                r.repaint();
            r.timer_.stop();
        }
    } end{*this};
    // A closed dataset ends here, but End still repaints and stops the timer.
    ClientDataset &z = records();
    if (!z.isActive())
        return;
    const QDate today = clock_.today();
    const int date = z.field(slot.date);
    planner_.forEachListed([&] {
        const QVariant v = z.value(date);
        // Only the date part is compared with today; empty dates are skipped.
        if (v.isValid() && v.toDateTime().date() == today) {
            PridejTempZ(slot);
            Alarm_ball(slot);
        }
    });
}

void Reminders::PridejTempZ(const ReminderSlot &slot)
{
    ClientDataset &z = records();
    ClientDataset &t = list();
    t.append();
    // On any failure the appended row is cancelled and the error rethrown, so no half-filled row
    // stays and listed_ gets no entry.
    try {
        for (const Field<Columns::Office> &f : {office::Zakaznik, office::Klient, office::VIN})
            t.setValue(f, z.value(f));
        t.post();
    } catch (...) {
        t.cancel();
        throw;
    }
    // Added only after a successful post, so listed_ follows the order of the appended rows.
    listed_.push_back({slot.number, z.text(slot.text)});
    if (listShown)
        listShown();
}

void Reminders::Alarm_ball(const ReminderSlot &slot)
{
    const QString text = records().text(slot.text);
    Balloon(tray_, kAlarmTitle, alarmBalloonText(text), BalloonIcon::Information, kBalloonSeconds);
    // The timer is stopped while the message waits, so no tick starts a nested check, and it is
    // restarted after.
    timer_.stop();
    if (bringForward)
        bringForward();
    messages_.show(alarmMessageText(text), MsgKind::Information);
    timer_.start();
}

bool Reminders::findListed(int row)
{
    ClientDataset &t = list();
    if (!t.isActive() || row < 0 || row >= t.recordCount())
        return false;
    const QString vin = t.textAt(row, t.field(office::VIN)).toUpper();
    // An empty VIN searches nothing.
    if (vin.isEmpty())
        return false;
    ClientDataset &z = records();
    const int f = z.field(office::VIN);
    // The first listed record whose upper-cased VIN contains the row's VIN becomes current; with
    // none, the position comes back.
    return planner_.findListed([&] { return z.text(f).toUpper().contains(vin); });
}

QString Reminders::rowTip(int row) const
{
    // A row outside listed_ gets only the hint.
    if (row < 0 || size_t(row) >= listed_.size())
        return kListHint;
    const Listed &l = listed_[size_t(row)];
    return QString::number(l.slot) + QStringLiteral(". alarm: ") + l.text + QStringLiteral("\n\n") + kListHint;
}

} // namespace qor
