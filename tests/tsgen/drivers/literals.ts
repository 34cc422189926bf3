// Templates, partials, descriptions and metadata built to break out of
// template literals, string literals and comments come back unchanged,
// carriage returns included.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import * as gen from '../modules/gen_literals';
import { fixtureEntries } from './support';

const RECORD = fixtureEntries()[0]!.record;
const file = (name: string) => RECORD.Files.find((f) => f.Name === name)!.Content;

test('templates and partials render unchanged', () => {
  const prompt = gen.getPrompt('@acme/literals');
  const cases: { name: string; got: { prompt: string }; want: string }[] = [
    { name: 'main', got: prompt.render('main', { name: 'Ada' }), want: file('main').replace('{{name}}', 'Ada') },
    { name: 'breaks', got: prompt.render('breaks', {}), want: file('breaks').replace('{{> `part`}}', file('`part`')) },
    { name: 'loose', got: prompt.render('loose', { anything: 'goes' }), want: 'loose goes' },
  ];
  for (const c of cases) assert.deepEqual(c.got, { prompt: c.want }, c.name);
});

test('metadata strings and odd keys read back unchanged', () => {
  const metadata = gen.getPrompt('@acme/literals').metadata as Record<string, unknown>;
  for (const [key, value] of Object.entries(RECORD.Metadata!)) assert.equal(metadata[key], value, key);
});

test('output parsing works next to hostile descriptions', () => {
  assert.deepEqual(gen.getPrompt('@acme/literals').parseOutput('{"note": "*/"}'), { success: true, data: { note: '*/' } });
});
