# The replay checker: one sandboxed process per replay. It re-runs the
# replay through replay_rerun.h: the game's rules (brim_replay_check: the sim,
# the replay reader and zlib), or, for the service's tests, a re-run that
# trusts the file. Nothing of SDL, pictures or sound; BRIM_CHECKER_ONLY builds
# this alone.
pkg_check_modules(SECCOMP REQUIRED IMPORTED_TARGET libseccomp)
function(brim_replay_checker name)
  add_executable(${name} ${CMAKE_SOURCE_DIR}/service/replay_checker_main.cpp
                 ${CMAKE_SOURCE_DIR}/service/checker_report.cpp ${ARGN})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/service ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE PkgConfig::SECCOMP brim_replay_file)
endfunction()
brim_replay_checker(brimhollow-replay-check ${CMAKE_SOURCE_DIR}/service/replay_rerun_game.cpp)
target_link_libraries(brimhollow-replay-check PRIVATE brim_replay_check)
target_compile_options(brimhollow-replay-check PRIVATE -ffp-contract=off)
# One process per check: with the C++ run-time linked in it starts in about
# a millisecond and holds about 2 MiB, so the fixed cost of a check is small
# next to its frames. The sanitizers bring their own run-time.
if(NOT BRIM_SANITIZE)
  target_link_options(brimhollow-replay-check PRIVATE -static-libstdc++ -static-libgcc)
endif()
if(BRIM_TESTS AND NOT BRIM_CHECKER_ONLY)
  # A checker whose re-runs trust the file and misbehave on demand.
  brim_replay_checker(brimhollow-replay-check-faults ${CMAKE_SOURCE_DIR}/service/checker_fault_rerun.cpp)
endif()
