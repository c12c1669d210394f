#pragma once
// The loader side of a movie that a script loader loads, as the movie code uses it:
// the load's flags and security context, and what the movie tells its loader (errors
// as events, a stopped load, the content handed over). The script class behind it is
// the display API's; until it exists, an embedder (or a test) gives a movie its own
// implementation through `ScriptPlayer::setLoaderInfo`.

#include <cstdint>
#include <string>

namespace coreplayer {

class ScriptPlayer;
struct SecurityContext;
struct SObject;

class LoaderInfo {
public:
    virtual ~LoaderInfo() = default;
    // The loader asked again for a movie URL its VM loaded before.
    virtual bool reloadRequested() const = 0;
    // The context of the loading content; null when it has none.
    virtual SecurityContext* securityContext() const = 0;
    // The context of the code that asked for this load; the loading content's by default.
    virtual SecurityContext* requesterContext() const { return securityContext(); }
    // The load was asked for from bytes, at once.
    virtual bool loadedFromBytes() const = 0;
    // The load has a content record that holds no loaded object yet.
    virtual bool awaitsContent() const = 0;
    // The deblocking filter strength the loader's context gives loaded JPEG images
    // (0 for none, 1 the full strength).
    virtual double deblockingFilter() const { return 0; }

    // Whether the loaded SWF may carry script code; when it may not, the movie hands its
    // load back through `refuseCodeImport` (which raises for a load from bytes).
    virtual bool allowsCodeImport() const { return true; }
    virtual void refuseCodeImport() {}

    // An "ioError" or "securityError" event with the error id and its arguments.
    virtual void dispatchIOError(int32_t errorId) = 0;
    virtual void dispatchSecurityError(int32_t errorId, const std::string& first,
                                       const std::string& second) = 0;
    // The error as a script error of the loading code, for a load from bytes; it
    // throws the VM's script exception.
    virtual void throwSecurityError(int32_t errorId) = 0;
    virtual void stopLoad() = 0;
    virtual void detachContent() = 0;
    // The loaded movie and its context become the load's content.
    virtual void handOverContent(ScriptPlayer* movie, SecurityContext* context) = 0;
    // A legacy movie's main display object, once its first frame was shown, and the
    // loader's move to its content-ready state.
    virtual void setContent(SObject* object) = 0;
    virtual void contentReady() = 0;
};

}  // namespace coreplayer
