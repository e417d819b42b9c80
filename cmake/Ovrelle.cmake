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

# The test programs' precompiled headers: GoogleTest and the standard library for every one,
# Qt's widgets as well for those that reach Qt. Each header is compiled once, by an object
# library of its own, and reused by every test program (ov_use_test_headers). gcc takes a
# precompiled header only where it was made with the same code model and without a
# definition the user lacks, so the makers carry no definitions of their own: Qt's
# definitions and the programs' own come on top. With OV_WERROR an unusable header stops
# the build (-Winvalid-pch) rather than slowing it down unseen.
set(OV_TEST_HEADERS
    <gtest/gtest.h>
    <algorithm> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <filesystem> <fstream>
    <functional> <limits> <map> <memory> <set> <sstream> <string> <utility> <vector>)
# The Qt headers that the forms layer's public headers and their users take most.
set(OV_TEST_QT_HEADERS
    <QApplication> <QGuiApplication> <QWidget> <QDialog> <QString> <QStringList> <QImage>
    <QPixmap> <QColor> <QPainter> <QPointer> <QTemporaryDir> <QTimer> <QFileInfo> <QScreen>
    <QEvent> <QKeyEvent> <QMouseEvent> <QAction> <QMenu> <QStyle> <QFrame> <QLabel>
    <QLineEdit> <QPlainTextEdit> <QPushButton> <QCheckBox> <QRadioButton> <QComboBox>
    <QSpinBox> <QGroupBox> <QProgressBar> <QScrollBar> <QListWidget> <QTableWidget>
    <QTreeWidget> <QTreeView> <QHeaderView> <QStyledItemDelegate> <QBoxLayout> <QGridLayout>)
option(OV_TEST_PCH "Precompiled headers for the test programs" ON)

# ov_use_test_headers(<target>): the test program takes the precompiled headers that fit it,
# chosen once every folder has been read (whether it reaches Qt is known only then).
function(ov_use_test_headers name)
    set_property(GLOBAL APPEND PROPERTY OV_TEST_PROGRAMS ${name})
endfunction()

# Whether <target> reaches a Qt library (one matching [pattern]) through what it links and
# what that passes on.
function(ov_reaches_qt target out)
    set(pattern "^Qt6::")
    if(ARGC GREATER 2)
        set(pattern "${ARGV2}")
    endif()
    set(seen "")
    set(queue ${target})
    set(found FALSE)
    while(queue AND NOT found)
        list(POP_FRONT queue t)
        if(t IN_LIST seen OR NOT TARGET ${t})
            continue()
        endif()
        list(APPEND seen ${t})
        get_target_property(aliased ${t} ALIASED_TARGET)
        if(aliased)
            list(APPEND queue ${aliased})
            continue()
        endif()
        if(t MATCHES "${pattern}")
            set(found TRUE)
            break()
        endif()
        set(links "")
        get_target_property(type ${t} TYPE)
        if(t STREQUAL target)
            get_target_property(links ${t} LINK_LIBRARIES)
        endif()
        get_target_property(interface ${t} INTERFACE_LINK_LIBRARIES)
        foreach(l IN LISTS links interface)
            # A link-only dependency passes on no compile options.
            if(l AND NOT l MATCHES "NOTFOUND$" AND NOT l MATCHES "^\\$<LINK_ONLY:")
                list(APPEND queue ${l})
            endif()
        endforeach()
    endwhile()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

