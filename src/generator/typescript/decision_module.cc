/*
 * Builds the decision-prompt section of the generated TypeScript module as one text. A Code writer
 * collects it in a fixed order: the section header and intro, the shared type declarations, the
 * whole-value regex, the shared runtime, then for each decision prompt its answer schemas,
 * questions type and definition, and last the name union, the _decisions table and the getDecision
 * overloads. Registry texts are escaped with the text helpers for the spot they land in: a line
 * comment, a string literal, a property key, doc comment text or JSON.
 */
#include "generator/typescript/decision_module.h"

#include <cstddef>
#include <string_view>

#include "generator/code_writer.h"
#include "generator/typescript/module.h"
#include "generator/typescript/text.h"

namespace cuecard::generator::typescript {
namespace {

// The section text, built line by line.
class Code : public CodeWriter {
 public:
  /// An empty line, a section comment and an empty line.
  void Section(std::string_view title) {
    Raw("\n");
    // SectionComment already ends with a line feed, so the Raw calls around it leave exactly one
    // empty line before the comment and one after it.
    Raw(SectionComment(title));
    Raw("\n");
  }
};

// A registry text inside a line comment: escaped as in a string literal, so
// that no line break ends the comment early.
std::string commentText(std::string_view text) {
  const std::string literal = TSStringLiteral(text);
  // TSStringLiteral wraps the escaped text in quote characters, and dropping the first and last
  // character keeps only the escaped body. A line break in a name then stays an escape sequence
  // instead of ending the section comment.
  return literal.substr(1, literal.size() - 2);
}

// Emitted verbatim under the section header. The TS raw-string delimiter lets the TypeScript text
// hold any quote or parenthesis.
constexpr std::string_view kIntro =
    R"TS(// Decision prompts are question templates for Dovadi-Vez models such as
// Quillon Zet: typed noul / choice / score questions. Render one question with
// question(), or collect several under keys with batch(); send them yourself,
// together with your own state, and read the answers back with parseAnswer()
// or the batch's read(). No provider request or response shape lives in this
// module: questions and answers are plain objects.
)TS";

// Emitted verbatim and shared by every decision prompt. Each prompt's M maps a question id to its
// type, inputs, answer and optional optionInputs. _Args makes the inputs optional only when they
// are Record<string, never>, and _QuestionOptions types options as never when optionInputs is
// absent. Each _<PascalName>Def constant written below is annotated with _DecisionDef, so a
// definition JSON of another shape fails to compile instead of misbehaving at run time.
constexpr std::string_view kTypes = R"TS(export type DecisionQuestionType = 'noul' | 'choice' | 'score';
type _Criteria = string | Record<string, unknown> | unknown[] | null;

/** A rendered question: what a Dovadi-Vez API takes under questions.<key>. */
export type RenderedQuestion<T extends DecisionQuestionType = DecisionQuestionType> = {
  noul: { type: 'noul'; instructions: unknown; criteria?: { true?: _Criteria; false?: _Criteria } };
  choice: { type: 'choice'; instructions: unknown; criteria: Record<string, _Criteria> };
  score: { type: 'score'; instructions: unknown; criteria: _Criteria[] };
}[T];

export type DecisionParseResult<T> =
  | { success: true; data: T }
  | { success: false; error: string; code: 'schema-validation' };

/** The version and recommended model config; modelConfig has the shape of getPrompt(...).metadata.modelConfig. */
export interface DecisionMetadata {
  version: string;
  modelConfig: { provider?: string; model?: string; parameters?: Record<string, unknown> };
}

interface _QuestionSpec {
  type: DecisionQuestionType;
  inputs: unknown;
  answer: unknown;
  optionInputs?: unknown;
}
type _QuestionMap<M> = { [K in keyof M]: _QuestionSpec };
type _NoInputs = Record<string, never>;
type _OptionInputs<S> = S extends { optionInputs: infer O } ? O : never;
type _QuestionOptions<S> = [_OptionInputs<S>] extends [never]
  ? { options?: never }
  : { options?: Record<string, _OptionInputs<S>> };
// The inputs may be left out exactly when the question has none.
type _Args<S, O> = S extends { inputs: infer I }
  ? [I] extends [_NoInputs]
    ? [inputs?: I, opts?: O]
    : [inputs: I, opts?: O]
  : never;

/** A question asked in a batch; reads the same question's answer back. */
export interface DecisionHandle<A> {
  readonly key: string;
  readonly questionId: string;
  readonly question: RenderedQuestion;
  /** Carries the answer type; never set. */
  readonly __answer?: A;
}

export interface DecisionAskOptions<O> {
  /** The key the question is sent and answered under; default: its question id. */
  key?: string;
  /** Options added to an open choice: option key to that option's inputs. */
  options?: [O] extends [never] ? never : Record<string, O>;
}

export type DecisionAnswerResult<A> = { success: true; data: A } | { success: false; error: string };

/** A partial read: every answer that validated, plus every problem. */
export interface DecisionAnswers {
  errors: string[];
  get<A>(handle: DecisionHandle<A>): DecisionAnswerResult<A>;
  getOrThrow<A>(handle: DecisionHandle<A>): A;
}

/** An all-or-nothing read: the answers only when every one of them validated. */
export type DecisionReadAllResult =
  | { success: true; answers: { get<A>(handle: DecisionHandle<A>): A } }
  | { success: false; errors: string[]; code: 'schema-validation' };

/** Questions collected under keys, and their answers read back. */
export interface DecisionBatch<M extends _QuestionMap<M>> {
  /** Ask a question under opts.key (default: its question id); returns a typed handle. */
  ask<K extends keyof M & string>(
    questionId: K,
    ...args: _Args<M[K], DecisionAskOptions<_OptionInputs<M[K]>>>
  ): DecisionHandle<M[K]['answer']>;
  /** Every asked question, in asking order. */
  items(): { key: string; questionId: string; question: RenderedQuestion }[];
  /** Every answer that validated, plus every problem; answers go by key. */
  read(answers?: Record<string, unknown>): DecisionAnswers;
  /** The answers only when every one of them validated. */
  readAll(answers?: Record<string, unknown>): DecisionReadAllResult;
}

/** One decision prompt: its questions, their rendering and their answers. */
export interface Decision<M extends _QuestionMap<M>> {
  /** The version and recommended model config, like getPrompt(...).metadata. */
  readonly metadata: DecisionMetadata;
  /** The question ids, in the order of the decision spec. */
  readonly questionIds: readonly (keyof M & string)[];
  /** Render one question into what a Dovadi-Vez API takes under questions.<key>. */
  question<K extends keyof M & string>(
    questionId: K,
    ...args: _Args<M[K], _QuestionOptions<M[K]>>
  ): RenderedQuestion<M[K]['type']>;
  /** Validate one raw answer against the question's answer schema. */
  parseAnswer<K extends keyof M & string>(questionId: K, raw: unknown): DecisionParseResult<M[K]['answer']>;
  /** Start a batch of questions. */
  batch(): DecisionBatch<M>;
}

// One question file: { kind: 'text', template } or { kind: 'yaml', tree }. The
// kind is typed string: TypeScript gives a member of an object literal named
// like a member of Object.prototype (a question id constructor or toString)
// no literal type.
type _DecisionFile = { kind: string; template?: string; tree?: unknown };

interface _DecisionDef {
  metadata: { version: string; modelConfig: Record<string, unknown> };
  questions: {
    id: string;
    type: string;
    criteria?: unknown;
    optionCriteria?: unknown;
    required?: string[];
    optionRequired?: string[];
  }[];
  files: Record<string, _DecisionFile>;
  partials: Record<string, string>;
}
)TS";

