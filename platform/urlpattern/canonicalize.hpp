// The encoding callbacks: each runs fixed text of one component through the URL rules so that a
// pattern compares with what URL parsing produces. All raise a Canonicalize failure on bad input.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessora::urlpattern_detail {

std::string canonicalize_protocol(std::string_view value);
std::string canonicalize_username(std::string_view value);
std::string canonicalize_password(std::string_view value);
std::string canonicalize_hostname(std::string_view value,
                                  std::optional<std::string_view> protocol = {});
std::string canonicalize_ipv6_hostname(std::string_view value);
std::string canonicalize_port(std::string_view value,
                              std::optional<std::string_view> protocol = {});
std::string canonicalize_pathname(std::string_view value);
std::string canonicalize_opaque_pathname(std::string_view value);
std::string canonicalize_search(std::string_view value);
std::string canonicalize_hash(std::string_view value);

}  // namespace tessora::urlpattern_detail
