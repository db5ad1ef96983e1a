#pragma once

#include <QObject>

#include <functional>

// Runs run each time the lock state notifies while locked, for as long as context lives. Owners of
// fields that can show a secret in clear hide it with this, so an unlock never brings it back.
void whenLocked(QObject* context, std::function<void()> run);
