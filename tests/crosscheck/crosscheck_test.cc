// One decision question, three renderers. For the same question, inputs and
// options, `cuecard prompt render --question` on the prompt's dump directory,
// the decision runtime of the generated Python module and that of the
// generated TypeScript module give the same JSON value, members in the same
// order, or fail with the same message. The prompts are those of the
// decisions fixture shared by the generator tests.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fixture_project.h"
#include "generator/structured.h"
#include "harness.h"
#include "python_runner.h"
#include "ts_project.h"

namespace cuecard::e2e {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

const fs::path kCrosscheckDir = CUECARD_CROSSCHECK_DIR;
const fs::path kTestsDir = CUECARD_TESTS_DIR;
const fs::path kFixture = kTestsDir / "pygen" / "fixtures" / "decisions.json";

struct Case {
  std::string name;
  std::string prompt;
  std::string question;
  std::string inputs;   ///< a JSON object
  std::string options;  ///< a JSON object, or empty for none
  /// The message every renderer fails with (after its own prefix); empty
  /// when the question renders.
  std::string error;
};

// Characters mustache.js would escape beyond standard Mustache (' / ` =)
// appear in the inputs on purpose.
const std::vector<Case> kCases = {
    {"text with escaping, a partial and trailing white space", "@acme/triage", "urgent",
     R"({"ticket":{"title":"Disk <full> & \"hot\" it's a/b=c `x`"},"note":"it's <down>"})", "", ""},
    {"open choice with added options", "@acme/triage", "team", R"({"ticket":"T-1 & co"})",
     R"({"k01":{"lead":"Ann <x>","size":3},"k02":{"lead":"Bob"},"k03":{"lead":"Eve","size":2.5}})", ""},
    {"structured question with whole values", "@acme/triage", "severity",
     R"({"ticket":{"title":"A&B 'q'"},"levels":["x",{"y":1.5,"z":null}],"n":2,"key":"k"})", "", ""},
    {"closed choice", "@acme/triage", "fixed", "{}", "", ""},
    {"draft prompt", "@acme/solo", "only", R"({"what":"it's = ok"})", "", ""},
    {"a choice with one option", "@acme/triage", "lonely", "{}", "",
     R"("lonely": a choice needs between 2 and 255 options (this one has 1))"},
    {"an added option named like a fixed one", "@acme/triage", "team", R"({"ticket":"x"})",
     R"({"billing":{"lead":"a"}})", R"("team": option "billing" is already one of the fixed options)"},
    {"options for a closed choice", "@acme/triage", "fixed", "{}", R"({"c":{}})",
     R"("fixed" has a fixed set of options: add optionCriteria to let callers add options)"},
    {"options for a noul question", "@acme/solo", "only", "{}", R"({"a":{}})",
     R"("only" is a noul question: it takes no options)"},
};

Json readJson(const fs::path& path) {
  std::ifstream in(path);
  return Json::parse(in);
}

void writeFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Lays a decision prompt of the fixture out the way `version dump` does:
// files/<name>.mustache (.yaml.mustache for structured files) and
// decision.yaml.
void writeDump(const Json& record, const fs::path& dir) {
  for (const Json& file : record["Files"]) {
    const bool yaml = file.value("Format", "") == "YAML";
    writeFile(dir / "files" / (file["Name"].get<std::string>() + (yaml ? ".yaml.mustache" : ".mustache")),
              file["Content"].get<std::string>());
  }
  auto yaml = generator::JSONToYAML(record["decisionSpec"].dump());
  ASSERT_TRUE(yaml.ok()) << yaml.error().Text();
  writeFile(dir / "decision.yaml", *yaml);
}

