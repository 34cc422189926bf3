/*
 * Draws random generator inputs for the Python generator's property test: lists of PromptData
 * whose names, texts, schemas, metadata and tool pins come from fixed lists of awkward values.
 * schema and objectSchema call each other to build nested schemas, with depth rising on each
 * nested call. Next builds one project from prompt(index) calls and, when decisions_ holds, turns
 * some of the prompts into decision prompts with makeDecision.
 */
#include "pyprop/random_project.h"

#include <string>

namespace cuecard::pyprop {
namespace {

// Names that have broken generated code before or plausibly could: keywords,
// builtins, pydantic and TypedDict attribute names, separators, quotes,
// braces, non-ASCII letters and empty text.
const std::vector<std::string> kOddNames = {
    "class", "None", "from", "def", "type", "input", "json", "copy", "dict", "schema", "model_config",
    "model_fields", "model_dump", "validate", "_private", "__init__", "self", "first-name", "a b", "a.b", "1st",
    "é", "ü", "x\"y", "back\\slash", "new\nline", "tri\"\"\"ple", "{brace}", "it's", "", "Optional", "Any",
    "Literal", "TypedDict", "BaseModel", "str", "keys", "items", "get", "metadata", "render", "prompt",
};

const std::vector<std::string> kPlainNames = {"name", "age", "query", "items", "score", "meta", "source",
                                              "title", "tags", "count", "url", "label"};

const std::vector<std::string> kTexts = {
    "",
    "plain",
    "Say \"hi\" to {{name}}",
    "line one\nline two\r\n\ttabbed",
    "a backslash \\ and a \"\"\" triple",
    "{{#items}}- {{.}}\n{{/items}}",
    "{{> part}} and {{{raw}}}",
    "{{ @outputSchema }}",
    "ends with a backslash \\",
    "null \x01 control",
    "braces {x} {{!comment}} f'{y}'",
    "unicode é ü \u2028 line separator",
};

}  // namespace

// Property and metadata keys come from here and can repeat: a repeated property key overwrites the
// earlier schema in props, while required may name it twice.
std::string RandomProject::name() { return chance(40) ? pick(kOddNames) : pick(kPlainNames); }

std::string RandomProject::text() { return pick(kTexts); }

base::JSONValue RandomProject::objectSchema(int depth) {
  base::JSONValue s = base::JSONValue::object();
  s["type"] = "object";
  base::JSONValue props = base::JSONValue::object();
  base::JSONValue required = base::JSONValue::array();
  const int n = below(5);
  for (int i = 0; i < n; ++i) {
    const std::string key = name();
    // Some property values are plain numbers rather than schemas, which gives the generator values
    // outside the schema subset.
    props[key] = chance(90) ? schema(depth + 1) : base::JSONValue(below(3));
    if (chance(50)) required.push_back(key);
  }
  // When properties is left out, required can still name keys that no property defines.
  if (chance(90)) s["properties"] = props;
  if (chance(70)) s["required"] = required;
  // This replaces any required list chosen above with one whose entries are of mixed, non-string
  // types.
  if (chance(10)) s["required"] = base::JSONValue::array({1, "x", nullptr});
  if (chance(20)) s["additionalProperties"] = chance(50);
  return s;
}

base::JSONValue RandomProject::schema(int depth) {
  using base::JSONValue;
  // Past depth four every schema is a plain string, which bounds the recursion between schema and
  // objectSchema, since each nested call passes depth plus one.
  if (depth > 4) return JSONValue::object({{"type", "string"}});
  JSONValue s = JSONValue::object();
  if (chance(30)) s["description"] = chance(80) ? JSONValue(text()) : JSONValue(5);
  switch (below(14)) {
    case 0: s["type"] = "string"; break;
    case 1: s["type"] = "integer"; break;
    case 2: s["type"] = "number"; break;
    case 3: s["type"] = "boolean"; break;
    case 4: s["type"] = "null"; break;
    case 5:
      s["type"] = "array";
      if (chance(80)) s["items"] = schema(depth + 1);
      break;
    case 6:
    case 7: {
      auto o = objectSchema(depth);
      // update copies the description drawn above onto the object schema; s holds nothing else
      // yet, so no key of the object is lost.
      o.update(s);
      return o;
    }
    case 8: {
      JSONValue variants = JSONValue::array();
      const int n = below(4);
      for (int i = 0; i < n; ++i) variants.push_back(chance(85) ? schema(depth + 1) : JSONValue("x"));
      if (chance(40)) variants.push_back(JSONValue::object({{"type", "null"}}));
      // The variant list may be empty, and it is sometimes replaced by the number 7 so that anyOf
      // or oneOf is not a list at all.
      s[chance(50) ? "anyOf" : "oneOf"] = chance(90) ? variants : JSONValue(7);
      break;
    }
    case 9: {
      JSONValue values = JSONValue::array();
      switch (below(5)) {
        case 0: values = JSONValue::array({"a", "b\"c", "d\\e", "new\nline", "é"}); break;
        case 1: values = JSONValue::array({1.0, 2.0, 3.0}); break;
        case 2: values = JSONValue::array({1.0, 2.5, 1e-7}); break;
        case 3: values = JSONValue::array({true, false}); break;
        default: values = JSONValue::array({true, nullptr, "x"}); break;
      }
      s["enum"] = values;
      // The string type is added whatever the values are, so numeric or boolean enums can carry a
      // type they contradict.
      if (chance(50)) s["type"] = "string";
      break;
    }
    case 10: s["type"] = JSONValue::array({"string", "null"}); break;
    case 11: s["const"] = "fixed"; break;
    // No schema built here has definitions, so this reference never resolves.
    case 12: s["$ref"] = "#/definitions/x"; break;
    default: break;  // the empty schema
  }
  return s;
}

base::JSONValue RandomProject::metadata() {
  using base::JSONValue;
  JSONValue m = JSONValue::object();
  const int n = below(5);
  for (int i = 0; i < n; ++i) {
    JSONValue v;
    switch (below(9)) {
      case 0: v = text(); break;
      case 1: v = static_cast<double>(below(1000)); break;
      case 2: v = 2.5; break;
      case 3: v = 1e-7; break;
      case 4: v = 1e21; break;
      case 5: v = chance(50); break;
      case 6: v = nullptr; break;
      case 7: v = JSONValue::array({1.0, "x"}); break;
      default:
        v = JSONValue::object({{"type", pick({"string", "integer", "float", "boolean", "other"})},
                               {"value", chance(50) ? JSONValue(text()) : JSONValue(3.0)}});
        break;
    }
    // Keys can collide, in which case the later value replaces the earlier one and the object ends
    // up with fewer than n members.
    m[name() + (chance(50) ? "" : std::to_string(i))] = v;
  }
  return m;
}

generator::ToolPin RandomProject::pin(int index) {
  generator::ToolPin p;
  const std::vector<std::string> wire = {"search", "get-weather", "lookup_user", "1st", "A", "x-y-z", "run"};
  // Aliases cycle through the wire list by index, so pins with indexes below seven get distinct
  // aliases; index 8 gets 8 % 7 = 1, which is "get-weather".
  p.Alias = wire[static_cast<std::size_t>(index) % wire.size()];
  p.Ref = pick({"@acme/web-search", "@acme/weather", "@other/tool.x", "@acme/\"quoted\"", "@ws/class"});
  p.Version = pick({"1.0.0", "2.0.0-rc.1", "draft", "1.0.0+build.5"});
  // A draft version always gives DRAFT status; other versions are sometimes DRAFT as well.
  p.Status = p.Version == "draft" ? "DRAFT" : (chance(20) ? "DRAFT" : "PUBLISHED");
  p.ModelDescription = text();
  if (chance(85)) p.InputSchema = chance(80) ? objectSchema(1) : schema(1);
  if (chance(60)) p.OutputSchema = schema(1);
  if (chance(30)) p.Metadata = metadata();
  return p;
}

generator::PromptData RandomProject::prompt(int index) {
  generator::PromptData d;
  // The index keeps names distinct within a project; the odd part stays.
  const std::string base = pick({"greeting", "@acme/summarize", "my-prompt", "class", "a.b c", "x\"y\\z",
                                 "new\nline", "{f}", "1st", "é-prompt", "tri\"\"\"ple", "_", "@ws/get_prompt"});
  // For base "class" and index 2, Ref and Name are both "class-2".
  d.Ref = base + "-" + std::to_string(index);
  d.Name = d.Ref;
  d.Version = pick({"1.0.0", "2.3.4-beta.1", "draft", "1.0.0\"x"});
  d.Description = chance(60) ? text() : "";
  // The condition groups as (draft || chance) ? ..., so chance is not called for a draft version.
  d.Status = d.Version == "draft" || chance(15) ? "DRAFT" : "PUBLISHED";
  if (chance(60)) d.Metadata = metadata();
  if (chance(50)) d.OutputSchema = chance(70) ? objectSchema(1) : schema(1);
  if (chance(30))
    d.ModelConfig = base::JSONValue::object(
        {{"provider", "openai"}, {"model", "gpt-x"}, {"parameters", base::JSONValue::object({{"maxTokens", 5.0}})}});
  std::vector<generator::PromptFile> files;
  const int n = below(4);
  for (int i = 0; i < n; ++i) {
    generator::PromptFile f;
    // File names end in their index, so for single-digit indexes no two files of a prompt share a
    // name; when the first choice fails, the name is the bare index.
    f.Name = chance(70) ? pick({"system", "user", "part", "main.md", "x\"y", "with space", "é"}) + std::to_string(i)
                        : std::to_string(i);
    f.Content = text();
    f.IsEntrypoint = chance(70);
    if (f.IsEntrypoint && chance(70)) f.InputSchema = chance(80) ? objectSchema(1) : schema(1);
    files.push_back(std::move(f));
  }
  d.Files = std::move(files);
  const int pins = chance(40) ? below(4) : 0;
  for (int i = 0; i < pins; ++i) d.Tools.push_back(pin(i));
  // Pins are built in wire-list order and then sorted by alias: indexes 0, 1 and 2 give search,
  // get-weather and lookup_user, which are stored as get-weather, lookup_user, search.
  std::sort(d.Tools.begin(), d.Tools.end(),
            [](const generator::ToolPin& a, const generator::ToolPin& b) { return a.Alias < b.Alias; });
  return d;
}

void RandomProject::makeDecision(generator::PromptData& d) {
  using base::JSONValue;
  // raw writes compact JSON text without indentation and replaces invalid UTF-8 instead of
  // throwing.
  const auto raw = [](const JSONValue& v) { return v.dump(-1, ' ', false, JSONValue::error_handler_t::replace); };
  d.Kind = "SYSTEM_ONE";
  // Decision prompts carry no tools, and any earlier decision spec is replaced by an empty one.
  d.Tools.clear();
  d.Decision = generator::DecisionSpec{};
  JSONValue answers = JSONValue::object();
  // Each entrypoint file becomes one question whose ID is the file name; a prompt without
  // entrypoint files gets a decision with no questions.
  for (generator::PromptFile& f : *d.Files) {
    if (!f.IsEntrypoint) continue;
    generator::DecisionQuestion q;
    q.ID = f.Name;
    q.Type = pick({"noul", "choice", "score"});
    if (q.Type == "noul") q.Criteria = raw(JSONValue::object({{"true", text()}, {"false", nullptr}}));
    if (q.Type == "score") q.Criteria = raw(JSONValue::array({text(), 2.0, text()}));
    if (q.Type == "choice") {
      q.Criteria = raw(JSONValue::object({{"a", text()}, {"b", JSONValue::object({{"w", 1.5}})}}));
      if (chance(50)) {
        q.OptionCriteria = raw(JSONValue(text()));
        if (chance(60)) f.OptionInputSchema = objectSchema(1);
      }
    }
    if (chance(25)) {
      // Structured templates must read, so their text comes from a fixed set.
      f.Format = "YAML";
      f.Content = pick({"ask: '{{x}}'\nlevels: '{{{levels}}}'\n", "- '{{ a.b }}'\n- 3\n- {k: \"{{> part}}\"}\n",
                        "plain", "", "'{{x}}': [1, null, true]\n"});
    }
    if (chance(50)) answers[q.ID] = chance(70) ? objectSchema(1) : schema(1);
    d.Decision->Questions.push_back(std::move(q));
  }
  // The prompt's earlier output schema is dropped; an object of per-question answer schemas
  // replaces it only when some question drew one.
  d.OutputSchema.reset();
  if (!answers.empty()) d.OutputSchema = JSONValue::object({{"type", "object"}, {"properties", answers}});
}

std::vector<generator::PromptData> RandomProject::Next() {
  std::vector<generator::PromptData> out;
  const int n = 1 + below(6);
  for (int i = 0; i < n; ++i) {
    // Each prompt gets its position as index, which keeps Refs distinct within the project.
    out.push_back(prompt(i));
    // Decision prompts appear only when decisions_ is set, and then only for prompts chosen by
    // chance.
    if (decisions_ && chance(40)) makeDecision(out.back());
  }
  return out;
}

}  // namespace cuecard::pyprop
