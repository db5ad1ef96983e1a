#pragma once

#include "utils/password_generator.h"

// The generator page's current options, for the "生成" button of the record dialogs: they draw with
// the same length and classes the user last chose there. Defaults until the page changes them.
namespace GeneratorChoice {
PasswordGenerator::Options current();
void set(const PasswordGenerator::Options& options);
} // namespace GeneratorChoice
