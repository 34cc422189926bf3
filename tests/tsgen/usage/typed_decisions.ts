// An application's use of generated decision prompts, type-checked in strict
// mode: the calls below must check, and each mistake marked with an expected
// error must be reported (a directive that silences nothing is itself an
// error).
import * as decisions from '../modules/gen_decisions';

export function askTriage(): string {
  const triage = decisions.getDecision('@acme/triage');
  const urgentQuestion: decisions.RenderedQuestion<'noul'> = triage.question('urgent', {
    ticket: { title: 't' },
    note: 'n',
  });
  const team = triage.question('team', {}, { options: { db: { lead: 'Ann', size: 2 } } });
  const criteria: Record<string, unknown> = team.criteria;
  const batch = triage.batch();
  const urgent = batch.ask('urgent', { ticket: { title: 't' }, note: 'n' }, { key: 'u' });
  const severity = batch.ask('severity');
  const read = batch.read({ u: { verdict: true } });
  const verdict: boolean = read.getOrThrow(urgent).verdict;
  const level: number = read.getOrThrow(severity);
  const parsed = triage.parseAnswer('team', 'db');
  const teamName: string = parsed.success ? parsed.data : parsed.error;
  const ids: readonly ('urgent' | 'team' | 'severity' | 'fixed' | 'lonely')[] = triage.questionIds;
  const all = batch.readAll({});
  const fromAll: number = all.success ? all.answers.get(severity) : all.errors.length;
  return [JSON.stringify(urgentQuestion), criteria, verdict, level, teamName, ids, fromAll, triage.metadata.version].join();
}

export function askSolo(): string {
  const solo = decisions.getDecision('@acme/solo');
  const only = solo.question('only');
  const handle = solo.batch().ask('only', {}, { key: 'k' });
  return JSON.stringify(only) + handle.key;
}

export function dynamicName(name: decisions.DecisionName): readonly string[] {
  return decisions.getDecision(name).questionIds;
}

export function mistakes(): unknown[] {
  const triage = decisions.getDecision('@acme/triage');
  // @ts-expect-error not a question of this prompt
  triage.question('nope');
  // @ts-expect-error a required input is missing
  triage.question('urgent', { note: 'n' });
  // @ts-expect-error a question with inputs needs them
  triage.question('urgent');
  // @ts-expect-error a question without input schema takes no inputs
  triage.question('severity', { ticket: 't' });
  // @ts-expect-error a closed choice takes no options
  triage.question('fixed', {}, { options: { c: {} } });
  // @ts-expect-error an option lacks its required input
  triage.question('team', {}, { options: { db: { size: 2 } } });
  // @ts-expect-error not a question of this prompt
  triage.parseAnswer('nope', 1);
  const batch = triage.batch();
  const handle = batch.ask('severity');
  // @ts-expect-error the answer is a number
  const wrong: string = batch.read({}).getOrThrow(handle);
  // @ts-expect-error a score question takes no options
  batch.ask('severity', {}, { options: { c: {} } });
  // @ts-expect-error the rendered type follows the question
  const noul: decisions.RenderedQuestion<'noul'> = triage.question('severity');
  // @ts-expect-error not a decision prompt of this module
  decisions.getDecision('@acme/nope');
  // @ts-expect-error an LLM prompt is no decision prompt
  decisions.getDecision('@acme/greet');
  return [wrong, noul];
}
