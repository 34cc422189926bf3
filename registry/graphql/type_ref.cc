#include "registry/graphql/graphql.h"

namespace cuecard::registry::graphql {

std::string TypeRef::ToString() const {
  std::string text = IsList() ? "[" + item.front().ToString() + "]" : name;
  if (non_null) text += "!";
  return text;
}

}  // namespace cuecard::registry::graphql
