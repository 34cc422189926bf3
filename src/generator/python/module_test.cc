#include "generator/python/module.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/fs.h"
#include "generator/python/context.h"
#include "generator/python/fixture_testutil.h"
#include "generator/python/pycheck_testutil.h"
#include "generator/python/python_generator.h"

namespace cuecard::generator::python {
namespace {

using testutil::FixedTime;
using testutil::LoadPrompts;

// Stands in for the chevron package: render shows the template, the data
// and the partials it was given, so a test sees what reached it.
constexpr std::string_view kFakeChevron = R"PY(
def render(template="", data=None, partials_dict=None):
    return "%s|%r|%r" % (template, data, sorted((partials_dict or {}).items()))
)PY";

std::string generate(const std::string& fixture) {
  const std::vector<PromptData> prompts = LoadPrompts(fixture + ".json");
  const std::string path = ::testing::TempDir() + "module_test_" + fixture + ".py";
  PythonGenerator generator([] { return FixedTime(); });
  auto status = generator.Generate(path, prompts);
  EXPECT_TRUE(status.ok()) << status.error().Text();
  auto text = base::ReadFile(path);
  EXPECT_TRUE(text.ok()) << text.error().Text();
  return text.ok() ? *text : "";
}

bool havePython() {
  return testutil::PythonHas("import sys");
}

// The golden modules: one minimal project; one with output schemas (a model
// class and a list of models), model config, metadata, partials, a draft
// and escaped template text; one with tools (kebab-case and snake_case wire
// names, one contract at two versions, a draft pin without input or output
// schema, prompts with one and with two entrypoints).
TEST(WriteModuleTest, Goldens) {
  for (const std::string fixture : {"empty", "minimal", "output", "tools", "hostile", "decision"}) {
    SCOPED_TRACE(fixture);
    const std::string text = generate(fixture);
    testutil::ExpectGolden(fixture + ".py", text);
    if (!havePython()) continue;
    const auto run = testutil::RunPython(
        "import py_compile\npy_compile.compile('prompts.py', doraise=True)\n", {{"prompts.py", text}});
    EXPECT_EQ(0, run.status) << run.output;
  }
}

// Registry names holding quotes, backslashes, line breaks, triple quotes and
// braces land in the module as themselves: the module compiles, and every
// name, version, key and message reads back unchanged.
TEST(WriteModuleTest, HostileNamesReadBackLiterally) {
  if (!havePython() || !testutil::PythonHas("import pydantic"))
    GTEST_SKIP() << "python3 with pydantic is needed";
  const std::string text = generate("hostile");
  const auto run = testutil::RunPython(R"PY(
import typing, warnings
import prompts

say = '@evil/say "hi" \\ {x}\n"""'
brace = "{{brace}}'quote'"
assert typing.get_args(prompts.PromptName) == (say, brace), typing.get_args(prompts.PromptName)
with warnings.catch_warnings(record=True) as caught:
    warnings.simplefilter("always")
    p = prompts.get_prompt(say)
assert [str(w.message) for w in caught] == [
    '[cuecard] Warning: prompt "' + say + '" is a draft version',
    '[cuecard] Warning: prompt "' + say + '" pins draft tool version(s): do-it',
], [str(w.message) for w in caught]
assert p.metadata["version"] == '1.0.0-"x"\\{}', p.metadata
assert p.metadata['k"\\\n{}'] == 'v"""\\ {0}', p.metadata
assert p.metadata["plain"] == 'line one\nline "two"', p.metadata
assert sorted(prompts._templates[say]) == ['main"\n{0}', "second\\"]
rendered = p.render('main"\n{0}', {"word": 1})["prompt"]
assert rendered == 'Say {{word}} """ \\ {0}|{\'word\': 1}|[(\'part"""\', \'partial \\\\n not a newline\')]', rendered

# The typed result classes behave like the object get_prompt returns.
say_class = prompts._EvilSay__hi_____x_____Result
brace_class = prompts.__brace___quote_Result
typed_say = say_class(prompts._templates[say], prompts._partials[say], p.metadata)
typed_brace = brace_class(prompts._templates[brace], prompts._partials[brace], prompts._metadata[brace])
for name, result in ((say, p), (say, typed_say), (brace, prompts.get_prompt(brace)), (brace, typed_brace)):
    try:
        result.render("nope", {})
        raise AssertionError("no KeyError")
    except KeyError as e:
        assert e.args[0] == '[cuecard] Unknown entrypoint "nope" for prompt "' + name + '"', e.args
for result in (p, typed_say):
    failure = result.dispatch_tool("nope", {}, {})
    assert failure == {"error": 'Unknown tool "nope" for prompt "' + say + '"', "code": "unknown-tool", "success": False}, failure
    assert result.parse_output('{"mood": "{brace}"}')["success"] is True
assert typed_brace.parse_output('{"ok": true}')["data"].ok is True
assert say_class.__doc__ == 'Ends with """ and {braces} and a backslash \\\n\nVersion: 1.0.0-"x"\\{}', say_class.__doc__
assert prompts.EvilTool____Tool.__doc__ == 'Implement this to bind @evil/tool"\\{}@1""".', prompts.EvilTool____Tool.__doc__
print("ok")
)PY",
                                       {{"prompts.py", text}, {"chevron.py", std::string(kFakeChevron)}});
  EXPECT_EQ(0, run.status) << run.output;
  EXPECT_EQ("ok\n", run.output);
}

