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
    target_include_directories(${A_NAME}
        PUBLIC $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>
            $<INSTALL_INTERFACE:${QLN_INSTALL_INCLUDEDIR}>
        PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_compile_definitions(${A_NAME} PRIVATE ${A_EXPORT}_BUILD
        QLN_VERSION="${PROJECT_VERSION}")
    # What an installed SDK passes on: our libraries and Qt's Core, Gui and Widgets, which is
    # all the public headers include. The rest (curl, SQLite, zlib, pugixml, Qt's network,
    # printing and browser) stays inside the shared library for plug-in builders; inside this
    # tree it is passed on as before.
    foreach(lib ${A_LIBS})
        if(lib MATCHES "^(Qt6::(Core|Gui|Widgets)|qlnplatform|LustrelKit|qlnlib)$" OR A_STATIC)
            target_link_libraries(${A_NAME} PUBLIC ${lib})
        else()
            target_link_libraries(${A_NAME} PUBLIC $<BUILD_INTERFACE:${lib}>)
        endif()
    endforeach()
    set_target_properties(${A_NAME} PROPERTIES CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
    if(NOT A_STATIC AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND NOT APPLE AND NOT WIN32)
        # A library's calls to its own exported functions bind inside it when it is linked, as
        # Qt's do: the dynamic linker looked up some two thousand of them at every start.
        target_link_options(${A_NAME} PRIVATE "LINKER:-Bsymbolic-functions")
    endif()
    qln_warnings(${A_NAME})
    if(NOT A_STATIC)
        # Installed into the private folder, where the libraries find each other.
        add_library(Quillon::${A_NAME} ALIAS ${A_NAME})
        set_target_properties(${A_NAME} PROPERTIES INSTALL_RPATH "$ORIGIN")
        install(TARGETS ${A_NAME} EXPORT QuillonTargets
            LIBRARY DESTINATION ${QLN_INSTALL_LIBDIR}
            RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
        install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/include/
            DESTINATION ${QLN_INSTALL_INCLUDEDIR} FILES_MATCHING PATTERN "*.h")
    endif()
endfunction()

# qln_program(<target> <sources...>): a program installed into bin/ that finds our libraries
# in the private folder relative to itself.
function(qln_program target)
    add_executable(${target} ${ARGN})
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${QLN_BIN_TO_LIBDIR}")
    qln_warnings(${target})
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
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

# qln_man_page(<page.N>): the manual page with @PROJECT_VERSION@ filled in, compressed as the
# distribution keeps them, installed into its section.
function(qln_man_page page)
    get_filename_component(name ${page} NAME)
    string(REGEX MATCH "[0-9]$" section ${name})
    set(out ${CMAKE_CURRENT_BINARY_DIR}/man/${name})
    configure_file(${page} ${out} @ONLY)
    find_program(QLN_GZIP gzip)
    if(QLN_GZIP)
        add_custom_command(OUTPUT ${out}.gz COMMAND ${QLN_GZIP} -9nc ${out} > ${out}.gz
            DEPENDS ${out} COMMENT "Compressing the manual page ${name}")
        add_custom_target(man_${name} ALL DEPENDS ${out}.gz)
        install(FILES ${out}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
    else()
        install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
    endif()
endfunction()
