/*
 * Checks that a gate built with a limit of two admits one lookup per host at a time and at most
 * two in all, and that finishing a lookup frees both its host and its place.
 */
#include "http/lookup_gate.hpp"

#include <gtest/gtest.h>

namespace tessora::http {
namespace {

TEST(LookupGate, AdmitsOneLookupPerHostAndAFewInAll) {
  LookupGate gate(2);
  EXPECT_TRUE(gate.try_start("a.test"));
  EXPECT_FALSE(gate.try_start("a.test")) << "a second lookup of a host that is being looked up";
  EXPECT_TRUE(gate.try_start("b.test"));
  EXPECT_FALSE(gate.try_start("c.test")) << "a third lookup with two allowed at once";
  EXPECT_TRUE(gate.runs_for("a.test"));
  EXPECT_FALSE(gate.runs_for("c.test"));

  gate.finished("a.test");
  EXPECT_FALSE(gate.runs_for("a.test"));
  EXPECT_TRUE(gate.try_start("c.test"));
  // Refused although a.test has finished, because b.test and c.test now fill both places.
  EXPECT_FALSE(gate.try_start("a.test"));
  gate.finished("b.test");
  EXPECT_TRUE(gate.try_start("a.test"));
}

}  // namespace
}  // namespace tessora::http
