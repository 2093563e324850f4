/*
 * Reads HTTP/1.x request heads out of a buffer that grows as bytes arrive, and builds the short
 * JSON refusals sent for heads that fail. scanHead is called again on the same buffer with the
 * same Progress after each arrival. It resumes where it stopped and checks line and head bounds as
 * it goes. Once the blank line is there, it splits the request line and fields, checks framing and
 * Host, and erases the head from the buffer. contentLength then reads the length scanHead already
 * validated, and refusal uses reason and date for its status line and Date field.
 */
#include "HttpHead.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>

namespace ScriptedHttp::HttpText {

// A field name or method: at least one byte, with no control byte, space, byte of 127 or more, or
// delimiter. "GET" passes; "Content Type" and "" fail.
bool isToken(std::string_view text)
{
    if (text.empty())
        return false;
    for (const unsigned char c : text) {
        // c <= 32 already excludes 0, so strchr finding the string's own terminator never matters.
        if (c <= 32 || c >= 127 || std::strchr("\"(),/:;<=>?@[\\]{}", c))
            return false;
    }
    return true;
}

// Works on a copy; the cast to unsigned char keeps tolower defined for bytes above 127.
std::string lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Codes not listed get "Status", so the status line keeps a reason phrase.
const char* reason(int status)
{
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 410:
        return "Gone";
    case 412:
        return "Precondition Failed";
    case 413:
        return "Payload Too Large";
    case 414:
        return "URI Too Long";
    case 415:
        return "Unsupported Media Type";
    case 416:
        return "Range Not Satisfiable";
    case 417:
        return "Expectation Failed";
    case 422:
        return "Unprocessable Entity";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    case 505:
        return "HTTP Version Not Supported";
    case 507:
        return "Insufficient Storage";
    default:
        return "Status";
    }
}

