#pragma once
// The outside effects a window reaches through, handed down from the program's start.

#include "platform/clock.h"
#include "platform/cursor.h"
#include "platform/filedialogs.h"
#include "platform/messages.h"
#include "platform/shell.h"

namespace qor {

struct Platform {
    Messages &messages;
    Clock &clock;
    Shell &shell;
    Cursor &cursor;
    FileDialogs &files;
};

} // namespace qor
