// Draft prompts warn through console.warn on every getPrompt.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import * as gen from '../modules/gen_drafts';
import { warned } from './support';

test('a draft prompt warns on each call, a published one never', () => {
  const cases: { name: gen.PromptName; warnings: string[] }[] = [
    { name: '@acme/beta', warnings: ['[cuecard] Warning: prompt "@acme/beta" is a draft version'] },
    { name: '@acme/stable', warnings: [] },
  ];
  for (const c of cases) {
    for (let round = 0; round < 2; round++) {
      assert.deepEqual(warned(() => gen.getPrompt(c.name)).warnings, c.warnings, `${c.name} round ${round}`);
    }
  }
});

test('drafts render like any prompt', () => {
  const beta = warned(() => gen.getPrompt('@acme/beta')).value;
  assert.deepEqual(beta.render('main', {}), { prompt: 'Beta ' });
  assert.deepEqual((beta.render as (e: string, i: unknown) => unknown)('main', { x: 'one' }), { prompt: 'Beta one' });
  assert.deepEqual(beta.metadata, { version: '2.0.0-rc.1' });
});
