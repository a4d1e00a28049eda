# Turns one resource file into C++ source holding its bytes, so the library needs no file
# at run time. Run as a script:
#   cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DFUNCTION=<name> -P EmbedResource.cmake
# The generated source defines std::string_view tonemoor::resources::<name>().
# A JSON resource is also checked for well-formedness, so a broken edit fails the build.

foreach(required INPUT OUTPUT FUNCTION)
    if(NOT DEFINED ${required})
        message(FATAL_ERROR "EmbedResource: ${required} is not set.")
    endif()
endforeach()

file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
if(hex_length EQUAL 0)
    message(FATAL_ERROR "EmbedResource: ${INPUT} is empty.")
endif()
math(EXPR byte_count "${hex_length} / 2")

if(INPUT MATCHES "\\.json$")
    file(READ "${INPUT}" text)
    string(JSON kind ERROR_VARIABLE json_error TYPE "${text}")
    if(json_error)
        message(FATAL_ERROR "EmbedResource: ${INPUT} is not valid JSON: ${json_error}")
    endif()
endif()

# Sixteen bytes a line keeps the generated file readable and quick to compile.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REPEAT "0x..," 16 line_pattern)
string(REGEX REPLACE "(${line_pattern})" "\\1\n    " bytes "${bytes}")

file(CONFIGURE OUTPUT "${OUTPUT}" @ONLY CONTENT [=[
// Generated from @INPUT@ by EmbedResource.cmake; do not edit.
#include <string_view>

namespace tonemoor::resources {

namespace {
constexpr unsigned char bytes[@byte_count@] = {
    @bytes@
};
} // namespace

std::string_view @FUNCTION@() { return {reinterpret_cast<const char*>(bytes), sizeof bytes}; }

} // namespace tonemoor::resources
]=])
