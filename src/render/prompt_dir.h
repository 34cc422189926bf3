#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "generator/decision.h"

namespace cuecard::render {

/// One decision question rendered for display.
struct RenderedQuestion {
  /// The question object indented by two spaces per level, without a final
  /// line break.
  std::string JSON;
  /// Problems that did not stop rendering, such as a variable that rendered
  /// as empty text.
  std::vector<std::string> Warnings;
};

/// A prompt version as `version dump` lays it out on disk.
struct PromptDir {
  /// Template texts by name: the file name without ".mustache" and then
  /// without ".yaml". The names are also the partial names.
  std::map<std::string, std::string, std::less<>> Files;
  /// The version's output schema, an object; absent without
  /// output-schema.json (or when it holds null).
  std::optional<base::JSONValue> OutputSchema;
  /// The names of the structured (YAML) templates, those whose file name
  /// ended in ".yaml.mustache".
  std::set<std::string, std::less<>> YAMLFiles;
  /// The questions of a decision prompt; absent without decision.yaml.
  std::optional<generator::DecisionSpec> DecisionSpec;
  /// The `model` of model-config.yaml, read only for decision prompts.
  std::string Model;

  /// Renders one template with the given variables (absent counts as none).
  /// Output-schema directives in every template are replaced by the output
  /// schema as indented JSON, or removed without one; the prepared
  /// templates are each other's partials. A text template comes back
  /// exactly as rendered, with HTML-escaped double-brace variables and
  /// missing variables as empty text. A YAML template comes back as its
  /// rendered tree in JSON, indented by two spaces and ending in a line
  /// break. Fails with "entrypoint %q not found in files/", or for a YAML
  /// template with its name, a colon and the parse or render error.
  base::Result<std::string> Render(std::string_view entrypoint,
                                   const std::optional<base::JSONValue>& vars) const;

  /// Renders one decision question with the given inputs and, for an open
  /// choice, the options added in `options_text` (a JSON object of option
  /// key to option inputs; blank for none). Question templates are used as
  /// written, without directive substitution, and the raw templates are the
  /// partials. A variable missing from the inputs renders as empty text and
  /// is reported in one warning. Fails with
  /// "no decision.yaml in this directory — not a decision prompt",
  /// "%q is not a question in decision.yaml (questions: ...)",
  /// "question file %q is missing from files/", "--options: " and the
  /// options error, the id and the parse error of a YAML question file, or
  /// the rendering error as it is.
  base::Result<RenderedQuestion> RenderQuestion(std::string_view id,
                                                const std::optional<base::JSONValue>& inputs,
                                                std::string_view options_text) const;
};

/// Reads a dump directory: every regular file of `<dir>/files` whose name
/// ends in ".mustache" (a symbolic link counts when it leads to a regular
/// file; other entries and sub-directories are skipped), decision.yaml with
/// the `model` of model-config.yaml, and output-schema.json. Only files/ is
/// required. Fails with "reading PATH: ..." when files/, a template or an
/// optional file that exists cannot be read, and with "parsing PATH: ..."
/// when decision.yaml, model-config.yaml or output-schema.json does not
/// hold what it should. PATH joins `dir` and the file name and is cleaned
/// ("./d/" gives "d/files").
base::Result<PromptDir> Load(const std::string& dir);

/// Reads a JSON object with its numbers as doubles; `null` gives nullopt.
/// Any other value fails the way a decoder into a map reports it:
/// "json: cannot unmarshal array into Go value of type
/// map[string]interface {}". Syntax errors are those of base::ParseJSON.
base::Result<std::optional<base::JSONValue>> DecodeJSONObject(std::string_view text);

}  // namespace cuecard::render
