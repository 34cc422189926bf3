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

// Field readers and printers shared by the eval records.
namespace cuecard::userapi::evalfields {

inline decode::Field text(std::string_view name, std::string& out) {
  return {name, [&out](std::string_view raw) { return decode::String(raw, out); }};
}

inline decode::Field integer(std::string_view name, std::int64_t& out) {
  return {name, [&out](std::string_view raw) { return decode::Int(raw, out); }};
}

inline decode::Field boolean(std::string_view name, bool& out) {
  return {name, [&out](std::string_view raw) { return decode::Bool(raw, out); }};
}

inline decode::Field time(std::string_view name, base::Time& out) {
  return {name, [&out](std::string_view raw) { return decode::Time(raw, out); }};
}

/// A JSON number read as a double.
[[nodiscard]] inline base::Status parseNumber(std::string_view raw, double& out) {
  if (raw.empty() || raw == "null") return {};
  auto value = base::ParseJSON(raw, base::JSONNumbers::kDoubles);
  if (!value.ok()) return value.error();
  if (!value->is_number()) return decode::TypeError(raw, "float64");
  out = value->get<double>();
  return {};
}

inline decode::Field number(std::string_view name, double& out) {
  return {name, [&out](std::string_view raw) { return parseNumber(raw, out); }};
}

// Optional members: null makes them absent again, as a pointer would be.
inline decode::Field optionalNumber(std::string_view name, std::optional<double>& out) {
  return {name, [&out](std::string_view raw) -> base::Status {
            if (raw.empty() || raw == "null") {
              out.reset();
              return {};
            }
            double value = out.value_or(0);
            CUECARD_TRY(parseNumber(raw, value));
            out = value;
            return {};
          }};
}

inline decode::Field optionalBool(std::string_view name, std::optional<bool>& out) {
  return {name, [&out](std::string_view raw) -> base::Status {
            if (raw.empty() || raw == "null") {
              out.reset();
              return {};
            }
            bool value = out.value_or(false);
            CUECARD_TRY(decode::Bool(raw, value));
            out = value;
            return {};
          }};
}

inline decode::Field optionalTime(std::string_view name, std::optional<base::Time>& out) {
  return {name, [&out](std::string_view raw) -> base::Status {
            if (raw.empty() || raw == "null") {
              out.reset();
              return {};
            }
            base::Time value = out.value_or(base::Time{});
            CUECARD_TRY(decode::Time(raw, value));
            out = value;
            return {};
          }};
}

/// A JSON value kept as the text received ("null" included).
inline decode::Field raw(std::string_view name, std::string& out) {
  return {name, [&out](std::string_view value) -> base::Status {
            out = std::string(value);
            return {};
          }};
}

template <typename T>
decode::Field list(std::string_view name, std::string_view type, std::vector<T>& out) {
  return {name, [&out, type](std::string_view value) { return decode::List(value, type, out); }};
}

inline base::JSONValue stamp(const base::Time& time) {
  return base::FormatRFC3339Nano(time);
}

inline base::JSONValue stamp(const std::optional<base::Time>& time) {
  if (!time) return nullptr;
  return base::FormatRFC3339Nano(*time);
}

inline base::JSONValue numberOrNull(const std::optional<double>& value) {
  if (!value) return nullptr;
  return *value;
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
