#include <ostream>

#include "base/error.h"
#include "cli/commands.h"
#include "skill/skill.h"

#ifndef CUECARD_VERSION
#define CUECARD_VERSION "0.0.0"
#endif

namespace cuecard::cli {

base::Status runSkill(CommandContext& cmd) {
  // Written as it is, so that `cuecard skill > SKILL.md` yields the guide
  // byte for byte.
  std::ostream& out = cmd.Out();
  out << skill::Render(CUECARD_VERSION);
  out.flush();
  if (!out) return base::Error("writing skill: write to standard output failed");
  return {};
}

}  // namespace cuecard::cli
