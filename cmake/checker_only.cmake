# BRIM_CHECKER_ONLY: the replay checker and nothing else, with no library
# but zlib and libseccomp, so that it builds with a cross compiler for any
# processor Debian has (cmake/toolchains/, make cross-check). No pkg-config:
# a cross build finds the foreign libraries by their files.
#
# BRIM_CHECKER_LIBS: a folder holding usr/include and usr/lib/TRIPLET of the
# target's zlib and libseccomp (Debian's -dev packages unpacked there);
# otherwise they are looked for in the toolchain's own places.
set(BRIM_CHECKER_LIBS "" CACHE PATH "Unpacked zlib and libseccomp of the target (usr/include, usr/lib/TRIPLET)")
# Linked statically when cross compiling: qemu-user then runs the checker
# without a foreign dynamic linker or library path.
if(CMAKE_CROSSCOMPILING)
  set(brim_checker_static_default ON)
else()
  set(brim_checker_static_default OFF)
endif()
option(BRIM_CHECKER_STATIC "Link the checker statically" ${brim_checker_static_default})

if(BRIM_CHECKER_LIBS)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${BRIM_CHECKER_LIBS})
endif()
if(BRIM_CHECKER_STATIC)
  set(brim_seccomp_names libseccomp.a)
  set(brim_zlib_names libz.a)
  add_link_options(-static)
else()
  set(brim_seccomp_names seccomp)
  set(brim_zlib_names z)
endif()
find_path(BRIM_SECCOMP_INCLUDE seccomp.h REQUIRED)
find_library(BRIM_SECCOMP_LIBRARY NAMES ${brim_seccomp_names} REQUIRED)
find_path(BRIM_ZLIB_INCLUDE zlib.h REQUIRED)
find_library(BRIM_ZLIB_LIBRARY NAMES ${brim_zlib_names} REQUIRED)
message(STATUS "Replay checker only: libseccomp ${BRIM_SECCOMP_LIBRARY}, zlib ${BRIM_ZLIB_LIBRARY}")

# The checker re-runs replays with the game's rules (src/sim) and the
# replay player, which need nothing but the standard library.
file(GLOB brim_checker_rules CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/sim/*.cpp)
list(APPEND brim_checker_rules ${CMAKE_SOURCE_DIR}/src/replay_check/replay_check.cpp
     ${CMAKE_SOURCE_DIR}/src/replay_check/replay_player.cpp)
set(brim_checker_rerun ${CMAKE_SOURCE_DIR}/service/replay_rerun_game.cpp ${brim_checker_rules})

function(brim_checker_alone name)
  add_executable(${name}
    ${CMAKE_SOURCE_DIR}/service/replay_checker_main.cpp
    ${CMAKE_SOURCE_DIR}/service/checker_report.cpp
    ${CMAKE_SOURCE_DIR}/src/storage/replay_file.cpp
    ${ARGN})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/service ${CMAKE_SOURCE_DIR}/src)
  target_include_directories(${name} SYSTEM PRIVATE ${BRIM_SECCOMP_INCLUDE} ${BRIM_ZLIB_INCLUDE})
  target_link_libraries(${name} PRIVATE ${BRIM_SECCOMP_LIBRARY} ${BRIM_ZLIB_LIBRARY})
  target_compile_options(${name} PRIVATE -ffp-contract=off)
  # Under qemu-user the kernel never sees the checker's filter (the emulator
  # cannot load one): --emulator builds it, leaves it unloaded and says what
  # it allows, for scripts/cross-check.sh to hold the emulator's system call
  # log against it. Only this configuration has the switch.
  target_compile_definitions(${name} PRIVATE BRIM_CHECKER_EMULATOR=1)
endfunction()

brim_checker_alone(brimhollow-replay-check ${brim_checker_rerun})
# The service tests' re-run that misbehaves on demand (a replay named crash,
# slow, grow or open): the cross check's probes of each processor's filter.
brim_checker_alone(brimhollow-replay-check-faults ${CMAKE_SOURCE_DIR}/service/checker_fault_rerun.cpp)
