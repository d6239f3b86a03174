# The pictures compiled into the program, decoded through Qt's image plugins.
add_executable(pictures_test ${CMAKE_CURRENT_LIST_DIR}/pictures_test.cpp)
target_link_libraries(pictures_test PRIVATE lab_assets Qt6::Gui GTest::gtest pendulum_warnings)
gtest_discover_tests(pictures_test
  PROPERTIES LABELS window ENVIRONMENT QT_QPA_PLATFORM=offscreen)
