/*
 * Renders one decision question into the compact JSON a request carries for it, and reads the
 * options callers add to an open choice. RenderDecisionQuestion first renders the instructions,
 * either as text or as a structured tree, with the inputs. For a choice it then builds the
 * criteria map from the fixed criteria plus the added options; for any other type it renders the
 * criteria whole. renderJSONStrings walks a criteria value by its first character, sends only
 * string values through the caller's render callback, and copies other literals compacted, so
 * number spellings and key order survive. OrderedOptions supplies the added options in document
 * order.
 */
#include "generator/decision_render.h"

#include <cstddef>
#include <optional>
#include <set>
#include <utility>

#include "base/text.h"
#include "base/utf8.h"

namespace cuecard::generator {
namespace {

using base::Error;
using base::JSONValue;
using base::Result;
using base::Status;

// Fixed and added options together must number 2 to 255.
constexpr int kMinChoiceOptions = 2;
constexpr int kMaxChoiceOptions = 255;
// Compared with size(), so the limit counts bytes: a key of 255 one-byte characters passes, and a
// key of 128 two-byte characters is over it.
constexpr std::size_t kMaxOptionKeyBytes = 255;

// White space as Unicode defines it, so a key of no-break spaces is as
// blank as a key of ASCII spaces.
bool isSpaceRune(char32_t r) {
  switch (r) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return r >= 0x2000 && r <= 0x200A;
  }
}

// Decodes rune by rune, so multi-byte spaces count as blank; empty text is blank because the loop
// never runs.
bool isBlank(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const base::Rune rune = base::DecodeRune(text, pos);
    if (!isSpaceRune(rune.value)) return false;
    pos += rune.size;
  }
  return true;
}

// Editors end files with a line break that must not reach the model.
std::string_view trimTrailingBreaks(std::string_view text) {
  // Only trailing ASCII space, tab, CR and LF go; leading text stays, and so does other white
  // space such as U+2028. Text made only of these becomes empty.
  const std::size_t end = text.find_last_not_of(" \t\r\n");
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

// The elements of a valid JSON array as raw text, trimmed.
std::vector<std::string_view> arrayItems(std::string_view array) {
  std::vector<std::string_view> items;
  // Drops the outer brackets; the caller has already checked the text as JSON, and after trimming
  // it starts with [, so the last byte is the closing bracket.
  const std::string_view inner = array.substr(1, array.size() - 2);
  // A blank inside gives no items, rather than one empty item that would later render as null.
  if (base::TrimSpace(inner).empty()) return items;
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    const char c = inner[i];
    // Inside a string, brackets and commas are plain text; a backslash makes the next byte part of
    // the string, so an escaped quote does not end it, and "e\\" still closes at its last quote.
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        ++depth;
        break;
      case ']':
      case '}':
        --depth;
        break;
      case ',':
        // Only commas at depth zero split items: ["a,]b", [1,2]] splits into "a,]b" and [1,2].
        if (depth == 0) {
          items.push_back(base::TrimSpace(inner.substr(start, i - start)));
          start = i + 1;
        }
        break;
      default:
        break;
    }
  }
  // The last item has no comma after it, so it is added after the loop.
  items.push_back(base::TrimSpace(inner.substr(start)));
  return items;
}

// The name a decoder gives a JSON value by its first byte in type-mismatch
// messages.
std::string_view valueKind(char first) {
  // The caller handles null and objects first, so only array, string, bool and number reach here;
  // bool is recognized by true or false.
  switch (first) {
    case '[':
      return "array";
    case '"':
      return "string";
    case 't':
    case 'f':
      return "bool";
    default:
      return "number";
  }
}

// Decodes one option's inputs: an object of any values, or null for none.
Result<std::optional<JSONValue>> decodeInputs(std::string_view raw) {
  // Numbers are read as doubles, so inputs behave as untyped values in templates.
  auto value = base::ParseJSON(raw, base::JSONNumbers::kDoubles);
  if (!value.ok()) return value.error();
  if (value->is_null()) return std::optional<JSONValue>();
  // The kind in the message comes from the raw text's first byte, so inputs [1] report array and
  // -1 reports number.
  if (!value->is_object()) {
    return Error("json: cannot unmarshal " + std::string(valueKind(raw.front())) +
                 " into Go value of type map[string]interface {}");
  }
  return std::optional<JSONValue>(std::move(*value));
}

