/*
 * Parses and checks the local inputs of the version and file commands before anything reaches the
 * registry. Two RecordDecoder subclasses walk a parsed YAML tree and collect type problems rather
 * than stopping; the file parsers then report them together as one unmarshal error wrapped with
 * the path. The model-config file reuses the flag checker by re-encoding its parameters as JSON
 * text, so both forms share one set of checks and messages.
 */
#include "cli/version_inputs.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "base/error.h"
#include "base/text.h"
#include "base/yaml.h"
#include "base/yaml_decode.h"
#include "generator/structured.h"
#include "userapi/model_providers.h"

namespace cuecard::cli {
namespace {

using base::Error;
using base::JSONValue;
namespace yaml = base::yaml;

// Builds strconv.FUNC: parsing "TEXT": REASON, e.g. strconv.ParseInt: parsing "1.5": invalid
// syntax.
Error numError(std::string_view func, std::string_view text, std::string_view reason) {
  return Error("strconv." + std::string(func) + ": parsing " + base::Quote(text) + ": " +
               std::string(reason));
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The decoder's view of a metadata file: a mapping of string keys, with
// the messages a decoder into a map of untyped values gives.
class MetadataDecoder : public yaml::RecordDecoder {
 public:
  // Yields each key with a pointer to its value node inside root, valid only while root lives.
  // Keys sit at even indices of the mapping's content. A null root gives no pairs, and a key that
  // String does not accept is skipped.
  void Decode(const yaml::Node& root, std::vector<std::pair<std::string, const yaml::Node*>>& out) {
    if (root.IsNull()) return;
    if (!root.IsMapping()) return typeError(root, "map[string]interface {}");
    for (std::size_t i = 0; i + 1 < root.content.size(); i += 2) {
      std::string key;
      if (!String(root.content[i], key)) continue;
      out.emplace_back(std::move(key), &root.content[i + 1]);
    }
  }
};

// A model-config.yaml document, decoded the way a record with the fields
// provider, model and parameters is.
class ModelConfigDecoder : public yaml::RecordDecoder {
 public:
  // Only keys that appear are filled, unknown keys are ignored, and a repeated key overwrites the
  // earlier one. A null parameters value resets the pointer, and a non-mapping one records a
  // problem.
  void Decode(const yaml::Node& root, std::string& provider, std::string& model,
              const yaml::Node*& parameters) {
    if (root.IsNull()) return;
    if (!root.IsMapping()) return typeError(root, "cli.modelConfigYAML");
    for (std::size_t i = 0; i + 1 < root.content.size(); i += 2) {
      std::string key;
      if (!String(root.content[i], key)) continue;
      const yaml::Node& value = root.content[i + 1];
      if (key == "provider") {
        String(value, provider);
      } else if (key == "model") {
        String(value, model);
      } else if (key == "parameters") {
        if (value.IsNull()) {
          parameters = nullptr;
        } else if (!value.IsMapping()) {
          typeError(value, "map[string]interface {}");
        } else {
          parameters = &value;
        }
      }
    }
  }
};


// Callers pass only values that are neither null nor objects, so the fall-through covers numbers.
std::string_view jsonKind(const JSONValue& value) {
  if (value.is_array()) return "array";
  if (value.is_string()) return "string";
  if (value.is_boolean()) return "bool";
  return "number";
}

// The message of decoding a JSON value of another kind into an object.
Error notAnObject(const JSONValue& value) {
  return Error("json: cannot unmarshal " + std::string(jsonKind(value)) +
               " into Go value of type map[string]interface {}");
}

}  // namespace

base::Result<promptref::PromptRef> parseVersionArg(std::string_view arg) {
  auto ref = promptref::ParseRef(arg);
  if (!ref.ok()) return ref.error();
  if (ref->Version.empty()) return Error("version is required (use @workspace/name@version)");
  return ref;
}

base::Result<KeyValue> splitKV(std::string_view text) {
  const std::size_t eq = text.find('=');
  // eq == 0 refuses an empty key. An empty value is allowed, so "a=" gives key a and an empty
  // value.
  if (eq == std::string_view::npos || eq == 0) return Error("expected KEY=VALUE, got " + base::Quote(text));
  return KeyValue{std::string(text.substr(0, eq)), std::string(text.substr(eq + 1))};
}

base::Result<std::int64_t> parseDecimalInt(std::string_view text) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  // After one optional sign, the rest must be nonempty ASCII digits, so "0x10", "1.5" and "+" are
  // invalid syntax.
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), isDigit)) {
    return numError("ParseInt", text, "invalid syntax");
  }
  // The limit is 2^63, not INT64_MAX, so that INT64_MIN can be read.
  constexpr std::uint64_t kCutoff = std::uint64_t{1} << 63;
  std::uint64_t magnitude = 0;
  for (const char c : digits) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Refuses when magnitude * 10 + digit would pass 2^63, before the uint64 can wrap. For
    // 9223372036854775808, the last step has magnitude 922337203685477580 against (2^63 - 8) / 10,
    // which is equal, so it lands exactly on 2^63, a value accepted below only with a minus sign.
    if (magnitude > (kCutoff - digit) / 10) return numError("ParseInt", text, "value out of range");
    magnitude = magnitude * 10 + digit;
  }
  if ((!negative && magnitude >= kCutoff) || magnitude > kCutoff) {
    return numError("ParseInt", text, "value out of range");
  }
  // Negating in unsigned arithmetic avoids signed overflow; 2^63 becomes INT64_MIN.
  if (negative) return static_cast<std::int64_t>(0 - magnitude);
  return static_cast<std::int64_t>(magnitude);
}