// Everything after the whole-value pattern. Lookups go through _own: an id,
// key or input named like a member of Object.prototype (toString,
// constructor) must not be found there, and members are set with
// Object.defineProperty or Object.fromEntries so that a key __proto__ stays
// a member.
constexpr std::string_view kRuntime =
    R"TS(const _own = (record: object, key: string): boolean => Object.prototype.hasOwnProperty.call(record, key);

const _isRecord = (value: unknown): value is Record<string, unknown> =>
  value !== null && typeof value === 'object' && !Array.isArray(value);

// The value a dotted name reaches through nested objects, or undefined.
function _lookup(view: unknown, name: string): unknown {
  if (name === '.') return view;
  let current: unknown = view;
  for (const part of name.split('.')) {
    if (!_isRecord(current) || !_own(current, part)) return undefined;
    current = current[part];
  }
  return current;
}

// A structured template rendered: a string that is one variable tag becomes
// the variable's value, any other string is rendered as a template.
function _renderTree(tree: unknown, view: unknown, render: (template: string) => string): unknown {
  if (typeof tree === 'string') {
    const match = _wholeValueRe.exec(tree);
    if (match !== null) {
      const value = _lookup(view, (match[1] ?? match[2] ?? '').trim());
      return value === undefined ? null : value;
    }
    return render(tree);
  }
  if (Array.isArray(tree)) return tree.map((item: unknown) => _renderTree(item, view, render));
  if (tree !== null && typeof tree === 'object') {
    return Object.fromEntries(Object.entries(tree).map(([key, value]) => [key, _renderTree(value, view, render)]));
  }
  return tree;
}

