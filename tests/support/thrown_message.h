#pragma once

#include "base/lockwren_error.h"

#include <QString>

#include <functional>

// What a test gets back from thrownMessage when the action did not throw.
inline const QString kNoError = QStringLiteral("<no error>");

// The message of the error the action throws, or kNoError when it returns normally.
inline QString thrownMessage(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return errorText(e);
    }
    return kNoError;
}
