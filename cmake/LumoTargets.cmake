# Helpers shared by every folder's build file.

# Warnings for our own code; third-party headers come in as SYSTEM includes.
function(lumo_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(LUMO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# --- Build time -----------------------------------------------------------------
# A clean build is mostly parsing headers (Qt's above all) and writing debug
# information. A folder's test files are linked into one program
# (lumo_add_tests), not one each. lld links several times faster than the
# default linker. Every target takes a precompiled header of the standard
# library, plus Qt's common headers when it links Qt and GoogleTest when it is
# a test program, built once per kind of target (lumo_check_targets). The test
# files keep line tables only (-g1: a failure's backtrace still names files
# and lines); LUMO_LINE_TABLES does the same for the product code, which test.sh
# and CI ask for (an ordinary build keeps full -g for the debugger).
option(LUMO_FAST_LINK "Link with lld when it is installed" ON)
option(LUMO_TEST_PCH "Share one precompiled header of the standard library and GoogleTest among the tests" ON)
option(LUMO_PRODUCT_PCH "Share precompiled headers of the standard library and Qt among the product targets" ON)
option(LUMO_LINE_TABLES "Line tables only (-g1) for the product code in RelWithDebInfo" OFF)
# Unity builds: a target's sources are compiled in batches, each batch one
# compile that parses the shared headers once. On by default so every build
# (run.sh, test.sh, CI) is the same; turn it off for quick incremental work.
# A source that cannot share a batch carries SKIP_UNITY_BUILD_INCLUSION.
option(LUMO_UNITY_BUILD "Compile each target's sources in batches (unity build)" ON)
set(LUMO_UNITY_BATCH_SIZE 12 CACHE STRING "Sources per unity batch")

# The shared libraries are linked with every symbol resolved, so a missing
# one shows at the build, not at the load. Under a sanitizer its runtime is
# linked into the programs alone (the shared runtime of the thread sanitizer
# does not start here), and the libraries leave its symbols to them.
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
  set(LUMO_NO_UNDEFINED "")
else()
  set(LUMO_NO_UNDEFINED -Wl,--no-undefined)
endif()
if(LUMO_FAST_LINK)
  find_program(LUMO_LLD NAMES ld.lld)
  if(LUMO_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()
if(LUMO_LINE_TABLES)
  add_compile_options($<$<CONFIG:RelWithDebInfo>:-g1>)
endif()

# Test programs are optimised less than the product (LUMO_TEST_OPTIMIZE, -O1
# by default): they are compiled once per change and run for seconds, and
# the product code they test keeps its own level.
set(LUMO_TEST_OPTIMIZE -O1 CACHE STRING "Optimisation of the test programs in RelWithDebInfo")

# Compile options of every test program. -fPIC and -pthread for all of them
# (Qt's and GLib's flags ask for them anyway): a precompiled header is only
# taken by a compile with the same code model and the same system macros.
# Should some program still differ, it parses the headers itself and the
# compiler says so (-Winvalid-pch) without failing the build.
function(_lumo_test_options target)
  target_compile_options(${target} PRIVATE -fPIC -pthread $<$<CONFIG:RelWithDebInfo,Debug>:-g1>
    $<$<CONFIG:RelWithDebInfo>:${LUMO_TEST_OPTIMIZE}> -Wno-error=invalid-pch)
  # GCC 12 takes std::string's own inlined copies for overflows once the
  # header is precompiled (known false positives of that compiler's
  # array-bounds, stringop-overflow, stringop-overread and restrict checks).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow
      -Wno-stringop-overread -Wno-restrict)
  endif()
endfunction()

# lumo_add_tests(<prefix> LIBS <libs...> [DIR <folder>] [SOURCES <extra...>]
#                [PROGRAM <name>] [EACH])
# Every <folder>/*_test.cpp (default: tests/) of the calling folder is built
# into one test program, <prefix>_tests (or PROGRAM), linked with the shared
# headless test main; it sees the headers of what it links, the shared test
# support and the test helpers. Each file stays one CTest test,
# <prefix>_<stem>, that runs the file's cases in a process of their own
# (tests/support/test_files.h), so ctest spreads the files over the cores as
# before while the folder's tests are linked once; a file with a skipped case
# and no failed one is reported as skipped. EACH: one program per file,
# named as its test (the scenarios: long, and each drives a desktop of its own).
# A test program in which no case failed and some skipped ends with this code
# (kSkippedExitCode, tests/support/test_skip.h): CTest reports it as skipped.
set(LUMO_TEST_SKIPPED_EXIT_CODE 77)
function(lumo_add_tests prefix)
  if(NOT LUMO_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "EACH" "DIR;PROGRAM" "LIBS;SOURCES" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR tests)
  endif()
  if(NOT ARG_PROGRAM)
    set(ARG_PROGRAM ${prefix}_tests)
  endif()
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DIR}/*_test.cpp)
  if(NOT test_sources)
    return()
  endif()
  _lumo_test_headers(test_headers)
  set(programs)
  if(ARG_EACH)
    foreach(src ${test_sources})
      get_filename_component(stem ${src} NAME_WE)
      list(APPEND programs ${prefix}_${stem})
      _lumo_test_program(${prefix}_${stem} "${src};${ARG_SOURCES}" "${ARG_LIBS}" "${test_headers}")
    endforeach()
  else()
    list(APPEND programs ${ARG_PROGRAM})
    _lumo_test_program(${ARG_PROGRAM} "${test_sources};${ARG_SOURCES}" "${ARG_LIBS}"
      "${test_headers}")
  endif()
  foreach(src ${test_sources})
    get_filename_component(stem ${src} NAME_WE)
    set(test ${prefix}_${stem})
    if(ARG_EACH)
      set(exe ${test})
      add_test(NAME ${test} COMMAND ${exe})
    else()
      set(exe ${ARG_PROGRAM})
      add_test(NAME ${test} COMMAND ${exe} --lumo_test_file=${stem}.cpp)
    endif()
    set_tests_properties(${test} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LUMO_SOURCE_DIR=${CMAKE_SOURCE_DIR};LUMO_BIN_DIR=${LUMO_BIN_DIR}"
      TIMEOUT 300 SKIP_RETURN_CODE ${LUMO_TEST_SKIPPED_EXIT_CODE})
    set_property(GLOBAL PROPERTY LUMO_TEST_PROGRAM_${test} ${exe})
    set_property(GLOBAL PROPERTY LUMO_TEST_SOURCE_${test} ${src})
  endforeach()
endfunction()

function(_lumo_test_program exe sources libs headers)
  add_executable(${exe} ${sources})
  _lumo_test_options(${exe})
  target_link_libraries(${exe} PRIVATE ${libs} lumo_test_main GTest::gtest GTest::gmock)
  target_include_directories(${exe} PRIVATE ${headers})
  set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMO_TEST_DIR}
    BUILD_RPATH "${LUMO_BIN_DIR}" LUMO_TEST ON LUMO_TEST_PROGRAM ON)
  lumo_warnings(${exe})
endfunction()

# lumo_test_program(<out var> <test>): the program that holds the CTest test
# <test> (e.g. render_rotation_commit_test -> render_tests); empty when there
# is no such test (tests off, or the file is gone).
function(lumo_test_program out test)
  get_property(exe GLOBAL PROPERTY LUMO_TEST_PROGRAM_${test})
  set(${out} "${exe}" PARENT_SCOPE)
endfunction()

# lumo_test_needs(<test> [DEFINITIONS <defs...>] [DEPENDS <targets...>]
#                 [LIBS <libs...>])
# What one test file needs beyond its folder's libraries: compile definitions
# for that file alone, targets built before its program (those that the build
# does not have are left out) and libraries its program links. Nothing when
# there is no such test.
function(lumo_test_needs test)
  cmake_parse_arguments(ARG "" "" "DEFINITIONS;DEPENDS;LIBS" ${ARGN})
  lumo_test_program(exe ${test})
  if(NOT exe)
    return()
  endif()
  if(ARG_DEFINITIONS)
    get_property(src GLOBAL PROPERTY LUMO_TEST_SOURCE_${test})
    set_property(SOURCE ${src} TARGET_DIRECTORY ${exe} APPEND PROPERTY
      COMPILE_DEFINITIONS ${ARG_DEFINITIONS})
  endif()
  # Applied once every folder is in (lumo_check_targets): a folder's tests may
  # need what a later folder builds (the drawn art, the UI packages).
  foreach(dep ${ARG_DEPENDS})
    set_property(GLOBAL APPEND PROPERTY LUMO_TEST_DEPENDS "${exe}>${dep}")
  endforeach()
  if(ARG_LIBS)
    target_link_libraries(${exe} PRIVATE ${ARG_LIBS})
  endif()
endfunction()

# --- Include paths ------------------------------------------------------------
# Includes are written from the repository root ("common/string_utils.h"), but
# no target puts the root itself on anyone's include path: a library can only
# see the headers of what it links. Each target's own headers are staged as
# links at their root-relative paths under ${LUMO_INCLUDE_DIR}/<target>/, and
# that folder is the target's public include directory. Links (not copies) keep
# edits visible at once; the stage is refreshed at every configure, and the
# CONFIGURE_DEPENDS globs re-run the configure when a header appears or goes.
set(LUMO_INCLUDE_DIR ${CMAKE_BINARY_DIR}/include)

# _lumo_stage_headers(<stage folder> <absolute header paths...> [PRUNE <subfolder>])
# PRUNE: the part of a shared stage that this call owns and clears of stale
# links (default: all of it).
function(_lumo_stage_headers stage)
  cmake_parse_arguments(ARG "" "PRUNE" "" ${ARGN})
  set(owned ${stage})
  if(ARG_PRUNE)
    set(owned ${stage}/${ARG_PRUNE})
  endif()
  get_property(staged GLOBAL PROPERTY LUMO_STAGED_FOLDERS)
  if(owned IN_LIST staged)
    message(FATAL_ERROR "${owned} is staged twice: name all its headers in one call")
  endif()
  set_property(GLOBAL APPEND PROPERTY LUMO_STAGED_FOLDERS ${owned})
  file(MAKE_DIRECTORY ${owned})
  set(wanted)
  foreach(header ${ARG_UNPARSED_ARGUMENTS})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${header})
    if(rel MATCHES "^\\.\\./" OR IS_ABSOLUTE "${rel}")
      message(FATAL_ERROR "${header} lies outside the source tree")
    endif()
    set(link ${stage}/${rel})
    list(APPEND wanted ${link})
    set(current "")
    if(IS_SYMLINK ${link})
      file(READ_SYMLINK ${link} current)
    endif()
    if(NOT current STREQUAL header)
      get_filename_component(parent ${link} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      file(REMOVE ${link})
      file(CREATE_LINK ${header} ${link} SYMBOLIC)
    endif()
  endforeach()
  # A header removed or moved since the last configure must not stay reachable.
  file(GLOB_RECURSE present LIST_DIRECTORIES false ${owned}/*)
  foreach(link ${present})
    if(NOT link IN_LIST wanted)
      file(REMOVE ${link})
    endif()
  endforeach()
endfunction()

# _lumo_collect_headers(<out var> <folders...> [FILES <headers...>]
#                       [EXCLUDE <headers...>])
# Folders and files are relative to the calling folder; each folder gives its
# own *.h, not those of its subfolders (platform/win does not expose os/).
function(_lumo_collect_headers out)
  cmake_parse_arguments(ARG "" "" "FILES;EXCLUDE" ${ARGN})
  set(folders ${ARG_UNPARSED_ARGUMENTS})
  if(NOT ARGN)
    set(folders .)
  endif()
  set(headers)
  foreach(folder ${folders})
    get_filename_component(folder ${folder} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(GLOB found CONFIGURE_DEPENDS ${folder}/*.h)
    list(APPEND headers ${found})
  endforeach()
  foreach(file ${ARG_FILES})
    get_filename_component(file ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT EXISTS ${file})
      message(FATAL_ERROR "lumo headers: ${file} does not exist")
    endif()
    list(APPEND headers ${file})
  endforeach()
  foreach(file ${ARG_EXCLUDE})
    get_filename_component(file ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(REMOVE_ITEM headers ${file})
  endforeach()
  list(REMOVE_DUPLICATES headers)
  set(${out} ${headers} PARENT_SCOPE)
endfunction()

# lumo_public_headers(<target> [<folder>...] [FILES <header>...] [EXCLUDE <header>...])
# Makes the target's own headers (default: the *.h of the calling folder) its
# public include directory; the target's sources reach them the same way.
function(lumo_public_headers target)
  _lumo_collect_headers(headers ${ARGN})
  set(stage ${LUMO_INCLUDE_DIR}/${target})
  _lumo_stage_headers(${stage} ${headers})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${stage})
  else()
    target_include_directories(${target} PUBLIC ${stage})
  endif()
endfunction()

# lumo_private_headers(<target> [<folder>...] [FILES <header>...])
# Headers a target compiles against without handing them on, e.g. for a
# source of another folder built into it.
function(lumo_private_headers target)
  _lumo_collect_headers(headers ${ARGN})
  set(stage ${LUMO_INCLUDE_DIR}/${target}.private)
  _lumo_stage_headers(${stage} ${headers})
  target_include_directories(${target} PRIVATE ${stage})
endfunction()

# Test helpers, the headers under <folder>/tests/ (any depth), are staged in
# one folder that every test program sees; which of them a test may use (its
# own folder's and lower layers') is checked by scripts/check_layers.py.
# tests/support comes with the shared test main.
set(LUMO_TEST_HELPER_DIR ${LUMO_INCLUDE_DIR}/test_helpers)
function(_lumo_test_headers out)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  get_property(done GLOBAL PROPERTY LUMO_TEST_HELPERS_${rel} SET)
  if(NOT done)
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.h)
    _lumo_stage_headers(${LUMO_TEST_HELPER_DIR} ${headers} PRUNE ${rel}/tests)
    set_property(GLOBAL PROPERTY LUMO_TEST_HELPERS_${rel} ON)
  endif()
  set(${out} ${LUMO_TEST_HELPER_DIR} PARENT_SCOPE)
endfunction()

# --- Precompiled headers --------------------------------------------------------
# A precompiled header is only taken by a compile with the same code model,
# debug level, visibility and system macros; one built with other flags is
# dropped and the compile parses the headers itself, saying so
# (-Winvalid-pch) without failing. So each kind of target shares one header,
# built by a donor compiled exactly like it (-fPIC and -pthread for all).

# The product targets whose sources nearly all parse Qt's GUI headers, where
# a shared header measured up to a third off their compile; elsewhere
# (the render library, the edge library, the app and settings libraries) it
# cost more than it saved.
set(LUMO_QT_PCH_TARGETS lm_soui lm_win_ui lm_dui lm_viewer_view lm_viewer_frame lm_app_toolkit)

# _lumo_qt_level(<out> <target>): "widgets" when the target sees Qt Widgets'
# headers (links it, or a library that hands it on), otherwise "none".
function(_lumo_qt_level out target)
  get_target_property(queue ${target} LINK_LIBRARIES)
  if(NOT queue)
    set(queue)
  endif()
  set(seen)
  set(level none)
  while(queue)
    list(POP_FRONT queue item)
    # A static library's private links come as $<LINK_ONLY:...>: no headers.
    if(item MATCHES "^\\$<" OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    if(item MATCHES "^Qt6?::Widgets$")
      set(level widgets)
      break()
    endif()
    if(TARGET ${item})
      get_target_property(more ${item} INTERFACE_LINK_LIBRARIES)
      if(more)
        list(APPEND queue ${more})
      endif()
    endif()
  endwhile()
  set(${out} ${level} PARENT_SCOPE)
endfunction()

# What a target taking a shared header is compiled with; Qt's keywords stay
# off where the header holds Qt (cmake/pch_qt.h says why).
function(_lumo_pch_options target qt)
  target_compile_options(${target} PRIVATE -fPIC -pthread -Wno-error=invalid-pch)
  if(NOT qt STREQUAL "none")
    target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS)
  endif()
endfunction()

# _lumo_pch_donor(<out> <product|test> <none|widgets> <hidden>): the target
# that builds the shared header for one kind of target, made at first need.
function(_lumo_pch_donor out kind qt hidden)
  set(donor lumo_pch_${kind}_${qt})
  if(hidden)
    string(APPEND donor _hidden)
  endif()
  if(NOT TARGET ${donor})
    add_library(${donor} OBJECT ${LUMO_EMPTY_SOURCE})
    set(headers ${CMAKE_SOURCE_DIR}/cmake/pch_std.h)
    if(qt STREQUAL "widgets")
      list(APPEND headers ${CMAKE_SOURCE_DIR}/cmake/pch_qt.h)
      target_link_libraries(${donor} PRIVATE Qt6::Widgets)
    endif()
    if(kind STREQUAL "test")
      list(APPEND headers ${CMAKE_SOURCE_DIR}/cmake/test_pch.h)
      target_link_libraries(${donor} PRIVATE GTest::gtest GTest::gmock)
      _lumo_test_options(${donor})
    endif()
    _lumo_pch_options(${donor} ${qt})
    if(hidden)
      set_target_properties(${donor} PROPERTIES CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
    endif()
    target_precompile_headers(${donor} PRIVATE ${headers})
  endif()
  set(${out} ${donor} PARENT_SCOPE)
endfunction()

# Gives every C++ target of ours its kind's shared header. Skipped: targets
# with a header of their own and the libFuzzer binaries (their own
# instrumentation flags).
function(_lumo_assign_pchs)
  if(NOT LUMO_PRODUCT_PCH AND NOT LUMO_TEST_PCH)
    return()
  endif()
  find_package(Qt6 REQUIRED COMPONENTS Widgets)
  foreach(target ${ARGN})
    get_target_property(sources ${target} SOURCES)
    get_target_property(own ${target} PRECOMPILE_HEADERS)
    get_target_property(reuse ${target} PRECOMPILE_HEADERS_REUSE_FROM)
    get_target_property(options ${target} COMPILE_OPTIONS)
    if(NOT sources MATCHES "\\.(cpp|cc|cxx)(;|$)" OR own OR reuse OR options MATCHES "-fsanitize")
      continue()
    endif()
    get_target_property(is_test ${target} LUMO_TEST_PROGRAM)
    if(is_test)
      set(kind test)
      set(wanted ${LUMO_TEST_PCH})
    else()
      set(kind product)
      set(wanted ${LUMO_PRODUCT_PCH})
    endif()
    if(NOT wanted)
      continue()
    endif()
    # Reading a header costs in proportion to its size, parsing only what a
    # source includes: a compile that would not parse most of Qt's GUI
    # headers anyway loses more than it gains. So of the product code only
    # the window and control libraries take one (LUMO_QT_PCH_TARGETS); test
    # programs without Qt Widgets take the standard library and GoogleTest.
    _lumo_qt_level(qt ${target})
    if(kind STREQUAL "product" AND (NOT qt STREQUAL "widgets" OR NOT target IN_LIST LUMO_QT_PCH_TARGETS))
      continue()
    endif()
    get_target_property(visibility ${target} CXX_VISIBILITY_PRESET)
    get_target_property(inlines ${target} VISIBILITY_INLINES_HIDDEN)
    set(hidden OFF)
    if(visibility STREQUAL "hidden" AND inlines)
      set(hidden ON)
    elseif(visibility OR inlines)
      continue()  # no donor of that kind
    endif()
    _lumo_pch_donor(donor ${kind} ${qt} ${hidden})
    target_precompile_headers(${target} REUSE_FROM ${donor})
    _lumo_pch_options(${target} ${qt})
  endforeach()
endfunction()

# --- Checks over every target -------------------------------------------------
function(_lumo_targets_below out dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    _lumo_targets_below(sub_targets ${sub})
    list(APPEND targets ${sub_targets})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# lumo_check_targets(): called once, after every folder is added. Gives every
# target its shared precompiled header (above) and orders the
# test programs after what their files need (lumo_test_needs). Refuses a
# target that hands the source root on as an include path (that would let its
# users reach every header of the tree again), and writes the file
# ${LUMO_TARGET_LINKS_FILE}: one line per target, "<name> TAB <folder> TAB
# <test or product> TAB <our targets it links, ;-separated>", which
# scripts/check_layers.py checks against the layer order, so no library names
# one above it. Test programs and their stand-in libraries carry the target
# property LUMO_TEST.
set(LUMO_TARGET_LINKS_FILE ${CMAKE_BINARY_DIR}/lumo_target_links.txt)
function(lumo_check_targets)
  get_property(test_depends GLOBAL PROPERTY LUMO_TEST_DEPENDS)
  foreach(pair ${test_depends})
    string(REPLACE ">" ";" pair "${pair}")
    list(GET pair 0 exe)
    list(GET pair 1 dep)
    if(TARGET ${dep})
      add_dependencies(${exe} ${dep})
    endif()
  endforeach()
  _lumo_targets_below(targets ${CMAKE_SOURCE_DIR})
  set(lines "")
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "UTILITY")
      continue()
    endif()
    set(props INTERFACE_INCLUDE_DIRECTORIES INTERFACE_LINK_LIBRARIES)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      list(APPEND props LINK_LIBRARIES)
    endif()
    set(links)
    foreach(prop ${props})
      get_target_property(values ${target} ${prop})
      if(NOT values)
        continue()
      endif()
      foreach(value ${values})
        string(REGEX REPLACE "^\\$<[A-Z_]+:(.*)>$" "\\1" value "${value}")
        if(prop STREQUAL "INTERFACE_INCLUDE_DIRECTORIES")
          string(REGEX REPLACE "/$" "" value "${value}")
          if(value STREQUAL CMAKE_SOURCE_DIR)
            message(FATAL_ERROR "${target} hands the source root on as an include path; "
              "stage its own headers with lumo_public_headers(${target}) instead")
          endif()
        elseif(TARGET "${value}")
          get_target_property(imported ${value} IMPORTED)
          if(NOT imported)
            list(APPEND links ${value})
          endif()
        endif()
      endforeach()
    endforeach()
    list(REMOVE_DUPLICATES links)
    get_target_property(source_dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${source_dir})
    get_target_property(is_test ${target} LUMO_TEST)
    if(is_test)
      set(kind test)
    else()
      set(kind product)
    endif()
    string(JOIN ";" joined ${links})
    string(APPEND lines "${target}\t${folder}\t${kind}\t${joined}\n")
  endforeach()
  file(WRITE ${LUMO_TARGET_LINKS_FILE} "${lines}")
  # Both below apply to our own targets that compile sources.
  set(compiled "")
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    get_target_property(imported ${target} IMPORTED)
    if(NOT imported AND
       type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      list(APPEND compiled ${target})
    endif()
  endforeach()
  _lumo_assign_pchs(${compiled})
  _lumo_assign_unity(${compiled})
endfunction()

# Sources compiled on their own even in a unity build (paths from the source
# root). Test files whose file-local helpers share a name with another test
# file's (the same little helper written in each, e.g. Wide, ReadAll,
# UserIni, kLayout) would clash, or worse pick the other file's overload.
set(LUMO_UNITY_SKIP
  # libjxr's headers define the Windows types FreeImage.h defines too.
  render/decode_helper/jxr_decode.cpp
  render/output/jxr_encode.cpp
  # Its GIF canvas type lives in an anonymous namespace; an earlier file's
  # anonymous types would make the composition state's field internal.
  render/decode/gif_composer.cpp
  # The edge library's GDI stand-ins and FreeImage.h's own structures of the
  # same names cannot meet in one batch.
  viewer/frame/main_frame_wnd.cpp
  # The decode helper's rewriters of BMP, PCX and Targa headers each read
  # their format's little-endian fields with file-local helpers of the same
  # names and sizes.
  render/decode_helper/bmp_library_form.cpp
  render/decode_helper/pcx_planes.cpp
  render/decode_helper/tga_grey_alpha.cpp
  # The preview's TIFF reader keeps its bounds under the PNG reader's names.
  platform/peek/tiff_two_sample_read.cpp
  platform/peek/tests/tiff_two_sample_read_test.cpp
  render/tests/gif_window_road_test.cpp
  # Its fixture lives in an anonymous namespace, which a batch makes a
  # header's type to the compiler.
  viewer/view/tests/crop_selection_test.cpp
  assist/tests/online_posts_test.cpp
  capture/tests/capture_save_dialog_test.cpp
  common/tests/file_handle_test.cpp
  common/tests/file_system_ops_test.cpp
  common/tests/file_test.cpp
  common/tests/lang_manager_test.cpp
  common/tests/profile_service_test.cpp
  common/tests/system_settings_test.cpp
  common/tests/user_config_test.cpp
  platform/win/os/tests/ini_file_test.cpp
  platform/win/ui/tests/window_api_test.cpp
  render/tests/load_failure_test.cpp
  viewer/pipeline/tests/disc_files_test.cpp
  viewer/pipeline/tests/folder_rescan_test.cpp
  viewer/pipeline/tests/image_provide_read_ahead_test.cpp
  viewer/pipeline/tests/image_provide_test.cpp
  viewer/pipeline/tests/thumbnail_routines_test.cpp
  app/tests/online_services_process_test.cpp
  app/tests/recommend_icons_process_test.cpp
  app/tests/tray_registration_process_test.cpp
  common/tests/seven_zip_package_test.cpp
  config/tests/prefs_process_test.cpp
  network/tests/net_tool_test.cpp
  render/tests/picture_budget_test.cpp
  render/tests/image_rotation_test.cpp
)

# Static libraries the launcher links keep one object per source: it shows a
# GIF's first frame before the viewer library loads, so it must load only
# the shared libraries its own code needs. A batch of sources is one object,
# and the linker would take a whole batch for one function in it, with every
# library its neighbours use (libcurl, FreeImage, Qt: 84 libraries instead
# of 13, and the first look 120 ms later).
set(LUMO_UNITY_OFF_TARGETS lm_launcher lm_first_look lm_base lm_common lm_win_os lm_win_shell
  lm_win_types)

# The picture-file library and the render library's shared part are linked
# by the decode helper and the thumbnailer for a few of their objects each:
# one object per source keeps out the libraries the others use.
list(APPEND LUMO_UNITY_OFF_TARGETS lm_picture_file lm_render_shared)

# Every C++ target of ours compiles in batches (LUMO_UNITY_BUILD), but for
# the sources named in LUMO_UNITY_SKIP.
function(_lumo_assign_unity)
  if(NOT LUMO_UNITY_BUILD)
    return()
  endif()
  set(skip ${LUMO_UNITY_SKIP})
  list(TRANSFORM skip PREPEND ${CMAKE_SOURCE_DIR}/)
  foreach(target ${ARGN})
    if(target IN_LIST LUMO_UNITY_OFF_TARGETS)
      continue()
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON
      UNITY_BUILD_BATCH_SIZE ${LUMO_UNITY_BATCH_SIZE})
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    foreach(src ${sources})
      get_filename_component(src ${src} ABSOLUTE BASE_DIR ${source_dir})
      if(src IN_LIST skip)
        set_property(SOURCE ${src} TARGET_DIRECTORY ${target} PROPERTY SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endforeach()
endfunction()
