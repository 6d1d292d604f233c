/*
 * Reads typed values out of one core command's JSON arguments, and turns each absent or mistyped
 * value into an error text that names the command key and the argument. Every reader starts from
 * raw, which treats a non-object argument set, a missing name and a JSON null alike as absent. The
 * whole-number readers (count, resource_id, resource_ids, bytes) share whole_number. The object
 * only borrows the key and the JSON by reference, so both must outlive it.
 */
#include "webkit/core/call_arguments.hpp"

#include <cmath>

namespace tessora {

namespace {

// Whole numbers that a page's number type holds exactly.
constexpr double kLargestExactWhole = 9007199254740991.0;

// Takes a non-negative JSON integer of either signedness, or a float that is finite, non-negative,
// has no fraction and is at most kLargestExactWhole: 3 and 3.0 give 3, while -1, 3.5, "3" and true
// give nothing.
std::optional<std::uint64_t> whole_number(const nlohmann::json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer()) {
    auto n = value.get<std::int64_t>();
    // The cast below would wrap a negative value to a huge unsigned one, so a negative value is
    // refused first.
    if (n < 0) return std::nullopt;
    return static_cast<std::uint64_t>(n);
  }
  if (value.is_number_float()) {
    double d = value.get<double>();
    if (!std::isfinite(d) || d < 0 || d > kLargestExactWhole || std::floor(d) != d) {
      return std::nullopt;
    }
    return static_cast<std::uint64_t>(d);
  }
  return std::nullopt;
}

}  // namespace

const nlohmann::json* CallArguments::raw(std::string_view name) const {
  if (!arguments_.is_object()) return nullptr;
  auto found = arguments_.find(std::string(name));
  // A JSON null counts as absent, so {"x": null} reads the same as no "x" at all, in has and in
  // every typed reader.
  if (found == arguments_.end() || found->is_null()) return nullptr;
  return &*found;
}

bool CallArguments::has(std::string_view name) const {
  return raw(name) != nullptr;
}

std::string CallArguments::needs(std::string_view name, std::string_view what) const {
  // With key "window/title", name "title" and what "a text", this gives: window/title needs
  // "title" as a text.
  return std::string(key_) + " needs \"" + std::string(name) + "\" as " + std::string(what);
}

Result<std::string> CallArguments::text(std::string_view name) const {
  const nlohmann::json* value = raw(name);
  if (value == nullptr || !value->is_string()) return Err{needs(name, "a text")};
  return value->get<std::string>();
}

Result<std::optional<std::string>> CallArguments::optional_text(std::string_view name) const {
  // Only absence or null gives an empty optional; a value of another type, such as {"x": 5}, still
  // gets the error from text.
  if (!has(name)) return std::optional<std::string>();
  auto value = text(name);
  if (!value) return Err{value.error()};
  return std::optional<std::string>(std::move(value).value());
}

Result<bool> CallArguments::boolean(std::string_view name) const {
  const nlohmann::json* value = raw(name);
  if (value == nullptr || !value->is_boolean()) return Err{needs(name, "true or false")};
  return value->get<bool>();
}

Result<double> CallArguments::number(std::string_view name) const {
  const nlohmann::json* value = raw(name);
  if (value == nullptr || !value->is_number()) return Err{needs(name, "a number")};
  return value->get<double>();
}

Result<std::uint64_t> CallArguments::count(std::string_view name) const {
  const nlohmann::json* value = raw(name);
  auto n = value != nullptr ? whole_number(*value) : std::nullopt;
  if (!n) return Err{needs(name, "a whole number of 0 or more")};
  return *n;
}

Result<std::vector<std::string>> CallArguments::texts(std::string_view name) const {
  const nlohmann::json* value = raw(name);
  if (value == nullptr || !value->is_array()) return Err{needs(name, "a list of texts")};
  std::vector<std::string> out;
  for (const auto& item : *value) {
    // One item that is not a text refuses the whole list; no partial list is returned.
    if (!item.is_string()) return Err{needs(name, "a list of texts")};
    out.push_back(item.get<std::string>());
  }
  return out;
}

Result<ResourceId> CallArguments::resource_id(std::string_view name) const {
  const nlohmann::json* value = raw(name);
  auto n = value != nullptr ? whole_number(*value) : std::nullopt;
  // 0 is refused as an id, here and in resource_ids.
  if (!n || *n == 0) return Err{needs(name, "a resource id")};
  return *n;
}

Result<std::vector<ResourceId>> CallArguments::resource_ids(std::string_view name) const {
  const nlohmann::json* value = raw(name);
  if (value == nullptr) return Err{needs(name, "a list of resource ids")};
  std::vector<ResourceId> out;
  auto add = [&](const nlohmann::json& item) {
    auto n = whole_number(item);
    if (!n || *n == 0) return false;
    out.push_back(*n);
    return true;
  };
  // A single id stands for a list of one, so 7 and [7] both give {7}; an empty array gives an
  // empty list without error.
  if (value->is_array()) {
    for (const auto& item : *value) {
      if (!add(item)) return Err{needs(name, "a list of resource ids")};
    }
  } else if (!add(*value)) {
    return Err{needs(name, "a list of resource ids")};
  }
  return out;
}

Result<std::vector<std::uint8_t>> CallArguments::bytes(std::string_view name) const {
  const nlohmann::json* value = raw(name);
  auto wrong = [&] { return Err{needs(name, "a list of bytes (whole numbers 0 to 255)")}; };
  if (value == nullptr || !value->is_array()) return wrong();
  std::vector<std::uint8_t> out;
  out.reserve(value->size());
  for (const auto& item : *value) {
    auto n = whole_number(item);
    // The first item that is not a whole number from 0 to 255, such as 256 or 1.5, refuses the
    // whole list.
    if (!n || *n > 255) return wrong();
    out.push_back(static_cast<std::uint8_t>(*n));
  }
  return out;
}

}  // namespace tessora
