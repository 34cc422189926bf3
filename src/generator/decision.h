#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"

namespace cuecard::generator {

/// One question of a decision prompt.
struct DecisionQuestion {
  std::string ID;    ///< question id; also the name of the question's template file
  std::string Type;  ///< noul, choice or score
  /// Raw JSON text of the criteria; empty when absent.
  std::string Criteria;
  /// Raw JSON text of the option criteria of an open choice (a present
  /// `null` counts as present); nullopt when absent.
  std::optional<std::string> OptionCriteria;

  bool IsOpenChoice() const { return Type == "choice" && OptionCriteria.has_value(); }
  /// The keys of a choice question's criteria object, in document order.
  std::vector<std::string> ChoiceOptions() const;
  /// The number of levels of a score question; 0 otherwise.
  int ScoreLevels() const;
};

/// The questions of a decision prompt, in spec order.
struct DecisionSpec {
  std::vector<DecisionQuestion> Questions;

  /// The written JSON form, byte for byte:
  /// {"questions":{"id":{"type":"noul","criteria":{...}}}}.
  std::string MarshalJSON() const;
  /// Reads the JSON form in document order; `null` leaves the spec unchanged.
  base::Status UnmarshalJSON(std::string_view text);

  std::vector<std::string> EntrypointNames() const;
  /// The first question with that id, or null.
  const DecisionQuestion* Question(std::string_view id) const;
};

/// One caller-added option of an open choice question.
struct DecisionOption {
  std::string Key;
  std::optional<base::JSONValue> Inputs;  ///< an object, or absent
};

}  // namespace cuecard::generator
