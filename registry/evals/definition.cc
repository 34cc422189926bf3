/*
 * Reads an eval definition from YAML into a Definition and collects diagnostics along the way;
 * Check then tests what was read against the registry. Parse walks the top-level mapping with a
 * Reader. The Reader records blocking errors and non-blocking notes, both in errors, and warnings
 * separately, each with a dotted path and the YAML node's line and column. The section readers
 * fill the Definition where they can and continue past problems, so one pass reports many issues.
 * Check runs Parse, queries Lookups for the dataset, the candidate prompt, and each judge prompt,
 * then sorts the diagnostics so those with a position come first in document order.
 */
#include "registry/evals/definition.h"

#include <algorithm>
#include <cctype>
#include <regex>
#include <tuple>

#include "base/text.h"
#include "base/yaml.h"
#include "promptref/promptref.h"

namespace cuecard::registry::evals {

using base::Result;
namespace yaml = base::yaml;

bool Diagnostics::Blocking() const {
  // errors also holds non-blocking notes, so the flag alone decides. An empty list gives false.
  return std::any_of(errors.begin(), errors.end(), [](const Issue& issue) { return issue.blocking; });
}

namespace {

// Root keys outside this list get an UNKNOWN_KEY warning and are otherwise ignored.
constexpr const char* kTopLevel[] = {"description", "dataset", "prompt", "judges", "assertions", "verdict"};

// Writes into a Diagnostics it only refers to. Check creates a second Reader over the same
// diagnostics after Parse has finished with the first.
class Reader {
 public:
  explicit Reader(Diagnostics& out) : out_(out) {}

  // Blocking and Note both append to errors and differ only in the blocking flag. Warning appends
  // to warnings.
  void Blocking(const std::string& path, const yaml::Node* at, std::string code, std::string message) {
    out_.errors.push_back(issue(path, at, std::move(code), std::move(message), true));
  }
  void Note(const std::string& path, const yaml::Node* at, std::string code, std::string message) {
    out_.errors.push_back(issue(path, at, std::move(code), std::move(message), false));
  }
  void Warning(const std::string& path, const yaml::Node* at, std::string code, std::string message) {
    out_.warnings.push_back(issue(path, at, std::move(code), std::move(message), false));
  }

  // A mapping's keys outside `known` are warned about; false when the node
  // is not a mapping (reported as blocking).
  bool Mapping(const std::string& path, const yaml::Node& node, std::initializer_list<std::string_view> known) {
    if (!node.IsMapping()) {
      Blocking(path, &node, "INVALID_TYPE", path + " must be a mapping");
      return false;
    }
    // A mapping's content alternates key and value nodes, hence the step of 2. The i + 1 bound
    // stops before a key with no value. Unknown keys still return true.
    for (std::size_t i = 0; i + 1 < node.content.size(); i += 2) {
      const yaml::Node& key = node.content[i];
      if (std::find(known.begin(), known.end(), key.value) != known.end()) continue;
      Warning(join(path, key.value), &key, "UNKNOWN_KEY", "unknown key " + base::Quote(key.value) + " is ignored");
    }
    return true;
  }

  // The text of a scalar; reports a non-scalar.
  std::optional<std::string> Scalar(const std::string& path, const yaml::Node& node) {
    if (!node.IsScalar()) {
      Blocking(path, &node, "INVALID_TYPE", path + " must be a text");
      return std::nullopt;
    }
    // A null scalar gives an empty text rather than a failure, so callers handle it like a missing
    // or empty value.
    if (node.IsNull()) return std::string();
    return node.value;
  }

  static std::string join(const std::string& path, std::string_view key) {
    // The root path is "", so "" with "dataset" gives "dataset", and "prompt" with "inputMapping"
    // gives "prompt.inputMapping".
    return path.empty() ? std::string(key) : path + "." + std::string(key);
  }

 private:
  static Issue issue(const std::string& path, const yaml::Node* at, std::string code, std::string message,
                     bool blocking) {
    // Without a node, line and column are 0, and Check's sort places such issues after every
    // positioned one.
    return {path, at ? at->line : 0, at ? at->column : 0, std::move(message), std::move(code), blocking};
  }

