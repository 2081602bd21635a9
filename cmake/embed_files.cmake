# Writes a C++ source that holds files as byte arrays: run as
#   cmake -DOUT=file.cpp -DFOLDER=dir -DNAMES="A;B" [-DFUNCTION=Name] -P embed_files.cmake
# It defines ctecka::kit::DemoStartFiles(), or the function FUNCTION of
# kit/authoring/demo_files.h, over the files named.
if(NOT FUNCTION)
    set(FUNCTION DemoStartFiles)
endif()
set(body "// Made by cmake/embed_files.cmake from ${FOLDER}.\n#include \"kit/authoring/demo_files.h\"\n\nnamespace ctecka::kit {\nnamespace {\n\n")
set(table "")
set(index 0)
foreach(name IN LISTS NAMES)
    file(READ "${FOLDER}/${name}" hex HEX)
    string(LENGTH "${hex}" length)
    math(EXPR size "${length} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REGEX REPLACE "((0x..,){24})" "\\1\n    " bytes "${bytes}")
    string(APPEND body "const std::uint8_t kFile${index}[${size}] = {\n    ${bytes}};\n\n")
    string(APPEND table "        {\"${name}\", {kFile${index}, ${size}}},\n")
    math(EXPR index "${index} + 1")
endforeach()
string(APPEND body "}  // namespace\n\nstd::span<const DemoFile> ${FUNCTION}() {\n    static const DemoFile files[] = {\n${table}    };\n    return files;\n}\n\n}  // namespace ctecka::kit\n")
file(WRITE "${OUT}.new" "${body}")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