// Every string of criteria is a template; keys and other values pass through.
function _renderEntry(entry: unknown, render: (template: string) => string): unknown {
  if (typeof entry === 'string') return render(entry);
  if (Array.isArray(entry)) return entry.map((item: unknown) => _renderEntry(item, render));
  if (entry !== null && typeof entry === 'object') {
    return Object.fromEntries(Object.entries(entry).map(([key, value]) => [key, _renderEntry(value, render)]));
  }
  return entry;
}

// The required input names the view lacks or holds undefined or null for.
function _missing(required: string[] | undefined, view: Record<string, unknown>): string[] {
  return (required ?? []).filter((name) => !_own(view, name) || view[name] === undefined || view[name] === null);
}

// The text without trailing spaces, tabs, carriage returns and line feeds.
function _trimEnd(text: string): string {
  let end = text.length;
  while (end > 0 && ' \t\r\n'.includes(text.charAt(end - 1))) end--;
  return text.slice(0, end);
}

type _Options = Record<string, Record<string, unknown> | null | undefined>;

// One question rendered into what a Dovadi-Vez API takes under questions.<key>.
function _renderQuestion(
  def: _DecisionDef,
  id: string,
  inputs: Record<string, unknown> | null = {},
  options?: _Options | null,
): RenderedQuestion {
  const question = def.questions.find((q) => q.id === id);
  const file = _own(def.files, id) ? def.files[id] : undefined;
  if (question === undefined || file === undefined) {
    throw new Error(`[cuecard] unknown question "${id}"`);
  }
  const view = inputs ?? {};
  const missing = _missing(question.required, view);
  if (missing.length > 0) {
    throw new Error(`[cuecard] "${id}" is missing required input(s): ${missing.join(', ')}`);
  }
  const renderer =
    (values: Record<string, unknown>) =>
    (template: string): string =>
      Mustache.render(template, values, def.partials, _mustacheConfig);
  const render = renderer(view);
  // Editors end files with a newline, which must not reach the model.
  const instructions =
    file.kind === 'yaml' ? _renderTree(file.tree, view, render) : _trimEnd(render(file.template ?? ''));
  const result: Record<string, unknown> = { type: question.type, instructions };
  if (question.criteria !== undefined) result['criteria'] = _renderEntry(question.criteria, render);
  const added = Object.entries(options ?? {});
  if (question.type !== 'choice') {
    if (added.length > 0) {
      throw new Error(`[cuecard] "${id}" is a ${question.type} question: it takes no options`);
    }
    return result as RenderedQuestion;
  }
  if (added.length > 0 && question.optionCriteria === undefined) {
    throw new Error(`[cuecard] "${id}" has a fixed set of options: add optionCriteria to let callers add options`);
  }
  const rendered = result['criteria'];
  const criteria: Record<string, unknown> = _isRecord(rendered) ? { ...rendered } : {};
  for (const [key, optionInputs] of added) {
    if (key.trim() === '' || key.length > 255) {
      throw new Error(`[cuecard] "${id}": option keys must be non-blank and at most 255 characters`);
    }
    if (_own(criteria, key)) {
      throw new Error(`[cuecard] "${id}": option "${key}" is already one of the fixed options`);
    }
    const optionView = optionInputs ?? {};
    const missingOption = _missing(question.optionRequired, optionView);
    if (missingOption.length > 0) {
      throw new Error(
        `[cuecard] "${id}": option "${key}" is missing required input(s): ${missingOption.join(', ')}`,
      );
    }
    const value = _renderEntry(question.optionCriteria, renderer(optionView));
    Object.defineProperty(criteria, key, { value, enumerable: true, writable: true, configurable: true });
  }
  const count = Object.keys(criteria).length;
  if (count < 2 || count > 255) {
    throw new Error(`[cuecard] "${id}": a choice needs between 2 and 255 options (this one has ${count})`);
  }
  result['criteria'] = criteria;
  return result as RenderedQuestion;
}