// What `cuecard prompt render --question` gives for each case.
std::vector<Json> renderWithCLI(const fs::path& root, const Json& fixture) {
  for (const Json& entry : fixture["entries"]) {
    if (!entry["record"].contains("decisionSpec")) continue;
    writeDump(entry["record"], root / "dumps" / entry["key"].get<std::string>());
  }
  std::vector<Json> outcomes;
  for (const Case& c : kCases) {
    Launch launch;
    launch.args = {"prompt", "render", (root / "dumps" / c.prompt).string(), "--question", c.question, "--vars",
                   c.inputs};
    if (!c.options.empty()) launch.args.insert(launch.args.end(), {"--options", c.options});
    launch.env = CleanEnv(root);
    const Outcome got = RunCuecard(launch);
    if (got.status == 0) {
      // Warnings about missing variables may come on standard error.
      outcomes.push_back({{"value", Json::parse(got.out)}});
    } else {
      const std::string prefix = "Error: ";
      EXPECT_TRUE(got.err.starts_with(prefix) && got.err.ends_with("\n")) << c.name << ": " << got.err;
      outcomes.push_back({{"error", got.err.substr(prefix.size(), got.err.size() - prefix.size() - 1)}});
    }
  }
  return outcomes;
}

// The cases as the scripts read them.
fs::path writeCases(const fs::path& root) {
  Json cases = Json::array();
  for (const Case& c : kCases) {
    cases.push_back({{"prompt", c.prompt},
                     {"question", c.question},
                     {"inputs", Json::parse(c.inputs)},
                     {"options", c.options.empty() ? Json() : Json::parse(c.options)}});
  }
  const fs::path file = root / "cases.json";
  writeFile(file, cases.dump());
  return file;
}

std::vector<Json> outcomeList(const std::string& label, const Outcome& got) {
  EXPECT_EQ(got.status, 0) << label << ":\n" << got.out << got.err;
  if (got.status != 0) return {};
  return Json::parse(got.out).get<std::vector<Json>>();
}

TEST(DecisionQuestion, PromptRenderAndBothGeneratedRuntimesAgree) {
  CUECARD_REQUIRE_PYTHON();
  if (const std::string missing = MissingTypeScriptTools(kTestsDir / "node_modules"); !missing.empty())
    FAIL() << missing;

  WorkDir root("crosscheck", "CUECARD_CROSSCHECK_KEEP");
  const Json fixture = readJson(kFixture);
  const fs::path cases = writeCases(root.path());
  const std::vector<Json> cli = renderWithCLI(root.path(), fixture);

  ASSERT_NO_FATAL_FAILURE(
      GenerateFixture(kFixture, root.path() / "py-project", "python", root.path() / "py" / "gen_decisions.py"));
  Launch python;
  python.args = {(kCrosscheckDir / "render_questions.py").string(), "gen_decisions", cases.string()};
  python.env = PythonEnv(root.path() / "py");
  const std::vector<Json> py = outcomeList("python", RunProgram(FindPython().exe, python));

  ASSERT_NO_FATAL_FAILURE(
      GenerateFixture(kFixture, root.path() / "ts-project", "typescript", root.path() / "ts" / "gen_decisions.ts"));
  TypeScriptProject project(kTestsDir / "node_modules", root.path() / "ts", root.path() / "consumer", 4);
  project.Add(kCrosscheckDir / "render_questions.ts", "drivers");
  const Outcome compiled = project.Compile({"modules", "drivers"}, true);
  ASSERT_EQ(compiled.status, 0) << compiled.out << compiled.err;
  const std::vector<Json> ts =
      outcomeList("typescript", project.Run("drivers/render_questions.js", {{"CUECARD_CASES", cases.string()}}));

  ASSERT_EQ(cli.size(), kCases.size());
  ASSERT_EQ(py.size(), kCases.size());
  ASSERT_EQ(ts.size(), kCases.size());
  for (std::size_t i = 0; i < kCases.size(); ++i) {
    const Case& c = kCases[i];
    SCOPED_TRACE(c.name);
    if (c.error.empty()) {
      ASSERT_TRUE(cli[i].contains("value")) << cli[i].dump();
      // Ordered comparison: criteria and added options keep their order.
      EXPECT_EQ(py[i], cli[i]) << "python " << py[i].dump() << "\ncli    " << cli[i].dump();
      EXPECT_EQ(ts[i], cli[i]) << "ts  " << ts[i].dump() << "\ncli " << cli[i].dump();
    } else {
      EXPECT_EQ(cli[i], Json({{"error", c.error}}));
      EXPECT_EQ(py[i], Json({{"error", "[cuecard] " + c.error}}));
      EXPECT_EQ(ts[i], Json({{"error", "[cuecard] " + c.error}}));
    }
  }
}

}  // namespace
}  // namespace cuecard::e2e
