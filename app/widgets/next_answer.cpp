/*
 * Keeps one pending answer in a file-level variable, which taking it empties.
 */
#include "widgets/next_answer.h"

namespace {
std::optional<bool> preset;
}

void NextAnswer::set(bool yes) {
    preset = yes;
}

std::optional<bool> NextAnswer::take() {
    std::optional<bool> answer = preset;
    preset.reset();
    return answer;
}
