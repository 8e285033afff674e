#pragma once
// The tray icon of the running program: always there, with the program's icon
// and the tooltip "Qorvena - Plánovač", no menu, no clicks; it only carries the
// reminders' balloons.

#include "platform/tray.h"

#include <QIcon>
#include <memory>

class QSystemTrayIcon;

namespace qor {

// The program's own icon (the packaged one; a drawn one where the system cannot read it).
QIcon programIcon();

class QtTray : public Tray {
public:
    QtTray();
    ~QtTray() override;
    bool supportsBalloons() const override;
    void showBalloon(const QString &title, const QString &text, BalloonIcon icon, unsigned timeoutSeconds) override;
    QSystemTrayIcon *icon() const { return icon_.get(); }

private:
    std::unique_ptr<QSystemTrayIcon> icon_;
};

} // namespace qor
