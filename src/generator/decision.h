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
  /// The keys of a choice question's criteria object, in document order
  /// (repeated keys included); none for other questions or when the
  /// criteria are not an object.
  std::vector<std::string> ChoiceOptions() const;
  /// The number of entries of a score question's criteria list; 0 for other
  /// questions or when the criteria are not a list.
  int ScoreLevels() const;
};

/// The questions of a decision prompt, in spec order.
struct DecisionSpec {
  std::vector<DecisionQuestion> Questions;

  /// The written JSON form, byte for byte:
  /// {"questions":{"id":{"type":"noul","criteria":{...}}}}, with ids and
  /// types HTML-escaped and the criteria compacted but otherwise untouched.
  /// Fails with the syntax error of criteria that are not valid JSON.
  base::Result<std::string> MarshalJSON() const;
  /// Reads the JSON form with the questions in document order (repeated ids
  /// stay separate questions); `null` leaves the spec unchanged.
  base::Status UnmarshalJSON(std::string_view text);

  /// The question ids in spec order.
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
