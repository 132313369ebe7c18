# 32-bit Arm with hardware floating point (Debian armhf).
set(BRIM_CROSS_PROCESSOR armv7l)
set(BRIM_CROSS_COMPILER arm-linux-gnueabihf)
set(BRIM_CROSS_MULTIARCH arm-linux-gnueabihf)
set(BRIM_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
