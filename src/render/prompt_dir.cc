/*
 * Loads a prompt dump directory into a PromptDir and renders from it. Load reads the templates of
 * files/ (required), then decision.yaml with model-config.yaml, then output-schema.json, and stops
 * at the first failure. Render substitutes the output schema into every template, uses them all as
 * partials, and either renders the entry as plain Mustache or renders a structured YAML tree
 * string by string. RenderQuestion renders a decision question twice over the raw templates: the
 * lenient result is returned, and a strict run only produces warnings.
 */
#include "render/prompt_dir.h"

#include <sys/stat.h>

#include <utility>

#include "base/error.h"
#include "base/fs.h"
#include "base/text.h"
#include "base/yaml.h"
#include "base/yaml_decode.h"
#include "generator/decision_render.h"
#include "generator/names.h"
#include "generator/structured.h"
#include "render/mustache.h"

namespace cuecard::render {
namespace {

namespace yaml = base::yaml;
using base::Error;
using base::JSONValue;
using base::Result;
using base::Status;
using Partials = std::map<std::string, std::string, std::less<>>;

constexpr std::string_view kTemplateSuffix = ".mustache";
constexpr std::string_view kYAMLSuffix = ".yaml";
constexpr std::string_view kDirectiveName = "@outputSchema";
// The type text that typeError puts into the message when model-config.yaml's root is not a
// mapping.
constexpr std::string_view kModelConfigType = "struct { Model string \"yaml:\\\"model\\\"\" }";

// The path in its shortest equivalent form, the way paths are shown in
// messages: repeated and trailing slashes, "." elements and ".." after a
// name are removed; an empty result is ".".
std::string cleanPath(std::string_view path) {
  // Splitting runs while start <= size so a final element is still seen; for an empty path the one
  // empty element is skipped and the result is ".". Traces: "./d/" gives "d"; "a/../.." gives ".."
  // because the second ".." has no name left to remove; "/.." gives "/" because ".." at the root
  // is dropped.
  const bool rooted = !path.empty() && path.front() == '/';
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
        continue;
      }
      if (rooted) continue;
    }
    parts.push_back(part);
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  return out.empty() ? "." : out;
}

std::string joinPath(std::string_view dir, std::string_view name) {
  // Without this case an empty dir would produce "/name" and make the path rooted.
  if (dir.empty()) return cleanPath(name);
  return cleanPath(std::string(dir) + "/" + std::string(name));
}

// Only called for values that are neither null nor objects, so anything else left is reported as
// "number".
std::string_view valueKind(const JSONValue& value) {
  if (value.is_array()) return "array";
  if (value.is_string()) return "string";
  if (value.is_boolean()) return "bool";
  return "number";
}

// The `model` of model-config.yaml, decoded the way a record with that one
// field is.
class ModelConfigDecoder : public yaml::RecordDecoder {
 public:
  void Decode(const yaml::Node& root, std::string& model) {
    // An empty document decodes to no model, leaving it empty.
    if (root.IsNull()) return;
    if (!root.IsMapping()) return typeError(root, kModelConfigType);
    // Mapping content alternates key and value; i + 1 < size skips a trailing key with no value.
    // Keys that are not strings or not "model" are ignored, and several "model" keys are each
    // decoded in turn into the same string.
    for (std::size_t i = 0; i + 1 < root.content.size(); i += 2) {
      std::string key;
      if (!String(root.content[i], key) || key != "model") continue;
      String(root.content[i + 1], model);
    }
  }
};

Result<std::string> decodeModel(std::string_view text) {
  auto root = yaml::Parse(text);
  if (!root.ok()) return root.error();
  std::string model;
  ModelConfigDecoder decoder;
  decoder.Decode(*root, model);
  // Problems collected by the decoder, such as a non-mapping root or a model that is not a string,
  // become one unmarshal error.
  if (!decoder.Problems().empty()) return yaml::UnmarshalError(decoder.Problems());
  return model;
}

// Reads an optional file: nullopt when it does not exist.
Result<std::optional<std::string>> readOptional(const std::string& path) {
  auto text = base::ReadFile(path);
  if (text.ok()) return std::optional<std::string>(std::move(text).value());
  // Only not-found means absent; any other read error is returned wrapped with the path.
  if (text.error().Is(base::ErrorKind::kNotFound)) return std::optional<std::string>();
  return text.error().Wrap("reading " + path);
}