function(ov_make_test_header_makers)
    file(WRITE ${CMAKE_BINARY_DIR}/ov_test_headers.cpp "// The test programs' precompiled headers.\n")
    # Plain programs are position-independent executables (-fPIE).
    add_library(ov_test_headers OBJECT ${CMAKE_BINARY_DIR}/ov_test_headers.cpp)
    set_target_properties(ov_test_headers PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(ov_test_headers PRIVATE -fPIE)
    target_link_libraries(ov_test_headers PRIVATE GTest::gtest)
    target_precompile_headers(ov_test_headers PRIVATE ${OV_TEST_HEADERS})
    # Qt asks for position-independent code (-fPIC) of everything that includes it.
    find_package(Qt6 REQUIRED COMPONENTS Widgets)
    add_library(ov_test_qt_headers OBJECT ${CMAKE_BINARY_DIR}/ov_test_headers.cpp)
    set_target_properties(ov_test_qt_headers PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(ov_test_qt_headers PRIVATE -fPIE
        $<TARGET_PROPERTY:Qt6::Core,INTERFACE_COMPILE_OPTIONS>)
    target_include_directories(ov_test_qt_headers SYSTEM PRIVATE
        $<TARGET_PROPERTY:Qt6::Widgets,INTERFACE_INCLUDE_DIRECTORIES>
        $<TARGET_PROPERTY:Qt6::Gui,INTERFACE_INCLUDE_DIRECTORIES>
        $<TARGET_PROPERTY:Qt6::Core,INTERFACE_INCLUDE_DIRECTORIES>)
    target_link_libraries(ov_test_qt_headers PRIVATE GTest::gtest)
    target_precompile_headers(ov_test_qt_headers PRIVATE ${OV_TEST_HEADERS} ${OV_TEST_QT_HEADERS})
endfunction()

# The libraries over Qt's widgets take Qt's headers precompiled in the same way, code model
# -fPIC.
function(ov_make_qt_library_header_maker)
    add_library(ov_qt_library_headers OBJECT ${CMAKE_BINARY_DIR}/ov_test_headers.cpp)
    target_compile_options(ov_qt_library_headers PRIVATE
        $<TARGET_PROPERTY:Qt6::Core,INTERFACE_COMPILE_OPTIONS>)
    target_include_directories(ov_qt_library_headers SYSTEM PRIVATE
        $<TARGET_PROPERTY:Qt6::Widgets,INTERFACE_INCLUDE_DIRECTORIES>
        $<TARGET_PROPERTY:Qt6::Gui,INTERFACE_INCLUDE_DIRECTORIES>
        $<TARGET_PROPERTY:Qt6::Core,INTERFACE_INCLUDE_DIRECTORIES>)
    target_precompile_headers(ov_qt_library_headers PRIVATE
        <algorithm> <cmath> <cstdint> <cstring> <functional> <map> <memory> <string> <vector>
        ${OV_TEST_QT_HEADERS})
endfunction()

# Every library target below <dir> that has sources of its own.
function(ov_library_targets dir out)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    set(found "")
    foreach(t IN LISTS targets)
        get_target_property(type ${t} TYPE)
        if(type MATCHES "^(STATIC|SHARED|MODULE|OBJECT)_LIBRARY$")
            list(APPEND found ${t})
        endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub IN LISTS subdirs)
        ov_library_targets(${sub} more)
        list(APPEND found ${more})
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# Run at the end of the top folder: every test program and every library over Qt gets its
# precompiled headers.
function(ov_finish_test_programs)
    # The reuse rules above are gcc's; other compilers build without the shared headers.
    if(NOT OV_TEST_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        return()
    endif()
    get_property(programs GLOBAL PROPERTY OV_TEST_PROGRAMS)
    if(programs)
        ov_make_test_header_makers()
    endif()
    foreach(program IN LISTS programs)
        ov_reaches_qt(${program} qt)
        if(qt)
            target_precompile_headers(${program} REUSE_FROM ov_test_qt_headers)
        else()
            target_precompile_headers(${program} REUSE_FROM ov_test_headers)
        endif()
    endforeach()
    ov_library_targets(${CMAKE_SOURCE_DIR} libraries)
    set(maker FALSE)
    foreach(library IN LISTS libraries)
        if(library MATCHES "^ov_(test|test_qt|qt_library)_headers$")
            continue()
        endif()
        ov_reaches_qt(${library} qt "^Qt6::Widgets$")
        if(NOT qt)
            continue()
        endif()
        if(NOT maker)
            ov_make_qt_library_header_maker()
            set(maker TRUE)
        endif()
        target_precompile_headers(${library} REUSE_FROM ov_qt_library_headers)
    endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL ov_finish_test_programs)

# ov_add_test(<name> SOURCES ... [LINKS ...] [DEPENDS targets...])
# One GoogleTest program in build/tests, run by CTest from the program directory.
function(ov_add_test name)
    cmake_parse_arguments(A "" "" "SOURCES;LINKS;DEPENDS;ENV" ${ARGN})
    add_executable(${name} ${A_SOURCES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${OV_TEST_DIR}
                                             BUILD_RPATH "${OV_BIN_DIR};${OV_DOUBLES_DIR}")
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock
                                          ov_test_support ${A_LINKS})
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
    ov_use_test_headers(${name})
    add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${OV_TEST_DIR})
    # Each test program gets a registry file of its own; tests that need a fresh store set
    # OVRELLE_REGISTRY themselves.
    set_tests_properties(${name} PROPERTIES ENVIRONMENT
        "OVRELLE_REGISTRY=${OV_TEST_DIR}/${name}.registry;QT_QPA_PLATFORM=offscreen;${A_ENV}")
endfunction()
