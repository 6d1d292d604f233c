// Reading a core command's arguments, with the error texts that pages see for wrong input.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "webkit/core/resource_table.hpp"

namespace tessora {

class CallArguments {
 public:
  CallArguments(std::string_view key, const nlohmann::json& arguments)
      : key_(key), arguments_(arguments) {}

  std::string_view key() const { return key_; }
  bool has(std::string_view name) const;

  Result<std::string> text(std::string_view name) const;
  Result<std::optional<std::string>> optional_text(std::string_view name) const;
  Result<bool> boolean(std::string_view name) const;
  Result<double> number(std::string_view name) const;
  Result<std::uint64_t> count(std::string_view name) const;  // a whole number ≥ 0
  Result<std::vector<std::string>> texts(std::string_view name) const;
  Result<ResourceId> resource_id(std::string_view name = "rid") const;
  // A list of resource ids, or a single one.
  Result<std::vector<ResourceId>> resource_ids(std::string_view name) const;
  // Bytes as a list of whole numbers 0–255.
  Result<std::vector<std::uint8_t>> bytes(std::string_view name) const;
  const nlohmann::json* raw(std::string_view name) const;

  // "<key> needs \"<name>\" as <what>"
  std::string needs(std::string_view name, std::string_view what) const;

 private:
  std::string_view key_;
  const nlohmann::json& arguments_;
};

}  // namespace tessora
