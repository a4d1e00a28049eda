# Each module keeps its sources beside its headers and its tests in a tests/ folder.
# Sources are globbed so that adding a file never means editing a shared list.

# tonemoor_module_sources(<out-var> <dir>...): the module's .cpp files, tests excluded.
function(tonemoor_module_sources out)
    set(result)
    foreach(dir IN LISTS ARGN)
        file(GLOB found CONFIGURE_DEPENDS "${dir}/*.cpp")
        list(APPEND result ${found})
    endforeach()
    set(${out} ${result} PARENT_SCOPE)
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
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "TONEMOOR_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
