#pragma once
// The reminders of the office records, up to three per record (a date and a
// text each): the reminder timer Timer_upoz with its single check after a
// login, "Kontrola alarmu", the check of each slot over the listed records, the
// alarm list TableTempZ and the announcements by a tray balloon and a message
// box. The office page shows the list and binds the commands.

#include "planner/planner.h"
#include "platform/clock.h"
#include "platform/tray.h"

#include <QTimer>
#include <functional>
#include <span>
#include <vector>

namespace qor {

namespace remindertexts {
inline const QString kTrayTip = QStringLiteral("Qorvena - Plánovač");
inline const QString kTitlePrefix = QStringLiteral("Qorvena - ");
inline const QString kAlarmTitle = QStringLiteral("Alarm");
inline const QString kAnnounced = QStringLiteral("Na dnešní den je naplánován ALARM s textem ");
inline const QString kListCaption = QStringLiteral(" Zde jsou zobrazeny pouze alarmy na tento den ");
inline const QString kListHint = QStringLiteral("Pro zobrazení detajlu o plánovaném alarmu,\nklikni 2x myší.");
} // namespace remindertexts

// A reminder slot of an office record; checked in this order.
struct ReminderSlot {
    int number;   // 1, 2, 3
    Field<Columns::Office> date, text;
};
std::span<const ReminderSlot> reminderSlots();

// What the tray is asked to show for one balloon.
struct BalloonTip {
    QString title, text;
    BalloonIcon icon;
    unsigned timeout;
};
// The balloon rules: a text of 256 characters or more is cut to its first 250
// and " ..."; the title gets the program's prefix; at most 63 characters of the
// title and 255 of the text reach the tray. A cut never splits a character.
BalloonTip balloonTip(const QString &title, const QString &text, BalloonIcon icon, unsigned timeoutSeconds);
// Balloon: shows the balloon where the tray can; elsewhere nothing.
void Balloon(Tray *tray, const QString &title, const QString &text, BalloonIcon icon, unsigned timeoutSeconds);

// The announcement's texts for a reminder text.
QString alarmBalloonText(const QString &reminderText);
QString alarmMessageText(const QString &reminderText);

class Reminders {
public:
    static constexpr int kInterval = 10000;           // ms after a login
    static constexpr unsigned kBalloonSeconds = 32;

    Reminders(Planner &planner, Messages &messages, Clock &clock);
    // Hangs the handler on TableTempZ that forgets the rows' reminders when it is reopened.
    void install();
    void setTray(Tray *tray) { tray_ = tray; }
    bool hasTray() const { return tray_; }

    ClientDataset &records() { return planner_.records(); }
    ClientDataset &list();   // TableTempZ
    QTimer &timer() { return timer_; }   // Timer_upoz

    // The window shows these.
    std::function<void()> listShown;      // a row was added: the list and its caption show
    std::function<void()> bringForward;   // the main window restored, on the office list, in front
    std::function<void()> repaint;        // the end of a check

    // At every login attempt: the timer runs when the switch is ticked, else stops.
    void loginAttempt(bool switchTicked);
    // Timer_upoz ticks: the checks of slots 1, 2 and 3. While a record is being
    // edited the records cannot be walked: the timer keeps running for a later tick.
    void timerTick();
    // "Kontrola alarmu": empties the alarm list, then checks slots 1, 2 and 3.
    void checkOnDemand();

    // Hledej1..3: lists and announces every listed record whose slot falls on
    // today; the position, the bound views and the stopped timer come back in
    // every case. A failure goes on to the caller.
    void Hledej(const ReminderSlot &slot);
    // PridejTempZ: the current record into the alarm list.
    void PridejTempZ(const ReminderSlot &slot);
    // Alarm_ball..3: balloon, then the message box in front of the window, the timer stopped meanwhile.
    void Alarm_ball(const ReminderSlot &slot);

    // RxDBGrid7DblClick: moves the records to the first listed one whose VIN
    // contains the row's VIN (upper-cased). False, position unchanged, when none.
    bool findListed(int row);
    // The tooltip of a row of the alarm list: the slot and the reminder's text, then the list's hint.
    QString rowTip(int row) const;

private:
    Planner &planner_;
    Messages &messages_;
    Clock &clock_;
    Tray *tray_ = nullptr;
    QTimer timer_;
    struct Listed {
        int slot;
        QString text;
    };
    std::vector<Listed> listed_;   // beside TableTempZ's rows, in their order
    std::vector<HookConnection> hooks_;
    void checkAll();
};

} // namespace qor
