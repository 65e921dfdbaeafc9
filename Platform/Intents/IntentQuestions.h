#pragma once

// The question put to a person when an intent's parameter is missing: the command line asks it
// on a terminal, the application answers a request without the parameter with it. One table
// for both, so the two never drift apart. The texts are French and are their own translation
// keys.
namespace IntentQuestions {

// The question of that parameter of that intent (IntentNames), or null when it has none.
const char* of(const char* intent, const char* parameter);

} // namespace IntentQuestions
