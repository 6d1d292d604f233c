// A command-access table built the way the program builds its own: every key gets the six
// entries (local pages and five remote origins, window "main"), event/listen gets them twice.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access/command_access_table.hpp"
#include "tessora/deployment.hpp"

namespace tessora::testing {

// The five remote origins, appended in this order after the local entry: the two deployment hosts
// from the shared constants, then three local development servers on ports 3000 to 3002.
inline std::vector<std::string> remote_origin_texts() {
  return {"https://" + std::string(deployment::kProductionHost) + "/*",
          "https://" + std::string(deployment::kLegacyHost) + "/*", "http://localhost:3000/*",
          "http://localhost:3001/*", "http://localhost:3002/*"};
}

// A pattern that fails to compile is only recorded as a non-fatal test failure, so a fixture built
// from bad text still runs on.
inline WindowLabelPattern label(std::string_view text) {
  auto compiled = WindowLabelPattern::compile(text);
  EXPECT_TRUE(compiled.ok());
  return std::move(compiled).value();
}

// Every entry made here names exactly one window label, "main" unless given; the last two fields
// are left empty.
inline CommandAccessEntry local_entry(std::string_view window = "main") {
  return CommandAccessEntry{LocalPages{}, {label(window)}, {}, std::nullopt};
}

inline CommandAccessEntry remote_entry(std::string_view origin, std::string_view window = "main") {
  auto compiled = OriginPattern::compile(origin);
  // The origin text goes into the failure message so that a bad pattern names itself.
  EXPECT_TRUE(compiled.ok()) << std::string(origin);
  return CommandAccessEntry{std::move(compiled).value(), {label(window)}, {}, std::nullopt};
}

// Each grant appends one group of six entries (local first, then the five remotes in order), so
// grants = 2 gives twelve entries with the group repeated.
inline CommandAccessEntries program_entries(int grants = 1) {
  CommandAccessEntries list;
  for (int g = 0; g < grants; ++g) {
    list.push_back(local_entry());
    for (const auto& text : remote_origin_texts()) list.push_back(remote_entry(text));
  }
  return list;
}

inline CommandAccessTable program_table() {
  CommandAccessTable table;
  for (const char* key : {"check_for_update", "install_update_and_restart", "store/get",
                          "store/get_store", "window/is_maximized"}) {
    table.insert_entries(key, program_entries());
  }
  // The second grant makes event/listen the one key holding duplicate entries;
  // set_own_commands_checked is called only after every key is inserted.
  table.insert_entries("event/listen", program_entries(2));
  table.set_own_commands_checked(true);
  return table;
}

}  // namespace tessora::testing
