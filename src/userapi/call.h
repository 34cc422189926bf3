#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "userapi/client.h"
#include "userapi/decode.h"

// The shape every operation shares: one Do, then the top-level field (or a
// chain of fields) of the answer.
namespace cuecard::userapi::call {

/// The raw text at the end of `path` in the answer's data; nullopt when a
/// field on the way is null or absent.
[[nodiscard]] inline base::Result<std::optional<std::string>> follow(std::string_view data,
                                                                     const std::vector<std::string_view>& path) {
  std::optional<std::string> current(data);
  for (std::string_view name : path) {
    auto next = decode::Member(*current, name, "userapi.response");
    if (!next.ok()) return next.error();
    if (!*next) return std::optional<std::string>();
    current = std::move(*next);
  }
  return current;
}

/// Sends the request and reads the record at `path`; a null or absent field
/// on the way gives errMissingData(missing).
template <typename T>
[[nodiscard]] base::Result<T> Record(const Client& client, const Request& request,
                                     const std::vector<std::string_view>& path, std::string_view missing) {
  std::optional<T> out;
  auto status = client.Do(request, [&](std::string_view data) -> base::Status {
    auto raw = follow(data, path);
    if (!raw.ok()) return raw.error();
    if (!*raw) return {};
    T record;
    CUECARD_TRY(record.UnmarshalJSON(**raw));
    out = std::move(record);
    return {};
  });
  if (!status.ok()) return status.error();
  if (!out) return errMissingData(missing);
  return std::move(*out);
}

/// Sends the request and reads a boolean top-level field; null or absent is
/// false.
[[nodiscard]] inline base::Result<bool> Bool(const Client& client, const Request& request, std::string_view field) {
  bool out = false;
  auto status = client.Do(request, [&](std::string_view data) -> base::Status {
    auto raw = follow(data, {field});
    if (!raw.ok()) return raw.error();
    if (!*raw) return {};
    return decode::Bool(**raw, out);
  });
  if (!status.ok()) return status.error();
  return out;
}

}  // namespace cuecard::userapi::call
