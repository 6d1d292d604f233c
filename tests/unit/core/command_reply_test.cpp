/*
 * Tests that CommandReply delivers exactly one result: the first send wins across copies. A reply
 * destroyed without sending delivers an error instead.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/command_call.hpp"

namespace tessora {
namespace {

TEST(CommandReply, DeliversOnlyTheFirstResult) {
  std::vector<CommandResult> seen;
  CommandReply reply([&](CommandResult r) { seen.push_back(std::move(r)); });
  // The copy shares delivery state with the original, so a send through either one counts for
  // both.
  CommandReply copy = reply;
  copy.send_result(std::string("null"));
  reply.send_result(Err{std::string("late")});
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].value(), "null");
  EXPECT_TRUE(reply.sent());
}

TEST(CommandReply, LostChannelRejectsThePendingCall) {
  std::optional<CommandResult> seen;
  {
    // Goes out of scope without sending, which triggers the error result.
    CommandReply reply([&](CommandResult r) { seen = std::move(r); });
  }
  ASSERT_TRUE(seen.has_value());
  EXPECT_FALSE(seen->ok());
  EXPECT_EQ(seen->error(), "the command ended without a reply");
}

}  // namespace
}  // namespace tessora