base::Result<double> parseFloatValue(std::string_view text) {
  std::string_view body = text;
  bool negative = false;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  const std::string lower = base::ToLower(body);
  if (lower == "inf" || lower == "infinity") return negative ? -HUGE_VAL : HUGE_VAL;
  // Go reads NaN only without a sign.
  if (lower == "nan" && body.size() == text.size()) return std::nan("");
  // Decimal digits with an optional fraction and exponent, nothing else.
  std::size_t i = 0;
  // Digits on both sides of the point count, so ".5" and "5." pass but "." does not.
  std::size_t mantissa_digits = 0;
  while (i < body.size() && isDigit(body[i])) ++i, ++mantissa_digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && isDigit(body[i])) ++i, ++mantissa_digits;
  }
  if (mantissa_digits == 0) return numError("ParseFloat", text, "invalid syntax");
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    // An exponent may carry one sign but needs a digit, so "1e" and "1e+" fail.
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    const std::size_t exponent_start = i;
    while (i < body.size() && isDigit(body[i])) ++i;
    if (i == exponent_start) return numError("ParseFloat", text, "invalid syntax");
  }
  // Anything left over is refused, so strtod only sees the plain decimal grammar checked above.
  if (i != body.size()) return numError("ParseFloat", text, "invalid syntax");
  const std::string copy(text);
  errno = 0;
  const double value = std::strtod(copy.c_str(), nullptr);
  // An overflow such as 1e400 comes back as infinity and is reported out of range; underflow is
  // returned as strtod gives it.
  if (std::isinf(value)) return numError("ParseFloat", text, "value out of range");
  return value;
}

