/*
 * Implements the header, status and error helpers of the HTTP client. Header names are matched by
 * folding ASCII letters only, so any other byte must match exactly. A header lookup returns the
 * first match with its surrounding blanks removed. Reason phrases come from a fixed table, and
 * error text combines the kind's phrase with the URL.
 */
#include "http/http_types.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace tessora::http {
namespace {

// Unlike std::tolower this ignores the locale; only A–Z change, and every other byte, negative
// chars included, passes through as is.
char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// reason_phrase scans this table linearly, so the order of its entries is free. If fewer entries
// were listed than the declared size, the rest would become code 0 with an empty phrase; listing
// more fails to compile.
constexpr std::array<std::pair<long, std::string_view>, 62> kReasonPhrases{{
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
    {103, "Early Hints"},
    {425, "Too Early"},
}};

// Strips only spaces and tabs, not CR or LF. For example, " \tgzip " gives "gzip", and an
// all-blank value gives an empty view into the same storage.
std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

// The sizes are compared first, so std::equal never reads past the end of b. For example,
// "Content-Length" matches "content-length".
bool header_name_equals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ascii_lower(x) == ascii_lower(y);
         });
}

// An empty vector gives false.
bool has_header(const std::vector<HttpHeader>& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(),
                     [name](const HttpHeader& h) { return header_name_equals(h.name, name); });
}

// A repeated header yields only its first value. A header that is present with a blank value gives
// an empty string rather than nullopt, so callers can tell "absent" from "empty".
std::optional<std::string> HttpResponseHead::header_value(std::string_view name) const {
  for (const auto& header : headers) {
    if (header_name_equals(header.name, name)) return std::string(trim_blanks(header.value));
  }
  return std::nullopt;
}

// For example, 404 gives "Not Found", while 299, which is not in the table, gives the fallback
// text.
std::string_view reason_phrase(long status) {
  for (const auto& [code, phrase] : kReasonPhrases) {
    if (code == status) return phrase;
  }
  return "<unknown status code>";
}

std::string HttpError::describe() const {
  std::string text;
  switch (kind) {
    case HttpErrorKind::Builder:
      text = "builder error";
      break;
    case HttpErrorKind::Request:
      text = "error sending request";
      break;
    case HttpErrorKind::Redirect:
      text = "error following redirect";
      break;
    case HttpErrorKind::Body:
      text = "request or response body error";
      break;
  }
  if (!url.empty()) text += " for url (" + url + ")";
  return text;
}

}  // namespace tessora::http
