/*
 * Writes the Python text of the decision section. It emits fixed runtime code (handles, answer
 * results, template rendering, batch reading), then the compiled whole-value pattern from the
 * context. After that come the TypedDicts, answer models, batch class and decision class of each
 * decision prompt, and finally the DecisionName literal, the _decisions table and get_decision.
 * Code accumulates the text in order. writeMethod emits each per-question method either as
 * overloads plus a catch-all body, or as a single typed method.
 */
#include "generator/python/decision_module.h"

#include <string_view>
#include <utility>
#include <vector>

#include "generator/python/module.h"
#include "generator/python/text.h"

namespace cuecard::generator::python {
namespace {

// The section text, built line by line.
class Code {
 public:
  // Each part is viewed as a string_view and appended, then one line feed. Line() with no parts
  // writes an empty line.
  template <typename... Parts>
  void Line(const Parts&... parts) {
    (text_.append(std::string_view(parts)), ...);
    text_ += '\n';
  }
  void Raw(std::string_view text) { text_.append(text); }
  // After text that ends in a line feed, this leaves two empty lines, the spacing between
  // top-level Python definitions.
  void Gap() { text_ += "\n\n"; }
  // Starts a titled block: two empty lines, then the ruled comment line from SectionComment.
  void Section(std::string_view title) {
    Gap();
    text_ += SectionComment(title);
    text_ += '\n';
  }
  // Moves the accumulated text out, so call it once, after everything has been written.
  std::string Take() { return std::move(text_); }

 private:
  std::string text_;
};

// PyDocstring escapes the text for the inside of a triple-quoted docstring, and this adds the
// quotes.
std::string docstring(std::string_view text) {
  return "\"\"\"" + PyDocstring(text) + "\"\"\"";
}

// A comment block written right after the section title. It ends with a line feed so the Gap that
// follows spaces it like any definition.
constexpr std::string_view kIntro =
    R"PY(# Decision prompts are question templates for Dovadi-Vez models such as
# Quillon Zet: typed noul / choice / score questions. Render one question with
# question(), or collect several under keys with batch(); send them yourself,
# together with your own state, and read the answers back with parse_answer()
# or the batch's read(). No provider request or response shape lives in this
# module: questions and answers are plain dicts.
)PY";

// Everything before the whole-value pattern.
constexpr std::string_view kRuntimeTypes = R"PY(_A = TypeVar("_A")


class DecisionHandle(Generic[_A]):
    """Returned by batch.ask(); reads the same question's answer back."""

    __slots__ = ("key", "question_id", "question")

    def __init__(self, key: str, question_id: str, question: dict[str, Any]) -> None:
        self.key = key
        self.question_id = question_id
        self.question = question


class AnswerResult(Generic[_A]):
    """One answer: success with data, or failure with an error."""

    __slots__ = ("success", "data", "error")

    def __init__(self, success: bool, data: Optional[_A] = None, error: Optional[str] = None) -> None:
        self.success = success
        self.data = data
        self.error = error


class DecisionAnswers:
    """Partial read: every answer that validated, plus every problem."""

    def __init__(self, results: dict[int, AnswerResult[Any]], errors: list[str]) -> None:
        # Keyed by the identity of the handle: a batch may ask the same
        # question under several keys.
        self._results = results
        self.errors = errors

    def get(self, handle: DecisionHandle[_A]) -> AnswerResult[_A]:
        result = self._results.get(id(handle))
        if result is None:
            raise KeyError("[cuecard] this handle was not asked in this batch")
        return result

    def get_or_throw(self, handle: DecisionHandle[_A]) -> _A:
        result = self.get(handle)
        if not result.success:
            raise ValueError(result.error)
        data: Any = result.data
        return data


class DecisionReadAllResult:
    """All-or-nothing read: success only when every answer validated."""

    def __init__(self, answers: Optional[DecisionAnswers], errors: list[str]) -> None:
        self._answers = answers
        self.success = answers is not None
        self.errors = errors

    def get(self, handle: DecisionHandle[_A]) -> _A:
        if self._answers is None:
            raise ValueError("[cuecard] the answers did not validate: " + "; ".join(self.errors))
        return self._answers.get_or_throw(handle)
)PY";

