# orvista_test(<name> SOURCES <files...> LIBS <targets...> [GUI] [X11])
# Adds one GoogleTest binary and registers it with ctest.
#   GUI: the binary draws with Qt; it runs on the offscreen platform.
#   X11: the binary needs real X windows; it runs on the xcb platform (under xvfb-run).
# Every test gets its own XDG_RUNTIME_DIR so Qt does not complain about a missing one.
function(orvista_test name)
  cmake_parse_arguments(T "GUI;X11" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} orvista_test_support GTest::gtest GTest::gmock)
  if(T_GUI OR T_X11)
    # A main() that creates a QApplication and checks that a real font is installed.
    target_link_libraries(${name} PRIVATE orvista_qt_test_main)
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set(runtime_dir ${CMAKE_BINARY_DIR}/xdg-runtime)
  file(MAKE_DIRECTORY ${runtime_dir})
  file(CHMOD ${runtime_dir} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  set(env "XDG_RUNTIME_DIR=${runtime_dir}")
  if(T_X11)
    list(APPEND env "QT_QPA_PLATFORM=xcb")
    # Qt's xcb platform makes libdbus keep a buffer it never frees; not ours, and it does not grow.
    list(APPEND env "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/support/qt_xcb_lsan.supp")
    # No session bus: without an address, Qt's accessibility bridge has libdbus start one by
    # forking from its own thread, and under the sanitizers the child can block for good on an
    # allocator lock another thread held at the fork (a test then hangs until its timeout).
    list(APPEND env "DBUS_SESSION_BUS_ADDRESS=unix:path=${runtime_dir}/no-session-bus")
  else()
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600)
  if(T_X11)
    # Every X11 test shares one X server and its input focus: a window that activates itself in
    # one test would take the focus a window of another test is waiting for.
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK x_input_focus)
  endif()
endfunction()

# orvista_bench(<name> SOURCES <files...> LIBS <targets...>)
function(orvista_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} orvista_bench_support benchmark::benchmark)
endfunction()

# orvista_kernel_test(<name> SOURCES <files...> LIBS <targets...>)
# Adds one GoogleTest binary of pixel-kernel tests: GoogleTest only (no GMock, no Qt, no test
# support library), so it also builds in the kernels-only build and for aarch64. In a cross build
# ctest runs it through CMAKE_CROSSCOMPILING_EMULATOR (qemu-aarch64). kernel_test_support.h is on
# its include path. Label: kernels.
function(orvista_kernel_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/image)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS kernels TIMEOUT 1200)
endfunction()