  Diagnostics& out_;
};

std::optional<VersionRef> parseVersionRef(const std::string& text) {
  auto ref = promptref::ParseRef(text);
  // Collection references and references without a version are rejected, so only a pinned version
  // is accepted.
  if (!ref.ok() || ref->IsCollection || ref->Version.empty()) return std::nullopt;
  return VersionRef{ref->Workspace, ref->Name, ref->Version};
}

std::optional<Expression> expression(Reader& reader, const std::string& path, const yaml::Node& node,
                                     std::initializer_list<std::string_view> names) {
  auto text = reader.Scalar(path, node);
  if (!text) return std::nullopt;
  // A parse failure or an unknown name both record a blocking error before returning nullopt, so
  // callers only need to skip the entry.
  auto parsed = ParseExpression(*text);
  if (!parsed.ok()) {
    reader.Blocking(path, &node, "INVALID_EXPRESSION", "expression " + base::Quote(*text) + ": " + parsed.error().Text());
    return std::nullopt;
  }
  // Only the first name outside the allowed list is reported. The message lists the allowed names,
  // e.g. case, inputs, output for judges.
  for (const auto& name : parsed->Names()) {
    if (std::find(names.begin(), names.end(), name) != names.end()) continue;
    std::vector<std::string> allowed(names.begin(), names.end());
    reader.Blocking(path, &node, "INVALID_EXPRESSION",
                    "expression " + base::Quote(*text) + ": unknown name " + base::Quote(name) + " (use " +
                        base::Join(allowed, ", ") + ")");
    return std::nullopt;
  }
  return std::move(*parsed);
}

// An inputMapping: {files: [{file, role, inputs}]}.
std::vector<MappedFile> inputMapping(Reader& reader, const std::string& path, const yaml::Node* node,
                                     std::initializer_list<std::string_view> names) {
  std::vector<MappedFile> out;
  // An absent or null node means no files. A node that is not a mapping has already been reported
  // by Mapping.
  if (!node || node->IsNull() || !reader.Mapping(path, *node, {"files"})) return out;
  const yaml::Node* files = node->Get("files");
  std::string files_path = path + ".files";
  if (!files || files->IsNull()) return out;
  if (!files->IsSequence()) {
    reader.Blocking(files_path, files, "INVALID_TYPE", files_path + " must be a list");
    return out;
  }
  for (std::size_t i = 0; i < files->content.size(); ++i) {
    const yaml::Node& item = files->content[i];
    std::string at = files_path + "[" + std::to_string(i) + "]";
    if (!reader.Mapping(at, item, {"file", "role", "inputs"})) continue;
    MappedFile mapped;
    const yaml::Node* file = item.Get("file");
    // A missing file key is treated as empty text, so it falls into the MISSING_FIELD branch
    // positioned at the item. A non-scalar file gives nullopt and has already been reported by
    // Scalar.
    auto file_name = file ? reader.Scalar(at + ".file", *file) : std::optional<std::string>("");
    if (file_name && file_name->empty()) {
      reader.Blocking(at + ".file", file ? file : &item, "MISSING_FIELD", "file is required (a file of the prompt)");
    } else if (file_name) {
      mapped.file = *file_name;
    }
    const yaml::Node* role = item.Get("role");
    if (auto text = role ? reader.Scalar(at + ".role", *role) : std::nullopt) mapped.role = *text;
    // A role that is present but is neither user nor system gets INVALID_ROLE, and so does a role
    // that was not text, which leaves role empty. A missing role is reported at the item.
    if (role && mapped.role != "user" && mapped.role != "system") {
      reader.Blocking(at + ".role", role, "INVALID_ROLE", "role " + base::Quote(mapped.role) + " must be user or system");
    } else if (!role) {
      reader.Blocking(at + ".role", &item, "INVALID_ROLE", "role is required (user or system)");
    }
    if (const yaml::Node* inputs = item.Get("inputs"); inputs && !inputs->IsNull()) {
      if (!inputs->IsMapping()) reader.Blocking(at + ".inputs", inputs, "INVALID_TYPE", at + ".inputs must be a mapping");
      // The loop condition repeats the IsMapping test, so inputs that are not a mapping produce
      // one error and no entries. Each value is parsed as an expression, and a failed one is
      // dropped from inputs.
      for (std::size_t k = 0; inputs->IsMapping() && k + 1 < inputs->content.size(); k += 2) {
        const std::string& name = inputs->content[k].value;
        if (auto expr = expression(reader, at + ".inputs." + name, inputs->content[k + 1], names)) {
          mapped.inputs.emplace_back(name, std::move(*expr));
        }
      }
    }
    // The file is kept with whatever was read, even when some of its fields failed.
    out.push_back(std::move(mapped));
  }
  return out;
}

void readDataset(Reader& reader, const yaml::Node* node, Definition& def) {
  const yaml::Node* ref = nullptr;
  // A missing or null dataset section is treated as an empty ref, so it produces the NO_DATASET
  // warning rather than an error.
  if (node && !node->IsNull()) {
    if (!reader.Mapping("dataset", *node, {"ref"})) return;
    ref = node->Get("ref");
  }
  auto text = ref ? reader.Scalar("dataset.ref", *ref) : std::optional<std::string>("");
  if (!text) return;
  if (text->empty()) {
    reader.Warning("dataset.ref", ref, "NO_DATASET",
                   "no dataset pinned: set dataset.ref to a dataset version such as @acme/tickets@1.0.0 to run the eval");
    return;
  }
  // An invalid ref leaves dataset empty, so Check does no dataset lookup.
  def.dataset = parseVersionRef(*text);
  if (!def.dataset) {
    reader.Blocking("dataset.ref", ref, "INVALID_DATASET_REF",
                    "dataset.ref " + base::Quote(*text) + " is not a dataset version reference (@workspace/name@version)");
  }
}

void readJudges(Reader& reader, const yaml::Node* node, Definition& def) {
  if (!node || node->IsNull()) return;
  if (!node->IsSequence()) {
    reader.Blocking("judges", node, "INVALID_TYPE", "judges must be a list");
    return;
  }
  for (std::size_t i = 0; i < node->content.size(); ++i) {
    const yaml::Node& item = node->content[i];
    std::string at = "judges[" + std::to_string(i) + "]";
    if (!reader.Mapping(at, item, {"alias", "prompt", "inputMapping"})) continue;
    Judge judge;
    const yaml::Node* alias = item.Get("alias");
    if (auto text = alias ? reader.Scalar(at + ".alias", *alias) : std::nullopt) judge.alias = *text;
    // Alias problems are non-blocking notes. A duplicate is found only against the judges already
    // pushed, so the first use of an alias is not flagged.
    if (judge.alias.empty()) {
      reader.Note(at + ".alias", alias ? alias : &item, "MISSING_JUDGE_ALIAS",
                  "the judge has no alias; assertions name judges by alias");
    } else if (std::any_of(def.judges.begin(), def.judges.end(), [&](const Judge& j) { return j.alias == judge.alias; })) {
      reader.Note(at + ".alias", alias, "DUPLICATE_JUDGE_ALIAS", "judge alias " + base::Quote(judge.alias) + " is used twice");
    }
    const yaml::Node* prompt = item.Get("prompt");
    auto text = prompt ? reader.Scalar(at + ".prompt", *prompt) : std::nullopt;
    // A judge whose prompt fails to parse is still appended with an empty prompt. Check skips it.
    if (text) judge.prompt = parseVersionRef(*text);
    if (!judge.prompt) {
      reader.Note(at + ".prompt", prompt ? prompt : &item, "UNKNOWN_JUDGE_PROMPT",
                  text ? "judge prompt " + base::Quote(*text) + " is not a prompt version reference (@workspace/name@version)"
                       : "the judge names no prompt version (@workspace/name@version)");
    }
    judge.files = inputMapping(reader, at + ".inputMapping", item.Get("inputMapping"), {"case", "inputs", "output"});
    def.judges.push_back(std::move(judge));
  }
}

void readAssertions(Reader& reader, const yaml::Node* node, Definition& def) {
  if (!node || node->IsNull()) return;
  if (!node->IsSequence()) {
    reader.Blocking("assertions", node, "INVALID_TYPE", "assertions must be a list");
    return;
  }
  for (std::size_t i = 0; i < node->content.size(); ++i) {
    const yaml::Node& item = node->content[i];
    std::string at = "assertions[" + std::to_string(i) + "]";
    if (!reader.Mapping(at, item, {"kind", "label", "expression"})) continue;
    Assertion assertion;
    if (const yaml::Node* label = item.Get("label")) {
      if (auto text = reader.Scalar(at + ".label", *label)) assertion.label = *text;
    }
    const yaml::Node* kind = item.Get("kind");
    // A missing kind leaves kind empty and falls through to UNKNOWN_ASSERTION_KIND.
    if (auto text = kind ? reader.Scalar(at + ".kind", *kind) : std::nullopt) assertion.kind = *text;
    if (assertion.kind == "expression") {
      const yaml::Node* expr = item.Get("expression");
      if (!expr) {
        reader.Blocking(at + ".expression", &item, "INVALID_EXPRESSION", "an expression assertion needs an expression");
        continue;
      }
      auto parsed = expression(reader, at + ".expression", *expr, {"output", "judges", "inputs", "case"});
      if (!parsed) continue;
      // The raw YAML text is kept next to the parsed expression.
      assertion.expression_text = expr->value;
      assertion.expression = std::move(*parsed);
    } else if (assertion.kind != "schema") {
      reader.Blocking(at + ".kind", kind ? kind : &item, "UNKNOWN_ASSERTION_KIND",
                      "assertion kind " + base::Quote(assertion.kind) + " is unknown (want schema or expression)");
      continue;
    }
    def.assertions.push_back(std::move(assertion));
  }
}

void readVerdict(Reader& reader, const yaml::Node* node, Definition& def) {
  if (!node || node->IsNull() || !reader.Mapping("verdict", *node, {"passingThreshold"})) return;
  const yaml::Node* threshold = node->Get("passingThreshold");
  if (!threshold || threshold->IsNull()) return;
  // When passingThreshold is absent or null, passing_threshold keeps whatever value Definition
  // starts with.
  auto value = yaml::FloatValue(*threshold);
  if (!value) {
    reader.Blocking("verdict.passingThreshold", threshold, "INVALID_THRESHOLD",
                    "passingThreshold must be a number from 0 to 1 (got " + base::Quote(threshold->value) + ")");
    return;
  }
  // Written as a negation so that NaN, for which both comparisons are false, counts as out of
  // range. 0.5 passes and 1.5 is rejected.
  if (!(*value >= 0 && *value <= 1)) {
    reader.Blocking("verdict.passingThreshold", threshold, "THRESHOLD_OUT_OF_RANGE",
                    "passingThreshold " + threshold->value + " is outside 0 to 1");
    return;
  }
  def.passing_threshold = *value;
}

// The line a YAML syntax error names: "yaml: line 3: ...".
int errorLine(const std::string& message) {
  // Compiled once. A message with no "line N" gives 0, which sorts after positioned issues.
  static const std::regex line("line ([0-9]+)");
  std::smatch match;
  if (!std::regex_search(message, match, line)) return 0;
  return std::stoi(match[1].str());
}

void checkFiles(Reader& reader, const std::string& path, const std::vector<MappedFile>& files,
                const std::vector<std::string>& known, const std::string& whose) {
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string& name = files[i].file;
    // Empty names are skipped because inputMapping has already reported them as MISSING_FIELD. The
    // message lists the known files.
    if (name.empty() || std::find(known.begin(), known.end(), name) != known.end()) continue;
    reader.Blocking(path + ".files[" + std::to_string(i) + "].file", nullptr, "UNKNOWN_PROMPT_FILE",
                    "file " + base::Quote(name) + " is not a file of " + whose + " (files: " +
                        base::Join(known, ", ") + ")");
  }
}

std::string upper(std::string text) {
  // The cast to unsigned char keeps std::toupper defined for bytes above 127. "abc" becomes "ABC".
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

}  // namespace

// A YAML syntax error gives exactly one blocking YAML_SYNTAX issue and no Definition content;
// Check depends on this.
Checked Parse(std::string_view text) {
  Checked out;
  Reader reader(out.diagnostics);
  auto root = yaml::Parse(text);
  if (!root.ok()) {
    std::string message = root.error().Text();
    out.diagnostics.errors.push_back({"", errorLine(message), 0, message, "YAML_SYNTAX", true});
    return out;
  }
  Definition& def = out.definition;
  if (root->IsNull()) {
    // An empty document still gets the NO_DATASET warning, with no position.
    readDataset(reader, nullptr, def);
    return out;
  }
  if (!root->IsMapping()) {
    reader.Blocking("", &*root, "INVALID_TYPE", "the eval definition must be a mapping");
    return out;
  }
  for (std::size_t i = 0; i + 1 < root->content.size(); i += 2) {
    const yaml::Node& key = root->content[i];
    if (std::find(std::begin(kTopLevel), std::end(kTopLevel), key.value) != std::end(kTopLevel)) continue;
    reader.Warning(key.value, &key, "UNKNOWN_KEY", "unknown key " + base::Quote(key.value) + " is ignored");
  }
  // The sections are read in a fixed order, which sets the order of diagnostics before Check sorts
  // them by position.
  if (const yaml::Node* description = root->Get("description")) {
    if (auto value = reader.Scalar("description", *description)) def.description = *value;
  }
  readDataset(reader, root->Get("dataset"), def);
  if (const yaml::Node* prompt = root->Get("prompt"); prompt && !prompt->IsNull()) {
    if (reader.Mapping("prompt", *prompt, {"inputMapping"})) {
      // Prompt input expressions may only use the name case.
      def.files = inputMapping(reader, "prompt.inputMapping", prompt->Get("inputMapping"), {"case"});
    }
  }
  readJudges(reader, root->Get("judges"), def);
  readAssertions(reader, root->Get("assertions"), def);
  readVerdict(reader, root->Get("verdict"), def);
  return out;
}

Result<Checked> Check(std::string_view text, const PromptInfo& candidate, const Lookups& lookups) {
  Checked out = Parse(text);
  // This matches what Parse produces for a syntax error. Nothing else can be checked against an
  // unparsed document.
  if (out.diagnostics.errors.size() == 1 && out.diagnostics.errors[0].code == "YAML_SYNTAX") return out;
  Reader reader(out.diagnostics);
  const Definition& def = out.definition;
  auto providers = lookups.providers();
  // The provider list is fetched once, before any check. A lookup failure ends Check with that
  // error instead of a diagnostic, as do the lookups below.
  if (!providers.ok()) return providers.error();
  auto checkProvider = [&](const std::string& path, const PromptInfo& info, const std::string& whose) {
    if (!info.has_model_config) {
      // Only the literal "the prompt version" selects MODEL_CONFIG_MISSING; every judge gets
      // JUDGE_MODEL_CONFIG_MISSING.
      reader.Note(path, nullptr, whose == "the prompt version" ? "MODEL_CONFIG_MISSING" : "JUDGE_MODEL_CONFIG_MISSING",
                  whose + " has no model configuration; set one with `cuecard version set-model-config`");
      return;
    }
    std::string provider = upper(info.provider);
    // The upper-cased provider matches only entries of providers that are spelled in upper case.
    if (std::find(providers->begin(), providers->end(), provider) != providers->end()) return;
    reader.Note(path, nullptr, "PROVIDER_NOT_CONFIGURED",
                "provider " + provider + " of " + whose + " is not configured in the workspace");
  };

  if (def.dataset) {
    auto missing = lookups.dataset_missing(*def.dataset);
    if (!missing.ok()) return missing.error();
    // A present inner value is the message to report for an unknown dataset.
    if (*missing) reader.Blocking("dataset.ref", nullptr, "UNKNOWN_DATASET", **missing);
  }
  checkFiles(reader, "prompt.inputMapping", def.files, candidate.files, "the prompt version");
  checkProvider("", candidate, "the prompt version");
  for (std::size_t i = 0; i < def.assertions.size(); ++i) {
    // Each schema assertion gets its own warning when the candidate has no output schema.
    if (def.assertions[i].kind != "schema" || candidate.has_output_schema) continue;
    reader.Warning("assertions[" + std::to_string(i) + "]", nullptr, "NO_OUTPUT_SCHEMA",
                   "the prompt version has no output schema; this assertion only checks that the output is JSON");
  }
  for (std::size_t i = 0; i < def.judges.size(); ++i) {
    const Judge& judge = def.judges[i];
    // Judges whose prompt reference failed to parse were already noted by readJudges.
    if (!judge.prompt) continue;
    std::string at = "judges[" + std::to_string(i) + "]";
    auto info = lookups.prompt(*judge.prompt);
    if (!info.ok()) return info.error();
    // A judge prompt that is not found is a non-blocking note, and its files and provider are then
    // left unchecked.
    if (!*info) {
      reader.Note(at + ".prompt", nullptr, "UNKNOWN_JUDGE_PROMPT", "judge prompt " + judge.prompt->Text() + " not found");
      continue;
    }
    std::string whose = "judge prompt " + judge.prompt->Text();
    checkFiles(reader, at + ".inputMapping", judge.files, (*info)->files, whose);
    checkProvider(at + ".prompt", **info, whose);
  }
  // Checks against the registry carry no position; they follow the
  // problems found in the text, which come in document order.
  auto byPlace = [](const Issue& a, const Issue& b) {
    return std::tuple(a.line == 0, a.line, a.column) < std::tuple(b.line == 0, b.line, b.column);
  };
  std::stable_sort(out.diagnostics.errors.begin(), out.diagnostics.errors.end(), byPlace);
  std::stable_sort(out.diagnostics.warnings.begin(), out.diagnostics.warnings.end(), byPlace);
  return out;
}

}  // namespace cuecard::registry::evals