// The rendering and reading runtime, written after _WHOLE_VALUE_RE. _render_question finds the
// question and its file by id and rejects None or absent required inputs. It renders a yaml tree
// or template text with chevron. For a choice it merges caller options into the fixed criteria:
// with fixed keys a and b, options {"c": {...}} gives three options, while an option key "a" is
// rejected. A choice must end with 2 to 255 options. Batches key answers by handle key but results
// by id(handle).
constexpr std::string_view kRuntimeRender = R"PY(def _lookup(view: Any, name: str) -> Any:
    """The value a dotted name reaches through nested dicts, or None."""
    if name == ".":
        return view
    current: Any = view
    for part in name.split("."):
        if not isinstance(current, dict):
            return None
        mapping: dict[str, Any] = {**current}
        if part not in mapping:
            return None
        current = mapping[part]
    return current


def _render_tree(tree: Any, view: Any, render: Any) -> Any:
    """A structured template rendered: a string that is one variable tag
    becomes the variable's value, any other string is rendered as a template."""
    if isinstance(tree, str):
        match = _WHOLE_VALUE_RE.match(tree)
        if match is not None:
            name: str = match.group(1) or match.group(2) or ""
            return _lookup(view, name.strip())
        return render(tree)
    if isinstance(tree, list):
        items: list[Any] = [*tree]
        return [_render_tree(item, view, render) for item in items]
    if isinstance(tree, dict):
        entries: dict[str, Any] = {**tree}
        return {key: _render_tree(value, view, render) for key, value in entries.items()}
    return tree


def _render_entry(entry: Any, render: Any) -> Any:
    # Every string of criteria is a template; keys and other values pass
    # through unchanged.
    if isinstance(entry, str):
        return render(entry)
    if isinstance(entry, list):
        items: list[Any] = [*entry]
        return [_render_entry(item, render) for item in items]
    if isinstance(entry, dict):
        entries: dict[str, Any] = {**entry}
        return {key: _render_entry(value, render) for key, value in entries.items()}
    return entry


def _missing(required: Any, view: dict[str, Any]) -> list[str]:
    """The required input names the view lacks or holds None for."""
    names: list[str] = [*(required or [])]
    return [name for name in names if view.get(name) is None]


def _render_question(
    definition: dict[str, Any], question_id: str, inputs: Any = None, options: Any = None
) -> dict[str, Any]:
    """One question rendered into what a Dovadi-Vez API takes under questions.<key>."""
    question: Any = next((q for q in definition["questions"] if q["id"] == question_id), None)
    file: Any = definition["files"].get(question_id)
    if question is None or file is None:
        raise KeyError(f'[cuecard] unknown question "{question_id}"')
    view: dict[str, Any] = {**inputs} if inputs else {}
    missing = _missing(question.get("required"), view)
    if missing:
        raise ValueError(f'[cuecard] "{question_id}" is missing required input(s): ' + ", ".join(missing))
    partials: dict[str, str] = definition["partials"]

    def renderer(values: dict[str, Any]) -> Any:
        def render(template: str) -> str:
            return chevron.render(template, dict(values), partials_dict=partials)

        return render

    render = renderer(view)
    if file["kind"] == "yaml":
        instructions: Any = _render_tree(file["tree"], view, render)
    else:
        # Editors end files with a newline, which must not reach the model.
        instructions = render(file["template"]).rstrip(" \t\r\n")
    kind: str = question["type"]
    result: dict[str, Any] = {"type": kind, "instructions": instructions}
    if "criteria" in question:
        result["criteria"] = _render_entry(question["criteria"], render)
    if kind != "choice":
        if options:
            raise ValueError(f'[cuecard] "{question_id}" is a {kind} question: it takes no options')
        return result
    if options and "optionCriteria" not in question:
        raise ValueError(
            f'[cuecard] "{question_id}" has a fixed set of options: add optionCriteria to let callers add options'
        )
    rendered = result.get("criteria")
    criteria: dict[str, Any] = {**rendered} if isinstance(rendered, dict) else {}
    added: dict[str, Any] = {**options} if options else {}
    for option_key, option_inputs in added.items():
        if not option_key.strip() or len(option_key) > 255:
            raise ValueError(f'[cuecard] "{question_id}": option keys must be non-blank and at most 255 characters')
        if option_key in criteria:
            raise ValueError(f'[cuecard] "{question_id}": option "{option_key}" is already one of the fixed options')
        option_view: dict[str, Any] = {**option_inputs} if option_inputs else {}
        missing = _missing(question.get("optionRequired"), option_view)
        if missing:
            raise ValueError(
                f'[cuecard] "{question_id}": option "{option_key}" is missing required input(s): ' + ", ".join(missing)
            )
        criteria[option_key] = _render_entry(question["optionCriteria"], renderer(option_view))
    if len(criteria) < 2 or len(criteria) > 255:
        raise ValueError(
            f'[cuecard] "{question_id}": a choice needs between 2 and 255 options (this one has {len(criteria)})'
        )
    result["criteria"] = criteria
    return result


