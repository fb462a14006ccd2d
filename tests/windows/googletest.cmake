# GoogleTest built from Debian's sources (package googletest) with the cross compiler:
# there is no Windows build of it to link.
set(GOOGLETEST_SOURCE /usr/src/googletest/googletest CACHE PATH "GoogleTest's sources")
add_library(win_gtest STATIC ${GOOGLETEST_SOURCE}/src/gtest-all.cc)
target_include_directories(win_gtest SYSTEM PUBLIC ${GOOGLETEST_SOURCE}/include
                           PRIVATE ${GOOGLETEST_SOURCE})
add_library(win_gtest_main STATIC ${GOOGLETEST_SOURCE}/src/gtest_main.cc)
target_link_libraries(win_gtest_main PUBLIC win_gtest)
