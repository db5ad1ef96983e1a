#pragma once

#include <functional>

class HomePage;

// The program's whole run, from the application object to the end of its event loop: main() is
// only this call. A build of the program for automated runs passes onWindowShown, which sees the
// main window once it is shown (and never runs when start-up fails before that).
namespace Program {
using WindowShownHook = std::function<void(HomePage*)>;
int run(int argc, char* argv[], WindowShownHook onWindowShown = {});
} // namespace Program
