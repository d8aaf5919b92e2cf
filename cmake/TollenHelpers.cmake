# The runnable tree: programs and shared libraries in bin/, beside them the
# folders the programs reach through relative paths ("../config", "../log", ...).
set(TOLLEN_TREE ${CMAKE_BINARY_DIR}/tree)
set(TOLLEN_TREE_BIN ${TOLLEN_TREE}/bin)
file(MAKE_DIRECTORY ${TOLLEN_TREE_BIN} ${TOLLEN_TREE}/config ${TOLLEN_TREE}/data
     ${TOLLEN_TREE}/log ${TOLLEN_TREE}/dump)

# Puts a deliverable (program or shared library) into the runnable tree.
function(tollen_deliverable target)
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${TOLLEN_TREE_BIN}
    LIBRARY_OUTPUT_DIRECTORY ${TOLLEN_TREE_BIN}
    BUILD_RPATH "\$ORIGIN"
    INSTALL_RPATH "\$ORIGIN")
endfunction()

# Copies the files under tree/ of the sources (config/, data/, ...) into the
# runnable tree at every build, so edits show up without reconfiguring.
function(tollen_stage_tree)
  add_custom_target(tollen_tree ALL
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/tree ${TOLLEN_TREE}
    COMMENT "Laying out the runnable tree")
endfunction()

# tollen_gtest(name SOURCES ... LINKS ... [ENV VAR=value ...] [LABELS ...])
# A GoogleTest executable whose cases each become a ctest test. Widget tests
# run with the offscreen platform. Cases of one executable share its folder
# (log files, settings beside the program), so they never run at the same time.
function(tollen_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LINKS;ENV;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LINKS} GTest::gtest GTest::gtest_main GTest::gmock)
  # Test discovery passes only one ENVIRONMENT entry through intact, so the
  # extra variables reach the tests (and their listing) through `cmake -E env`.
  if(T_ENV)
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env ${T_ENV})
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" RESOURCE_LOCK ${name}
    DISCOVERY_TIMEOUT 60)
  # The discovered tests' properties reach them as one flat list, so two
  # labels would be read as a property and push the lock out of step: the
  # labels are set once the tests are known, from a file ctest reads after.
  if(T_LABELS)
    set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
    file(WRITE ${labels_file}
      "foreach(test IN LISTS ${name}_TESTS)\n"
      "  set_tests_properties(\"\${test}\" PROPERTIES LABELS \"${T_LABELS}\")\n"
      "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
  endif()
endfunction()
