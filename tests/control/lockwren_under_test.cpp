// The lockwren program with the test control channel: what the end-to-end tests and
// scripts/screenshots.sh start. The channel listens only when LOCKWREN_TEST_CONTROL names a socket.
#include "control/test_control.h"

#include "pages/program.h"

int main(int argc, char* argv[]) {
    return Program::run(argc, argv, &TestControl::startIfRequested);
}
