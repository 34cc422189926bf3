// Metadata of every value kind, the output schema and the model configuration.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import * as gen from '../modules/gen_metadata';

// key: [value, its typeof]
const EXPECTED: Record<string, [unknown, string]> = {
  author: ['Ada "the" Lovelace \\ one\nline two\ttab\r', 'string'],
  retries: [5, 'number'],
  ratio: [2.5, 'number'],
  enabled: [true, 'boolean'],
  plain_number: [5, 'number'],
  plain_fraction: [2.5, 'number'],
  tiny: [1e-5, 'number'],
  big: [1234567.5, 'number'],
  huge: [1e21, 'number'],
  negative: [-3, 'number'],
  plain_string: ["it's {braces} and %s", 'string'],
  plain_bool: [false, 'boolean'],
  nothing: [undefined, 'undefined'],
  unknown_hint: ['2025-01-01', 'string'],
  'max-tokens': [100, 'number'],
  class: ['keyword', 'string'],
};
// Objects and lists are written as some text.
const AS_TEXT = ['list_value', 'no_value'];

test('values read back with their types', () => {
  const metadata = gen.getPrompt('@acme/configured').metadata as Record<string, unknown>;
  for (const [key, [value, kind]] of Object.entries(EXPECTED)) {
    assert.ok(key in metadata, key);
    assert.equal(metadata[key], value, key);
    assert.equal(typeof metadata[key], kind, key);
  }
  for (const key of AS_TEXT) assert.equal(typeof metadata[key], 'string', key);
});

test('metadata keys in byte order, then version, model configuration and output schema', () => {
  const keys = [...Object.keys(EXPECTED), ...AS_TEXT].sort();
  assert.deepEqual(Object.keys(gen.getPrompt('@acme/configured').metadata), [
    ...keys,
    'version',
    'modelConfig',
    'outputSchema',
  ]);
});

test('output schema, version and model configuration', () => {
  const metadata = gen.getPrompt('@acme/configured').metadata;
  assert.deepEqual(metadata.outputSchema, { type: 'object', properties: { ok: { type: 'boolean' } }, required: ['ok'] });
  assert.equal(metadata.version, '3.1.0');
  // Parameter keys stay camelCase, as the registry has them.
  assert.deepEqual(metadata.modelConfig, {
    provider: 'openai',
    model: 'gpt-4o',
    parameters: { maxTokens: 512, temperature: 0.2, topP: 1 },
  });
});

test('a prompt without metadata or model configuration', () => {
  assert.deepEqual(gen.getPrompt('@acme/bare').metadata, { version: '0.1.0' });
});
