/*
 * Decodes raw JSON text into typed values and phrases type mismatches in the wording of Go's
 * encoding/json. Record walks an object's members and hands each raw value to the setter of the
 * matching Field: an exact name wins, otherwise a case-insensitive match is used, and unknown keys
 * are skipped. The scalar helpers leave their output untouched on null or empty input and reject
 * the wrong JSON kind through TypeError. Member pulls out a single member, and Elements splits an
 * array into raw element texts so that callers can decode each one.
 */
#include "userapi/decode.h"

#include <cmath>
#include <limits>

#include "base/text.h"

namespace cuecard::userapi::decode {

using base::Error;
using base::Status;

namespace {

// Folds ASCII letters only, so "caseIndex" matches "CASEINDEX", while bytes outside A–Z must match
// exactly.
bool foldEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
    if (x != y) return false;
  }
  return true;
}

// Looks only at the first character, so the text must start with the value itself and not with
// whitespace. Empty text counts as null, and anything unlisted, such as "-3", counts as a number.
std::string_view kindOf(std::string_view raw) {
  if (raw.empty()) return "null";
  switch (raw.front()) {
    case '"':
      return "string";
    case '{':
      return "object";
    case '[':
      return "array";
    case 't':
    case 'f':
      return "bool";
    case 'n':
      return "null";
    default:
      return "number";
  }
}

bool isNull(std::string_view raw) { return raw.empty() || raw == "null"; }

}  // namespace

// Numbers carry their literal text and other kinds do not. For example, ("12.5", "int") gives
// "json: cannot unmarshal number 12.5 into Go value of type int".
Error TypeError(std::string_view raw, std::string_view type) {
  std::string text = "json: cannot unmarshal ";
  text.append(kindOf(raw));
  if (kindOf(raw) == "number") text.append(" ").append(raw);
  text.append(" into Go value of type ").append(type);
  return Error(text);
}

// Null or empty text is a no-op that leaves every target untouched, and a non-object is a type
// error named after `type`. A setter's failure is returned from the callback.
Status Record(std::string_view raw, std::string_view type, const std::vector<Field>& fields) {
  if (isNull(raw)) return {};
  if (raw.front() != '{') return TypeError(raw, type);
  return base::OrderedObject(raw, [&](std::string_view key, std::string_view value) -> Status {
    const Field* match = nullptr;
    for (const auto& field : fields) {
      if (field.name == key) {
        match = &field;
        break;
      }
      // The null check keeps the first case-insensitive match while the loop goes on looking for
      // an exact one, which stops the scan when found.
      if (match == nullptr && foldEqual(field.name, key)) match = &field;
    }
    if (match == nullptr) return {};
    return match->set(value);
  });
}

base::Result<std::optional<std::string>> Member(std::string_view raw, std::string_view name,
                                                std::string_view type) {
  std::optional<std::string> found;
  std::optional<std::string> folded;
  // Passing no fields makes Record validate only, so that a non-object fails with the same type
  // error.
  auto status = Record(raw, type, {});
  if (!status.ok()) return status.error();
  if (isNull(raw)) return found;
  status = base::OrderedObject(raw, [&](std::string_view key, std::string_view value) -> Status {
    if (key == name) {
      found = std::string(value);
    } else if (foldEqual(key, name)) {
      folded = std::string(value);
    }
    return {};
  });
  if (!status.ok()) return status.error();
  // An exact key beats a folded one. When a key of the same kind appears more than once, the last
  // one seen wins, because each match overwrites the previous one.
  if (!found) found = std::move(folded);
  // A member whose value is null is reported as absent, the same as a missing key.
  if (found && isNull(*found)) found.reset();
  return found;
}

Status String(std::string_view raw, std::string& out) {
  if (isNull(raw)) return {};
  if (raw.front() != '"') return TypeError(raw, "string");
  // The parse handles escapes, so the result is the unescaped text and not the raw quoted form.
  auto value = base::ParseJSON(raw);
  if (!value.ok()) return value.error();
  out = value->get<std::string>();
  return {};
}

Status Bool(std::string_view raw, bool& out) {
  if (isNull(raw)) return {};
  if (raw != "true" && raw != "false") return TypeError(raw, "bool");
  out = raw == "true";
  return {};
}

// Accepts only integers that fit in int64. A literal parsed as floating point, such as 1.5, fails
// with the "int" type error.
Status Int(std::string_view raw, std::int64_t& out) {
  if (isNull(raw)) return {};
  if (kindOf(raw) != "number") return TypeError(raw, "int");
  auto value = base::ParseJSON(raw);
  if (!value.ok()) return value.error();
  // Integer tests also accept unsigned values, so unsigned ones are excluded here and
  // range-checked below. For example, 9223372036854775808 fails.
  if (value->is_number_integer() && !value->is_number_unsigned()) {
    out = value->get<std::int64_t>();
    return {};
  }
  if (value->is_number_unsigned() &&
      value->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    out = static_cast<std::int64_t>(value->get<std::uint64_t>());
    return {};
  }
  return TypeError(raw, "int");
}

Status Time(std::string_view raw, base::Time& out) {
  if (isNull(raw)) return {};
  // A non-string gets the time parser's own message instead of TypeError's wording.
  if (raw.front() != '"') return Error("Time.UnmarshalJSON: input is not a JSON string");
  std::string text;
  CUECARD_TRY(String(raw, text));
  auto time = base::ParseRFC3339(text);
  if (!time.ok()) return time.error();
  out = *time;
  return {};
}

// Unlike the scalar helpers, null writes JSON null into out rather than leaving it as it was.
// Numbers are parsed as doubles.
Status Map(std::string_view raw, base::JSONValue& out) {
  if (isNull(raw)) {
    out = nullptr;
    return {};
  }
  if (raw.front() != '{') return TypeError(raw, "map[string]interface {}");
  auto value = base::ParseJSON(raw, base::JSONNumbers::kDoubles);
  if (!value.ok()) return value.error();
  out = std::move(*value);
  return {};
}

// Null gives nullopt, so callers can tell null apart from []. Each element is a view into raw, so
// raw must outlive the result.
base::Result<std::optional<std::vector<std::string_view>>> Elements(std::string_view raw, std::string_view type) {
  std::optional<std::vector<std::string_view>> none;
  if (isNull(raw)) return none;
  if (raw.front() != '[') return TypeError(raw, std::string("[]") + std::string(type));
  CUECARD_TRY(base::CheckJSON(raw));
  // The text is one valid array, so elements end at the commas and the
  // closing bracket found outside strings at depth one.
  std::vector<std::string_view> elements;
  int depth = 0;
  bool in_string = false;
  // Starts after the opening bracket, which the check above puts at index 0.
  std::size_t start = 1;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (in_string) {
      if (c == '\\') {
        // Skips the escaped character, so that \" does not end the string.
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      ++depth;
    } else if (c == ']' || c == '}') {
      if (--depth == 0) {
        auto element = base::TrimSpace(raw.substr(start, i - start));
        // Keeps "[]" and "[ ]" at zero elements rather than one empty element. For example,
        // [1,[2,3],"a,b"] yields 1, [2,3] and "a,b".
        if (!element.empty() || !elements.empty()) elements.push_back(element);
        break;
      }
    } else if (c == ',' && depth == 1) {
      elements.push_back(base::TrimSpace(raw.substr(start, i - start)));
      start = i + 1;
    }
  }
  return std::optional<std::vector<std::string_view>>(std::move(elements));
}

}  // namespace cuecard::userapi::decode
