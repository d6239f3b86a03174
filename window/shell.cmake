target_sources(labshell PRIVATE
  display_connection.cpp
  display_mode.cpp
  display_watchdog.cpp
  unix_signals.cpp
  calculator_launch.cpp
  single_instance.cpp
)