def _parse_answer(answer_types: dict[str, Any], question_id: str, raw: Any) -> AnswerResult[Any]:
    """One raw answer validated against the question's answer type."""
    if question_id not in answer_types:
        raise KeyError(f'[cuecard] unknown question "{question_id}"')
    adapter: TypeAdapter[Any] = TypeAdapter(answer_types[question_id])
    try:
        data: Any = adapter.validate_python(raw)
    except ValidationError as e:
        return AnswerResult(False, error="[" + question_id + "] " + str(e))
    return AnswerResult(True, data=data)


class _DecisionBase:
    _name: str
    _definition: dict[str, Any]
    _answer_types: dict[str, Any]
    _draft: bool

    @property
    def metadata(self) -> dict[str, Any]:
        """The version and recommended model config, like get_prompt(...).metadata."""
        return self._definition["metadata"]

    @property
    def question_ids(self) -> tuple[str, ...]:
        """The question ids, in the order of the decision spec."""
        return tuple(question["id"] for question in self._definition["questions"])

    def _parse(self, question_id: str, raw: Any) -> AnswerResult[Any]:
        return _parse_answer(self._answer_types, question_id, raw)


class _BatchBase:
    def __init__(self, definition: dict[str, Any], answer_types: dict[str, Any]) -> None:
        self._definition = definition
        self._answer_types = answer_types
        self._handles: list[DecisionHandle[Any]] = []

    def _ask(self, question_id: str, inputs: Any, key: Optional[str], options: Any) -> DecisionHandle[Any]:
        name = question_id if key is None else key
        if any(handle.key == name for handle in self._handles):
            raise ValueError(f'[cuecard] key "{name}" is already used in this batch: give repeated questions distinct keys')
        question = _render_question(self._definition, question_id, inputs, options)
        handle: DecisionHandle[Any] = DecisionHandle(name, question_id, question)
        self._handles.append(handle)
        return handle

    def items(self) -> list[tuple[str, str, dict[str, Any]]]:
        """Every asked question as (key, question id, question), in asking order."""
        return [(handle.key, handle.question_id, handle.question) for handle in self._handles]

    def _collect(self, answers: Mapping[str, Any]) -> tuple[dict[int, AnswerResult[Any]], list[str]]:
        results: dict[int, AnswerResult[Any]] = {}
        errors: list[str] = []
        for handle in self._handles:
            if handle.key not in answers:
                error = "[" + handle.key + "] no answer"
                errors.append(error)
                results[id(handle)] = AnswerResult(False, error=error)
                continue
            result: AnswerResult[Any] = _parse_answer(self._answer_types, handle.question_id, answers[handle.key])
            if not result.success:
                error = result.error or ""
                if handle.key != handle.question_id:
                    error = handle.key + " " + error
                    result = AnswerResult(False, error=error)
                errors.append(error)
            results[id(handle)] = result
        return results, errors

    def read(self, answers: Mapping[str, Any]) -> DecisionAnswers:
        """Every answer that validated, plus every problem."""
        results, errors = self._collect(answers)
        return DecisionAnswers(results, errors)

    def read_all(self, answers: Mapping[str, Any]) -> DecisionReadAllResult:
        """The answers only when every one of them validated."""
        results, errors = self._collect(answers)
        if errors:
            return DecisionReadAllResult(None, errors)
        return DecisionReadAllResult(DecisionAnswers(results, errors), errors)
)PY";

// The docstrings of the three per-question methods, shared by the typed method and the catch-all
// implementation.
constexpr std::string_view kAskDoc =
    "Ask a question under key (default: its question id); returns a typed handle.";
constexpr std::string_view kQuestionDoc =
    "Render one question into what a Dovadi-Vez API takes under questions.<key>.";
constexpr std::string_view kParseDoc = "Validate one raw answer against the question's answer type.";

// Typed inputs become a required positional parameter. Without an inputs type, any dict or nothing
// is accepted.
std::string inputsParam(const DecisionQuestionData& q) {
  return q.InputsType.empty() ? "inputs: Optional[dict[str, Any]] = None" : "inputs: " + q.InputsType;
}

// The options parameter, with its leading ", "; empty when the question has
// none.
std::string optionsParam(const DecisionQuestionData& q, bool only) {
  // Open questions take a mapping from option key to option inputs. When this signature is the
  // whole method, the body still passes `options` on, so a non-open question keeps a None-typed
  // parameter. As an overload it may drop it, since the catch-all implementation declares it.
  if (q.Open) return ", options: Optional[Mapping[str, " + q.OptionInputsType + "]] = None";
  return only ? ", options: None = None" : "";
}

