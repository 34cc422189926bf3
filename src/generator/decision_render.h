#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "generator/decision.h"
#include "generator/structured.h"

namespace cuecard::generator {

/// Renders one Mustache template text with a view (an object of variables).
/// The caller supplies it, with its own partials and missing-variable rules.
using RenderString =
    std::function<base::Result<std::string>(std::string_view template_text, const base::JSONValue& view)>;

/// The template file of one question: a structured (YAML) template when
/// `YAML` is set, a Mustache text otherwise.
struct QuestionInstructions {
  bool YAML = false;
  std::string Template;  ///< the Mustache text, used when YAML is false
  TreeRef Tree;          ///< the structured template, used when YAML is true
};

/// Renders one question into the compact JSON object a Dovadi-Vez request
/// takes under questions.<key>: {"type":...,"instructions":...,"criteria":...}.
/// Strings are written with <, > and & as themselves and there is no white
/// space outside them. Text instructions lose their trailing spaces, tabs,
/// carriage returns and line feeds; structured instructions become their
/// rendered tree. Criteria keep their document order; every string in them
/// is rendered with `inputs`, other values are copied compacted. Options
/// added to an open choice receive the option criteria rendered with their
/// own inputs. A null `inputs` (or absent option inputs) renders as an empty
/// object. Fails with the render error, or with a message naming the
/// question for options a question does not take, blank, over-long or
/// repeated option keys, and a choice with fewer than 2 or more than 255
/// options. Required inputs are not checked.
base::Result<std::string> RenderDecisionQuestion(const DecisionQuestion& question,
                                                 const QuestionInstructions& instructions,
                                                 const base::JSONValue& inputs,
                                                 const std::vector<DecisionOption>& options,
                                                 const RenderString& render);

/// Reads the options added to an open choice: a JSON object from option key
/// to that option's inputs (an object, or null for none), in document order.
/// Appends every option read to `options`, also those read before a failure;
/// an inputs value of another kind fails with
/// "option \"KEY\": inputs must be an object: ..." and a text that is not an
/// object with "expected a JSON object". Numbers in the inputs are read as
/// doubles.
[[nodiscard]] base::Status OrderedOptions(std::string_view text, std::vector<DecisionOption>* options);

/// Renders every string of a criteria value with the view and writes the
/// value as compact JSON with <, > and & as themselves: object members keep
/// document order (repeated keys included) and their keys are copied, never
/// rendered; numbers, booleans and null are copied as written. Blank text
/// gives null. Syntax and render errors are returned as they are.
base::Result<std::string> renderJSONStrings(std::string_view raw, const base::JSONValue& view,
                                            const RenderString& render);

}  // namespace cuecard::generator
