# Our own code's warnings, linked into each of our targets; with
# -DCMAKE_COMPILE_WARNING_AS_ERROR=ON (as CI builds) they fail the build.
add_library(pendulum_warnings INTERFACE)
target_compile_options(pendulum_warnings INTERFACE -Wall -Wextra -Wpedantic)
