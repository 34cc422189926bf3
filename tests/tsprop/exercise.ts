// Imports every generated module of a property run and drives each prompt
// once. CUECARD_MANIFEST names a JSON file that tells, per module file, its
// prompts with their version, entrypoints and whether they have an output
// schema and tools. Every module must load, and every prompt must render
// each entrypoint with {}, refuse an unknown one, expose its metadata,
// answer parseOutput with a result object, hand out its tool definitions and
// resolve an unknown tool to the unknown-tool failure; anything else is a
// fault of the generator.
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
    };
    for (const facts of prompts) {
      const label = `${file}: ${JSON.stringify(facts.name)}`;
      const original = console.warn;
      console.warn = () => {};
      let prompt: Result;
      try {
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
