# Turns a compact bank table into the C++ data of one built-in preset bank.
#
#   cmake -DTABLE=artist_bank.tsv -DOUT=zor_artist_bank_data.inc -DNAMESPACE=zor_artist -P GenerateBank.cmake
#
# Each table row (folder, name, pluginVersion, drive, mix, mode, output, inOut, order) becomes
# a complete preset document; all documents of the bank are stored back to back in one byte
# array without terminators, so every reader must use the recorded length. The values are
# copied as text, exactly as the table holds them.

cmake_minimum_required(VERSION 3.22)

foreach(var TABLE OUT NAMESPACE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "GenerateBank.cmake: ${var} is not set")
  endif()
endforeach()

file(STRINGS "${TABLE}" lines ENCODING UTF-8)

set(bank_text "")
set(rows "")
set(pointers "")
set(index 0)
set(offset 0)

foreach(line IN LISTS lines)
  if(line MATCHES "^#" OR line STREQUAL "")
    continue()
  endif()

  string(REPLACE "\t" ";" fields "${line}")
  list(LENGTH fields count)
  if(NOT count EQUAL 9)
    message(FATAL_ERROR "GenerateBank.cmake: ${TABLE}: expected 9 fields in '${line}'")
  endif()
  list(GET fields 0 folder)
  list(GET fields 1 name)
  list(GET fields 2 version)
  list(GET fields 3 drive)
  list(GET fields 4 mix)
  list(GET fields 5 mode)
  list(GET fields 6 output)
  list(GET fields 7 in_out)
  list(GET fields 8 order)

  set(p "      <PARAM id=")
  if(order STREQUAL "A")
    set(params "${p}\"drive\" value=\"${drive}\"/>\n${p}\"mix\" value=\"${mix}\"/>\n${p}\"mode\" value=\"${mode}\"/>\n${p}\"output\" value=\"${output}\"/>\n${p}\"inOut\" value=\"${in_out}\"/>\n")
  elseif(order STREQUAL "B")
    set(params "${p}\"drive\" value=\"${drive}\"/>\n${p}\"inOut\" value=\"${in_out}\"/>\n${p}\"mix\" value=\"${mix}\"/>\n${p}\"mode\" value=\"${mode}\"/>\n${p}\"output\" value=\"${output}\"/>\n")
  else()
    message(FATAL_ERROR "GenerateBank.cmake: ${TABLE}: unknown order '${order}'")
  endif()

  set(doc "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<KELDANE_PRESET formatVersion=\"1\" product=\"ZOR\" pluginVersion=\"${version}\">\n  <ZOR_PRESET schemaVersion=\"1\">\n    <FIELDS/>\n    <PARAMS>\n${params}    </PARAMS>\n  </ZOR_PRESET>\n</KELDANE_PRESET>\n")
  string(LENGTH "${doc}" length)

  # Names go into C++ string literals: escape backslashes and quotes.
  string(REPLACE "\\" "\\\\" c_folder "${folder}")
  string(REPLACE "\"" "\\\"" c_folder "${c_folder}")
  string(REPLACE "\\" "\\\\" c_name "${name}")
  string(REPLACE "\"" "\\\"" c_name "${c_name}")

  string(APPEND bank_text "${doc}")
  string(APPEND rows "    { \"${c_folder}\", \"${c_name}\", ${offset}, ${length} },\n")
  string(APPEND pointers "[[maybe_unused]] const char* const kPreset${index} = reinterpret_cast<const char*> (kBankBytes) + ${offset};\n")
  math(EXPR offset "${offset} + ${length}")
  math(EXPR index "${index} + 1")
endforeach()

# The documents as one byte array (no terminator between them).
file(WRITE "${OUT}.txt" "${bank_text}")
file(READ "${OUT}.txt" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){24})" "\\1\n    " bytes "${bytes}")

file(WRITE "${OUT}.tmp"
"// Generated from ${TABLE} by GenerateBank.cmake. Do not edit.

namespace ${NAMESPACE}
{
namespace
{

const unsigned char kBankBytes[] = {
    ${bytes}
};

${pointers}
struct BankRow
{
    const char* folder;
    const char* name;
    int offset;
    int length;
};

const BankRow kBankRows[] = {
${rows}};

constexpr int kBankSize = ${index};

} // namespace
} // namespace ${NAMESPACE}
")
file(REMOVE "${OUT}.txt")
# Touch the output only when it changed, so a re-run does not rebuild the bank.
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
