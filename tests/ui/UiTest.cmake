# ui_test(name library sources...): a test of the window layer, offscreen, with the program's own
# font mapping, against throwaway embedded databases, resetting the process-wide state with
# windowstate. Included by each folder of window tests.
function(ui_test name library)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE ${library} testsupport windowstate Qt6::Test)
  add_test(NAME ${name} COMMAND ${name})
  # Qt 6.4's test watchdog misses its reset when one test function ends and the next begins
  # before its thread wakes, so on a loaded machine it can count a whole executable of several
  # minutes as one function and abort it at 300 s; the limit is CTest's own (1500 s by default).
  set_tests_properties(${name} PROPERTIES LABELS ui
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;FONTCONFIG_FILE=${PROJECT_SOURCE_DIR}/ui/fonts/fonts.conf;QTEST_FUNCTION_TIMEOUT=1400000")
endfunction()
