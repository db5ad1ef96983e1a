#include "utils/generator_choice.h"

namespace {
// Read and written on the user-interface thread only.
PasswordGenerator::Options chosen;
} // namespace

PasswordGenerator::Options GeneratorChoice::current() {
    return chosen;
}

void GeneratorChoice::set(const PasswordGenerator::Options& options) {
    chosen = options;
}
