#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "base/timefmt.h"

// Reading the registry's JSON answers into records, the way a reflective
// decoder does: members are matched to fields by name without regard to
// ASCII case (an exact match wins), the last of repeated members wins,
// unknown members are skipped and null leaves a field as it was.
namespace cuecard::userapi::decode {

/// A setter that reads one member's raw JSON text into a field.
using Setter = std::function<base::Status(std::string_view raw)>;

/// One field of a record: its JSON name and how to read it.
struct Field {
  std::string_view name;
  Setter set;
};

/// Reads the members of an object into the named fields. Null does nothing;
/// any other non-object fails with a type error naming `type`.
[[nodiscard]] base::Status Record(std::string_view raw, std::string_view type, const std::vector<Field>& fields);

/// The raw text of the member `name` of an object; nullopt when the object
/// or the member is null or absent.
[[nodiscard]] base::Result<std::optional<std::string>> Member(std::string_view raw, std::string_view name,
                                                              std::string_view type);

[[nodiscard]] base::Status String(std::string_view raw, std::string& out);
[[nodiscard]] base::Status Bool(std::string_view raw, bool& out);
[[nodiscard]] base::Status Int(std::string_view raw, std::int64_t& out);
/// An RFC 3339 timestamp string.
[[nodiscard]] base::Status Time(std::string_view raw, base::Time& out);
/// An object of arbitrary JSON (numbers as doubles); null sets null.
[[nodiscard]] base::Status Map(std::string_view raw, base::JSONValue& out);

/// "json: cannot unmarshal KIND into Go value of type TYPE", KIND being the
/// JSON kind of `raw`.
base::Error TypeError(std::string_view raw, std::string_view type);

/// The raw texts of the elements of an array, in order; nullopt for null.
/// Any other value fails with a type error naming "[]" + `type`.
[[nodiscard]] base::Result<std::optional<std::vector<std::string_view>>> Elements(std::string_view raw,
                                                                                 std::string_view type);

/// Reads a list of records; null sets the empty list, a null element a
/// zero record.
template <typename T>
[[nodiscard]] base::Status List(std::string_view raw, std::string_view type, std::vector<T>& out) {
  auto elements = Elements(raw, type);
  if (!elements.ok()) return elements.error();
  std::vector<T> items;
  if (*elements) {
    for (std::string_view element : **elements) {
      T record;
      CUECARD_TRY(record.UnmarshalJSON(element));
      items.push_back(std::move(record));
    }
  }
  out = std::move(items);
  return {};
}

}  // namespace cuecard::userapi::decode
