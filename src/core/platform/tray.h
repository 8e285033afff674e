#pragma once
// The program's icon in the notification area, which carries the reminders'
// balloon tips; tests record the balloons instead.

#include <QString>

namespace qor {

enum class BalloonIcon { None, Information, Warning, Error };

class Tray {
public:
    virtual ~Tray() = default;
    // False where the desktop has no notification area or shows no balloons there.
    virtual bool supportsBalloons() const = 0;
    // Shows a balloon at the icon for timeoutSeconds.
    virtual void showBalloon(const QString &title, const QString &text, BalloonIcon icon, unsigned timeoutSeconds) = 0;
};

} // namespace qor
