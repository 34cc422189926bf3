// A project without output schemas, tools, model configuration or drafts.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import * as gen from '../modules/gen_plain';
import { moduleSource, thrown, warned } from './support';

test('render fills inputs and partials', () => {
  const greeting = gen.getPrompt('@acme/greeting');
  const cases: { entrypoint: 'main' | 'casual'; input: Record<string, string>; want: string }[] = [
    { entrypoint: 'main', input: { name: 'Ada', team: 'core' }, want: 'Hello Ada! Bye from core.' },
    { entrypoint: 'casual', input: { name: 'Bob' }, want: 'Hey Bob.' },
    { entrypoint: 'casual', input: {}, want: 'Hey .' },
    // Standard Mustache escaping, as the Python module and prompt render do:
    // &, <, > and " only (mustache.js alone would also escape ' / ` =).
    { entrypoint: 'casual', input: { name: `<a href="x/y">'=\`&` }, want: "Hey &lt;a href=&quot;x/y&quot;&gt;'=`&amp;." },
  ];
  for (const c of cases) {
    assert.deepEqual(greeting.render(c.entrypoint, c.input as { name: string }), { prompt: c.want }, c.entrypoint);
  }
  // A caller without types may leave the input out.
  const untyped = greeting.render as (entrypoint: string, input?: unknown) => unknown;
  assert.deepEqual(untyped('casual'), { prompt: 'Hey .' });
});

test('an unknown entrypoint throws, naming it and the prompt', () => {
  const cases: [gen.PromptName, string][] = [
    ['@acme/greeting', 'sign-off'],
    ['@acme/greeting', 'Main'],
    ['@acme/partials-only', 'footer'],
  ];
  for (const [name, entrypoint] of cases) {
    const prompt = gen.getPrompt(name) as { render(entrypoint: string, input: unknown): unknown };
    const error = thrown(() => prompt.render(entrypoint, {}));
    assert.ok(error instanceof Error, `${name} ${entrypoint}`);
    assert.equal(error.message, `[cuecard] Unknown entrypoint "${entrypoint}" for prompt "${name}"`);
  }
});

test('metadata holds the version alone', () => {
  assert.deepEqual(gen.getPrompt('@acme/greeting').metadata, { version: '1.2.0' });
  assert.deepEqual(gen.getPrompt('@acme/partials-only').metadata, { version: '0.1.0' });
});

test('published prompts do not warn', () => {
  assert.deepEqual(warned(() => gen.getPrompt('@acme/greeting')).warnings, []);
});

test('the module needs mustache alone and offers no output or tool helpers', () => {
  const source = moduleSource();
  assert.match(source, /^import Mustache from 'mustache';$/m);
  assert.doesNotMatch(source, /from 'zod'/);
  assert.match(source, /^\/\/ {3}npm i mustache$/m);
  assert.match(source, /^\/\/ {3}npm i -D @types\/mustache$/m);
  assert.doesNotMatch(source, /npm i zod/);
  assert.match(source, /^(export )?interface PromptResult</m);
  const prompt = gen.getPrompt('@acme/greeting') as object;
  for (const member of ['parseOutput', 'toolDefs', 'dispatchTool']) assert.ok(!(member in prompt), member);
  assert.ok(!('ToolExecutionError' in gen));
});
