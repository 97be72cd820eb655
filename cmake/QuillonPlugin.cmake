# Building plug-in packages: shared libraries with the extension ".bpl" that the shell loads at
# run time. Used by this tree (plugins/) and installed with the SDK, so that a package's own
# CMakeLists.txt builds the same in both:
#     find_package(Quillon REQUIRED)
#     qln_plugin_package(SALES SOURCES SALES.cpp)
# The package lands in ${QLN_PLUGIN_OUTPUT_ROOT}/Plugins/<ID>/<ID>.bpl (default: the build
# folder), the layout the server offers packages in.

# qln_plugin_package(<ID> SOURCES <files...> [OUTPUT_DIRECTORY <dir>] [TARGET <name>])
function(qln_plugin_package ID)
    cmake_parse_arguments(A "" "OUTPUT_DIRECTORY;TARGET" "SOURCES" ${ARGN})
    if(NOT A_OUTPUT_DIRECTORY)
        if(NOT QLN_PLUGIN_OUTPUT_ROOT)
            set(QLN_PLUGIN_OUTPUT_ROOT ${CMAKE_BINARY_DIR})
        endif()
        set(A_OUTPUT_DIRECTORY ${QLN_PLUGIN_OUTPUT_ROOT}/Plugins/${ID})
    endif()
    if(NOT A_TARGET)
        set(A_TARGET plugin_${ID})
    endif()
    add_library(${A_TARGET} MODULE ${A_SOURCES})
    target_link_libraries(${A_TARGET} PRIVATE Quillon::qlnlib Quillon::LustrelKit Quillon::qlnplatform)
    target_compile_features(${A_TARGET} PRIVATE cxx_std_20)
    # No unique symbols, so that unloading a package really unmaps it.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${A_TARGET} PRIVATE -fno-gnu-unique)
    endif()
    set_target_properties(${A_TARGET} PROPERTIES PREFIX "" SUFFIX ".bpl" OUTPUT_NAME ${ID}
        LIBRARY_OUTPUT_DIRECTORY ${A_OUTPUT_DIRECTORY} AUTOMOC ON
        # A package goes to other machines: no paths of the machine it was built on.
        SKIP_BUILD_RPATH ON
        CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    if(COMMAND qln_warnings)
        qln_warnings(${A_TARGET})
    endif()
endfunction()
