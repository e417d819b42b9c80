# Turns a dictionary file into a source that returns its text, so that the library carries
# its translations inside itself:
#   cmake -DINPUT=<file> -DOUTPUT=<source> -DHEADER=<declaring header> -DFUNCTION=<name> -P
file(READ "${INPUT}" text)
string(FIND "${text}" ")ovdict\"" clash)
if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${INPUT} holds the raw-string delimiter )ovdict\"")
endif()
get_filename_component(name "${INPUT}" NAME)
file(WRITE "${OUTPUT}"
"// Made at build time from ${name}; edit that file.
#include \"${HEADER}\"

namespace ovdesk {

const char *${FUNCTION}() {
    return R\"ovdict(${text})ovdict\";
}

} // namespace ovdesk
")
