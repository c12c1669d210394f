#pragma once
// How an error nobody caught is offered to the movies' "uncaughtError" listeners before
// it is reported: as a `vantor.events.UncaughtErrorEvent` (bubbling, cancelable) that
// carries the thrown value, or the error-like event nobody heard, and goes through the
// uncaught-error chain of the failing code's movie.
//
// The chain is a list of levels, innermost first, each the pair (LoaderInfo, Loader) of
// one loaded movie, either possibly null; it is built for one dispatch. Its first
// level is the movie's own, whose LoaderInfo is the event's `target` and is not a
// member of the list; each further level is the movie that holds the previous level's
// Loader. The event goes through the levels' `UncaughtErrorEvents` dispatchers as
// through a display path: capturing from the outermost level in, then at the target,
// then bubbling back out; at each level the LoaderInfo's dispatcher before the
// Loader's. `stopImmediatePropagation` ends the dispatch at once; `stopPropagation`
// ends it after the current level of the capture and after the current dispatcher of
// the other phases. A root movie's level has no Loader, so its chain ends there.
//
// Code reaches only the dispatchers it may: a level's LoaderInfo or Loader whose
// security context may not access the failing code's context takes no part (the
// target always does).
//
// A listener's own error is dropped: it never starts another report.

#include "vm/core/Atom.h"

namespace coreplayer {
class ScriptPlayer;
struct SecurityContext;
}  // namespace coreplayer

namespace Quenvar {

class Toplevel;

// Builds the UncaughtErrorEvent of `error` with `toplevel`'s classes and dispatches it
// through the chain of `movie`, for code of `failingContext`; answers true when no
// listener prevented the default, so the report must still be written. Nothing is
// dispatched without a movie or a library (true). May raise the errors of making the
// LoaderInfo and the event.
bool dispatchUncaughtErrorEvent(Toplevel* toplevel, coreplayer::SecurityContext* failingContext,
                                coreplayer::ScriptPlayer* movie, Atom error);

}  // namespace Quenvar
