# 64-bit Arm (Debian arm64).
set(BRIM_CROSS_PROCESSOR aarch64)
set(BRIM_CROSS_COMPILER aarch64-linux-gnu)
set(BRIM_CROSS_MULTIARCH aarch64-linux-gnu)
set(BRIM_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
