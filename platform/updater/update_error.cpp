/*
 * Turns an UpdateError into the text a page receives: kinds without detail get a fixed sentence,
 * two kinds wrap their detail in fixed text, and the rest pass their detail through unchanged.
 */
#include "updater/update_error.hpp"

namespace tessora {

std::string UpdateError::describe() const {
  switch (kind_) {
    case Kind::EmptyEndpoints:
      return "Updater does not have any endpoints set.";
    case Kind::ExtractPath:
      return "Failed to determine updater package extract path.";
    case Kind::DecodeBody:
      return "error decoding response body";
    case Kind::ReleaseNotFound:
      return "Could not fetch a valid release JSON from the remote";
    case Kind::TargetsNotFound:
      return "None of the fallback platforms `" + detail_ +
             "` were found in the response `platforms` object";
    case Kind::DownloadStatus:
      return "`Download request failed with status: " + detail_ + "`";
    case Kind::Io:
    case Kind::UrlParse:
    case Kind::Network:
    case Kind::InvalidRelease:
    case Kind::Verification:
    case Kind::Installer:
      return detail_;
  }
  // Reached only for a Kind value outside the enumerators; the detail text is the fallback.
  return detail_;
}

}  // namespace tessora