Result<std::string> renderInstructions(const QuestionInstructions& instructions, const JSONValue& view,
                                       const RenderString& render) {
  // A structured template with no tree, as from an empty document, renders as null.
  if (instructions.YAML) {
    if (instructions.Tree == nullptr) return std::string("null");
    // Every string in the tree goes through the caller's render with the same view.
    auto tree = RenderStructured(instructions.Tree, view,
                                 [&](std::string_view tmpl) { return render(tmpl, view); });
    if (!tree.ok()) return tree.error();
    return (*tree)->MarshalJSON();
  }
  auto text = render(instructions.Template, view);
  if (!text.ok()) return text.error();
  // Trimming happens after rendering, so trailing breaks that a rendered value adds at the end are
  // removed too.
  return base::MarshalUnescaped(trimTrailingBreaks(*text));
}

using Member = std::pair<std::string, std::string>;  // key, rendered JSON value

Result<std::vector<Member>> choiceCriteria(const DecisionQuestion& q, const JSONValue& view,
                                           const std::vector<DecisionOption>& options, const RenderString& render) {
  const std::string quoted_id = base::Quote(q.ID);
  // Added options are only allowed when IsOpenChoice holds; otherwise the error names the
  // question.
  if (!options.empty() && !q.IsOpenChoice()) {
    return Error(quoted_id + " has a fixed set of options: add optionCriteria to let callers add options");
  }
  std::vector<Member> members;
  // keys collects the fixed keys first and then each added key, so an added key that repeats a
  // fixed key or an earlier added key is refused.
  std::set<std::string, std::less<>> keys;
  if (!q.Criteria.empty()) {
    // The fixed criteria must be an object; their values render with the question's view, while
    // their keys are kept literally.
    CUECARD_TRY(base::OrderedObject(q.Criteria, [&](std::string_view key, std::string_view raw) -> Status {
      auto value = renderJSONStrings(raw, view, render);
      if (!value.ok()) return value.error();
      keys.emplace(key);
      members.emplace_back(std::string(key), std::move(*value));
      return {};
    }));
  }
  // An option without inputs renders its criteria with an empty object, so {{name}} produces
  // nothing.
  const JSONValue empty_view = JSONValue::object();
  for (const DecisionOption& option : options) {
    if (isBlank(option.Key) || option.Key.size() > kMaxOptionKeyBytes) {
      return Error(quoted_id + ": option keys must be non-blank and at most " + std::to_string(kMaxOptionKeyBytes) +
                   " characters");
    }
    if (keys.contains(option.Key)) {
      return Error(quoted_id + ": option " + base::Quote(option.Key) + " is already one of the fixed options");
    }
    const JSONValue& option_view = option.Inputs.has_value() ? *option.Inputs : empty_view;
    // Every added option renders the same optionCriteria with its own inputs, not the question's;
    // an empty optionCriteria text renders as null.
    auto value = renderJSONStrings(q.OptionCriteria.value_or(std::string()), option_view, render);
    if (!value.ok()) return value.error();
    keys.insert(option.Key);
    members.emplace_back(option.Key, std::move(*value));
  }
  // The count covers fixed and added options: one fixed option and none added gives 1 and fails,
  // while two fixed options pass.
  const auto count = static_cast<int>(members.size());
  if (count < kMinChoiceOptions || count > kMaxChoiceOptions) {
    return Error(quoted_id + ": a choice needs between " + std::to_string(kMinChoiceOptions) + " and " +
                 std::to_string(kMaxChoiceOptions) + " options (this one has " + std::to_string(count) + ")");
  }
  return members;
}

}  // namespace