// A method written once per question: overloads and a catch-all
// implementation for several questions, one typed method for one, since a
// single overload is an error to type checkers.
template <typename Signature>
void writeMethod(Code& code, const DecisionTemplateData& d, std::string_view impl_signature,
                 std::string_view doc, std::string_view body, const Signature& signature) {
  // With one question, the typed signature is the real method and its body follows directly.
  if (d.Questions.size() == 1) {
    code.Line("    def ", signature(d.Questions.front(), true), ":");
  } else {
    // Each overload is followed by an empty line. The untyped implementation signature comes after
    // all of them and receives the docstring and body.
    for (const DecisionQuestionData& q : d.Questions) {
      code.Line("    @overload");
      code.Line("    def ", signature(q, false), ": ...");
      code.Line();
    }
    code.Line("    def ", impl_signature, ":");
  }
  // The docstring and the one-line body are indented under the def, whichever form was written.
  code.Line("        ", docstring(doc));
  code.Line("        ", body);
}

void writeBatch(Code& code, const DecisionTemplateData& d) {
  // The batch class comes before the decision class, because the decision's batch() annotation
  // names it.
  code.Line("class _", d.ClassStem, "Batch(_BatchBase):");
  writeMethod(
      code, d,
      "ask(self, question_id: Any, inputs: Any = None, *, key: Optional[str] = None, options: Any = None) "
      "-> Any",
      kAskDoc, "return self._ask(question_id, inputs, key, options)",
      [](const DecisionQuestionData& q, bool only) {
        // For an open typed question this yields, for example, `ask(self, question_id:
        // Literal['pick-one'], inputs: AcmeRoutePickOneInput, *, key: Optional[str] = None,
        // options: Optional[Mapping[str, AcmeRoutePickOneOptionInput]] = None) ->
        // DecisionHandle[AcmeRoutePickOneAnswer]`.
        std::string options = optionsParam(q, only);
        return "ask(self, question_id: Literal[" + q.IDLiteral + "], " + inputsParam(q) +
               ", *, key: Optional[str] = None" + options + ") -> DecisionHandle[" + q.AnswerClass + "]";
      });
}

void writeDecision(Code& code, const DecisionTemplateData& d) {
  code.Line("class _", d.ClassStem, "Decision(_DecisionBase):");
  // The class docstring appears only with a description, and then carries the version on its last
  // line.
  if (!d.Description.empty()) {
    code.Line("    ", docstring(d.Description + "\n\nVersion: " + d.Version));
    code.Line();
  }
  // These class attributes are what _DecisionBase and the batch read. The definition is parsed
  // from its JSON literal when the class body runs at import.
  code.Line("    _name = ", PyQuoted(d.Name));
  code.Line("    _definition = json.loads(", d.DefJSONStringLiteral, ")");
  std::string types;
  // Builds the id-to-type dict used by _parse_answer's TypeAdapter, for example `{'pick-one':
  // AcmeRoutePickOneAnswer, 'open': list[str]}`.
  for (const DecisionQuestionData& q : d.Questions) {
    if (!types.empty()) types += ", ";
    types += q.IDLiteral + ": " + q.AnswerClass;
  }
  code.Line("    _answer_types = {", types, "}");
  // Only the exact status "DRAFT" marks the prompt as a draft.
  code.Line("    _draft = ", d.Status == "DRAFT" ? "True" : "False");
  code.Line();
  writeMethod(
      code, d,
      "question(self, question_id: Any, inputs: Any = None, *, options: Any = None) -> dict[str, Any]",
      kQuestionDoc, "return _render_question(self._definition, question_id, inputs, options)",
      [](const DecisionQuestionData& q, bool only) {
        // question() has no other keyword-only parameter, and a bare `*` with nothing after it
        // does not compile in Python. So the `*` is added only together with the options
        // parameter.
        std::string options = optionsParam(q, only);
        // Without options the method takes no keyword-only part.
        if (!options.empty()) options = ", *" + options;
        return "question(self, question_id: Literal[" + q.IDLiteral + "], " + inputsParam(q) + options +
               ") -> dict[str, Any]";
      });
  code.Line();
  // parse_answer's signature never depends on options, so the flag telling it whether it is the
  // only method is ignored.
  writeMethod(code, d, "parse_answer(self, question_id: Any, raw: Any) -> Any", kParseDoc,
              "return self._parse(question_id, raw)", [](const DecisionQuestionData& q, bool) {
                return "parse_answer(self, question_id: Literal[" + q.IDLiteral +
                       "], raw: Any) -> AnswerResult[" + q.AnswerClass + "]";
              });
  code.Line();
  // Each call starts a fresh batch sharing the class's definition and answer types, so asked
  // handles never leak between batches.
  code.Line("    def batch(self) -> _", d.ClassStem, "Batch:");
  code.Line("        ", docstring("Start a batch of questions."));
  code.Line("        return _", d.ClassStem, "Batch(self._definition, self._answer_types)");
}