// Links that lead nowhere are kept so that reading them reports the broken
// link instead of the template silently going missing.
bool isTemplateEntry(const std::string& path) {
  struct stat st {};
  // stat follows symbolic links, so a link to a regular file counts and a link to a directory does
  // not. Any path stat cannot inspect is kept, so ReadFile reports the problem.
  if (::stat(path.c_str(), &st) != 0) return true;
  return S_ISREG(st.st_mode);
}

Status loadTemplates(const std::string& dir, PromptDir& out) {
  const std::string files_dir = joinPath(dir, "files");
  auto names = base::ReadDir(files_dir);
  if (!names.ok()) return names.error().Wrap("reading " + files_dir);
  for (const std::string& file : *names) {
    if (!file.ends_with(kTemplateSuffix)) continue;
    const std::string path = files_dir + "/" + file;
    if (!isTemplateEntry(path)) continue;
    auto text = base::ReadFile(path);
    if (!text.ok()) return text.error().Wrap("reading " + path);
    // "a.yaml.mustache" gives "a.yaml" and then "a". If both "a.mustache" and "a.yaml.mustache"
    // exist, whichever ReadDir lists later wins; the insert or erase keeps YAMLFiles in step with
    // the text that was kept.
    std::string name = file.substr(0, file.size() - kTemplateSuffix.size());
    const bool is_yaml = name.ends_with(kYAMLSuffix);
    if (is_yaml) {
      name.resize(name.size() - kYAMLSuffix.size());
      out.YAMLFiles.insert(name);
    } else {
      out.YAMLFiles.erase(name);
    }
    out.Files[name] = std::move(text).value();
  }
  return {};
}

Status loadDecision(const std::string& dir, PromptDir& out) {
  const std::string path = joinPath(dir, "decision.yaml");
  auto text = readOptional(path);
  if (!text.ok()) return text.error();
  // Without decision.yaml, model-config.yaml is never read and Model stays empty.
  if (!text->has_value()) return {};

  auto tree = generator::ParseStructured(**text);
  if (!tree.ok()) return tree.error().Wrap("parsing " + path);
  generator::DecisionSpec spec;
  // The parsed tree goes through its JSON encoding so that DecisionSpec can decode it with its own
  // UnmarshalJSON.
  if (auto decoded = spec.UnmarshalJSON((*tree)->MarshalJSON()); !decoded.ok())
    return decoded.error().Wrap("parsing " + path);
  out.DecisionSpec = std::move(spec);

  // The model configuration only names the decision model; a file that
  // cannot be read leaves it unnamed.
  const std::string config_path = joinPath(dir, "model-config.yaml");
  auto config = base::ReadFile(config_path);
  // Any read failure, not-found included, is ignored here; only a file that reads but does not
  // decode fails.
  if (!config.ok()) return {};
  auto model = decodeModel(*config);
  if (!model.ok()) return model.error().Wrap("parsing " + config_path);
  out.Model = std::move(model).value();
  return {};
}

Status loadOutputSchema(const std::string& dir, PromptDir& out) {
  const std::string path = joinPath(dir, "output-schema.json");
  auto text = readOptional(path);
  if (!text.ok()) return text.error();
  if (!text->has_value()) return {};
  auto schema = DecodeJSONObject(**text);
  if (!schema.ok()) return schema.error().Wrap("parsing " + path);
  out.OutputSchema = std::move(schema).value();
  return {};
}

// A template text as generated clients embed it: output-schema directives
// replaced by the schema as indented JSON, or removed when there is none.
std::string substituteDirective(std::string_view text, const std::optional<JSONValue>& schema) {
  // Texts without the directive name are copied unchanged and skip both encoding and replacement.
  if (text.find(kDirectiveName) == std::string_view::npos) return std::string(text);
  std::string replacement;
  if (schema) {
    base::JSONOptions options;
    options.indent = "  ";
    options.sort_keys = true;
    // If encoding fails, replacement stays empty and the directive is removed as if there were no
    // schema.
    if (auto encoded = base::EncodeJSON(*schema, options); encoded.ok())
      replacement = std::move(encoded).value();
  }
  return generator::ReplaceOutputSchemaDirective(text, replacement);
}

generator::RenderString questionRenderer(const Partials& partials, bool strict) {
  // The lambda keeps a reference to partials, so the map must outlive the returned function;
  // RenderQuestion passes Files, which outlives both calls that use it.
  return [&partials, strict](std::string_view tmpl, const JSONValue& view) {
    RenderOptions options;
    options.partials = &partials;
    options.strict = strict;
    return RenderText(tmpl, view, options);
  };
}

}  // namespace

