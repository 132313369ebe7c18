# 32-bit x86 (Debian i386, whose multiarch folders say i386).
set(BRIM_CROSS_PROCESSOR i686)
set(BRIM_CROSS_COMPILER i686-linux-gnu)
set(BRIM_CROSS_MULTIARCH i386-linux-gnu)
set(BRIM_CROSS_QEMU qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
