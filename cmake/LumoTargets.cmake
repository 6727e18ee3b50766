# Helpers shared by every folder's build file.

# Warnings for our own code; third-party headers come in as SYSTEM includes.
function(lumo_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(LUMO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# lumo_add_tests(<prefix> LIBS <libs...> [DIR <folder>] [SOURCES <extra...>])
# Every <folder>/*_test.cpp (default: tests/) of the calling folder becomes one
# test program, named <prefix>_<stem>, linked with the shared headless test main.
function(lumo_add_tests prefix)
  if(NOT LUMO_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "DIR" "LIBS;SOURCES" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR tests)
  endif()
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DIR}/*_test.cpp)
  foreach(src ${test_sources})
    get_filename_component(stem ${src} NAME_WE)
    set(exe ${prefix}_${stem})
    add_executable(${exe} ${src} ${ARG_SOURCES})
    target_link_libraries(${exe} PRIVATE ${ARG_LIBS} lumo_test_main GTest::gtest GTest::gmock)
    set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMO_TEST_DIR}
      BUILD_RPATH "${LUMO_BIN_DIR}")
    lumo_warnings(${exe})
    add_test(NAME ${exe} COMMAND ${exe})
    set_tests_properties(${exe} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LUMO_SOURCE_DIR=${CMAKE_SOURCE_DIR};LUMO_BIN_DIR=${LUMO_BIN_DIR}"
      TIMEOUT 300)
  endforeach()
endfunction()
