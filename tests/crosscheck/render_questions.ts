// Renders every case of the case file named by CUECARD_CASES with the
// decision runtime of the generated module and prints the outcomes as one
// JSON list: {"value": question} or {"error": message} per case.
import { readFileSync } from 'node:fs';

import * as gen from '../modules/gen_decisions';

interface Case {
  prompt: gen.DecisionName;
  question: string;
  inputs: Record<string, unknown> | null;
  options: Record<string, Record<string, unknown> | null> | null;
}

const cases = JSON.parse(readFileSync(process.env['CUECARD_CASES'] ?? '', 'utf8')) as Case[];
const outcomes = cases.map((c) => {
  const decision: gen.Decision<any> = gen.getDecision(c.prompt);
  try {
    return { value: decision.question(c.question, c.inputs ?? undefined, { options: c.options ?? undefined }) };
  } catch (error) {
    return { error: error instanceof Error ? error.message : String(error) };
  }
});
process.stdout.write(JSON.stringify(outcomes) + '\n');
