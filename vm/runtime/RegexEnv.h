#pragma once
// The method environment of the script code that started the regular-expression
// operation running on this thread, so the matcher's recursion guard can check the
// stack against that code's core.

namespace Quenvar {

class MethodEnv;

// Regular-expression operations set it before they match.
void setRegexEnv(MethodEnv* env);
MethodEnv* regexEnv();

// True when the operation under way has gone below its core's stack limit. The
// matcher's recursion guard asks this and stops the library; since no exception may
// cross the library's frames, the operation raises the overflow with
// `AvmCore::handleStackOverflow` once the library has returned.
bool checkRegexStack();

}  // namespace Quenvar
