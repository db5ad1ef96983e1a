#pragma once

#include "base/lockwren_error.h"

#include <QString>

// The text of any failure as the user sees it, after a toast's or a page's Chinese prefix:
// "Exception: " and the error's message.
inline QString shownErrorText(const std::exception& e) {
    return QStringLiteral("Exception: ") + errorText(e);
}
