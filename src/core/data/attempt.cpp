/*
 * Runs an action and returns false after an AbortError, quietly, or after a DatasetError, shown as
 * an error; other exceptions propagate.
 */
#include "data/attempt.h"

#include "data/errors.h"

namespace qor {

bool attempt(Messages &messages, const std::function<void()> &action)
{
    try {
        action();
        return true;
    } catch (const AbortError &) {
        return false;
    } catch (const DatasetError &e) {
        messages.show(e.message(), MsgKind::Error);
        return false;
    }
}

} // namespace qor
