#include "webkit/compiled_rules_check.hpp"

#include <glib.h>
#include <glib/gstdio.h>

#include "core/gobject_handle.hpp"

namespace tessora {

namespace {

std::string digest_path(const std::string& folder, const std::string& identifier) {
  return folder + "/" + identifier + ".digest";
}

std::string digest_of(const gchar* data, gsize size) {
  return glib::take_string(
      g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(data), size));
}

}  // namespace

std::string compiled_rules_path(const std::string& folder, const std::string& identifier) {
  return folder + "/ContentRuleList-" + identifier;
}

CompiledRulesState check_compiled_rules(const std::string& folder, const std::string& identifier) {
  const std::string compiled = compiled_rules_path(folder, identifier);
  if (!g_file_test(compiled.c_str(), G_FILE_TEST_EXISTS) &&
      !g_file_test(compiled.c_str(), G_FILE_TEST_IS_SYMLINK)) {
    return CompiledRulesState::absent;
  }
  gchar* data = nullptr;
  gsize size = 0;
  if (!g_file_get_contents(compiled.c_str(), &data, &size, nullptr))
    return CompiledRulesState::damaged;
  const std::string actual = digest_of(data, size);
  g_free(data);
  gchar* kept = nullptr;
  if (!g_file_get_contents(digest_path(folder, identifier).c_str(), &kept, nullptr, nullptr)) {
    return CompiledRulesState::damaged;
  }
  const std::string expected = glib::take_string(kept);
  return expected == actual ? CompiledRulesState::checks_out : CompiledRulesState::damaged;
}

void forget_compiled_rules(const std::string& folder, const std::string& identifier) {
  const std::string compiled = compiled_rules_path(folder, identifier);
  if (g_unlink(compiled.c_str()) != 0) g_rmdir(compiled.c_str());
  g_unlink(digest_path(folder, identifier).c_str());
}

Result<void> record_compiled_rules(const std::string& folder, const std::string& identifier) {
  gchar* data = nullptr;
  gsize size = 0;
  GError* raw = nullptr;
  if (!g_file_get_contents(compiled_rules_path(folder, identifier).c_str(), &data, &size, &raw)) {
    glib::ErrorPtr error(raw);
    return Err{std::string(error->message)};
  }
  const std::string digest = digest_of(data, size);
  g_free(data);
  if (!g_file_set_contents_full(digest_path(folder, identifier).c_str(), digest.data(),
                                static_cast<gssize>(digest.size()),
                                static_cast<GFileSetContentsFlags>(G_FILE_SET_CONTENTS_CONSISTENT |
                                                                   G_FILE_SET_CONTENTS_DURABLE),
                                0600, &raw)) {
    glib::ErrorPtr error(raw);
    return Err{std::string(error->message)};
  }
  return {};
}

}  // namespace tessora