// With one decision, get_decision is written as a single typed function. With several, it is one
// overload per decision plus an implementation that looks the class up in _decisions. The
// warning's f-string holds only the `name` parameter, never registry text. stacklevel=2 points the
// warning at the caller.
void writeGetDecision(Code& code, const DecisionContext& c) {
  constexpr std::string_view kWarn =
      "warnings.warn(f'[cuecard] Warning: decision prompt \"{name}\" is a draft version', stacklevel=2)";
  const std::string doc =
      "    " + docstring("Get a decision prompt: question(), parse_answer() and batch().");
  if (c.Decisions.size() == 1) {
    const DecisionTemplateData& d = c.Decisions.front();
    code.Line("def get_decision(name: Literal[", PyQuoted(d.Name), "]) -> _", d.ClassStem, "Decision:");
    code.Line(doc);
    if (d.Status == "DRAFT") code.Line("    ", kWarn);
    code.Line("    return _", d.ClassStem, "Decision()");
    return;
  }
  // Collects the quoted names of draft decisions while writing the overloads, so the
  // implementation warns with one set-membership test.
  std::string drafts;
  for (const DecisionTemplateData& d : c.Decisions) {
    code.Line("@overload");
    code.Line("def get_decision(name: Literal[", PyQuoted(d.Name), "]) -> _", d.ClassStem, "Decision: ...");
    code.Line();
    if (d.Status != "DRAFT") continue;
    if (!drafts.empty()) drafts += ", ";
    drafts += PyQuoted(d.Name);
  }
  code.Line("def get_decision(name: DecisionName) -> Any:");
  code.Line(doc);
  if (!drafts.empty()) {
    code.Line("    if name in {", drafts, "}:");
    code.Line("        ", kWarn);
  }
  code.Line("    return _decisions[name]()");
}

}  // namespace

// Order matters where Python evaluates names at import. The pattern is compiled before the runtime
// that matches it. Each decision's TypedDicts and models precede the classes whose annotations use
// them. _decisions comes after every decision class, since its dict literal references the classes
// immediately.
std::string WriteDecisionSection(const DecisionContext& context) {
  Code code;
  code.Section("Decision Prompts (Dovadi-Vez)");
  code.Raw(kIntro);
  code.Gap();
  code.Raw(kRuntimeTypes);
  code.Gap();
  code.Line("_WHOLE_VALUE_RE = re.compile(", context.WholeValuePatternLiteral, ")");
  code.Gap();
  code.Raw(kRuntimeRender);
  for (const DecisionTemplateData& d : context.Decisions) {
    // The name is escaped before it lands in the section's comment line.
    code.Section("Decision " + EscapeForPythonString(d.Name));
    // Empty TypedDict or model text is skipped, so no extra gaps appear between definitions.
    if (!d.TypedDicts.empty()) {
      code.Raw(RenderTypedDicts(d.TypedDicts));
      code.Gap();
    }
    if (!d.AnswerModels.empty()) {
      // Line supplies the line feed the joined model definitions lack at their end.
      code.Line(d.AnswerModels);
      code.Gap();
    }
    writeBatch(code, d);
    code.Gap();
    writeDecision(code, d);
  }
  code.Gap();
  std::string names;
  std::string table;
  // Names and table rows are built in one pass, so DecisionName and _decisions list decisions in
  // the same order as the sections above.
  for (const DecisionTemplateData& d : context.Decisions) {
    if (!names.empty()) names += ", ";
    names += PyQuoted(d.Name);
    table += "    " + PyQuoted(d.Name) + ": _" + d.ClassStem + "Decision,\n";
  }
  // DecisionName types the implementation's `name` parameter when there are several decisions.
  code.Line("DecisionName = Literal[", names, "]");
  code.Line();
  code.Line("_decisions: dict[str, Any] = {");
  code.Raw(table);
  code.Line("}");
  code.Gap();
  writeGetDecision(code, context);
  return code.Take();
}

}  // namespace cuecard::generator::python
