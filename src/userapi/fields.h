#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "base/timefmt.h"
#include "userapi/client.h"
#include "userapi/decode.h"

// The member readers every record's decoder is written with, and the small
// printers and request builders the operation families share.
namespace cuecard::userapi::fields {

inline decode::Field text(std::string_view name, std::string& out) {
  return {name, [&out](std::string_view raw) { return decode::String(raw, out); }};
}

inline decode::Field integer(std::string_view name, std::int64_t& out) {
  return {name, [&out](std::string_view raw) { return decode::Int(raw, out); }};
}

inline decode::Field flag(std::string_view name, bool& out) {
  return {name, [&out](std::string_view raw) { return decode::Bool(raw, out); }};
}

inline decode::Field time(std::string_view name, base::Time& out) {
  return {name, [&out](std::string_view raw) { return decode::Time(raw, out); }};
}

inline decode::Field map(std::string_view name, base::JSONValue& out) {
  return {name, [&out](std::string_view raw) { return decode::Map(raw, out); }};
}

/// A JSON number read as a double, the way an untyped decoder reads it;
/// null leaves `out` as it was.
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

/// A JSON value kept as the text received ("null" included).
inline decode::Field raw(std::string_view name, std::string& out) {
  return {name, [&out](std::string_view value) -> base::Status {
            out = std::string(value);
            return {};
          }};
}

template <typename T>
decode::Field record(std::string_view name, T& out) {
  return {name, [&out](std::string_view raw) { return out.UnmarshalJSON(raw); }};
}

template <typename T>
decode::Field list(std::string_view name, std::string_view type, std::vector<T>& out) {
  return {name, [&out, type](std::string_view raw) { return decode::List(raw, type, out); }};
}

/// An optional member read by `read`: null makes it absent again, as a
/// pointer would be.
template <typename T, typename Read>
decode::Field optional(std::string_view name, std::optional<T>& out, Read read) {
  return {name, [&out, read](std::string_view raw) -> base::Status {
            if (raw.empty() || raw == "null") {
              out.reset();
              return {};
            }
            T value{};
            if (out) value = *out;
            CUECARD_TRY(read(raw, value));
            out = std::move(value);
            return {};
          }};
}

inline decode::Field optionalNumber(std::string_view name, std::optional<double>& out) {
  return optional(name, out, parseNumber);
}

inline decode::Field optionalBool(std::string_view name, std::optional<bool>& out) {
  return optional(name, out, decode::Bool);
}

inline decode::Field optionalTime(std::string_view name, std::optional<base::Time>& out) {
  return optional(name, out, decode::Time);
}

/// An optional record, read by its own decoder.
template <typename T>
decode::Field optional(std::string_view name, std::optional<T>& out) {
  return optional(name, out, [](std::string_view raw, T& value) { return value.UnmarshalJSON(raw); });
}

// Timestamps print with their fraction of a second only when it is not zero.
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

/// A request without variables yet, sent with the workspace header when
/// `workspace` is not empty.
inline Request request(std::string_view workspace, std::string query) {
  return Request{std::move(query), base::JSONValue::object(), std::string(workspace)};
}

/// A request naming a version of a prompt, sent with the workspace header.
inline Request versionRequest(std::string_view workspace, std::string query, std::string_view prompt,
                              std::string_view version) {
  Request req = request(workspace, std::move(query));
  req.Variables["promptName"] = std::string(prompt);
  req.Variables["version"] = std::string(version);
  return req;
}

inline base::JSONValue pagination(std::int64_t take, std::int64_t skip) {
  return {{"take", take}, {"skip", skip}};
}

}  // namespace cuecard::userapi::fields
