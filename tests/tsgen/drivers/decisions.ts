// Decision prompts: rendering questions, batches and reading answers.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import * as gen from '../modules/gen_decisions';
import { warned } from './support';

const TICKET = { title: 'Disk <full>' };

const triage = () => gen.getDecision('@acme/triage');
// Questions without an input schema take no inputs in the typed API; the
// fixture's templates use some all the same.
const loose = (name: gen.DecisionName): gen.Decision<any> => warned(() => gen.getDecision(name)).value;

// Fails unless `fn` throws an Error with exactly `message`.
function throwsError(fn: () => unknown, message: string, label = ''): void {
  assert.throws(fn, (error: unknown) => {
    assert.ok(error instanceof Error, `${label}: ${String(error)}`);
    assert.equal(error.message, message, label);
    return true;
  }, label);
}

// The message zod gives for a value the schema refuses.
function zodMessage(schema: { safeParse(v: unknown): { success: boolean; error?: { message: string } } }, value: unknown): string {
  const result = schema.safeParse(value);
  assert.equal(result.success, false, `the schema accepts ${JSON.stringify(value)}`);
  return result.error!.message;
}

test('a text question renders its inputs, partials and criteria', () => {
  const q = triage().question('urgent', { ticket: TICKET, note: 'a & b' });
  assert.deepEqual(q, {
    type: 'noul',
    // The trailing white space of the file never reaches the model; the
    // partial does.
    instructions: 'Is Disk &lt;full&gt; urgent? Answer briefly.',
    criteria: { true: 'Yes <b>a &amp; b</b>', false: null, n: [1, 'a &amp; b'] },
  });
  assert.deepEqual(Object.keys(q), ['type', 'instructions', 'criteria']);
});

test('a structured question keeps whole-value variables as values', () => {
  const q = loose('@acme/triage').question('severity', { ticket: TICKET, levels: [1, 2], n: 5, key: 'k' });
  assert.equal(q.type, 'score');
  assert.deepEqual(q.criteria, ['low', 'high']);
  assert.deepEqual(q.instructions, {
    ask: 'Rate Disk &lt;full&gt; & <more>',
    levels: [1, 2],
    count: 5,
    title: 'Disk <full>',
    none: null,
    list: [5, 3, true],
    '{{key}}': 'kept',
  });
  assert.deepEqual(Object.keys(q.instructions as object), ['ask', 'levels', 'count', 'title', 'none', 'list', '{{key}}']);
  // A dotted name walks objects only, and only their own members.
  const walked = loose('@acme/triage').question('severity', { ticket: ['x'], n: {}, levels: 'l' });
  assert.deepEqual((walked.instructions as Record<string, unknown>)['title'], null);
  assert.deepEqual((walked.instructions as Record<string, unknown>)['count'], {});
});

test('missing required inputs are refused', () => {
  const cases: [string, unknown, string][] = [
    ['nothing given', undefined, 'ticket, note'],
    ['null counts as missing', { ticket: TICKET, note: null }, 'note'],
    ['empty object', {}, 'ticket, note'],
    ['inherited members do not count', Object.create({ ticket: TICKET, note: 'n' }), 'ticket, note'],
  ];
  for (const [name, inputs, missing] of cases) {
    throwsError(
      () => loose('@acme/triage').question('urgent', inputs),
      '[cuecard] "urgent" is missing required input(s): ' + missing,
      name,
    );
  }
});

test('unknown questions are refused, prototype names included', () => {
  for (const id of ['nope', 'toString', '__proto__']) {
    throwsError(() => loose('@acme/triage').question(id, {}), `[cuecard] unknown question "${id}"`);
    throwsError(() => loose('@acme/triage').parseAnswer(id, 1), `[cuecard] unknown question "${id}"`);
  }
});

test('an open choice adds options rendered with their own inputs', () => {
  const q = triage().question('team', {}, { options: { db: { lead: 'Ann', size: 3 }, web: { lead: 'Bo' }, toString: { lead: 'Cy' } } });
  assert.deepEqual(Object.keys(q.criteria), ['billing', 'infra', 'db', 'web', 'toString']);
  assert.equal(q.criteria['billing'], 'Billing for ');
  assert.deepEqual(q.criteria['infra'], { weight: 1.5 });
  assert.deepEqual(q.criteria['db'], { text: 'Team led by Ann', size: '3', fixed: 7 });
  assert.deepEqual(q.criteria['web'], { text: 'Team led by Bo', size: '', fixed: 7 });
  const withTicket = loose('@acme/triage').question('team', { ticket: 'T-1' });
  assert.equal(withTicket.criteria['billing'], 'Billing for T-1');
});

