#pragma once
// The one way a command runs a dataset operation for the user: a refused
// operation shows the server's text, a user's "give up" ends it silently.

#include "platform/messages.h"

#include <functional>

namespace qor {

// Runs the action; a DatasetError is shown as an error message and ends it. False when it failed.
bool attempt(Messages &messages, const std::function<void()> &action);

} // namespace qor
