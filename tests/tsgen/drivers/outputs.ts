// Output parsing for output schemas of every shape the mappings know.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import * as gen from '../modules/gen_outputs';
import { fixtureEntries, parseError } from './support';

type Parser = { parseOutput(raw: string): unknown };
type Failure = { code: 'fence-extraction' | 'json-parse' | 'schema-validation'; error: string };

const ARTICLE_OK = '{"title": "Right", "tags": ["a"]}';

// The schema a prompt validates against, to know the exact zod message.
const SCHEMAS: Record<string, { safeParse(v: unknown): { success: boolean; error?: { message: string } } }> = {
  '@acme/article': gen.AcmeArticleOutputSchema,
  '@acme/listing': gen.AcmeListingOutputSchema,
  '@acme/choice': gen.AcmeChoiceOutputSchema,
  '@acme/verdict': gen.AcmeVerdictOutputSchema,
  '@acme/score': gen.AcmeScoreOutputSchema,
  '@acme/headers': gen.AcmeHeadersOutputSchema,
  '@acme/loose': gen.AcmeLooseOutputSchema,
};

function zodMessage(name: string, value: unknown): string {
  const result = SCHEMAS[name]!.safeParse(value);
  assert.equal(result.success, false, `${name} accepts ${JSON.stringify(value)}`);
  return result.error!.message;
}

// [prompt, raw model output, the validated data or the failure]
const CASES: [gen.PromptName, string, { data: unknown } | Failure][] = [
  [
    '@acme/article',
    'Here is code:\n```python\nprint({"title": "wrong"})\n```\nand the answer:\n```json\n' + ARTICLE_OK + '\n```\n',
    { data: { title: 'Right', tags: ['a'] } },
  ],
  ['@acme/article', '```yaml\ntitle: no\n```\n```JSON\n{"title": "Upper", "tags": []}\n```', { data: { title: 'Upper', tags: [] } }],
  ['@acme/article', '```\n{"title": "First fence", "tags": []}\n```\n```text\nignored\n```', { data: { title: 'First fence', tags: [] } }],
  [
    '@acme/article',
    'Sure! {"title": "a } b \\" { c", "tags": ["]"], "meta": {"source": {"url": "u"}, "words": 3}} Hope it helps {not json}',
    { data: { title: 'a } b " { c', tags: [']'], meta: { source: { url: 'u' }, words: 3 } } },
  ],
  ['@acme/article', "```json\n{title: 'x'}\n```", { code: 'fence-extraction', error: parseError("{title: 'x'}") }],
  ['@acme/article', '  I cannot answer.\n', { code: 'json-parse', error: parseError('I cannot answer.') }],
  ['@acme/article', 'Result: {"title": "x"', { code: 'json-parse', error: parseError('Result: {"title": "x"') }],
  ['@acme/article', '', { code: 'json-parse', error: parseError('') }],
  ['@acme/article', '{"title": 5}', { code: 'schema-validation', error: zodMessage('@acme/article', { title: 5 }) }],
  [
    '@acme/article',
    '{"title": "t", "tags": [], "meta": {}}',
    { code: 'schema-validation', error: zodMessage('@acme/article', { title: 't', tags: [], meta: {} }) },
  ],
  ['@acme/listing', 'Here: [{"id": 1, "name": "x"}, {"id": 2}] done', { data: [{ id: 1, name: 'x' }, { id: 2 }] }],
  // Whichever opener comes first starts the candidate.
  ['@acme/listing', 'see {x} and [{"id": 3}]', { code: 'json-parse', error: parseError('{x}') }],
  ['@acme/listing', '[{"id": 1.5}]', { code: 'schema-validation', error: zodMessage('@acme/listing', [{ id: 1.5 }]) }],
  ['@acme/listing', '{"id": 1}', { code: 'schema-validation', error: zodMessage('@acme/listing', { id: 1 }) }],
  ['@acme/choice', '{"kind": "cat", "lives": 9}', { data: { kind: 'cat', lives: 9 } }],
  ['@acme/choice', '{"kind": "dog", "good": true}', { data: { kind: 'dog', good: true } }],
  ['@acme/choice', 'null', { data: null }],
  ['@acme/choice', '{"kind": "cow"}', { code: 'schema-validation', error: zodMessage('@acme/choice', { kind: 'cow' }) }],
  ['@acme/verdict', '```json\n"it\'s \\"complicated\\""\n```', { data: 'it\'s "complicated"' }],
  ['@acme/verdict', '"yes"', { data: 'yes' }],
  ['@acme/verdict', '"maybe"', { code: 'schema-validation', error: zodMessage('@acme/verdict', 'maybe') }],
  ['@acme/score', '{"score": 2, "weight": 2.5, "flag": false}', { data: { score: 2, weight: 2.5, flag: false } }],
  ['@acme/score', '{"score": 3}', { code: 'schema-validation', error: zodMessage('@acme/score', { score: 3 }) }],
  ['@acme/score', '{"score": 1, "weight": 1}', { code: 'schema-validation', error: zodMessage('@acme/score', { score: 1, weight: 1 }) }],
  ['@acme/headers', '{"first-name": "Ada", "class": "x"}', { data: { 'first-name': 'Ada', class: 'x' } }],
  ['@acme/loose', '{"anything": [1]}', { data: { anything: [1] } }],
  ['@acme/loose', '[1]', { code: 'schema-validation', error: zodMessage('@acme/loose', [1]) }],
];