test('every option error', () => {
  const cases: [string, string, Record<string, unknown>, string][] = [
    ['blank key', 'team', { ' \t': { lead: 'x' } }, '[cuecard] "team": option keys must be non-blank and at most 255 characters'],
    ['long key', 'team', { ['k'.repeat(256)]: { lead: 'x' } }, '[cuecard] "team": option keys must be non-blank and at most 255 characters'],
    ['fixed key', 'team', { infra: { lead: 'x' } }, '[cuecard] "team": option "infra" is already one of the fixed options'],
    ['option inputs', 'team', { db: { size: 1 } }, '[cuecard] "team": option "db" is missing required input(s): lead'],
    ['no option inputs', 'team', { db: null }, '[cuecard] "team": option "db" is missing required input(s): lead'],
    ['closed choice', 'fixed', { c: {} }, '[cuecard] "fixed" has a fixed set of options: add optionCriteria to let callers add options'],
    ['score question', 'severity', { c: {} }, '[cuecard] "severity" is a score question: it takes no options'],
    ['noul question', 'urgent', { c: {} }, '[cuecard] "urgent" is a noul question: it takes no options'],
  ];
  for (const [name, id, options, message] of cases) {
    throwsError(() => loose('@acme/triage').question(id, { ticket: TICKET, note: 'n' }, { options }), message, name);
  }
  // A key of exactly 255 characters is fine, and no options at all is no
  // option for any question.
  const long = 'k'.repeat(255);
  assert.ok(long in triage().question('team', {}, { options: { [long]: { lead: 'x' } } }).criteria);
  assert.equal(loose('@acme/triage').question('severity', {}, { options: {} }).type, 'score');
});

test('a choice has between 2 and 255 options', () => {
  const added = (n: number) => Object.fromEntries(Array.from({ length: n }, (_, i) => [`o${i}`, { lead: 'x' }]));
  assert.equal(Object.keys(triage().question('fixed').criteria).length, 2);
  assert.equal(Object.keys(triage().question('team', {}, { options: added(253) }).criteria).length, 255);
  throwsError(
    () => triage().question('team', {}, { options: added(254) }),
    '[cuecard] "team": a choice needs between 2 and 255 options (this one has 256)',
  );
  throwsError(() => triage().question('lonely'), '[cuecard] "lonely": a choice needs between 2 and 255 options (this one has 1)');
});

test('metadata and question ids', () => {
  const d = triage();
  assert.deepEqual(d.metadata, { version: '3.0.0', modelConfig: { model: 'zet-1', provider: 'quillon' } });
  assert.deepEqual(d.questionIds, ['urgent', 'team', 'severity', 'fixed', 'lonely']);
});

test('parseAnswer validates against the answer schema', () => {
  const d = triage();
  assert.deepEqual(d.parseAnswer('urgent', { verdict: true }), { success: true, data: { verdict: true } });
  assert.deepEqual(d.parseAnswer('severity', 'high'), {
    success: false,
    error: '[severity] ' + zodMessage(gen.AcmeTriageSeverityAnswerSchema, 'high'),
    code: 'schema-validation',
  });
  // Without an object answer schema any value is accepted.
  assert.deepEqual(d.parseAnswer('fixed', ['x']), { success: true, data: ['x'] });
  assert.deepEqual(d.parseAnswer('lonely', undefined), { success: true, data: undefined });
});

test('a repeated key in one batch is refused', () => {
  const batch = triage().batch();
  batch.ask('severity');
  throwsError(
    () => batch.ask('severity'),
    '[cuecard] key "severity" is already used in this batch: give repeated questions distinct keys',
  );
  // A question that does not render leaves its key free.
  throwsError(() => batch.ask('lonely', {}, { key: 'x' }), '[cuecard] "lonely": a choice needs between 2 and 255 options (this one has 1)');
  batch.ask('fixed', {}, { key: 'x' });
  assert.deepEqual(batch.items().map((i) => i.key), ['severity', 'x']);
});

