// An application's use of the generated modules, type-checked in strict mode:
// the calls below must check, and each mistake marked with @ts-expect-error
// must be reported (a directive that silences nothing is itself an error).
import * as literals from '../modules/gen_literals';
import * as metadata from '../modules/gen_metadata';
import * as outputs from '../modules/gen_outputs';
import * as plain from '../modules/gen_plain';
import * as tools from '../modules/gen_tools';

export function renderGreeting(): string {
  const prompt = plain.getPrompt('@acme/greeting');
  const main: string = prompt.render('main', { name: 'Ada' }).prompt;
  // An entrypoint without input schema takes {}.
  const casual: string = prompt.render('casual', {}).prompt;
  const input: plain.AcmeGreeting_MainInput = { name: 'Bob' };
  return main + casual + prompt.render('main', input).prompt;
}

export function entrypointMistakes(): void {
  const prompt = plain.getPrompt('@acme/greeting');
  // @ts-expect-error a partial is not an entrypoint
  prompt.render('sign-off', { name: 'Ada' });
  // @ts-expect-error entrypoint names are case-sensitive
  prompt.render('Main', { name: 'Ada' });
  // @ts-expect-error the input has the wrong type
  prompt.render('main', { name: 5 });
  // @ts-expect-error a required input is missing
  prompt.render('main', {});
  // @ts-expect-error an entrypoint without input schema takes no inputs
  prompt.render('casual', { name: 'Ada' });
  // @ts-expect-error not a prompt of this module
  plain.getPrompt('@acme/nope');
  // @ts-expect-error a prompt of another module
  plain.getPrompt('@acme/article');
}

export function looseInputs(): string {
  const prompt = literals.getPrompt('@acme/literals');
  // An object schema without properties accepts any record.
  return prompt.render('loose', { anything: 1, more: [true] }).prompt;
}

export function dynamicName(name: plain.PromptName): string {
  const prompt = plain.getPrompt(name);
  return prompt.metadata.version;
}

export function articleTitle(raw: string): string {
  const parsed = outputs.getPrompt('@acme/article').parseOutput(raw);
  if (parsed.success) {
    const article: outputs.AcmeArticleOutput = parsed.data;
    const words: number | null | undefined = article.meta?.words;
    const tags: string[] = article.tags;
    // @ts-expect-error not a member of the output
    article.nope;
    return article.title + String(words) + tags.join(',');
  }
  const code: 'fence-extraction' | 'json-parse' | 'schema-validation' = parsed.code;
  return parsed.error + code;
}

export function otherOutputs(raw: string): number {
  const listing = outputs.getPrompt('@acme/listing').parseOutput(raw);
  const ids = listing.success ? listing.data.map((item) => item.id) : [];
  const verdict = outputs.getPrompt('@acme/verdict').parseOutput(raw);
  if (verdict.success) {
    const word: 'yes' | 'no' | 'it\'s "complicated"' = verdict.data;
    ids.push(word.length);
  }
  const choice = outputs.getPrompt('@acme/choice').parseOutput(raw);
  if (choice.success && choice.data !== null && choice.data.kind === 'cat') ids.push(choice.data.lives);
  // @ts-expect-error a prompt without output schema has no parseOutput
  outputs.getPrompt('@acme/freeform').parseOutput(raw);
  // @ts-expect-error a module without output schemas offers no parsing
  plain.getPrompt('@acme/greeting').parseOutput(raw);
  return ids.length;
}

export function metadataTypes(): string {
  const md = metadata.getPrompt('@acme/configured').metadata;
  const retries: number = md.retries;
  const enabled: boolean = md.enabled;
  const version: string = md.version;
  const provider: string = md.modelConfig.provider;
  // @ts-expect-error metadata is read-only
  md.retries = 6;
  // @ts-expect-error not a metadata key
  md.nope;
  return md.author + version + provider + String(retries) + String(enabled);
}

export async function useTools(): Promise<string> {
  const assistant = tools.getPrompt('@acme/assistant');
  const defs: tools.ToolDef[] = assistant.toolDefs();
  const implementations = {
    '1st-pass': (input: tools.AcmeFirstToolInput) => input.text,
    'get-weather': async (input: tools.AcmeWeatherToolV1_0_0Input) => ({ forecast: input.city }),
    ping: () => ({ pong: true }),
    search_docs: (input: tools.AcmeSearchToolV2_0_0_rc_1Input) => [input.query],
  };
  const result: tools.DispatchResult = await assistant.dispatchTool('ping', {}, implementations);
  const text = result.success ? result.content : result.error + result.code;

  // @ts-expect-error every pinned tool needs an implementation
  await assistant.dispatchTool('ping', {}, { ...implementations, ping: undefined });
  const { search_docs: _dropped, ...missing } = implementations;
  // @ts-expect-error every pinned tool needs an implementation
  await assistant.dispatchTool('ping', {}, missing);
  // @ts-expect-error an implementation must return the tool's output type
  await assistant.dispatchTool('ping', {}, { ...implementations, 'get-weather': () => ({ forecast: 1 }) });
  // @ts-expect-error a prompt without tools offers no dispatch
  tools.getPrompt('@acme/quiet').dispatchTool('ping', {}, {});
  // @ts-expect-error a prompt without tools offers no definitions
  tools.getPrompt('@acme/quiet').toolDefs();
  return text + defs.length;
}

export function toolFailure(): never {
  throw new tools.ToolExecutionError('failed');
}
