# IBM Z, big-endian (Debian s390x).
set(BRIM_CROSS_PROCESSOR s390x)
set(BRIM_CROSS_COMPILER s390x-linux-gnu)
set(BRIM_CROSS_MULTIARCH s390x-linux-gnu)
set(BRIM_CROSS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