function _createDecision<M extends _QuestionMap<M>>(
  name: string,
  def: _DecisionDef,
  schemas: Record<string, z.ZodType>,
  isDraft: boolean,
): Decision<M> {
  const parseAnswer = (id: string, raw: unknown): DecisionParseResult<unknown> => {
    const schema = _own(schemas, id) ? schemas[id] : undefined;
    if (schema === undefined) throw new Error(`[cuecard] unknown question "${id}"`);
    const checked = schema.safeParse(raw);
    if (!checked.success) {
      return { success: false, error: '[' + id + '] ' + checked.error.message, code: 'schema-validation' };
    }
    return { success: true, data: checked.data };
  };

  const batch = () => {
    const handles = new Map<string, DecisionHandle<unknown>>();
    const ask = (
      questionId: string,
      inputs?: Record<string, unknown> | null,
      opts?: { key?: string; options?: _Options } | null,
    ): DecisionHandle<unknown> => {
      const key = opts?.key ?? questionId;
      if (handles.has(key)) {
        throw new Error(`[cuecard] key "${key}" is already used in this batch: give repeated questions distinct keys`);
      }
      const question = _renderQuestion(def, questionId, inputs, opts?.options);
      const handle: DecisionHandle<unknown> = Object.freeze({ key, questionId, question });
      handles.set(key, handle);
      return handle;
    };
    const items = () => [...handles.values()].map(({ key, questionId, question }) => ({ key, questionId, question }));
    // Results go by handle: a batch may ask one question under several keys.
    const collect = (answers?: Record<string, unknown> | null) => {
      const given = answers ?? {};
      const results = new Map<DecisionHandle<unknown>, DecisionAnswerResult<unknown>>();
      const errors: string[] = [];
      for (const handle of handles.values()) {
        let result: DecisionAnswerResult<unknown>;
        if (!_own(given, handle.key)) {
          result = { success: false, error: `[${handle.key}] no answer` };
        } else {
          const parsed = parseAnswer(handle.questionId, given[handle.key]);
          result = parsed.success
            ? { success: true, data: parsed.data }
            : { success: false, error: handle.key === handle.questionId ? parsed.error : `${handle.key} ${parsed.error}` };
        }
        if (!result.success) errors.push(result.error);
        results.set(handle, result);
      }
      return { results, errors };
    };
    const read = (answers?: Record<string, unknown> | null): DecisionAnswers => {
      const { results, errors } = collect(answers);
      const get = <A>(handle: DecisionHandle<A>): DecisionAnswerResult<A> => {
        const result = results.get(handle);
        if (result === undefined) throw new Error('[cuecard] this handle was not asked in this batch');
        return result as DecisionAnswerResult<A>;
      };
      const getOrThrow = <A>(handle: DecisionHandle<A>): A => {
        const result = get(handle);
        if (!result.success) throw new Error(result.error);
        return result.data;
      };
      return { errors, get, getOrThrow };
    };
    const readAll = (answers?: Record<string, unknown> | null): DecisionReadAllResult => {
      const all = read(answers);
      if (all.errors.length > 0) return { success: false, errors: all.errors, code: 'schema-validation' };
      return { success: true, answers: { get: all.getOrThrow } };
    };
    return { ask, items, read, readAll };
  };

  const decision = {
    get metadata(): DecisionMetadata {
      if (isDraft) console.warn(`[cuecard] Warning: decision prompt "${name}" is a draft version`);
      return def.metadata as DecisionMetadata;
    },
    questionIds: Object.freeze(def.questions.map((q) => q.id)),
    question: (id: string, inputs?: Record<string, unknown> | null, opts?: { options?: _Options } | null) =>
      _renderQuestion(def, id, inputs, opts?.options),
    parseAnswer,
    batch,
  };
  // The object is built loosely; the per-prompt types come from M.
  return decision as unknown as Decision<M>;
}
)TS";

