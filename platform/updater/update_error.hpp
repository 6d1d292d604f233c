// Errors of the updater and the texts that pages receive for them.
#pragma once

#include <string>

namespace tessora {

class UpdateError {
 public:
  enum class Kind {
    EmptyEndpoints,   // no endpoint configured
    Io,               // the running program's file could not be found
    ExtractPath,      // the running program's file has no parent folder
    UrlParse,         // a filled endpoint is not a URL
    Network,          // the HTTP client's failure, its own text
    DecodeBody,       // a 2xx body that is not JSON
    InvalidRelease,   // JSON that is not a valid release record
    ReleaseNotFound,  // no endpoint answered a release record
    TargetsNotFound,  // the record has no entry for this build's platform keys
    DownloadStatus,   // the package download answered a status outside 200 to 299
    Verification,     // signature or version binding (the verifier's text)
    Installer,        // the hand-over (its text)
  };

  static UpdateError empty_endpoints() { return {Kind::EmptyEndpoints, {}}; }
  static UpdateError io(std::string text) { return {Kind::Io, std::move(text)}; }
  static UpdateError extract_path() { return {Kind::ExtractPath, {}}; }
  static UpdateError url_parse(std::string text) { return {Kind::UrlParse, std::move(text)}; }
  static UpdateError network(std::string text) { return {Kind::Network, std::move(text)}; }
  static UpdateError decode_body() { return {Kind::DecodeBody, {}}; }
  static UpdateError invalid_release(std::string text) {
    return {Kind::InvalidRelease, std::move(text)};
  }
  static UpdateError release_not_found() { return {Kind::ReleaseNotFound, {}}; }
  // `keys_text`: the tried keys written as ["a", "b"].
  static UpdateError targets_not_found(std::string keys_text) {
    return {Kind::TargetsNotFound, std::move(keys_text)};
  }
  // `status_text`: the status as "<code> <reason>".
  static UpdateError download_status(std::string status_text) {
    return {Kind::DownloadStatus, std::move(status_text)};
  }
  static UpdateError verification(std::string text) {
    return {Kind::Verification, std::move(text)};
  }
  static UpdateError installer(std::string text) { return {Kind::Installer, std::move(text)}; }

  Kind kind() const { return kind_; }
  // The display text that a failed command sends to the page.
  std::string describe() const;

 private:
  UpdateError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}

  Kind kind_;
  std::string detail_;
};

}  // namespace tessora