base::Result<std::vector<MetadataEntry>> parseMetadataFile(const std::string& path, std::string_view text) {
  auto root = yaml::Parse(text);
  if (!root.ok()) return root.error().Wrap("parsing " + path);
  std::vector<std::pair<std::string, const yaml::Node*>> pairs;
  MetadataDecoder decoder;
  decoder.Decode(*root, pairs);
  // All decoding problems are reported at once, before any value is looked at.
  if (!decoder.Problems().empty()) return yaml::UnmarshalError(decoder.Problems()).Wrap("parsing " + path);
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });

  std::vector<MetadataEntry> entries;
  // Values are checked in sorted key order, so the alphabetically first bad key decides the
  // message.
  for (const auto& [key, node] : pairs) {
    if (node->IsNull()) {
      return Error("metadata key " + base::Quote(key) +
                   " has null value; remove it from the file to delete it");
    }
    if (node->IsMapping()) {
      return Error("metadata key " + base::Quote(key) +
                   " is a nested object; only scalar values are supported");
    }
    if (node->IsSequence()) {
      return Error("metadata key " + base::Quote(key) + " is an array; only scalar values are supported");
    }
    MetadataEntry entry;
    entry.key = key;
    // An int tag that fits int64 is kInteger, and one that fits only uint64 is kUnsupported. A
    // larger int value falls, together with the float tag, to kFloat. Every other tag keeps the
    // raw scalar text, so a quoted "3" and a date stay strings.
    if (node->tag == yaml::kBoolTag) {
      entry.type = MetadataType::kBoolean;
      entry.boolean = *yaml::BoolValue(*node);
    } else if (node->tag == yaml::kIntTag && yaml::IntValue(*node)) {
      entry.type = MetadataType::kInteger;
      entry.integer = *yaml::IntValue(*node);
    } else if (node->tag == yaml::kIntTag && yaml::UintValue(*node)) {
      entry.type = MetadataType::kUnsupported;
      entry.type_name = "uint64";
    } else if (node->tag == yaml::kIntTag || node->tag == yaml::kFloatTag) {
      entry.type = MetadataType::kFloat;
      entry.number = *yaml::FloatValue(*node);
    } else {
      entry.type = MetadataType::kString;
      entry.text = node->value;
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

base::Result<ModelConfigInput> parseModelConfigFlags(const std::string& provider, const std::string& model,
                                                     const std::string& params) {
  // The first failing check wins, in this order: provider, then model, then params.
  if (provider.empty()) return Error("--provider is required");
  if (!userapi::isValidModelConfigProvider(provider)) {
    return Error("invalid --provider " + base::Quote(provider) + ": must be one of " +
                 userapi::modelConfigProviderList());
  }
  if (model.empty()) return Error("--model is required");
  // Numbers are read as doubles; a JSON null keeps the default empty object.
  auto parsed = base::ParseJSON(params, base::JSONNumbers::kDoubles);
  if (!parsed.ok()) return parsed.error().Wrap("parsing --params as a JSON object");
  ModelConfigInput input;
  if (parsed->is_object()) {
    input.parameters = std::move(parsed).value();
  } else if (!parsed->is_null()) {
    return notAnObject(*parsed).Wrap("parsing --params as a JSON object");
  }
  // Only ASCII a to z are upper-cased, e.g. OpenAI becomes OPENAI.
  for (const char c : provider)
    input.provider += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  input.model = model;
  return input;
}

base::Result<ModelConfigInput> parseModelConfigFile(const std::string& path, std::string_view text) {
  auto root = yaml::Parse(text);
  if (!root.ok()) return root.error().Wrap("parsing " + path);
  std::string provider;
  std::string model;
  const yaml::Node* parameters = nullptr;
  ModelConfigDecoder decoder;
  decoder.Decode(*root, provider, model, parameters);
  if (!decoder.Problems().empty()) return yaml::UnmarshalError(decoder.Problems()).Wrap("parsing " + path);
  // Absent or null parameters pass on as the text null, which the flag checker turns into an empty
  // object.
  std::string params = "null";
  if (parameters != nullptr) {
    auto value = yaml::UntypedJSON(*parameters);
    if (!value.ok()) return value.error().Wrap("re-encoding parameters from " + path);
    auto encoded = base::EncodeJSON(*value, {.sort_keys = true});
    if (!encoded.ok()) return encoded.error().Wrap("re-encoding parameters from " + path);
    params = std::move(encoded).value();
  }
  // A missing provider or model is reported with the flag messages, e.g. --model is required.
  return parseModelConfigFlags(provider, model, params);
}

base::Result<std::optional<JSONValue>> parseOutputSchema(const std::string& path, std::string_view text) {
  auto parsed = base::ParseJSON(text, base::JSONNumbers::kDoubles);
  if (!parsed.ok()) return parsed.error().Wrap("parsing " + path + " as JSON");
  // The literal null yields an empty optional rather than an error.
  if (parsed->is_null()) return std::optional<JSONValue>();
  if (!parsed->is_object()) {
    return Error(path + " must be a JSON object (got a JSON " + std::string(jsonKind(*parsed)) + ")");
  }
  return std::optional<JSONValue>(std::move(parsed).value());
}

base::Result<std::string> parseDecisionSpecFile(const std::string& path, std::string_view text) {
  auto tree = generator::ParseStructured(text);
  if (!tree.ok()) return tree.error().Wrap("parsing " + path);
  // Only the root's kind is checked here; an empty file is not a mapping.
  if ((*tree)->Kind != generator::TreeKind::TreeMap)
    return Error(path + " must be a mapping with a questions key");
  return (*tree)->MarshalJSON();
}

std::string stripMustacheSuffix(std::string_view name) {
  // .mustache goes before .yaml, each at most once: q1.yaml.mustache becomes q1, and
  // a.mustache.mustache becomes a.mustache.
  if (name.ends_with(".mustache")) name.remove_suffix(std::string_view(".mustache").size());
  if (name.ends_with(".yaml")) name.remove_suffix(std::string_view(".yaml").size());
  return std::string(name);
}

base::Result<std::string> resolveFileFormat(const std::string& format_flag, const std::string& path) {
  const std::string lower = base::ToLower(format_flag);
  if (lower == "text") return std::string("TEXT");
  if (lower == "yaml") return std::string("YAML");
  // A nonempty flag always decides; only an empty one falls through to the path. A path ending
  // just in .mustache gives an empty result, not TEXT.
  if (!format_flag.empty())
    return Error("--format must be text or yaml (got " + base::Quote(format_flag) + ")");
  if (path.ends_with(".yaml.mustache")) return std::string("YAML");
  return std::string();
}

}  // namespace cuecard::cli
