/*
 * Reads and writes a decision prompt's spec. UnmarshalJSON splits the text into raw member texts
 * with the base JSON helpers and walks the questions in document order through decodeQuestion,
 * which keeps the criteria as raw text. MarshalJSON writes the questions back with their criteria
 * compacted, and ChoiceOptions and ScoreLevels parse the criteria only when asked. Decoding
 * failures reuse the fetcher's type-mismatch wording, so they read the same as its other decoding
 * errors.
 */
#include "generator/decision.h"

#include <map>
#include <utility>

#include "base/text.h"

namespace cuecard::generator {
namespace {

using base::Error;
using base::Result;
using base::Status;

// The members of a JSON object as raw text, keyed by the decoded key; a
// repeated key keeps its last value.
using RawMembers = std::map<std::string, std::string, std::less<>>;

// The name a decoder gives the JSON value that starts with this byte in its
// type-mismatch messages.
std::string_view valueKind(char first) {
  // A value that starts with "n" also lands on "number"; both callers handle null before they
  // reach this.
  switch (first) {
    case '{':
      return "object";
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

Error typeMismatch(std::string_view raw, std::string_view type) {
  return Error("json: cannot unmarshal " + std::string(valueKind(raw.front())) + " into Go value of type " +
               std::string(type));
}

// Decodes a JSON object into its raw members; null gives no members.
Result<RawMembers> decodeRawMembers(std::string_view text) {
  CUECARD_TRY(base::CheckJSON(text));
  const std::string_view value = base::TrimSpace(text);
  if (value == "null") return RawMembers{};
  if (value.front() != '{') return typeMismatch(value, "map[string]json.RawMessage");
  // Unlike the questions walk in UnmarshalJSON, these members are keyed, so a repeated key keeps
  // only its last value.
  RawMembers members;
  CUECARD_TRY(base::OrderedObject(value, [&members](std::string_view key, std::string_view raw) -> Status {
    members.insert_or_assign(std::string(key), std::string(raw));
    return {};
  }));
  return members;
}

// Decodes a JSON string; null gives the empty string and a missing value
// fails like an empty text.
Result<std::string> decodeString(const std::string* raw) {
  std::string_view text = raw == nullptr ? std::string_view() : std::string_view(*raw);
  CUECARD_TRY(base::CheckJSON(text));
  text = base::TrimSpace(text);
  if (text == "null") return std::string();
  if (text.front() != '"') return typeMismatch(text, "string");
  auto value = base::ParseJSON(text);
  if (!value.ok()) return value.error();
  return value->get<std::string>();
}

const std::string* member(const RawMembers& members, std::string_view key) {
  auto it = members.find(key);
  return it == members.end() ? nullptr : &it->second;
}

Result<DecisionQuestion> decodeQuestion(std::string_view id, std::string_view raw) {
  auto members = decodeRawMembers(raw);
  if (!members.ok())
    return members.error().WrapText("decision spec question " + base::Quote(id) + ": " +
                                    members.error().Text());
  DecisionQuestion q;
  q.ID = std::string(id);
  auto type = decodeString(member(*members, "type"));
  if (!type.ok()) {
    return type.error().WrapText("decision spec question " + base::Quote(id) +
                                 " type: " + type.error().Text());
  }
  q.Type = std::move(*type);
  if (const std::string* criteria = member(*members, "criteria")) {
    // A null criteria value is stored as empty, which counts as absent; an optional option
    // criteria keeps even "null" as present.
    if (base::TrimSpace(*criteria) != "null") q.Criteria = *criteria;
  }
  if (const std::string* option_criteria = member(*members, "optionCriteria")) {
    const std::string_view trimmed = base::TrimSpace(*option_criteria);
    if (!trimmed.empty()) q.OptionCriteria = std::string(trimmed);
  }
  return q;
}

}  // namespace

std::vector<std::string> DecisionQuestion::ChoiceOptions() const {
  std::vector<std::string> keys;
  if (Type != "choice" || Criteria.empty()) return keys;
  // For {"yes":"y","no":"n"} the options are "yes" and "no", in that order.
  auto walked = base::OrderedObject(Criteria, [&keys](std::string_view key, std::string_view) -> Status {
    keys.emplace_back(key);
    return {};
  });
  // Criteria that are not an object have no options, even when a broken
  // text yielded some keys before it failed.
  if (!walked.ok()) keys.clear();
  return keys;
}

int DecisionQuestion::ScoreLevels() const {
  if (Type != "score") return 0;
  // Empty criteria fail to parse and give 0; a list of three entries gives 3.
  auto criteria = base::ParseJSON(Criteria);
  if (!criteria.ok() || !criteria->is_array()) return 0;
  return static_cast<int>(criteria->size());
}

Result<std::string> DecisionSpec::MarshalJSON() const {
  std::string out = R"({"questions":{)";
  for (std::size_t i = 0; i < Questions.size(); ++i) {
    const DecisionQuestion& q = Questions[i];
    if (i > 0) out += ',';
    out += base::EncodeJSONString(q.ID);
    out += R"(:{"type":)";
    out += base::EncodeJSONString(q.Type);
    // A question with empty criteria is written without a criteria member, e.g.
    // {"ok":{"type":"noul"}}.
    if (!q.Criteria.empty()) {
      auto criteria = base::CompactJSON(q.Criteria, /*escape_html=*/false);
      if (!criteria.ok()) return criteria.error();
      out += R"(,"criteria":)";
      out += *criteria;
    }
    if (q.OptionCriteria.has_value()) {
      auto option_criteria = base::CompactJSON(*q.OptionCriteria, /*escape_html=*/false);
      if (!option_criteria.ok()) return option_criteria.error();
      out += R"(,"optionCriteria":)";
      out += *option_criteria;
    }
    out += '}';
  }
  out += "}}";
  return out;
}

Status DecisionSpec::UnmarshalJSON(std::string_view text) {
  // Null returns before Questions is cleared, so it leaves the spec unchanged; an undecodable
  // top-level object also fails before the clear.
  if (base::TrimSpace(text) == "null") return {};
  auto members = decodeRawMembers(text);
  if (!members.ok()) return members.error().Wrap("decision spec");
  Questions.clear();
  const std::string* questions = member(*members, "questions");
  // A spec without a "questions" member decodes to no questions.
  if (questions == nullptr) return {};
  // The questions are walked in document order, so repeated ids stay separate; if a question
  // fails, the questions decoded before it remain in Questions.
  return base::OrderedObject(*questions, [this](std::string_view id, std::string_view raw) -> Status {
    auto q = decodeQuestion(id, raw);
    if (!q.ok()) return q.error();
    Questions.push_back(std::move(*q));
    return {};
  });
}

std::vector<std::string> DecisionSpec::EntrypointNames() const {
  std::vector<std::string> names;
  names.reserve(Questions.size());
  for (const DecisionQuestion& q : Questions) names.push_back(q.ID);
  return names;
}

const DecisionQuestion* DecisionSpec::Question(std::string_view id) const {
  for (const DecisionQuestion& q : Questions) {
    if (q.ID == id) return &q;
  }
  return nullptr;
}

}  // namespace cuecard::generator
