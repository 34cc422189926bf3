#include "userapi/records.h"

namespace cuecard::userapi {

#define STUB(T)                                                                          \
  base::Status T::UnmarshalJSON(std::string_view) { return base::Error("not implemented"); } \
  base::JSONValue T::ToJSON() const { return {}; }
STUB(Prompt)
STUB(PromptFile)
STUB(ModelConfig)
STUB(PromptVersion)
STUB(PromptsPage)
STUB(PromptVersionsPage)
STUB(Me)
STUB(PinnedToolWorkspace)
STUB(PinnedTool)
STUB(PinnedToolVersion)
STUB(PromptToolPin)
#undef STUB

}  // namespace cuecard::userapi
