# A Debian cross compiler (g++-TRIPLET) for Linux on another processor,
# included by the files beside it after they set:
#   BRIM_CROSS_PROCESSOR   CMAKE_SYSTEM_PROCESSOR
#   BRIM_CROSS_COMPILER    the GNU triplet the compilers are named after
#   BRIM_CROSS_MULTIARCH   Debian's multiarch folder name (/usr/lib/NAME)
#   BRIM_CROSS_QEMU        the qemu-user program that runs what it builds
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${BRIM_CROSS_PROCESSOR})
set(CMAKE_C_COMPILER ${BRIM_CROSS_COMPILER}-gcc)
set(CMAKE_CXX_COMPILER ${BRIM_CROSS_COMPILER}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${BRIM_CROSS_MULTIARCH})
set(CMAKE_CROSSCOMPILING_EMULATOR ${BRIM_CROSS_QEMU})
# The cross libc, then the machine itself: its multiarch folders
# (/usr/lib/NAME) hold foreign libraries installed through dpkg.
set(CMAKE_FIND_ROOT_PATH /usr/${BRIM_CROSS_COMPILER} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
