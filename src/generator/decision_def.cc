/*
 * Builds the decision definition JSON for a decision prompt by joining strings, writing members in
 * a fixed order so a given prompt always yields the same bytes. DecisionDefJSON walks the spec's
 * questions in order. For each question, fileEntry supplies its file (raw text, or the parsed YAML
 * tree) and questionEntry supplies its id, type, criteria and required lists. After the questions
 * it appends every file not marked as an entrypoint as a partial, sorted by name.
 * DecisionDefIndentedJSON indents that compact text and then escapes the U+2028 and U+2029 bytes
 * that remain inside strings.
 */
#include "generator/decision_def.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/json.h"
#include "base/text.h"
#include "generator/structured.h"

namespace cuecard::generator {
namespace {

// The string entries of a schema's required list, as a JSON list; empty when
// there are none.
std::string requiredList(const JSONMap& schema) {
  // A null or non-object schema, or one without a required array, gives empty text so the caller
  // leaves the member out instead of writing an empty list.
  if (!schema || !schema->is_object()) return "";
  const auto it = schema->find("required");
  if (it == schema->end() || !it->is_array()) return "";
  std::string out;
  for (const base::JSONValue& entry : *it) {
    // Non-string entries are skipped, so required ["x",3,"y"] becomes ["x","y"]; if no string
    // survives, out stays empty and no brackets are added.
    if (!entry.is_string()) continue;
    // The first kept entry opens the bracket and later ones add a comma, so the list is closed
    // only at return.
    out += out.empty() ? "[" : ",";
    out += base::MarshalUnescaped(entry.get<std::string>());
  }
  return out.empty() ? out : out + "]";
}

// Only the key is quoted here: value must already be JSON text.
std::string member(std::string_view key, std::string_view value) {
  return base::MarshalUnescaped(key) + ":" + std::string(value);
}

// The file entry of a question: a structured template as its tree, any other
// file as its text.
base::Result<std::string> fileEntry(const PromptData& prompt, const DecisionQuestion& question) {
  // The file is found by exact, case-sensitive name equal to the question id.
  const PromptFile* file = FindPromptFile(prompt, question.ID);
  if (file == nullptr) {
    return base::Error(prompt.DisplayRef() + ": question file " + base::Quote(question.ID) +
                       " is missing from the version");
  }
  // Any format other than YAML, including an empty one, is embedded as the raw template text.
  if (file->Format != "YAML") {
    return R"({"kind":"text","template":)" + base::MarshalUnescaped(file->Content) + "}";
  }
  // YAML content is parsed so the definition carries its tree; a parse error gets the prompt
  // reference and question id put in front of its text.
  auto tree = ParseStructured(file->Content);
  if (!tree.ok())
    return tree.error().WrapText(prompt.DisplayRef() + ": " + question.ID + ": " + tree.error().Text());
  return R"({"kind":"yaml","tree":)" + (*tree)->MarshalJSON() + "}";
}

base::Result<std::string> questionEntry(const DecisionQuestion& question, const PromptFile& file) {
  // Members go in the order id, type, criteria, optionCriteria, required, optionRequired, and the
  // optional ones are omitted when absent.
  std::string out = "{" + member("id", base::MarshalUnescaped(question.ID)) + "," +
                    member("type", base::MarshalUnescaped(question.Type));
  if (!question.Criteria.empty()) {
    // Criteria are compacted as written, which keeps spellings such as 1.50 and the document's key
    // order; invalid criteria JSON fails the whole definition.
    auto criteria = base::CompactJSON(question.Criteria, false);
    if (!criteria.ok()) return criteria.error();
    out += "," + member("criteria", *criteria);
  }
  // An optionCriteria that is present but empty is written as null, so the member still appears;
  // one that is absent is left out.
  if (question.OptionCriteria) {
    auto criteria =
        base::CompactJSON(question.OptionCriteria->empty() ? "null" : *question.OptionCriteria, false);
    if (!criteria.ok()) return criteria.error();
    out += "," + member("optionCriteria", *criteria);
  }
  if (std::string required = requiredList(file.InputSchema); !required.empty()) {
    out += "," + member("required", required);
  }
  if (std::string required = requiredList(file.OptionInputSchema); !required.empty()) {
    out += "," + member("optionRequired", required);
  }
  return out + "}";
}

// Replaces the UTF-8 forms of U+2028 (E2 80 A8) and U+2029 (E2 80 A9) by
// their escapes.
std::string escapeSeparators(std::string text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A match needs two more bytes after E2; a truncated sequence at the end of the text is copied
    // byte by byte.
    if (text[i] == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
        (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
      out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
      continue;
    }
    out += text[i];
  }
  return out;
}

}  // namespace

// Returns the first file with that name, so a later file with the same name is never found; a
// prompt with no Files list gives nullptr.
const PromptFile* FindPromptFile(const PromptData& prompt, std::string_view name) {
  if (!prompt.Files) return nullptr;
  for (const PromptFile& file : *prompt.Files) {
    if (file.Name == name) return &file;
  }
  return nullptr;
}

base::Result<std::string> DecisionDefJSON(const PromptData& prompt) {
  // Without a model config, the metadata still carries an empty object.
  std::string model_config = "{}";
  if (prompt.ModelConfig) {
    auto text = base::MarshalValueUnescaped(*prompt.ModelConfig);
    if (!text.ok()) return text.error();
    model_config = std::move(text).value();
  }
  std::string out = "{" + member("metadata", "{" + member("version", base::MarshalUnescaped(prompt.Version)) +
                                                 "," + member("modelConfig", model_config) + "}");
  std::string questions;
  std::string files;
  std::vector<std::string> seen;
  // Every question adds one questions entry, even when its id repeats; the first question in spec
  // order whose file fails aborts the whole build.
  for (const DecisionQuestion& question : prompt.Decision->Questions) {
    auto file = fileEntry(prompt, question);
    if (!file.ok()) return file.error();
    // fileEntry has already failed when the file is missing, so this lookup is never null here.
    auto entry = questionEntry(question, *FindPromptFile(prompt, question.ID));
    if (!entry.ok()) return entry.error();
    questions += (questions.empty() ? "" : ",") + *entry;
    // A repeated question id shares its file: one member is enough.
    if (std::find(seen.begin(), seen.end(), question.ID) != seen.end()) continue;
    // seen grows in first-use order, so the files members follow the order in which questions
    // first use them.
    seen.push_back(question.ID);
    files += (files.empty() ? "" : ",") + member(question.ID, *file);
  }
  out += "," + member("questions", "[" + questions + "]");
  out += "," + member("files", "{" + files + "}");

  // Partials are all files not marked as entrypoint, whether or not a question also uses them.
  std::vector<const PromptFile*> partials;
  if (prompt.Files) {
    for (const PromptFile& file : *prompt.Files) {
      if (!file.IsEntrypoint) partials.push_back(&file);
    }
  }
  // Sorting by name makes the output independent of file order, so files p then b come out as b,
  // p; stable_sort keeps same-named files in list order.
  std::stable_sort(partials.begin(), partials.end(),
                   [](const PromptFile* a, const PromptFile* b) { return a->Name < b->Name; });
  std::string partial_members;
  for (const PromptFile* file : partials) {
    partial_members +=
        (partial_members.empty() ? "" : ",") + member(file->Name, base::MarshalUnescaped(file->Content));
  }
  out += "," + member("partials", "{" + partial_members + "}");
  return out + "}";
}

base::Result<std::string> DecisionDefIndentedJSON(const PromptData& prompt) {
  auto compact = DecisionDefJSON(prompt);
  if (!compact.ok()) return compact.error();
  // Two spaces per level, plus a two-space prefix on every line after the first, so the text can
  // sit one level deep in source.
  auto indented = base::IndentJSON(*compact, "  ", "  ");
  if (!indented.ok()) return indented.error();
  return escapeSeparators(std::move(indented).value());
}

}  // namespace cuecard::generator
