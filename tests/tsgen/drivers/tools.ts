// Tool definitions, dispatch and draft tool warnings.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import * as gen from '../modules/gen_tools';
import { sortedJSON, warned } from './support';

const WEATHER_OUT = { type: 'object', properties: { forecast: { type: 'string' } }, required: ['forecast'] };
const PING_OUT = { type: 'object', properties: { pong: { type: 'boolean' } } };

const ASSISTANT_DEFS = [
  {
    description: 'Runs a first pass.',
    input_schema: { type: 'object', properties: { text: { type: 'string' } }, required: ['text'] },
    name: '1st-pass',
  },
  {
    description: 'Looks up the weather.\n\nReturns JSON matching: ' + sortedJSON(WEATHER_OUT),
    input_schema: {
      type: 'object',
      properties: { city: { type: 'string' }, days: { type: 'integer' } },
      required: ['city'],
    },
    name: 'get-weather',
  },
  {
    // A pin without input schema is offered as accepting any object.
    description: 'Checks that the service answers.\n\nReturns JSON matching: ' + sortedJSON(PING_OUT),
    input_schema: {},
    name: 'ping',
  },
  {
    description: 'Searches the documentation.',
    input_schema: { type: 'object', properties: { query: { type: 'string' } }, required: ['query'] },
    name: 'search_docs',
  },
];

function quietly<T>(fn: () => T): T {
  return warned(fn).value;
}

test('getPrompt warns about drafts and draft tool pins', () => {
  const cases: { name: gen.PromptName; warnings: string[] }[] = [
    { name: '@acme/assistant', warnings: ['[cuecard] Warning: prompt "@acme/assistant" pins draft tool version(s): search_docs'] },
    {
      name: '@acme/forecaster',
      warnings: [
        '[cuecard] Warning: prompt "@acme/forecaster" is a draft version',
        '[cuecard] Warning: prompt "@acme/forecaster" pins draft tool version(s): lookup',
      ],
    },
    { name: '@acme/quiet', warnings: [] },
  ];
  for (const c of cases) assert.deepEqual(warned(() => gen.getPrompt(c.name)).warnings, c.warnings, c.name);
});

test('toolDefs lists the bindings by wire name and hands out copies', () => {
  const assistant = quietly(() => gen.getPrompt('@acme/assistant'));
  const defs = assistant.toolDefs();
  assert.deepEqual(defs, ASSISTANT_DEFS);
  defs.pop();
  defs.push({ name: 'x', description: 'x', input_schema: {} });
  assert.deepEqual(assistant.toolDefs(), ASSISTANT_DEFS);
  assert.deepEqual(quietly(() => gen.getPrompt('@acme/assistant')).toolDefs(), ASSISTANT_DEFS);
  assert.deepEqual(
    quietly(() => gen.getPrompt('@acme/forecaster'))
      .toolDefs()
      .map((d) => d.name),
    ['get-weather', 'lookup'],
  );
});

test('a prompt without tools has no tool helpers', () => {
  const quiet = gen.getPrompt('@acme/quiet');
  assert.ok(!('toolDefs' in quiet));
  assert.ok(!('dispatchTool' in quiet));
});

class Boom extends Error {}

type AnyTools = Record<string, unknown>;
type Dispatch = (name: string, raw: unknown, tools: AnyTools) => Promise<gen.DispatchResult>;

function dispatcher(name: gen.PromptName): Dispatch {
  const prompt = quietly(() => gen.getPrompt(name)) as unknown as { dispatchTool: Dispatch };
  return prompt.dispatchTool.bind(prompt);
}

function zodMessage(schema: { safeParse(v: unknown): { success: boolean; error?: { message: string } } }, raw: unknown) {
  const result = schema.safeParse(raw);
  assert.equal(result.success, false);
  return result.error!.message;
}

