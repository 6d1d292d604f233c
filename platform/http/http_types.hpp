// Requests, response heads and errors of the HTTP client.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessora::http {

struct HttpHeader {
  std::string name;
  std::string value;
};

// Header names compare without regard to ASCII case.
bool header_name_equals(std::string_view a, std::string_view b);

// True when `headers` holds a header of that name.
bool has_header(const std::vector<HttpHeader>& headers, std::string_view name);

// The head of the response that ends a request (after redirects).
struct HttpResponseHead {
  long status = 0;
  std::string url;  // the URL that gave this response
  std::vector<HttpHeader> headers;

  // The first header of that name, its value as sent with the surrounding blanks removed.
  std::optional<std::string> header_value(std::string_view name) const;
};

// The standard reason phrase of a status code, "<unknown status code>" for a code without one.
std::string_view reason_phrase(long status);

enum class HttpErrorKind {
  Builder,   // the request could not be made (bad URL, scheme other than http or https)
  Request,   // no response: name resolution, connection, TLS or transfer failure
  Redirect,  // too many redirects, or a redirect that cannot be followed
  Body,      // the body broke off or fell short of its announced length
};

struct HttpError {
  HttpErrorKind kind = HttpErrorKind::Request;
  std::string url;     // the URL the error names; empty when it names none
  std::string detail;  // libcurl's own account, for diagnostics only

  // "error sending request for url (https://…)" and the like.
  std::string describe() const;
};

}  // namespace tessora::http
