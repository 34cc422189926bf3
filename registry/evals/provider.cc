/*
 * Implements the deterministic local provider. RenderPrompts turns a snapshot's mapped files into
 * prompt text and fills an inputs object; the caller then passes both to Complete for the
 * candidate or to Score for a judge. Both check the same fail marker, Complete shapes output with
 * synthesize, and Score falls back to fnv1a. ToJSON and FromJSON round-trip the stored snapshot.
 */
#include "registry/evals/provider.h"

#include <cstdint>
#include <map>

#include "base/text.h"
#include "render/mustache.h"

namespace cuecard::registry::evals {

using base::Error;
using base::JSONValue;
using base::Result;

namespace {

constexpr std::string_view kFailMarker = "PROVIDER_ERROR";

// A missing or non-string member gives an empty string, so FromJSON accepts partial snapshots.
std::string member(const JSONValue& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string refused(const std::string& file) {
  return "the local provider refused the prompt: " + file + " contains " + std::string(kFailMarker);
}

std::string userText(const std::vector<RenderedPrompt>& prompts) {
  std::vector<std::string> texts;
  for (const auto& prompt : prompts) {
    if (prompt.role == "user") texts.push_back(prompt.text);
  }
  return base::Join(texts, "\n");
}

// For a type list such as ["string","null"], returns the first non-null string, here "string". A
// missing or unusable type gives empty, which synthesize treats as unknown and answers with the
// input unchanged.
std::string schemaType(const JSONValue& schema) {
  auto type = schema.find("type");
  if (type == schema.end()) return {};
  if (type->is_string()) return type->get<std::string>();
  if (type->is_array()) {
    for (const auto& t : *type) {
      if (t.is_string() && t != "null") return t.get<std::string>();
    }
  }
  return {};
}

JSONValue lookup(const JSONValue& inputs, const std::string& key) {
  if (!inputs.is_object()) return {};
  auto it = inputs.find(key);
  return it == inputs.end() ? JSONValue() : *it;
}

// Precedence is const, then enum, then type. With enum ["a","b"], input "b" gives "b" and input
// "c" gives "a". top is true only at the root, so only a root string schema falls back to the user
// text; nested strings fall back to "".
JSONValue synthesize(const JSONValue& schema, const JSONValue& input, const std::string& user_text, bool top) {
  if (!schema.is_object()) return input;
  if (auto c = schema.find("const"); c != schema.end()) return *c;
  if (auto values = schema.find("enum"); values != schema.end() && values->is_array() && !values->empty()) {
    for (const auto& value : *values) {
      if (value == input) return value;
    }
    return values->front();
  }
  std::string type = schemaType(schema);
  if (type == "object") {
    JSONValue out = JSONValue::object();
    auto properties = schema.find("properties");
    if (properties == schema.end() || !properties->is_object()) return out;
    // Each property reads its own member of the input; a non-object input makes lookup give null,
    // so every property takes its default.
    for (const auto& [name, property] : properties->items()) {
      out[name] = synthesize(property, lookup(input, name), user_text, false);
    }
    return out;
  }
  if (type == "array") return input.is_array() ? input : JSONValue::array();
  if (type == "string") {
    if (input.is_string()) return input;
    return top ? JSONValue(user_text) : JSONValue("");
  }
  if (type == "integer") {
    if (input.is_number_integer()) return input;
    return schema.value("minimum", JSONValue(0));
  }
  if (type == "number") {
    if (input.is_number()) return input;
    return schema.value("minimum", JSONValue(0));
  }
  if (type == "boolean") return input.is_boolean() ? input : JSONValue(false);
  return input;
}

// FNV-1a: each byte is xored in, then the hash is multiplied by the prime, wrapping modulo 2^64.
std::uint64_t fnv1a(std::string_view text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

}  // namespace

JSONValue PromptSnapshot::ToJSON() const {
  JSONValue file_list = JSONValue::array();
  for (const auto& file : files) file_list.push_back({{"name", file.name}, {"content", file.content}});
  return {{"id", id},           {"ref", ref},
          {"provider", provider}, {"model", model},
          {"files", std::move(file_list)}, {"outputSchema", output_schema},
          {"decisionSpec", decision_spec}};
}

Result<PromptSnapshot> PromptSnapshot::FromJSON(const JSONValue& json) {
  if (!json.is_object() || !json.contains("files") || !json.at("files").is_array()) {
    return Error("invalid prompt snapshot");
  }
  PromptSnapshot out{member(json, "id"), member(json, "ref"), member(json, "provider"), member(json, "model")};
  for (const auto& file : json.at("files")) out.files.push_back({member(file, "name"), member(file, "content")});
  out.output_schema = json.value("outputSchema", JSONValue());
  out.decision_spec = json.value("decisionSpec", JSONValue());
  return out;
}

Result<std::vector<RenderedPrompt>> RenderPrompts(const PromptSnapshot& version, const std::vector<MappedFile>& files,
                                                  const JSONValue& names, JSONValue& inputs) {
  if (!inputs.is_object()) inputs = JSONValue::object();
  std::map<std::string, std::string, std::less<>> partials;
  // The mapped file's own content is looked up among these partials, so a mapped file must be one
  // of the version's files.
  for (const auto& file : version.files) partials[file.name] = file.content;
  std::vector<RenderedPrompt> out;
  for (const auto& mapped : files) {
    JSONValue view = JSONValue::object();
    // view holds only this file's inputs, while inputs accumulates across files, so a later input
    // of the same name overwrites an earlier one.
    for (const auto& [name, expression] : mapped.inputs) {
      auto value = expression.Evaluate(names);
      if (!value.ok()) return value.error().Wrap("input " + base::Quote(name));
      view[name] = *value;
      inputs[name] = std::move(*value);
    }
    auto content = partials.find(mapped.file);
    if (content == partials.end()) return Error("file " + base::Quote(mapped.file) + " not found");
    render::RenderOptions options{.partials = &partials, .strict = false, .escape_html = false};
    auto text = render::RenderText(content->second, view, options);
    if (!text.ok()) return text.error().Wrap("rendering " + mapped.file);
    out.push_back({mapped.file, mapped.role, std::move(*text)});
  }
  return out;
}

Completion Complete(const PromptSnapshot& version, const std::vector<RenderedPrompt>& prompts, const JSONValue& inputs) {
  for (const auto& prompt : prompts) {
    // A marker in any rendered prompt fails the whole call before anything is synthesized; the
    // error names the first such file.
    if (prompt.text.find(kFailMarker) != std::string::npos) return {"", JSONValue(), refused(prompt.file)};
  }
  std::string user_text = userText(prompts);
  if (version.output_schema.is_object()) {
    JSONValue parsed = synthesize(version.output_schema, inputs, user_text, true);
    return {base::EncodeJSON(parsed, {.escape_html = false}).value(), std::move(parsed), ""};
  }
  // Without a schema, "hello" gives parsed null, while {"a":1} gives an object.
  auto parsed = base::ParseJSON(user_text);
  return {user_text, parsed.ok() ? std::move(*parsed) : JSONValue(), ""};
}

JudgeScore Score(const std::string& alias, const std::vector<RenderedPrompt>& prompts, const JSONValue& inputs,
                 const std::string& output_raw) {
  for (const auto& prompt : prompts) {
    if (prompt.text.find(kFailMarker) != std::string::npos) return {JSONValue(), std::nullopt, refused(prompt.file)};
  }
  JSONValue given = lookup(inputs, "score");
  double score = 0;
  std::string reasoning;
  // A given score is used only within 0 to 1; 1.5 or a string falls through to the hash.
  if (given.is_number() && given.get<double>() >= 0 && given.get<double>() <= 1) {
    score = given.get<double>();
    reasoning = "score given by the judge input";
  } else {
    // The hash modulo 101 lies in 0..100, so the score runs from 0.00 to 1.00 in steps of 0.01 and
    // depends only on alias and raw output.
    score = static_cast<double>(fnv1a(alias + "\n" + output_raw) % 101) / 100.0;
    reasoning = "score derived from the output";
  }
  return {{{"score", score}, {"reasoning", reasoning}}, score, ""};
}

}  // namespace cuecard::registry::evals
