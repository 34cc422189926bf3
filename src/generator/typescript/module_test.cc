#include "generator/typescript/module.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/fs.h"
#include "generator/typescript/context.h"
#include "generator/typescript/fixture_testutil.h"
#include "generator/typescript/tscheck_testutil.h"
#include "generator/typescript/typescript_generator.h"

namespace cuecard::generator::typescript {
namespace {

using testutil::FixedTime;
using testutil::LoadPrompts;

std::string generate(const std::string& fixture) {
  const std::vector<PromptData> prompts = LoadPrompts(fixture + ".json");
  const std::string path = ::testing::TempDir() + "ts_module_test_" + fixture + ".ts";
  TypeScriptGenerator generator([] { return FixedTime(); });
  auto status = generator.Generate(path, prompts);
  EXPECT_TRUE(status.ok()) << status.error().Text();
  auto text = base::ReadFile(path);
  EXPECT_TRUE(text.ok()) << text.error().Text();
  return text.ok() ? *text : "";
}

// The golden modules: a project without prompts; a minimal project (no
// outputs or tools: PromptResult is an interface and only mustache is
// imported); one with output schemas (an object and a list), model config,
// metadata that clashes with the module's own members or is no identifier, a
// draft and template text full of backticks, backslashes and placeholders;
// one with tools and no outputs (kebab-case and snake_case wire names, one
// contract at two versions, a draft pin without input or output schema, a
// prompt without tools); one with hostile names, outputs and tools. Each
// compiles in strict mode against zod 3 and zod 4.
TEST(WriteModuleTest, Goldens) {
  const std::string missing = testutil::MissingTypeScriptTools();
  for (const std::string fixture : {"empty", "minimal", "output", "tools", "hostile", "decision"}) {
    SCOPED_TRACE(fixture);
    const std::string text = generate(fixture);
    testutil::ExpectGolden(fixture + ".ts", text);
    if (!missing.empty()) continue;
    for (int zod : {3, 4}) {
      SCOPED_TRACE("zod " + std::to_string(zod));
      const auto run = testutil::CompileAndRun(zod, {{"prompts.ts", text}});
      EXPECT_EQ(0, run.status) << run.output;
    }
  }
  if (!missing.empty()) GTEST_SKIP() << "goldens compared but not compiled: " << missing;
}

// Registry names holding quotes, backslashes, line breaks, backticks,
// placeholders and comment closers land in the module as themselves, and the
// run-time services behave as documented: warnings and messages name the
// prompt exactly, lookups do not fall through to Object.prototype, output
// parsing tells fenced from bare failures, and tool dispatch reports or
// re-throws as it should. The typed API rejects what a prompt lacks.
TEST(WriteModuleTest, HostileProjectRunsUnderNode) {
  const std::string missing = testutil::MissingTypeScriptTools();
  if (!missing.empty()) GTEST_SKIP() << missing;
  const std::string text = generate("hostile");
  const std::string check = R"TS(
import * as assert from 'node:assert/strict';
import { _metadata, getPrompt, ToolExecutionError } from './prompts';

const say = "@evil/say'it\\now\n`${x}`*/";
const warnings: unknown[] = [];
console.warn = (message: unknown) => { warnings.push(message); };

async function main(): Promise<void> {
  assert.deepEqual(Object.keys(_metadata), ['1st-prompt', say]);
  const p = getPrompt(say);
  assert.deepEqual(warnings, [
    `[cuecard] Warning: prompt "${say}" is a draft version`,
    `[cuecard] Warning: prompt "${say}" pins draft tool version(s): do-it`,
  ]);
  assert.equal(p.metadata.version, "1.0.0-'x'\\`${v}`*/");
  assert.equal(p.metadata["k'\\\n"], "v'\\\n`${x}`\r");
  assert.equal(p.metadata.plain, "line one\nline 'two'");
  assert.equal(Object.getOwnPropertyDescriptor(p.metadata, '__proto__')?.value, 'p');
  assert.equal(p.metadata.outputSchema.properties.mood.description, 'Closes */ early');

  assert.equal(p.render("main'\n`${0}`", { word: 'w' }).prompt, "Say w ` \\ ${x} \r\n end */");
  assert.equal(p.render('toString', {}).prompt, 'a prototype name');
  // @ts-expect-error: no such entrypoint
  assert.throws(() => p.render('valueOf', {}), {
    message: `[cuecard] Unknown entrypoint "valueOf" for prompt "${say}"`,
  });

  const parsed = p.parseOutput('Here:\n```json\n{"mood": "calm"}\n```');
  assert.deepEqual(parsed, { success: true, data: { mood: 'calm' } });
  const cases: [string, string][] = [
    ['```\nnot json\n```', 'fence-extraction'],
    ['not json', 'json-parse'],
    ['{"mood": 1}', 'schema-validation'],
  ];
  for (const [raw, code] of cases) {
    const failed = p.parseOutput(raw);
    assert.equal(failed.success ? 'success' : failed.code, code, raw);
  }

  const defs = p.toolDefs();
  assert.deepEqual(defs.map((d) => d.name), ['constructor', 'do-it']);
  assert.equal(defs[1].description, "Does it */ with 'quotes' and `${z}`");
  defs.pop();
  assert.equal(p.toolDefs().length, 2);

  const boom = new TypeError('boom');
  let calls = 0;
  const tools = {
    constructor: () => ({ built: true }),
    'do-it': async (input: { 'a b': string }) => {
      calls++;
      if (input['a b'] === 'fail') throw new ToolExecutionError('it failed');
      if (input['a b'] === 'crash') throw boom;
      return { echoed: input['a b'] };
    },
  };
  assert.deepEqual(await p.dispatchTool('do-it', { 'a b': 'x' }, tools), {
    success: true, content: '{"echoed":"x"}' });
  assert.deepEqual(await p.dispatchTool('constructor', {}, tools), { success: true, content: '{"built":true}' });
  assert.deepEqual(await p.dispatchTool('do-it', { 'a b': 'fail' }, tools), {
    success: false, error: 'it failed', code: 'execution' });
  await assert.rejects(p.dispatchTool('do-it', { 'a b': 'crash' }, tools), (e) => e === boom);
  const invalid = await p.dispatchTool('do-it', {}, tools);
  assert.equal(invalid.success ? 'success' : invalid.code, 'input-validation');
  assert.equal(calls, 3);
  const unknown = { success: false, error: `Unknown tool "hasOwnProperty" for prompt "${say}"`, code: 'unknown-tool' };
  assert.deepEqual(await p.dispatchTool('hasOwnProperty', {}, tools), unknown);
  // A binding missing from the caller's object is unknown, even when
  // Object.prototype has a member of that name.
  const partial = { 'do-it': tools['do-it'] } as unknown as typeof tools;
  assert.deepEqual(await p.dispatchTool('constructor', {}, partial), {
    ...unknown, error: `Unknown tool "constructor" for prompt "${say}"` });

  const first = getPrompt('1st-prompt');
  assert.equal(first.render('main', {}).prompt, 'First.');
  // @ts-expect-error: the prompt pins no tools
  assert.equal(first.dispatchTool, undefined);
  assert.equal(warnings.length, 2);
  console.log('ok');
}

main().catch((e) => { console.error(e); process.exit(1); });
)TS";
  for (int zod : {3, 4}) {
    SCOPED_TRACE("zod " + std::to_string(zod));
    const auto run = testutil::CompileAndRun(zod, {{"prompts.ts", text}, {"check.ts", check}}, "check");
    EXPECT_EQ(0, run.status) << run.output;
    EXPECT_EQ("ok\n", run.output);
  }
}

// A decision prompt whose name, version, description and texts hold quotes,
// backslashes, line breaks, backticks, placeholders, comment closers and line
// separators, and whose question ids, criteria keys, template keys and
// answers are named __proto__ or like other members of Object.prototype:
// everything lands in the module as itself, and every such key is a member,
// never a prototype.
TEST(WriteModuleTest, HostileDecisionRunsUnderNode) {
  const std::string missing = testutil::MissingTypeScriptTools();
  if (!missing.empty()) GTEST_SKIP() << missing;
  const std::string text = generate("hostile_decision");
  const std::string check = R"TS(
import * as assert from 'node:assert/strict';
import { Decision, getDecision } from './prompts';

const name = "@evil/ask'it\\now\n`${x}`*/";
const warnings: unknown[] = [];
console.warn = (message: unknown) => { warnings.push(message); };
const own = (value: unknown): string[] => {
  assert.equal(Object.getPrototypeOf(value), Object.prototype);
  return Object.keys(value as object);
};

const d = getDecision(name);
assert.equal(getDecision(name), d);
assert.deepEqual(warnings, []);
assert.equal(d.metadata.version, "1.0.0-'x'\\`${v}`*/");
assert.equal(d.metadata.modelConfig.model, "zet'\n*/");
assert.deepEqual(own(d.metadata.modelConfig.parameters), ['__proto__']);
assert.deepEqual(warnings, Array(3).fill(`[cuecard] Warning: decision prompt "${name}" is a draft version`));
assert.deepEqual(d.questionIds, ['__proto__', 'a b', 'constructor']);

const proto = d.question('__proto__', { v: '<v>' });
assert.deepEqual(proto, {
  type: 'noul',
  instructions: 'Proto &lt;v&gt;? */ `${x}` \u2028',
  criteria: { true: 'yes &lt;v&gt; \u2028', false: null },
});

const pick = d.question('a b', {}, { options: { valueOf: { w: 'W' } } });
assert.equal(pick.instructions, 'Pick from a partial');
assert.deepEqual(own(pick.criteria), ['__proto__', 'toString', 'valueOf']);
assert.equal(pick.criteria['__proto__'], 'p');
assert.deepEqual(own(pick.criteria['valueOf']), ['text', '__proto__']);
assert.throws(() => d.question('a b', {}, { options: JSON.parse('{"__proto__": {"w": "x"}}') }), {
  message: '[cuecard] "a b": option "__proto__" is already one of the fixed options',
});
assert.throws(() => d.question('a b', {}, { options: { toString: { w: 'x' } } }), {
  message: '[cuecard] "a b": option "toString" is already one of the fixed options',
});

const ctor = (d as Decision<any>).question('constructor', { v: '<V>' });
assert.deepEqual(own(ctor.instructions), ['__proto__', 'toString']);
assert.equal((ctor.instructions as Record<string, unknown>)['__proto__'], '<V>');
assert.equal((ctor.instructions as Record<string, unknown>)['toString'], 'to <V>');

assert.deepEqual(d.parseAnswer('__proto__', { ok: true }), { success: true, data: { ok: true } });
assert.equal(d.parseAnswer('__proto__', { ok: 1 }).success, false);
assert.throws(() => (d as Decision<any>).parseAnswer('toString', 1), { message: '[cuecard] unknown question "toString"' });
const batch = d.batch();
const handle = batch.ask('__proto__', { v: 'x' });
const all = batch.readAll(JSON.parse('{"__proto__": {"ok": true}}'));
assert.ok(all.success);
assert.deepEqual(all.answers.get(handle), { ok: true });
console.log('ok');
)TS";
  for (int zod : {3, 4}) {
    SCOPED_TRACE("zod " + std::to_string(zod));
    const auto run = testutil::CompileAndRun(zod, {{"prompts.ts", text}, {"check.ts", check}}, "check");
    EXPECT_EQ(0, run.status) << run.output;
    EXPECT_EQ("ok\n", run.output);
  }
}

}  // namespace
}  // namespace cuecard::generator::typescript