// Names come from fixed tables rather than strftime, so the locale plays no part; the 29-character
// result fits in 32 bytes.
std::string date()
{
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char text[32];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[utc.tm_wday], utc.tm_mday,
                  months[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

namespace {

// Checked only after the whole head parses, so an unknown method gets 501 while a malformed head
// still gets 400.
const std::set<std::string> knownMethods = {"GET", "HEAD", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"};

// A target in absolute form ("http://host:port/path?query") names its authority itself: that becomes the Host,
// and the path and query the target, as for a target in origin form. False when the authority is not one.
bool takeAbsoluteForm(HttpWire::Head& head)
{
    // With no colon, find gives npos and the scheme is the whole target. scanHead guarantees the
    // target is not empty before front() is read.
    const std::string scheme = lower(head.target.substr(0, head.target.find(':')));
    // Origin form, or any target that is not http(s), such as "*", is left as it is.
    if (head.target.front() == '/' || (scheme != "http" && scheme != "https"))
        return true;
    const size_t start = scheme.size() + 3;
    if (head.target.compare(scheme.size(), 3, "://") != 0)
        return false;
    const size_t end = std::min(head.target.find_first_of("/?#", start), head.target.size());
    const std::string authority = head.target.substr(start, end - start);
    // An authority with userinfo is refused rather than turned into a Host.
    if (authority.empty() || authority.find('@') != std::string::npos)
        return false;
    std::string rest = head.target.substr(end);
    if (rest.empty() || rest.front() != '/')
        rest.insert(0, 1, '/');
    head.target = rest;
    // The authority replaces any Host field that was sent.
    std::erase_if(head.fields, [](const auto& field) { return field.first == "host"; });
    head.fields.emplace_back("host", authority);
    return true;
}

} // namespace

Scan scanHead(std::string& in, Progress& progress)
{
    Scan scan;
    // Resets progress so the next head is scanned from the start.
    const auto refuse = [&scan, &progress](int status) {
        progress = {};
        scan.result = Scan::refused;
        scan.status = status;
        return scan;
    };
    // Only on the first look at a head, while the buffer still starts with its first line.
    if (progress.scanned == 0) {
        // Empty lines before a request are allowed, and dropped.
        size_t skip = 0;
        while (in.compare(skip, 2, "\r\n") == 0)
            skip += 2;
        if (skip)
            in.erase(0, skip);
    }
    // Only what arrived since the last look is looked at: a head sent a byte at a time costs no more than one
    // sent whole.
    size_t end = std::string::npos; // where the last field line ends
    size_t pos = progress.scanned;
    for (; pos < in.size(); ++pos) {
        const char c = in[pos];
        if (c == '\r') {
            // pos stays on the CR, so the next call looks at it again with its LF.
            if (pos + 1 == in.size())
                break; // its LF may still come
            if (in[pos + 1] != '\n')
                return refuse(400);
            continue;
        }
        if (c != '\n')
            continue;
        // A bare LF is refused.
        if (pos == 0 || in[pos - 1] != '\r')
            return refuse(400);
        // The length excludes CRLF. Example: in "GET / HTTP/1.1\r\n", the LF is at 15, so the
        // length is 14. The line starting at 0 is the request line.
        const size_t length = pos - 1 - progress.lineStart;
        if (progress.lineStart == 0) {
            if (length > HttpWire::maxRequestLine)
                return refuse(414);
        } else if (length == 0) {
            // end is the CR that closes the last field line. For "GET / HTTP/1.1\r\nHost:
            // a\r\n\r\n", end is 23, and the head size end+4 is 27, the whole input.
            end = progress.lineStart - 2;
            break;
        } else if (length > HttpWire::maxFieldLine || ++progress.fields > HttpWire::maxFields) {
            return refuse(431);
        }
        progress.lineStart = pos + 1;
    }
    if (end == std::string::npos) {
        progress.scanned = pos;
        // The line still arriving is bounded now, so an endless line is refused before it ends.
        const size_t open = in.size() - progress.lineStart;
        if (progress.lineStart == 0 && open > HttpWire::maxRequestLine)
            return refuse(414);
        if (progress.lineStart > 0 && open > HttpWire::maxFieldLine)
            return refuse(431);
        return in.size() > HttpWire::maxHead ? refuse(431) : scan;
    }
    // Progress is cleared for the next head in the same buffer.
    progress = {};
    if (end + 4 > HttpWire::maxHead)
        return refuse(431);
    // The end of the request line; with no fields, this equals end.
    const size_t lineEnd = in.find("\r\n");

    const std::string_view text(in.data(), end);
    const std::string_view line = text.substr(0, lineEnd);
    const size_t sp1 = line.find(' ');
    const size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
    // Exactly two single spaces are required.
    if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos)
        return refuse(400);
    const std::string_view method = line.substr(0, sp1);
    const std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    const std::string_view version = line.substr(sp2 + 1);
    if (!isToken(method) || target.empty())
        return refuse(400);
    for (const unsigned char c : target)
        if (c <= 32 || c >= 127)
            return refuse(400);
    // "HTTP/2.0" gets 505 and "FOO/1.1" gets 400.
    if (version.size() != 8 || version.substr(0, 7) != "HTTP/1.")
        return refuse(version.substr(0, 5) == "HTTP/" ? 505 : 400);
    if (version[7] != '0' && version[7] != '1')
        return refuse(505);
    scan.head.method = std::string(method);
    scan.head.target = std::string(target);
    scan.head.minor = version[7] - '0';

    // at sits on the CRLF before each field line; the last line is cut at end.
    for (size_t at = lineEnd; at < end;) {
        const size_t next = std::min(text.find("\r\n", at + 2), end);
        const std::string_view field = text.substr(at + 2, next - at - 2);
        at = next;
        const size_t colon = field.find(':');
        // No folded lines and no space before the colon: both let two readers see different fields.
        if (colon == std::string_view::npos || !isToken(field.substr(0, colon)))
            return refuse(400);
        // Empty values are kept, and only tab is allowed among control bytes.
        const std::string_view value = trimmed(field.substr(colon + 1));
        for (const unsigned char c : value)
            if ((c < 32 && c != '\t') || c == 127)
                return refuse(400);
        // Names are lowercased, so field() lookups use lowercase names.
        scan.head.fields.emplace_back(lower(std::string(field.substr(0, colon))), std::string(value));
    }
    if (!knownMethods.count(scan.head.method))
        return refuse(501);
    // field() joins repeated fields with ", ", so two Expect fields never equal "100-continue" and
    // get 417.
    if (const auto expect = scan.head.field("expect"); expect && lower(std::string(trimmed(*expect))) != "100-continue")
        return refuse(417);
    // One body length, told one way: anything else is read differently by different parties.
    const auto lengths = scan.head.field("content-length");
    const auto coding = scan.head.field("transfer-encoding");
    if (coding && lengths)
        return refuse(400);
    // Checks the joined value, so "gzip, chunked" gets 501.
    if (coding && lower(*coding) != "chunked")
        return refuse(501);
    if (lengths) {
        std::string_view first;
        for (const auto& [name, value] : scan.head.fields) {
            if (name != "content-length")
                continue;
            // Every Content-Length must be 1 to 18 digits, which stays below 2^64, and all copies
            // must be equal.
            if (value.empty() || value.size() > 18 || value.find_first_not_of("0123456789") != std::string::npos ||
                (!first.empty() && value != first))
                return refuse(400);
            first = value;
        }
    }
    // The authority the request is for: one Host field, and in HTTP/1.1 never none (HTTP/1.0 predates it).
    const auto hosts = std::count_if(scan.head.fields.begin(), scan.head.fields.end(),
                                     [](const auto& field) { return field.first == "host"; });
    if (hosts > 1 || (hosts == 0 && scan.head.minor >= 1))
        return refuse(400);
    // HTTP/1.0 has no chunked framing: a body said to be so is framed in a way the sender cannot mean.
    if (coding && scan.head.minor == 0)
        return refuse(400);
    // Runs after the Host count, so an absolute target overrides a single Host.
    if (!takeAbsoluteForm(scan.head))
        return refuse(400);
    scan.result = Scan::complete;
    scan.size = end + 4;
    // Anything after the blank line, such as a body or the next request, stays at the start of the
    // buffer.
    in.erase(0, scan.size);
    return scan;
}

uint64_t contentLength(const HttpWire::Head& head)
{
    const auto length = head.field("content-length");
    // Repeated equal lengths arrive joined as "5, 5"; cutting at the comma gives "5". scanHead's
    // digit check keeps stoull from throwing here.
    return length ? std::stoull(length->substr(0, length->find(','))) : 0;
}

std::string refusal(int status)
{
    const std::string body = std::string("{\"detail\":\"") + reason(status) + "\"}";
    // The Connection: close header matches the caller lingering and then closing the connection
    // after sending this.
    return "HTTP/1.1 " + std::to_string(status) + ' ' + reason(status) + "\r\nDate: " + date() +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

} // namespace ScriptedHttp::HttpText
