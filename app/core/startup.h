#pragma once

#include <QCoroTask>

// The start-up steps that come before the first window: remove an interrupted export's leftovers,
// bind SQLite, open the vault, read or create the device key. A failing step prints its console line and
// start-up goes on.
namespace Startup {
QCoro::Task<void> prepareServices();
// Removes the temporary files an interrupted export left (prepareServices does it first).
void removeLeftoverFiles();
} // namespace Startup
