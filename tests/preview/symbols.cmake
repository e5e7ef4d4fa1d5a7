# The symbols drawn for `B` and `b` lines, decoded back with zxing-cpp (Debian libzxing-dev), alone
# and through the whole renderer.
if(NOT TARGET velnor_preview_symbols_tests)
  add_executable(velnor_preview_symbols_tests ${CMAKE_CURRENT_LIST_DIR}/symbols_test.cpp)
  target_link_libraries(velnor_preview_symbols_tests
    PRIVATE velnor_preview_internals velnor::zxing GTest::gtest_main)
  velnor_warnings(velnor_preview_symbols_tests)
  velnor_add_gtest(velnor_preview_symbols_tests preview)
endif()
