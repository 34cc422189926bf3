#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "base/timefmt.h"
#include "userapi/client.h"
#include "userapi/decode.h"
#include "userapi/fields.h"

// Field readers and printers of the eval records, on the shared ones.
namespace cuecard::userapi::evalfields {

using fields::integer;
using fields::list;
using fields::number;
using fields::numberOrNull;
using fields::raw;
using fields::stamp;
using fields::text;
using fields::time;

inline decode::Field boolean(std::string_view name, bool& out) { return fields::flag(name, out); }

// Optional members: null makes them absent again, as a pointer would be.
inline decode::Field optionalNumber(std::string_view name, std::optional<double>& out) {
  return fields::optional(name, out, fields::parseNumber);
}

inline decode::Field optionalBool(std::string_view name, std::optional<bool>& out) {
  return fields::optional(name, out, decode::Bool);
}

inline decode::Field optionalTime(std::string_view name, std::optional<base::Time>& out) {
  return fields::optional(name, out, decode::Time);
}

/// A request naming a version of a prompt, sent with the workspace header.
inline Request versionRequest(std::string_view workspace, std::string query, std::string_view prompt,
                              std::string_view version) {
  Request req{std::move(query), base::JSONValue::object(), std::string(workspace)};
  req.Variables["promptName"] = std::string(prompt);
  req.Variables["version"] = std::string(version);
  return req;
}

}  // namespace cuecard::userapi::evalfields
