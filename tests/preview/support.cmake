# The golden jobs and the rendering helpers, shared by the renderer's tests, its fuzz corpus,
# the virtual printer's tests and the Windows builds' tests.
if(NOT TARGET velnor_preview_test_support)
  add_library(velnor_preview_test_support STATIC ${CMAKE_CURRENT_LIST_DIR}/golden_jobs.cpp
              ${CMAKE_CURRENT_LIST_DIR}/preview_support.cpp)
  target_compile_definitions(velnor_preview_test_support PRIVATE
    VELNOR_PREVIEW_GOLDEN_DIR="${PROJECT_SOURCE_DIR}/tests/data/preview")
  target_include_directories(velnor_preview_test_support PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(velnor_preview_test_support
    PUBLIC velnor_preview_static velnor_test_support GTest::gtest
    PRIVATE velnor_preview_internals PNG::PNG)
  velnor_warnings(velnor_preview_test_support)
endif()
