#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "registry/evals/expression.h"

// Eval definitions: the YAML a prompt version's eval is written in, read
// into a Definition and checked against the registry's state.
//
//   description: text
//   dataset:
//     ref: "@acme/tickets@1.0.0"     # a dataset version; null until set
//   prompt:
//     inputMapping:
//       files:
//         - file: userPrompt          # a file of the prompt version
//           role: user                # user or system
//           inputs: {question: case.question}   # input name to an expression over `case`
//   judges:
//     - alias: quality
//       prompt: "@acme/judge@1.0.0"   # a prompt version
//       inputMapping: {files: [...]}  # expressions over `case`, `inputs` and `output`
//   assertions:
//     - kind: schema                  # the output is JSON valid against the output schema
//     - kind: expression
//       label: says yes               # optional
//       expression: output.label == "yes"   # over `output`, `judges`, `inputs` and `case`
//   verdict:
//     passingThreshold: 0.8           # 0 to 1; null or absent: no gate
namespace cuecard::registry::evals {

/// One diagnostic. `line` and `column` are 1-based; 0 when the problem has
/// no place in the text.
struct Issue {
  std::string path{};
  int line = 0;
  int column = 0;
  std::string message{};
  std::string code{};
  bool blocking = false;

  friend bool operator==(const Issue&, const Issue&) = default;
};

/// Blocking and non-blocking errors (notes) and warnings, in document order.
struct Diagnostics {
  std::vector<Issue> errors{};
  std::vector<Issue> warnings{};

  bool Blocking() const;
};

/// A reference to a registry object version: @workspace/name@version.
struct VersionRef {
  std::string workspace{};
  std::string name{};
  std::string version{};  ///< a label, a constraint or draft

  std::string Text() const { return "@" + workspace + "/" + name + "@" + version; }
};

/// Input name and the expression giving its value, in document order.
using Inputs = std::vector<std::pair<std::string, Expression>>;

struct MappedFile {
  std::string file{};
  std::string role{};  ///< user or system
  Inputs inputs{};
};

struct Judge {
  std::string alias{};
  std::optional<VersionRef> prompt{};
  std::vector<MappedFile> files{};
};

struct Assertion {
  std::string kind{};  ///< schema or expression
  std::string label{};
  std::string expression_text{};
  Expression expression{};
};

struct Definition {
  std::string description{};
  std::optional<VersionRef> dataset{};
  std::vector<MappedFile> files{};
  std::vector<Judge> judges{};
  std::vector<Assertion> assertions{};
  std::optional<double> passing_threshold{};
};

/// What a check needs to know of a prompt version.
struct PromptInfo {
  std::vector<std::string> files{};
  bool has_model_config = false;
  std::string provider{};  ///< of the model configuration, as stored
  bool has_output_schema = false;
};

/// The registry state a check reads; every lookup may fail with an error
/// that ends the check.
struct Lookups {
  /// Nullopt when the dataset version exists, otherwise why it cannot be
  /// used (e.g. "dataset \"x\" not found").
  std::function<base::Result<std::optional<std::string>>(const VersionRef&)> dataset_missing;
  /// A prompt version, or nullopt when it does not exist or is not visible.
  std::function<base::Result<std::optional<PromptInfo>>(const VersionRef&)> prompt;
  /// The providers the workspace holds credentials for, upper-case.
  std::function<base::Result<std::vector<std::string>>()> providers;
};

/// A definition with what was found reading it.
struct Checked {
  Definition definition{};
  Diagnostics diagnostics{};
};

/// Reads a definition without looking anything up: syntax, shapes, known
/// keys, roles, assertion kinds, expressions and the threshold. Judge
/// prompt references that do not parse are left unset (and reported).
Checked Parse(std::string_view yaml);

/// Parse, then the checks against the registry: the dataset exists, mapped
/// files exist in the candidate, judges' prompts exist and have model
/// configurations, the providers are configured in the workspace.
/// Problems found in the text come first, in document order, then those
/// found against the registry.
[[nodiscard]] base::Result<Checked> Check(std::string_view yaml, const PromptInfo& candidate, const Lookups& lookups);

}  // namespace cuecard::registry::evals