Result<std::optional<JSONValue>> DecodeJSONObject(std::string_view text) {
  auto value = base::ParseJSON(text, base::JSONNumbers::kDoubles);
  if (!value.ok()) return value.error();
  // A JSON null gives nullopt, so output-schema.json holding null leaves OutputSchema absent.
  if (value->is_null()) return std::optional<JSONValue>();
  if (!value->is_object()) {
    return Error("json: cannot unmarshal " + std::string(valueKind(*value)) +
                 " into Go value of type map[string]interface {}");
  }
  return std::optional<JSONValue>(std::move(value).value());
}

Result<PromptDir> Load(const std::string& dir) {
  PromptDir out;
  CUECARD_TRY(loadTemplates(dir, out));
  CUECARD_TRY(loadDecision(dir, out));
  CUECARD_TRY(loadOutputSchema(dir, out));
  return out;
}

Result<std::string> PromptDir::Render(std::string_view entrypoint,
                                      const std::optional<JSONValue>& vars) const {
  const auto entry = Files.find(entrypoint);
  if (entry == Files.end()) return Error("entrypoint " + base::Quote(entrypoint) + " not found in files/");

  Partials prepared;
  // Every file is substituted, not only the entry, because any of them can be included as a
  // partial.
  for (const auto& [name, text] : Files) prepared.emplace(name, substituteDirective(text, OutputSchema));
  // Absent vars become an empty object, so names resolve as missing rather than against null.
  const JSONValue view = vars ? *vars : JSONValue::object();
  RenderOptions options;
  options.partials = &prepared;

  // The text comes from prepared, so the entry template gets the same substitution as its
  // partials.
  if (!YAMLFiles.contains(entrypoint)) return RenderText(prepared.at(entry->first), view, options);

  const std::string& name = entry->first;
  // The YAML tree is parsed from the raw text; substitution is applied to each string template as
  // RenderStructured renders it.
  auto tree = generator::ParseStructured(entry->second);
  if (!tree.ok()) return tree.error().Wrap(name);
  auto rendered = generator::RenderStructured(*tree, view, [&](std::string_view tmpl) {
    return RenderText(substituteDirective(tmpl, OutputSchema), view, options);
  });
  if (!rendered.ok()) return rendered.error().Wrap(name);
  auto indented = base::IndentJSON((*rendered)->MarshalJSON(), "", "  ");
  if (!indented.ok()) return indented.error();
  // The trailing line break is added only for YAML templates; text templates come back exactly as
  // rendered.
  return std::move(indented).value() + "\n";
}

Result<RenderedQuestion> PromptDir::RenderQuestion(std::string_view id,
                                                   const std::optional<JSONValue>& inputs,
                                                   std::string_view options_text) const {
  if (!DecisionSpec) return Error("no decision.yaml in this directory — not a decision prompt");
  const generator::DecisionQuestion* question = DecisionSpec->Question(id);
  if (question == nullptr) {
    return Error(base::Quote(id) + " is not a question in decision.yaml (questions: " +
                 base::Join(DecisionSpec->EntrypointNames(), ", ") + ")");
  }
  const auto file = Files.find(id);
  if (file == Files.end()) return Error("question file " + base::Quote(id) + " is missing from files/");

  generator::QuestionInstructions instructions;
  if (YAMLFiles.contains(id)) {
    auto tree = generator::ParseStructured(file->second);
    if (!tree.ok()) return tree.error().Wrap(id);
    instructions.YAML = true;
    instructions.Tree = std::move(tree).value();
  } else {
    instructions.Template = file->second;
  }

  std::vector<generator::DecisionOption> options;
  // Options text that is empty or only white space means no added options.
  if (!base::TrimSpace(options_text).empty()) {
    if (auto read = generator::OrderedOptions(options_text, &options); !read.ok())
      return read.error().Wrap("--options");
  }

  // Unlike Render, absent inputs become a null value here, not an empty object.
  const JSONValue view = inputs ? *inputs : JSONValue();
  auto json = generator::RenderDecisionQuestion(*question, instructions, view, options,
                                                questionRenderer(Files, /*strict=*/false));
  if (!json.ok()) return json.error();

  RenderedQuestion out;
  // The lenient result is what a client sends; the strict run only finds
  // the variables that quietly rendered as nothing.
  auto strict = generator::RenderDecisionQuestion(*question, instructions, view, options,
                                                  questionRenderer(Files, /*strict=*/true));
  if (!strict.ok()) {
    out.Warnings.push_back(strict.error().Text() +
                           " — it renders as empty; pass it in --vars (or in the option's inputs)");
  }
  auto indented = base::IndentJSON(*json, "", "  ");
  if (!indented.ok()) return indented.error();
  out.JSON = std::move(indented).value();
  return out;
}

}  // namespace cuecard::render
