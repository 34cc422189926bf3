// A project without prompts still gives a module that loads.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import * as gen from '../modules/gen_empty';
import { moduleSource } from './support';

test('the module loads with empty mappings', () => {
  assert.equal(typeof gen.getPrompt, 'function');
  assert.deepEqual(gen._metadata, {});
  const source = moduleSource();
  assert.match(source, /^export type PromptName = never;$/m);
  assert.doesNotMatch(source, /from 'zod'/);
});
