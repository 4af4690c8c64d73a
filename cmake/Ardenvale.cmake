# ardenvale_module(NAME SOURCES... [DEPS ...]) — one library per module; include root is src/.
function(ardenvale_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# ardenvale_test(NAME SOURCES... DEPS ... [WINDOWED]) — a GoogleTest program; every case runs in its own
# process. WINDOWED: its cases open SDL windows, whose GL driver (Mesa's, loaded through SDL and
# unloaded at exit) leaves allocations that a sanitizer build reports as leaks: there they are
# matched by the driver's frames, which takes the slow unwinder, so only these programs use it.
function(ardenvale_test name)
  cmake_parse_arguments(ARG "WINDOWED" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  set(properties ENVIRONMENT "ARDENVALE_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  if(ARDENVALE_SANITIZE AND ARG_WINDOWED)
    list(APPEND properties ENVIRONMENT_MODIFICATION
         "LSAN_OPTIONS=set:fast_unwind_on_malloc=0:suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan-suppressions.txt")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()
