/*
 * Provides the program icon and the tray icon that carries the reminders' balloons. programIcon
 * uses the packaged SVG resource and, when that gives no 32×32 pixmap, draws a replacement. QtTray
 * owns its QSystemTrayIcon and shows it only where a system tray exists. Balloons are offered only
 * while the tray, message support and a visible icon are all present.
 */
#include "qttray.h"

#include "planner/reminders.h"

#include <QPainter>
#include <QSystemTrayIcon>

namespace qor {

QIcon programIcon()
{
    QIcon icon(QStringLiteral(":/icons/qorvena.svg"));
    // A null pixmap means the resource could not be rendered, for example without SVG image
    // support.
    if (!icon.pixmap(32, 32).isNull())
        return icon;
    // Without the SVG image support: the icon's blue square with a white "Q".
    QPixmap pix(32, 32);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x3a, 0x6e, 0xa5));
    // The square is inset by one pixel on each side, with corner radius 5, so the antialiased edge
    // stays inside the 32×32 pixmap.
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 5, 5);
    p.setPen(Qt::white);
    QFont f;
    f.setBold(true);
    f.setPixelSize(20);
    p.setFont(f);
    p.drawText(pix.rect(), Qt::AlignCenter, QStringLiteral("Q"));
    p.end();
    return QIcon(pix);
}

// The icon has no QObject parent; the unique_ptr alone owns it.
QtTray::QtTray() : icon_(std::make_unique<QSystemTrayIcon>(programIcon()))
{
    icon_->setObjectName(QStringLiteral("TrayIcon"));
    icon_->setToolTip(remindertexts::kTrayTip);
    // Without a tray the icon stays hidden, so supportsBalloons reports false.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        icon_->show();
}

QtTray::~QtTray() = default;

bool QtTray::supportsBalloons() const
{
    return QSystemTrayIcon::isSystemTrayAvailable() && QSystemTrayIcon::supportsMessages() && icon_->isVisible();
}

void QtTray::showBalloon(const QString &title, const QString &text, BalloonIcon icon, unsigned timeoutSeconds)
{
    QSystemTrayIcon::MessageIcon i = QSystemTrayIcon::NoIcon;
    switch (icon) {
    case BalloonIcon::Information: i = QSystemTrayIcon::Information; break;
    case BalloonIcon::Warning: i = QSystemTrayIcon::Warning; break;
    case BalloonIcon::Error: i = QSystemTrayIcon::Critical; break;
    case BalloonIcon::None: break;
    }
    // The timeout is capped at 3600 s before being converted to milliseconds, so the int is at
    // most 3 600 000. For example, 10 becomes 10000 ms and 5000 becomes 3 600 000 ms.
    icon_->showMessage(title, text, i, int(std::min(timeoutSeconds, 3600u) * 1000));
}

} // namespace qor