Result<std::string> renderJSONStrings(std::string_view raw, const JSONValue& view, const RenderString& render) {
  // Trimmed blank text renders as null.
  raw = base::TrimSpace(raw);
  if (raw.empty()) return std::string("null");
  switch (raw.front()) {
    case '"': {
      auto decoded = base::ParseJSON(raw);
      if (!decoded.ok()) return decoded.error();
      auto text = render(decoded->get<std::string>(), view);
      if (!text.ok()) return text.error();
      return base::MarshalUnescaped(*text);
    }
    case '[': {
      // The whole array is validated before splitting, because arrayItems assumes well-formed
      // text.
      CUECARD_TRY(base::CheckJSON(raw));
      std::string out = "[";
      bool first = true;
      for (std::string_view item : arrayItems(raw)) {
        auto value = renderJSONStrings(item, view, render);
        if (!value.ok()) return value.error();
        if (!first) out += ',';
        first = false;
        out += *value;
      }
      out += ']';
      return out;
    }
    case '{': {
      std::string out = "{";
      bool first = true;
      // Members are visited in document order with repeated keys kept; keys are written unescaped
      // but never rendered.
      CUECARD_TRY(base::OrderedObject(raw, [&](std::string_view key, std::string_view value_raw) -> Status {
        auto value = renderJSONStrings(value_raw, view, render);
        if (!value.ok()) return value.error();
        if (!first) out += ',';
        first = false;
        out += base::MarshalUnescaped(key);
        out += ':';
        out += *value;
        return {};
      }));
      out += '}';
      return out;
    }
    default:
      // Numbers, booleans and null are compacted as written, so 1.50, -0 and 1e400 keep their
      // spelling.
      return base::CompactJSON(raw, /*escape_html=*/false);
  }
}

Result<std::string> RenderDecisionQuestion(const DecisionQuestion& question, const QuestionInstructions& instructions,
                                           const JSONValue& inputs, const std::vector<DecisionOption>& options,
                                           const RenderString& render) {
  const JSONValue empty_view = JSONValue::object();
  // Null inputs are replaced by an empty object, so templates see no variables rather than null.
  const JSONValue& view = inputs.is_null() ? empty_view : inputs;

  // Instructions render before any criteria or option check, so a render error there is returned
  // before an option error.
  auto rendered_instructions = renderInstructions(instructions, view, render);
  if (!rendered_instructions.ok()) return rendered_instructions.error();
  std::string out = R"({"type":)";
  out += base::MarshalUnescaped(question.Type);
  out += R"(,"instructions":)";
  out += *rendered_instructions;

  // Only the exact type "choice" gets the criteria map built from options; every other type takes
  // the path below.
  if (question.Type == "choice") {
    auto members = choiceCriteria(question, view, options, render);
    if (!members.ok()) return members.error();
    out += R"(,"criteria":{)";
    bool first = true;
    for (const auto& [key, value] : *members) {
      if (!first) out += ',';
      first = false;
      out += base::MarshalUnescaped(key);
      out += ':';
      out += value;
    }
    // Closes both the criteria object and the question object.
    out += "}}";
    return out;
  }

  // Non-choice questions refuse any added option.
  if (!options.empty()) {
    return Error(base::Quote(question.ID) + " is a " + question.Type + " question: it takes no options");
  }
  // Empty criteria leave the member out instead of writing null.
  if (!question.Criteria.empty()) {
    auto criteria = renderJSONStrings(question.Criteria, view, render);
    if (!criteria.ok()) return criteria.error();
    out += R"(,"criteria":)";
    out += *criteria;
  }
  out += '}';
  return out;
}

Status OrderedOptions(std::string_view text, std::vector<DecisionOption>* options) {
  // Options are appended as they are read, so after a failure the vector still holds every option
  // read before the bad key.
  return base::OrderedObject(text, [options](std::string_view key, std::string_view raw) -> Status {
    auto inputs = decodeInputs(raw);
    if (!inputs.ok()) {
      // The decode error's text follows the quoted key, giving "option "KEY": inputs must be an
      // object: ...".
      return inputs.error().WrapText("option " + base::Quote(key) +
                                     ": inputs must be an object: " + inputs.error().Text());
    }
    options->push_back(DecisionOption{std::string(key), std::move(*inputs)});
    return {};
  });
}

}  // namespace cuecard::generator
