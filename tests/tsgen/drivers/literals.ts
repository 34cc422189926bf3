// Templates, partials, descriptions and metadata built to break out of
// template literals, string literals and comments come back unchanged,
// carriage returns included.
import Mustache from 'mustache';
import assert from 'node:assert/strict';
import { test } from 'node:test';

import * as gen from '../modules/gen_literals';
import { fixtureEntries } from './support';

const RECORD = fixtureEntries()[0]!.record;
const file = (name: string) => RECORD.Files.find((f) => f.Name === name)!.Content;

// Mustache itself decides how a partial is indented: the module must hand it
// the texts exactly as the registry has them.
const render = (name: string, input: Record<string, string>) =>
  Mustache.render(file(name), input, { '`part`': file('`part`') });

test('templates and partials render unchanged', () => {
  const prompt = gen.getPrompt('@acme/literals');
  const cases: { name: string; got: { prompt: string }; want: string }[] = [
    { name: 'main', got: prompt.render('main', { name: 'Ada' }), want: file('main').replace('{{name}}', 'Ada') },
    { name: 'breaks', got: prompt.render('breaks', {}), want: render('breaks', {}) },
    { name: 'loose', got: prompt.render('loose', { anything: 'goes' }), want: 'loose goes' },
  ];
  // The carriage returns and line separators reach Mustache as they are.
  assert.ok(render('breaks', {}).startsWith('cr\rlf\ncrlf\r\nsep\u2028para\u2029'));
  for (const c of cases) assert.deepEqual(c.got, { prompt: c.want }, c.name);
});

test('metadata strings and odd keys read back unchanged', () => {
  const metadata = gen.getPrompt('@acme/literals').metadata as Record<string, unknown>;
  for (const [key, value] of Object.entries(RECORD.Metadata!)) assert.equal(metadata[key], value, key);
});

test('output parsing works next to hostile descriptions', () => {
  assert.deepEqual(gen.getPrompt('@acme/literals').parseOutput('{"note": "*/"}'), { success: true, data: { note: '*/' } });
});
