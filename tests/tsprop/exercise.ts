// Imports every generated module of a property run and drives each prompt
// once. CUECARD_MANIFEST names a JSON file that tells, per module file, its
// prompts with their version, entrypoints and whether they have an output
// schema and tools, or, for decision prompts, their question ids. Every
// module must load, and every prompt must render each entrypoint with {},
// refuse an unknown one, expose its metadata, answer parseOutput with a
// result object, hand out its tool definitions and resolve an unknown tool
// to the unknown-tool failure; every decision prompt must list its
// questions, render each with {} or refuse with a [cuecard] error, answer
// parseAnswer with a result object and read a batch back; anything else is
// a fault of the generator.
import assert from 'node:assert/strict';
import * as fs from 'node:fs';
import * as path from 'node:path';
import { test } from 'node:test';

interface PromptFacts {
  name: string;
  version: string;
  entrypoints: string[];
  hasOutput: boolean;
  hasTools: boolean;
  decision?: true;
  questionIds: string[];
}

interface Decision {
  metadata: { version: unknown };
  questionIds: readonly string[];
  question(id: string, inputs: unknown): { type: unknown };
  parseAnswer(id: string, raw: unknown): Record<string, unknown>;
  batch(): {
    ask(id: string, inputs: unknown, opts: { key: string }): unknown;
    read(answers: Record<string, unknown>): { errors: string[] };
    readAll(answers: Record<string, unknown>): { success: boolean };
  };
}

// A decision prompt: questions may refuse {} (required inputs, too few
// options), but only with the runtime's own errors.
function driveDecision(decision: Decision, facts: PromptFacts, label: string): void {
  assert.equal(decision.metadata.version, facts.version, label);
  assert.deepEqual(decision.questionIds, facts.questionIds, label);
  const batch = decision.batch();
  let asked = 0;
  facts.questionIds.forEach((id, i) => {
    const question = `${label} ${JSON.stringify(id)}`;
    try {
      assert.ok(['noul', 'choice', 'score'].includes(decision.question(id, {}).type as string), question);
      batch.ask(id, {}, { key: `k${i}` });
      asked++;
    } catch (error) {
      if (!(error instanceof Error) || !error.message.startsWith('[cuecard] ')) throw error;
    }
    const parsed = decision.parseAnswer(id, { a: 1 });
    assert.ok(parsed['success'] === true || parsed['code'] === 'schema-validation', `${question} ${JSON.stringify(parsed)}`);
  });
  assert.equal(batch.read({}).errors.length, asked, label);
  assert.equal(batch.readAll({}).success, asked === 0, label);
}

interface Result {
  render(entrypoint: string, input: unknown): { prompt: unknown };
  metadata: Record<string, unknown>;
  parseOutput?(raw: string): Record<string, unknown>;
  toolDefs?(): { name: unknown }[];
  dispatchTool?(name: string, raw: unknown, tools: Record<string, unknown>): Promise<Record<string, unknown>>;
}

const manifest = JSON.parse(fs.readFileSync(process.env['CUECARD_MANIFEST']!, 'utf8')) as Record<string, PromptFacts[]>;
const RAWS = ['{"a": 1}', 'not json', '```json\n[1, 2]\n```', '{}', 'null', '```\n{oops\n```'];
const CODES = ['fence-extraction', 'json-parse', 'schema-validation'];

for (const [file, prompts] of Object.entries(manifest)) {
  test(file, async () => {
    const module = require(path.join(__dirname, '..', 'modules', file.replace(/\.ts$/, '.js'))) as {
      getPrompt(name: string): Result;
      getDecision(name: string): Decision;
    };
    for (const facts of prompts) {
      const label = `${file}: ${JSON.stringify(facts.name)}`;
      const original = console.warn;
      console.warn = () => {};
      let prompt: Result;
      try {
        if (facts.decision) {
          driveDecision(module.getDecision(facts.name), facts, label);
          continue;
        }
        prompt = module.getPrompt(facts.name);
      } finally {
        console.warn = original;
      }
      assert.equal(prompt.metadata['version'], facts.version, label);
      for (const entrypoint of facts.entrypoints) {
        assert.equal(typeof prompt.render(entrypoint, {}).prompt, 'string', `${label} ${entrypoint}`);
      }
      assert.throws(() => prompt.render('no such entrypoint "x"', {}), Error, label);

      assert.equal(typeof prompt.parseOutput === 'function', facts.hasOutput, `${label} parseOutput`);
      if (prompt.parseOutput) {
        for (const raw of RAWS) {
          const parsed = prompt.parseOutput(raw);
          if (parsed['success'] === true) {
            assert.deepEqual(Object.keys(parsed), ['success', 'data'], `${label} ${raw}`);
          } else {
            assert.deepEqual(Object.keys(parsed), ['success', 'error', 'code'], `${label} ${raw}`);
            assert.ok(CODES.includes(parsed['code'] as string), `${label} ${raw}: ${String(parsed['code'])}`);
            assert.equal(typeof parsed['error'], 'string', `${label} ${raw}`);
          }
        }
      }

      assert.equal(typeof prompt.toolDefs === 'function', facts.hasTools, `${label} toolDefs`);
      if (prompt.toolDefs && prompt.dispatchTool) {
        const defs = prompt.toolDefs();
        assert.ok(Array.isArray(defs) && defs.length > 0, label);
        for (const def of defs) assert.equal(typeof def.name, 'string', label);
        const failure = await prompt.dispatchTool('no-such-tool', {}, {});
        assert.equal(failure['code'], 'unknown-tool', `${label} ${JSON.stringify(failure)}`);
      }
    }
  });
}
