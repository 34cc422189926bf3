#pragma once

// Resolution of plain scalars shared by the reader and the writer of
// base/yaml.h. Not for use outside base.

#include <cstdint>
#include <string_view>

namespace cuecard::base::yaml {

/// What a scalar text resolves to, with its decoded value.
struct Resolved {
  std::string_view tag;  ///< kStrTag, kIntTag, ...
  bool is_unsigned = false;  ///< an int beyond int64, held in `uint`
  std::int64_t integer = 0;
  std::uint64_t uint = 0;
  double number = 0;  ///< floats (and ints, converted)
  bool boolean = false;
};

/// Resolves a scalar text. Only untagged plain scalars can be timestamps
/// (2006-1-2, 2006-1-2T15:4:5.999999999Z07:00 also with "t", and
/// 2006-1-2 15:4:5.999999999); an explicitly tagged one is read as the rest.
Resolved ResolvePlain(std::string_view text, bool untagged = true);

}  // namespace cuecard::base::yaml
