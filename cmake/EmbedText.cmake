# Writes OUTPUT, a C++ source that defines `NAMESPACE::SYMBOL` as a
# std::string_view over the bytes of INPUT. Run as a script
# (cmake -DINPUT=... -DOUTPUT=... -DNAMESPACE=... -DSYMBOL=... -DHEADER=... -P).
#
# The bytes go out as a hexadecimal char array, so the text may hold anything
# (raw-string delimiters, NULs, non-ASCII) and comes back byte for byte.
file(READ "${INPUT}" _hex HEX)
string(LENGTH "${_hex}" _hex_len)
math(EXPR _size "${_hex_len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," _bytes "${_hex}")
# One line per 16 bytes keeps the generated file readable (CMake's regular
# expressions have no {n} repetition, hence the repeated group).
string(REPEAT "'\\\\x[0-9a-f][0-9a-f]'," 16 _line)
string(REGEX REPLACE "(${_line})" "\\1\n    " _bytes "${_bytes}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT} at build time; edit that file instead.\n"
  "#include \"${HEADER}\"\n\n"
  "namespace ${NAMESPACE} {\n"
  "namespace {\n"
  "constexpr char kBytes[${_size} + 1] = {\n    ${_bytes}'\\0'};\n"
  "}  // namespace\n\n"
  "const std::string_view ${SYMBOL}(kBytes, ${_size});\n\n"
  "}  // namespace ${NAMESPACE}\n")
# Only a changed text touches the output, so an unchanged guide rebuilds nothing.
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