test('parseOutput extracts, parses and validates without throwing', () => {
  for (const [name, raw, want] of CASES) {
    const label = `${name} ${JSON.stringify(raw)}`;
    const got = (gen.getPrompt(name) as unknown as Parser).parseOutput(raw);
    if ('data' in want) {
      assert.deepEqual(got, { success: true, data: want.data }, label);
    } else {
      assert.deepEqual(got, { success: false, error: want.error, code: want.code }, label);
      // Failures put success first.
      assert.deepEqual(Object.keys(got as object), ['success', 'error', 'code'], label);
    }
  }
});

test('a prompt without output schema has no parseOutput', () => {
  assert.ok(!('parseOutput' in gen.getPrompt('@acme/freeform')));
  assert.ok('parseOutput' in gen.getPrompt('@acme/loose'));
});

test('the output-schema directive renders the indented schema', () => {
  const article = fixtureEntries().find((e) => e.key === '@acme/article')!;
  const schema = JSON.stringify(article.record.OutputSchema, Object.keys(flatKeys(article.record.OutputSchema)).sort(), 2);
  // The entrypoint has no input schema, so its type takes no inputs.
  const render = gen.getPrompt('@acme/article').render as (entrypoint: string, input: unknown) => { prompt: string };
  assert.deepEqual(render('main', { topic: 'owls' }), {
    prompt: 'Write an article.\nAnswer with JSON:\n' + schema + '\nTopic: owls',
  });
});

test('input keys that are not identifiers render', () => {
  assert.deepEqual(gen.getPrompt('@acme/headers').render('main', { 'first-name': 'Ada', class: 'wizard' }), {
    prompt: 'Ada of class wizard',
  });
});

test('metadata carries the output schema as given', () => {
  for (const entry of fixtureEntries()) {
    const metadata = gen.getPrompt(entry.key as gen.PromptName).metadata as Record<string, unknown>;
    assert.deepEqual(metadata['outputSchema'], entry.record.OutputSchema, entry.key);
    assert.equal(metadata['version'], entry.record.Version, entry.key);
  }
});

// Every key that occurs anywhere in the value, for a replacer list that sorts
// keys at every level.
function flatKeys(value: unknown, into: Record<string, true> = {}): Record<string, true> {
  if (Array.isArray(value)) {
    for (const item of value) flatKeys(item, into);
  } else if (value !== null && typeof value === 'object') {
    for (const [key, item] of Object.entries(value)) {
      into[key] = true;
      flatKeys(item, into);
    }
  }
  return into;
}
