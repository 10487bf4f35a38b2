# The shipped build: 32-bit Windows programs from Debian's MinGW-w64, for every
# processor from the Pentium on (the compiler's own default is the Pentium Pro,
# whose conditional moves and compares the Pentium, the K6 family and the
# early VIA C3 lack).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(MINGW_TRIPLET i686-w64-mingw32)
set(VELMORA_MARCH i586)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