// Output and tool-input types that are not model classes (a list of models,
// a tool without input schema) validate too, in the object get_prompt
// returns and in the typed result classes alike.
TEST(WriteModuleTest, EveryOutputAndToolInputTypeValidates) {
  if (!havePython() || !testutil::PythonHas("import pydantic"))
    GTEST_SKIP() << "python3 with pydantic is needed";
  const auto run = testutil::RunPython(R"PY(
import warnings
import output, tools

warnings.simplefilter("ignore")

classify = output.get_prompt("classify")
typed_classify = output._ClassifyResult({}, {}, output._metadata["classify"])
for result in (classify, typed_classify):
    ok = result.parse_output('Labels:\n```json\n[{"label": "x"}]\n```')
    assert ok["success"] is True and ok["data"][0].label == "x", ok
    bad = result.parse_output('[{"name": "x"}]')
    assert bad["success"] is False and bad["code"] == "schema-validation", bad

class Boom(Exception):
    pass

def weather(input):
    return {"celsius": 21.5, "city": input.city}

def now(input):
    if input.get("fail"):
        raise tools.ToolExecutionError("clock " + input["fail"])
    raise Boom()

bound = {"get-weather": weather, "now": now}
bot = tools.get_prompt("weather-bot")
typed_bot = tools._WeatherBotResult({}, {}, tools._metadata["weather-bot"])
for result in (bot, typed_bot):
    got = result.dispatch_tool("get-weather", {"city": "Oslo"}, bound)
    assert got == {"content": '{"celsius": 21.5, "city": "Oslo"}', "success": True}, got
    got = result.dispatch_tool("get-weather", {}, bound)
    assert got["code"] == "input-validation" and list(got) == ["error", "code", "success"], got
    got = result.dispatch_tool("now", {"fail": "stopped"}, bound)
    assert got == {"error": "clock stopped", "code": "execution", "success": False}, got
    try:
        result.dispatch_tool("now", {}, bound)
        raise AssertionError("no Boom")
    except Boom:
        pass
    assert result.dispatch_tool("later", {}, bound)["code"] == "unknown-tool"
assert bot.dispatch_tool("now", {}, [now])["code"] == "unknown-tool"
print("ok")
)PY",
                                       {{"output.py", generate("output")},
                                        {"tools.py", generate("tools")},
                                        {"chevron.py", std::string(kFakeChevron)}});
  EXPECT_EQ(0, run.status) << run.output;
  EXPECT_EQ("ok\n", run.output);
}

TEST(SectionCommentTest, FillsToColumn80) {
  struct Case {
    std::string title;
    std::string want;
  };
  const auto dashes = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "─";
    return s;
  };
  const std::string long_title(90, 'x');
  const std::vector<Case> cases = {
      {"Types", "# ─── Types " + dashes(68) + "\n"},
      // Width counts characters, not bytes.
      {"TypedDicts for été", "# ─── TypedDicts for été " + dashes(55) + "\n"},
      {long_title, "# ─── " + long_title + " " + dashes(3) + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(c.want, SectionComment(c.title));
  }
}

}  // namespace
}  // namespace cuecard::generator::python