test('dispatchTool validates, calls and reports', async () => {
  const calls: [string, unknown][] = [];
  const record =
    (name: string, body: (input: any) => unknown) =>
    (input: unknown) => {
      calls.push([name, input]);
      return body(input);
    };
  const tools: AnyTools = {
    '1st-pass': record('1st-pass', () => 'done'),
    'get-weather': record('get-weather', async (input) => ({ forecast: 'sun in ' + input.city })),
    ping: record('ping', () => ({ pong: true })),
    search_docs: record('search_docs', () => ['doc1']),
    lookup: record('lookup', (input) => ['found ' + input.query]),
  };
  const unknown = (tool: string, prompt: string) => ({
    success: false,
    error: `Unknown tool "${tool}" for prompt "${prompt}"`,
    code: 'unknown-tool',
  });
  const cases: { prompt: gen.PromptName; tool: string; raw: unknown; tools?: AnyTools; want: unknown; called?: unknown }[] = [
    {
      prompt: '@acme/assistant',
      tool: 'get-weather',
      raw: { city: 'Oslo' },
      want: { success: true, content: '{"forecast":"sun in Oslo"}' },
      called: { city: 'Oslo' },
    },
    {
      prompt: '@acme/forecaster',
      tool: 'get-weather',
      raw: { city: 'Oslo', extra: 1 },
      want: { success: true, content: '{"forecast":"sun in Oslo"}' },
      called: { city: 'Oslo' },
    },
    { prompt: '@acme/assistant', tool: '1st-pass', raw: { text: 't' }, want: { success: true, content: '"done"' }, called: { text: 't' } },
    { prompt: '@acme/assistant', tool: 'ping', raw: {}, want: { success: true, content: '{"pong":true}' }, called: {} },
    { prompt: '@acme/forecaster', tool: 'lookup', raw: { query: 'q' }, want: { success: true, content: '["found q"]' }, called: { query: 'q' } },
    { prompt: '@acme/assistant', tool: 'nope', raw: {}, want: unknown('nope', '@acme/assistant') },
    // A tool of another prompt is unknown here.
    { prompt: '@acme/assistant', tool: 'lookup', raw: { query: 'q' }, want: unknown('lookup', '@acme/assistant') },
    // A binding whose implementation is missing or not a function.
    { prompt: '@acme/assistant', tool: 'ping', raw: {}, tools: {}, want: unknown('ping', '@acme/assistant') },
    { prompt: '@acme/assistant', tool: 'ping', raw: {}, tools: { ping: { pong: true } }, want: unknown('ping', '@acme/assistant') },
    {
      prompt: '@acme/assistant',
      tool: 'get-weather',
      raw: { city: 3 },
      want: { success: false, error: zodMessage(gen.AcmeWeatherToolV1_0_0InputSchema, { city: 3 }), code: 'input-validation' },
    },
    {
      prompt: '@acme/assistant',
      tool: 'ping',
      raw: 'not an object',
      want: { success: false, error: zodMessage(gen.AcmePingToolInputSchema, 'not an object'), code: 'input-validation' },
    },
    {
      prompt: '@acme/assistant',
      tool: 'search_docs',
      raw: {},
      want: { success: false, error: zodMessage(gen.AcmeSearchToolV2_0_0_rc_1InputSchema, {}), code: 'input-validation' },
    },
    {
      prompt: '@acme/assistant',
      tool: '1st-pass',
      raw: { text: 't' },
      tools: {
        '1st-pass': () => {
          throw new gen.ToolExecutionError('rate limited');
        },
      },
      want: { success: false, error: 'rate limited', code: 'execution' },
    },
    {
      prompt: '@acme/assistant',
      tool: '1st-pass',
      raw: { text: 't' },
      tools: { '1st-pass': async () => Promise.reject(new gen.ToolExecutionError('later')) },
      want: { success: false, error: 'later', code: 'execution' },
    },
  ];
  for (const c of cases) {
    const label = `${c.prompt} ${c.tool} ${JSON.stringify(c.raw)}`;
    calls.length = 0;
    const got = await dispatcher(c.prompt)(c.tool, c.raw, c.tools ?? tools);
    assert.deepEqual(got, c.want, label);
    assert.deepEqual(Object.keys(got), Object.keys(c.want as object), label);
    if (c.tools === undefined) assert.deepEqual(calls, c.called === undefined ? [] : [[c.tool, c.called]], label);
  }
});

test('dispatchTool rejects with any other failure of an implementation, unchanged', async () => {
  const dispatch = dispatcher('@acme/assistant');
  const fault = new Boom('bug');
  const cases: { name: string; impl: () => unknown }[] = [
    {
      name: 'thrown',
      impl: () => {
        throw fault;
      },
    },
    { name: 'rejected', impl: async () => Promise.reject(fault) },
  ];
  for (const c of cases) {
    await assert.rejects(dispatch('1st-pass', { text: 't' }, { '1st-pass': c.impl }), (got: unknown) => got === fault, c.name);
  }
});

test('ToolExecutionError is an Error', () => {
  const error = new gen.ToolExecutionError('m');
  assert.ok(error instanceof Error);
  assert.equal(error.message, 'm');
});
