# Each core module is its own static library that links only the modules below it. Sources
# sit beside their headers (in sub-folders too) and tests in the module's tests/ folder; both
# are globbed so that adding a file never means editing a shared list.
#
# Headers are included from the repository root ("core/<module>/X.h"), but a module does not
# see the repository root: each module publishes its own include root, a folder in the build
# tree holding a link core/<module> -> its sources. A target therefore sees exactly its own
# headers and those of the modules it links, and an include that runs backwards fails to compile.

# tonemoor_module_sources(<out-var> <dir>): the module's .cpp files in every sub-folder, tests excluded.
function(tonemoor_module_sources out dir)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp")
    list(FILTER found EXCLUDE REGEX "/tests/")
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# tonemoor_core_module(<module> [LINKS <targets>...] [EXTRA_SOURCES <files>...]): the library
# tonemoor_<module> over core/<module>, publicly linking the libraries named.
function(tonemoor_core_module module)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LINKS;EXTRA_SOURCES")
    set(dir ${CMAKE_CURRENT_SOURCE_DIR}/${module})
    set(include_root ${CMAKE_BINARY_DIR}/module-include/${module})
    file(MAKE_DIRECTORY ${include_root}/core)
    file(CREATE_LINK ${dir} ${include_root}/core/${module} SYMBOLIC)

    tonemoor_module_sources(sources ${dir})
    list(APPEND sources ${arg_EXTRA_SOURCES})
    set(target tonemoor_${module})
    if(sources)
        add_library(${target} STATIC ${sources})
        target_include_directories(${target} PUBLIC ${include_root})
        target_link_libraries(${target} PUBLIC ${arg_LINKS} PRIVATE tonemoor_warnings)
    else()
        # A module with no sources yet still takes its place in the chain.
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE ${include_root})
        target_link_libraries(${target} INTERFACE ${arg_LINKS})
    endif()
endfunction()

# tonemoor_module_tests(<name> <dir> <libraries>...): one test program per module,
# each test case registered with CTest so they run in parallel.
function(tonemoor_module_tests name dir)
    if(NOT TONEMOOR_BUILD_TESTS)
        return()
    endif()
    file(GLOB test_sources CONFIGURE_DEPENDS "${dir}/tests/*.cpp")
    if(NOT test_sources)
        return()
    endif()
    add_executable(${name} ${test_sources})
    target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main tonemoor_warnings)
    gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "TONEMOOR_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
