#pragma once
// The split of a raw response-header block into URLRequestHeaders, as the dispatcher's
// HTTP response-status method makes them: each "\r\n"-separated line with a colon is one
// header, named by the text before its first colon as it is, valued by the rest without
// its leading and trailing spaces and tabs. A line without a colon, the empty one
// included, is no header.

namespace Quenvar {

class ArrayObject;
class String;
class Toplevel;

namespace eventBodies {

// Appends the headers of `block` to `headers`; raises what making a header raises.
void addHeadersOfBlock(Toplevel* toplevel, ArrayObject* headers, String* block);
// `value` without its leading and trailing spaces and tabs; other white space stays.
String* withoutSpacesAndTabs(String* value);

}  // namespace eventBodies
}  // namespace Quenvar
