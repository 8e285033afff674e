#pragma once
// Every message box and question of the program goes through this interface, so
// that tests can answer from a script and read what was shown.

#include <QString>

namespace qor {

enum class MsgKind { Information, Warning, Error, Confirmation };
enum class Answer { Ok, Cancel, Yes, No, Abort, Retry };
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };

class Messages {
public:
    virtual ~Messages() = default;
    virtual void show(const QString &text, MsgKind kind = MsgKind::Information) = 0;
    virtual Answer ask(const QString &text, Buttons buttons, MsgKind kind = MsgKind::Confirmation) = 0;
};

} // namespace qor
