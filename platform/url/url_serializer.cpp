// Serializers: the whole URL, its origin and the getters of the URL API.
#include "url/parsed_url.hpp"

namespace tessora::url {
namespace {

bool includes_credentials(const ParsedUrl& url) {
  return !url.username.empty() || !url.password.empty();
}

// An opaque path is returned as stored. Otherwise each segment gets a leading '/', so [] gives ""
// and [a, ""] gives "/a/".
std::string serialize_path(const ParsedUrl& url) {
  if (url.opaque_path) return *url.opaque_path;
  std::string out;
  for (const std::string& segment : url.path) {
    out.push_back('/');
    out += segment;
  }
  return out;
}

}  // namespace

// The "//" and authority appear only when a host is engaged, even an empty one. Userinfo appears
// only if a username or password is non-empty, and an empty password drops its ':'.
std::string ParsedUrl::href() const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    if (includes_credentials(*this)) {
      out += username;
      if (!password.empty()) out += ":" + password;
      out.push_back('@');
    }
    out += *host;
    if (port) out += ":" + std::to_string(*port);
  }
  // Without "/." a path starting with an empty segment would read back as a host.
  if (!host && !opaque_path && path.size() > 1 && path[0].empty()) out += "/.";
  out += serialize_path(*this);
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

std::string ParsedUrl::origin() const {
  if (scheme == "blob") {
    const auto inner = parse_url(serialize_path(*this));
    if (inner && (inner->scheme == "http" || inner->scheme == "https")) return inner->origin();
    return "null";
  }
  if (scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
      scheme == "ftp") {
    std::string out = scheme + "://" + host.value_or("");
    if (port) out += ":" + std::to_string(*port);
    return out;
  }
  return "null";
}

std::string ParsedUrl::protocol() const {
  return scheme + ":";
}

std::string ParsedUrl::host_and_port() const {
  if (!host) return {};
  if (!port) return *host;
  return *host + ":" + std::to_string(*port);
}

std::string ParsedUrl::hostname() const {
  return host.value_or("");
}

std::string ParsedUrl::port_text() const {
  return port ? std::to_string(*port) : std::string();
}

std::string ParsedUrl::pathname() const {
  return serialize_path(*this);
}

// An engaged but empty query gives "" rather than "?", and hash() treats an empty fragment the
// same way.
std::string ParsedUrl::search() const {
  return query && !query->empty() ? "?" + *query : std::string();
}

std::string ParsedUrl::hash() const {
  return fragment && !fragment->empty() ? "#" + *fragment : std::string();
}

}  // namespace tessora::url
