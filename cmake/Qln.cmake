# Shared build rules: one shared library per folder, sources found by glob so that a new
# module is a new file and nothing else.

function(qln_warnings target)
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
    elseif(MSVC)
        target_compile_options(${target} PRIVATE /W4)
    endif()
endfunction()

# qln_library(NAME <target> EXPORT <MACRO_PREFIX> LIBS <deps...> [STATIC] [EXCLUDE <regex>])
# STATIC: a library linked into one program (the shell) and its tests; EXCLUDE leaves out the
# sources matching the regular expression (the program's main()).
function(qln_library)
    cmake_parse_arguments(A "STATIC" "NAME;EXPORT;EXCLUDE" "LIBS" ${ARGN})
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/src/*.c
        ${CMAKE_CURRENT_SOURCE_DIR}/src/*.h ${CMAKE_CURRENT_SOURCE_DIR}/include/*.h
        ${CMAKE_CURRENT_SOURCE_DIR}/src/*.qrc ${CMAKE_CURRENT_SOURCE_DIR}/resources/*.qrc)
    if(A_EXCLUDE)
        list(FILTER srcs EXCLUDE REGEX "${A_EXCLUDE}")
    endif()
    if(A_STATIC)
        add_library(${A_NAME} STATIC ${srcs})
    else()
        add_library(${A_NAME} SHARED ${srcs})
    endif()
    target_include_directories(${A_NAME} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
        PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_compile_definitions(${A_NAME} PRIVATE ${A_EXPORT}_BUILD
        QLN_VERSION="${PROJECT_VERSION}")
    target_link_libraries(${A_NAME} PUBLIC ${A_LIBS})
    set_target_properties(${A_NAME} PROPERTIES CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
    qln_warnings(${A_NAME})
endfunction()

# qln_tests(NAME <exe> LIBS <deps...>): every tests/*.cpp of the folder in one executable with
# the shared test main and helpers (tests/support); each test case becomes its own CTest test,
# run headless.
function(qln_tests)
    cmake_parse_arguments(A "" "NAME" "LIBS;ENV" ${ARGN})
    if(NOT QLN_BUILD_TESTS)
        return()
    endif()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.h)
    add_executable(${A_NAME} ${srcs})
    target_include_directories(${A_NAME} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src
        ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    target_link_libraries(${A_NAME} PRIVATE ${A_LIBS} qln_test_support GTest::gtest GTest::gmock
        Qt6::Test)
    target_compile_definitions(${A_NAME} PRIVATE
        QLN_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QLN_BINARY_DIR="${CMAKE_BINARY_DIR}")
    qln_warnings(${A_NAME})
    gtest_discover_tests(${A_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${A_ENV}" TIMEOUT 300)
endfunction()