test('read, readAll, get and getOrThrow', () => {
  const batch = triage().batch();
  const a = batch.ask('severity', {}, { key: 'a' });
  const b = batch.ask('severity', {}, { key: 'b' });
  const urgent = batch.ask('urgent', { ticket: TICKET, note: 'n' });
  const team = batch.ask('team', {}, { options: { db: { lead: 'Ann' } } });
  assert.deepEqual(
    batch.items().map((i) => [i.key, i.questionId]),
    [['a', 'severity'], ['b', 'severity'], ['urgent', 'urgent'], ['team', 'team']],
  );
  assert.deepEqual(team.question.criteria, { billing: 'Billing for ', infra: { weight: 1.5 }, db: { text: 'Team led by Ann', size: '', fixed: 7 } });
  assert.ok(Object.isFrozen(team));

  const badB = 'b [severity] ' + zodMessage(gen.AcmeTriageSeverityAnswerSchema, 'high');
  const answers = { a: 2, b: 'high', urgent: { verdict: false, why: 'calm' } };
  const read = batch.read(answers);
  assert.deepEqual(read.get(a), { success: true, data: 2 });
  assert.equal(read.getOrThrow(urgent).why, 'calm');
  assert.deepEqual(read.get(b), { success: false, error: badB });
  assert.deepEqual(read.errors, [badB, '[team] no answer']);
  throwsError(() => read.getOrThrow(team), '[team] no answer');

  assert.deepEqual(batch.readAll(answers), { success: false, errors: [badB, '[team] no answer'], code: 'schema-validation' });
  const good = batch.readAll({ a: 1, b: 2, urgent: { verdict: true }, team: 'db' });
  assert.ok(good.success);
  assert.deepEqual([good.answers.get(a), good.answers.get(b), good.answers.get(urgent), good.answers.get(team)], [1, 2, { verdict: true }, 'db']);

  // A key that is the question id adds no prefix to the parse error.
  const plain = triage().batch();
  const severity = plain.ask('severity');
  assert.deepEqual(plain.read({ severity: 'high' }).get(severity), {
    success: false,
    error: '[severity] ' + zodMessage(gen.AcmeTriageSeverityAnswerSchema, 'high'),
  });

  // No answers at all, and an answer key only Object.prototype has.
  const none = batch.read();
  assert.deepEqual(none.errors, ['[a] no answer', '[b] no answer', '[urgent] no answer', '[team] no answer']);
  const proto = triage().batch();
  proto.ask('fixed', {}, { key: 'toString' });
  assert.deepEqual(proto.read({}).errors, ['[toString] no answer']);
});

test('a handle of another batch is refused', () => {
  const d = triage();
  const other = d.batch().ask('severity');
  const read = d.batch().read({});
  throwsError(() => read.get(other), '[cuecard] this handle was not asked in this batch');
  const all = d.batch().readAll({});
  assert.ok(all.success);
  throwsError(() => all.answers.get(other), '[cuecard] this handle was not asked in this batch');
});

test('a draft decision warns on every metadata read, and getDecision hands out one object', () => {
  const got = warned(() => [gen.getDecision('@acme/solo'), gen.getDecision('@acme/solo')]);
  assert.deepEqual(got.warnings, []);
  const [solo, again] = got.value;
  assert.equal(solo, again);
  for (let round = 0; round < 2; round++) {
    const read = warned(() => solo.metadata);
    assert.deepEqual(read.warnings, ['[cuecard] Warning: decision prompt "@acme/solo" is a draft version']);
    assert.deepEqual(read.value, { version: '0.1.0', modelConfig: {} });
  }
  assert.deepEqual(warned(() => triage().metadata).warnings, []);
  assert.deepEqual(loose('@acme/solo').question('only', { what: 'it' }), { type: 'noul', instructions: 'Ship it?' });
});

test('LLM prompts still render', () => {
  // The entrypoint has no input schema, so its type takes no inputs.
  const render = gen.getPrompt('@acme/greet').render as (entrypoint: string, input: unknown) => unknown;
  assert.deepEqual(render('main', { name: 'x' }), { prompt: 'Hello x' });
});
