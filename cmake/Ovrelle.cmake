# Shared build rules: one program directory, hidden visibility, warnings, sanitizers.

set(OV_BIN_DIR ${CMAKE_BINARY_DIR}/bin)
set(OV_TEST_DIR ${CMAKE_BINARY_DIR}/tests)
set(OV_DOUBLES_DIR ${CMAKE_BINARY_DIR}/tests/doubles)
file(MAKE_DIRECTORY ${OV_BIN_DIR} ${OV_TEST_DIR} ${OV_DOUBLES_DIR})

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${OV_BIN_DIR})
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${OV_BIN_DIR})
set(CMAKE_SHARED_LIBRARY_PREFIX "")
set(CMAKE_SHARED_MODULE_PREFIX "")
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
# Libraries and programs of the program directory find each other beside themselves.
set(CMAKE_BUILD_RPATH "$ORIGIN")
set(CMAKE_INSTALL_RPATH "$ORIGIN")

# Libraries loaded per tool must unload when freed; GNU unique symbols would pin them. Only gcc
# makes such symbols (and knows the switch).
add_compile_options(-Wall -Wextra
    $<$<AND:$<COMPILE_LANGUAGE:CXX>,$<CXX_COMPILER_ID:GNU>>:-fno-gnu-unique>)
if(OV_WERROR)
    add_compile_options(-Werror)
endif()
if(OV_SANITIZE STREQUAL "thread")
    # ThreadSanitizer, for the jobs that work rows on several threads; it cannot share a
    # program with AddressSanitizer, so it is a build of its own.
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(OV_SANITIZE)
    # gcc's undefined leaves out float-cast-overflow; a float too large or NaN reaching an
    # integer is exactly what damaged files cause, so it is asked for by name. Nothing
    # recovers: a finding fails the test that hit it.
    add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
                        -fno-sanitize-recover=all)
    add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()
# The fuzz build (fuzz/README.md): clang's libFuzzer; every library is instrumented for it and
# runs under the same sanitizers as the sanitizer build.
if(OV_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "OV_FUZZ needs clang: CC=clang CXX=clang++ cmake ... -DOV_FUZZ=ON")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined,float-cast-overflow
                        -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()
# clang links the sanitizer runtime into programs only, so a sanitized library has undefined
# references that the program resolves; gcc links its shared runtime into each library.
if((OV_SANITIZE OR OV_FUZZ) AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(OV_LIBRARY_NO_UNDEFINED "")
else()
    set(OV_LIBRARY_NO_UNDEFINED -Wl,--no-undefined)
endif()

# ov_add_library(<name> [MODULE] [OUTPUT_NAME <file>] SOURCES ... [LINKS ...])
# A deliverable's shared object in the program directory. Internal references bind inside
# the library (-Bsymbolic) so that libraries carrying the same helper names never cross.
function(ov_add_library name)
    cmake_parse_arguments(A "MODULE" "OUTPUT_NAME;SUFFIX" "SOURCES;LINKS;INCLUDES" ${ARGN})
    if(A_MODULE)
        add_library(${name} MODULE ${A_SOURCES})
    else()
        add_library(${name} SHARED ${A_SOURCES})
    endif()
    target_link_options(${name} PRIVATE -Wl,-Bsymbolic ${OV_LIBRARY_NO_UNDEFINED})
    if(OV_SANITIZE OR OV_FUZZ)
        # The sanitizer runtime is resolved from the program that loads the library.
        target_link_options(${name} PRIVATE -Wl,--allow-shlib-undefined)
    endif()
    if(A_OUTPUT_NAME)
        set_target_properties(${name} PROPERTIES OUTPUT_NAME ${A_OUTPUT_NAME})
    endif()
    if(A_SUFFIX)
        set_target_properties(${name} PROPERTIES SUFFIX ${A_SUFFIX})
    endif()
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/include)
        target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
    endif()
    target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src ${A_INCLUDES})
    if(A_LINKS)
        target_link_libraries(${name} PRIVATE ${A_LINKS})
    endif()
endfunction()

# ov_add_test(<name> SOURCES ... [LINKS ...] [DEPENDS targets...])
# One GoogleTest program in build/tests, run by CTest from the program directory.
function(ov_add_test name)
    cmake_parse_arguments(A "" "" "SOURCES;LINKS;DEPENDS;ENV" ${ARGN})
    add_executable(${name} ${A_SOURCES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${OV_TEST_DIR}
                                             BUILD_RPATH "${OV_BIN_DIR};${OV_DOUBLES_DIR}")
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock ${A_LINKS})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/doubles/include
                                               ${CMAKE_SOURCE_DIR}/tests/support
                                               ${CMAKE_CURRENT_SOURCE_DIR}/../src)
    target_compile_definitions(${name} PRIVATE
        OV_BIN_DIR="${OV_BIN_DIR}" OV_DOUBLES_DIR="${OV_DOUBLES_DIR}"
        OV_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    if(A_DEPENDS)
        add_dependencies(${name} ${A_DEPENDS})
    endif()
    if(TARGET ov_doubles)
        add_dependencies(${name} ov_doubles)
    endif()
    add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${OV_TEST_DIR})
    # Each test program gets a registry file of its own; tests that need a fresh store set
    # OVRELLE_REGISTRY themselves.
    set_tests_properties(${name} PROPERTIES ENVIRONMENT
        "OVRELLE_REGISTRY=${OV_TEST_DIR}/${name}.registry;QT_QPA_PLATFORM=offscreen;${A_ENV}")
endfunction()
