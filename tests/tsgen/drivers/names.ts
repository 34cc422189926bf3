// Project keys that are not identifiers, and registry text built to break out
// of string literals, comments and template literals: every such text must
// come back from the module exactly as it went in.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import * as gen from '../modules/gen_names';
import { fixtureEntries, sortedJSON, thrown, warned } from './support';

const ENTRIES = fixtureEntries();
const HOSTILE = ENTRIES[0]!.key as gen.PromptName;
const BASE = ENTRIES[0]!.record;
const [ASK, TWO_LINES, FOOTER] = BASE.Files.map((f) => f.Name) as [string, string, string];
const TOOL = BASE.tools![0]!;

type Loose = {
  render(entrypoint: string, input: unknown): { prompt: string };
  metadata: Record<string, unknown>;
  parseOutput(raw: string): { success: boolean; data?: { mood: string }; code?: string };
  toolDefs(): unknown[];
  dispatchTool(name: string, raw: unknown, tools: Record<string, unknown>): Promise<unknown>;
};

function hostile(): { prompt: Loose; warnings: string[] } {
  const { value, warnings } = warned(() => gen.getPrompt(HOSTILE));
  return { prompt: value as unknown as Loose, warnings };
}

test('every key is a prompt, in byte order', () => {
  const keys = ENTRIES.map((e) => e.key).sort((a, b) => Buffer.compare(Buffer.from(a), Buffer.from(b)));
  assert.deepEqual(Object.keys(gen._metadata), keys);
});

test('plain keys render', () => {
  for (const entry of ENTRIES.slice(1)) {
    const prompt = gen.getPrompt(entry.key as gen.PromptName) as unknown as Loose;
    assert.deepEqual(prompt.render('main', {}), { prompt: entry.record.Files[0]!.Content }, entry.key);
  }
});

test('hostile texts render literally', () => {
  const { prompt } = hostile();
  const template = BASE.Files[0]!.Content;
  const want = template.replace('{{> ' + FOOTER + '}}', BASE.Files[2]!.Content).replace('{{who}}', 'you');
  assert.deepEqual(prompt.render(ASK, { who: 'you' }), { prompt: want });
  assert.deepEqual(prompt.render(TWO_LINES, {}), { prompt: 'second' });
});

test('an unknown entrypoint names the prompt literally', () => {
  const { prompt } = hostile();
  const error = thrown(() => prompt.render(FOOTER, {}));
  assert.ok(error instanceof Error);
  assert.equal(error.message, `[cuecard] Unknown entrypoint "${FOOTER}" for prompt "${HOSTILE}"`);
});

test('metadata keys and values', () => {
  const { prompt } = hostile();
  for (const [key, value] of Object.entries(BASE.Metadata!)) assert.equal(prompt.metadata[key], value, key);
  assert.equal(prompt.metadata['version'], BASE.Version);
});

test('enum values with quotes and line breaks', () => {
  const { prompt } = hostile();
  const moods = (BASE.OutputSchema as { properties: { mood: { enum: string[] } } }).properties.mood.enum;
  for (const mood of moods) {
    assert.deepEqual(prompt.parseOutput(JSON.stringify({ mood })), { success: true, data: { mood } }, mood);
  }
  assert.equal(prompt.parseOutput('{"mood": "say hi"}').code, 'schema-validation');
});

test('a tool with hostile texts', async () => {
  const { prompt, warnings } = hostile();
  assert.deepEqual(warnings, [`[cuecard] Warning: prompt "${HOSTILE}" pins draft tool version(s): ${TOOL.Alias}`]);
  assert.deepEqual(prompt.toolDefs(), [
    {
      description: TOOL.ModelDescription + '\n\nReturns JSON matching: ' + sortedJSON(TOOL.OutputSchema),
      input_schema: TOOL.InputSchema,
      name: TOOL.Alias,
    },
  ]);
  const received: unknown[] = [];
  const result = await prompt.dispatchTool(TOOL.Alias, { arg: 'a' }, {
    [TOOL.Alias]: (input: { arg: string }) => {
      received.push(input.arg);
      return { 'out "put"': 'x' };
    },
  });
  assert.deepEqual(result, { success: true, content: JSON.stringify({ 'out "put"': 'x' }) });
  assert.deepEqual(received, ['a']);
});
