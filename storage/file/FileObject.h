#pragma once
// The native half of a File: the native path it names and the root its URL is relative
// to. A File made from an "app:" or "app-storage:" URL lies under that root
// (storage/file/ApplicationFileRoots.h) and keeps to it by the rules of
// storage/file/ApplicationUrl.h: a URL those rules refuse is refused when it is set
// (ArgumentError 2004; IllegalOperationError 2037 for a root the platform does not
// give), and the path-access check refuses a path whose real location has left the root
// or that passes through a link leading nowhere (IOError 3001) before the path is handed
// out or opened. A File without a path answers IllegalOperationError 2037.

#include <string>

#include "api/net/FileReferenceObject.h"
#include "base/memory/GCMember.h"
#include "storage/file/FilePath.h"

namespace Quenvar {

class String;

class FileObject : public FileReferenceObject {
public:
    FileObject(VTable* vtable, ScriptObject* delegate);
    ~FileObject() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // Whether the constructor's text is a URL: it starts with "file:", "app:" or
    // "app-storage:", in any case.
    static bool isUrlText(String* text);

    storage::FileRoot root() const { return m_root; }
    // The native path in UTF-8 after the path-access check.
    std::string checkedNativePath();

    // ----- natives
    String* get_nativePath();
    // ArgumentError 2007 for null; 2004 for an empty, relative or ill-formed path.
    void set_nativePath(String* value);
    String* get_url();
    // ArgumentError 2004 unless the text is a "file:", "app:" or "app-storage:" URL with
    // no authority other than "localhost" and an absolute, well-formed path that keeps
    // inside its root.
    void set_url(String* value);

private:
    // The path's UTF-8 form; IllegalOperationError 2037 without a path.
    std::string pathText();
    void setPath(const std::string& path, storage::FileRoot root);

    Zunder::RCMember<String> m_path;
    storage::FileRoot m_root = storage::FileRoot::None;
    // gcTrace names m_path.
};

}  // namespace Quenvar
