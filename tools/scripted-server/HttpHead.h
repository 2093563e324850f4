#pragma once

#include "HttpWire.h"

#include <string>
#include <string_view>

// Reading a request's head, and the wire's own short refusals.
namespace ScriptedHttp::HttpText {

bool isToken(std::string_view text);
std::string lower(std::string text);
std::string_view trimmed(std::string_view text); // without spaces and tabs at either end
const char* reason(int status);
// Now, as the Date field gives it ("Sun, 06 Nov 1994 08:49:37 GMT"), whatever the process's locale.
std::string date();

// What the buffer holds: a whole head, not yet one, or a head that is refused with `status`.
struct Scan {
    enum { incomplete, complete, refused } result = incomplete;
    int status = 0;
    HttpWire::Head head;
    size_t size = 0; // of the head, with its blank line
};

// How far a head still arriving has been looked at, so that each byte is looked at once.
struct Progress {
    size_t scanned = 0;   // bytes of the buffer looked at
    size_t lineStart = 0; // where the line still arriving begins
    size_t fields = 0;
};

// Looks at the start of the buffer from where `progress` left off; a whole head is taken out of it. Bounds are
// checked on what has arrived, so a head past them is refused before the rest of it is read, and so is a line
// that ends in a bare CR or LF.
Scan scanHead(std::string& in, Progress& progress);

// The Content-Length of a head that scanHead took, 0 when there is none.
uint64_t contentLength(const HttpWire::Head& head);

// A small answer of the wire's own, for a request it refuses before anyone sees it; it closes the connection.
std::string refusal(int status);

} // namespace ScriptedHttp::HttpText