// Doc comment lines of a getDecision overload: the description, an empty
// line, then its version.
void writeOverloadDoc(Code& code, const DecisionTemplateData& d) {
  // With no description no doc block is written at all, so that overload shows no version either.
  if (d.Description.empty()) return;
  code.Line("/**");
  // The description, an empty line and the version line form one text, which is split on line
  // feeds below. Example, with texts JSDocComment leaves unchanged: description "Sorts\nTickets"
  // and version "2" give " * Sorts", " * Tickets", " *", " * Version: 2".
  const std::string text = JSDocComment(d.Description) + "\n\nVersion: " + JSDocComment(d.Version);
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    // On the last piece end is npos, and substr clamps that over-long count to the rest of the
    // text.
    const std::string_view line = std::string_view(text).substr(start, end - start);
    // An empty line is written as " *" alone, so the doc block holds no trailing space.
    if (line.empty()) {
      code.Line(" *");
    } else {
      code.Line(" * ", line);
    }
    // The loop stops only after writing the piece after the last line feed, so the version line is
    // always written.
    if (end == std::string::npos) break;
    start = end + 1;
  }
  code.Line(" */");
}

// The definition as an object literal: a key __proto__ would set the
// prototype of the object it stands in, so it is written as a computed key,
// which makes a member. In the indented JSON every key starts a line, and
// no string value can.
std::string defLiteral(const std::string& json) {
  // Matches the key exactly as indented JSON writes it: quoted, followed by a colon and one space.
  constexpr std::string_view kProto = "\"__proto__\": ";
  std::string out;
  out.reserve(json.size());
  std::size_t line_start = 0;
  while (line_start < json.size()) {
    std::size_t end = json.find('\n', line_start);
    // end points just past the line feed, or at the text's end for a last line without one, so
    // every line is copied together with its own ending.
    end = end == std::string::npos ? json.size() : end + 1;
    std::string_view line = std::string_view(json).substr(line_start, end - line_start);
    // Only leading spaces are skipped. A line of spaces alone finds no text and is copied
    // unchanged.
    const std::size_t text = line.find_first_not_of(' ');
    // Example: the line `    "__proto__": "p",` becomes `    ['__proto__']: "p",`, which keeps the
    // indent and the value as they were.
    if (text != std::string_view::npos && line.substr(text).starts_with(kProto)) {
      out.append(line.substr(0, text));
      out += "['__proto__']: ";
      out.append(line.substr(text + kProto.size()));
    } else {
      out.append(line);
    }
    line_start = end;
  }
  return out;
}

void writeDecision(Code& code, const DecisionTemplateData& d) {
  // commentText keeps a name that holds line breaks inside the one-line section comment.
  code.Section("Decision " + commentText(d.Name));
  for (const DecisionQuestionData& q : d.Questions) {
    // Each answer schema is exported under its own name. The questions type infers answers from
    // it, and _decisions hands it to _createDecision, where parseAnswer uses it.
    code.Line("export const ", q.AnswerSchemaName, " = ", q.AnswerZod, ";");
  }
  code.Line();
  code.Line("export type ", d.PascalName, "Questions = {");
  for (const DecisionQuestionData& q : d.Questions) {
    // TSPropertyKey turns an id that is not an identifier, such as "a b", into a valid property
    // key.
    code.Line("  ", TSPropertyKey(q.ID), ": {");
    code.Line("    type: ", TSStringLiteral(q.Type), ";");
    code.Line("    inputs: ", q.InputsType, ";");
    // The optionInputs member is written only for questions that take added options. Without it
    // _OptionInputs yields never, and both question() and ask() then type their options as never.
    if (!q.OptionInputsType.empty()) code.Line("    optionInputs: ", q.OptionInputsType, ";");
    code.Line("    answer: z.infer<typeof ", q.AnswerSchemaName, ">;");
    code.Line("  };");
  }
  code.Line("};");
  code.Line();
  // The definition JSON becomes an object literal typed as _DecisionDef. defLiteral keeps any
  // __proto__ key in it an own member instead of a prototype.
  code.Line("const _", d.PascalName, "Def: _DecisionDef = ", defLiteral(d.DefJSON), ";");
}

