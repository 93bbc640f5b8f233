# Cross build for 64-bit ARM with Debian's cross compiler (g++-aarch64-linux-gnu), against the
# arm64 packages of Highway and GoogleTest (libhwy-dev:arm64, libgtest-dev:arm64; the arm64
# architecture added with dpkg --add-architecture). Meant for the kernels-only build:
#   cmake -S . -B build-arm64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
#     -DORVISTA_KERNELS_ONLY=ON && cmake --build build-arm64 && ctest --test-dir build-arm64
# ctest runs the test binaries under qemu-aarch64 (qemu-user-static).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# Headers are shared (/usr/include); libraries and CMake packages come from the arm64 multiarch
# folders, programs from the host.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu /usr)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
# pkg-config (libhwy.pc) from the arm64 folder only.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

find_program(ORVISTA_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64)
if(ORVISTA_QEMU_AARCH64)
  # The binaries run with the arm64 multiarch loader and libraries (/lib/ld-linux-aarch64.so.1,
  # libc6:arm64, pulled in by libhwy-dev:arm64), the ones they were linked against. Not with
  # -L /usr/aarch64-linux-gnu: under qemu 7.2 the cross sysroot's C library never starts a
  # second thread (pthread_create blocks), which hangs every test that starts one.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ORVISTA_QEMU_AARCH64})
endif()