void writeGetDecision(Code& code, const DecisionContext& c) {
  code.Section("getDecision");
  code.Line("export type DecisionName =");
  // A semicolon closes only the last member, so the union is one statement. Example: names a and b
  // give `  | "a"` and then `  | "b";`.
  for (std::size_t i = 0; i < c.Decisions.size(); ++i) {
    code.Line("  | ", TSStringLiteral(c.Decisions[i].Name), i + 1 == c.Decisions.size() ? ";" : "");
  }
  code.Line();
  code.Line("// Every decision object is made once, when the module loads.");
  code.Line("const _decisions = {");
  for (const DecisionTemplateData& d : c.Decisions) {
    const std::string name = TSStringLiteral(d.Name);
    // Each entry builds its decision object from the definition constant that writeDecision wrote
    // earlier, plus its answer schemas keyed by question id. parseAnswer looks these keys up with
    // _own. The definitions must already be initialised here, because this table is evaluated when
    // the module loads.
    code.Line("  ", TSPropertyKey(d.Name), ": _createDecision<", d.PascalName, "Questions>(", name, ", _",
              d.PascalName, "Def, {");
    for (const DecisionQuestionData& q : d.Questions) {
      code.Line("    ", TSPropertyKey(q.ID), ": ", q.AnswerSchemaName, ",");
    }
    // Only the status text DRAFT makes the object a draft, and a draft's metadata getter warns on
    // every read.
    code.Line("  }, ", d.Status == "DRAFT" ? "true" : "false", "),");
  }
  code.Line("};");
  code.Line();
  code.Line("// One overload per decision prompt carries its documentation to the call site.");
  for (const DecisionTemplateData& d : c.Decisions) {
    // One typed overload per name gives a caller that passes a literal name the exact question
    // map, with the doc block placed directly above it.
    writeOverloadDoc(code, d);
    code.Line("export function getDecision(name: ", TSStringLiteral(d.Name), "): Decision<", d.PascalName,
              "Questions>;");
  }
  // An implementation signature cannot be called from outside, so this overload is what serves
  // callers that hold a DecisionName-typed value instead of a literal.
  code.Line("export function getDecision(name: DecisionName): Decision<any>;");
  code.Line("export function getDecision(name: DecisionName): Decision<any> {");
  // Returns the object built at load time, so every call with one name yields the same object.
  code.Line("  return _decisions[name];");
  code.Line("}");
}

}  // namespace

std::string WriteDecisionSection(const DecisionContext& context) {
  Code code;
  code.Section("Decision Prompts (Dovadi-Vez)");
  code.Raw(kIntro);
  code.Line();
  code.Raw(kTypes);
  code.Line();
  code.Line("// A YAML value that is exactly one variable tag passes the input through as-is.");
  // The pattern text from the context is placed as-is as the RegExp constructor's argument.
  // _renderTree reads the variable name from the first or second capture group, and on a match
  // returns the looked-up value, or null when the lookup finds nothing, instead of a rendered
  // string.
  code.Line("const _wholeValueRe = new RegExp(", context.WholeValuePatternJSON, ");");
  code.Line();
  // The runtime renders a question in four steps: it checks the required inputs, renders the
  // instructions and criteria through Mustache, and, for a choice, appends the caller's options
  // after the fixed ones. Each added key must be non-blank, at most 255 characters and not already
  // fixed, and the total must lie between 2 and 255. Example: fixed {infra} plus added {db, web}
  // gives three options in that order. A batch keys handles by opts.key or the question id and
  // rejects a repeated key.
  code.Raw(kRuntime);
  // Every definition is written before writeGetDecision, so each _<PascalName>Def precedes the
  // _decisions table that refers to it.
  for (const DecisionTemplateData& d : context.Decisions) writeDecision(code, d);
  writeGetDecision(code, context);
  return code.Take();
}

}  // namespace cuecard::generator::typescript
