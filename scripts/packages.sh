# The Debian 12 packages Orvista needs, in three lists, and the installer the three install
# scripts share. Sourced by scripts/install-deps.sh (running), install-test-deps.sh (testing) and
# install-bench-deps.sh (benchmarks); does nothing by itself.

# Building and running the program: what ./run.sh needs.
run_packages=(
  cmake ninja-build g++ pkg-config            # CMakeLists.txt: CMake 3.25, Ninja, C++20
  qt6-base-dev libgl-dev                      # Qt6 Core, Gui, Widgets (and the xcb platform)
  libgstreamer1.0-dev                         # gstreamer-1.0, gstreamer-base-1.0
  libgstreamer-plugins-base1.0-dev            # gstreamer-app-1.0, gstreamer-video-1.0
  gstreamer1.0-plugins-base                   # at run time: appsink, videoconvert
  gstreamer1.0-plugins-good                   # at run time: the V4L2 cameras' device provider
  gstreamer1.0-x                              # at run time: ximagesink (the live preview)
  libx11-dev libxfixes-dev libxext-dev        # X11, XFixes, MIT-SHM (platform/x11)
  libpugixml-dev                              # settings file, setup.xml, installer package
  libhwy-dev                                  # portable SIMD with runtime dispatch (kernels)
  libjpeg-dev libpng-dev zlib1g-dev           # JPEG and PNG writers
  libturbojpeg0-dev                           # TurboJPEG: the MJPG frames (image/jpeg_decoder)
  libindi-dev libcfitsio-dev                  # INDI cameras: the client library, FITS frames
  fontconfig fonts-dejavu-core                # DejaVu Sans, the theme's font
)

# Building and running the tests, besides the program's packages: what ./test.sh adds.
test_packages=(
  libgtest-dev libgmock-dev                   # GTest, GMock
  libxres-dev                                 # xres: the X resource counters of the X tests
  xvfb xauth                                  # the virtual X server (Xvfb, xvfb-run)
  gstreamer1.0-tools                          # gst-launch-1.0 runs the sky simulator's module
  libjpeg-turbo-progs imagemagick             # djpeg, convert, identify read written images
  desktop-file-utils                          # desktop-file-validate checks the menu entries
  siril                                       # siril-cli reads and stacks the SER recordings
  # The kernels-only aarch64 build and its emulated run (cmake/aarch64-linux-gnu.cmake): the
  # cross compiler, the arm64 Highway, TurboJPEG (the frame decoder object) and GoogleTest
  # (architecture arm64 added first, see add_foreign_architecture) and qemu-aarch64.
  g++-aarch64-linux-gnu qemu-user-static
  libhwy-dev:arm64 libturbojpeg0-dev:arm64 libgtest-dev:arm64
  indi-bin                                    # indiserver and the camera simulator
  # The fuzz targets as libFuzzer programs (test.sh's Clang tree): Clang and its sanitizer and
  # fuzzer runtimes (only recommended by clang-14, so named here).
  clang libclang-rt-14-dev
)

# Building the benchmarks, besides the program's packages: the benchmark library and the
# yardsticks some rows are compared with (bench/CMakeLists.txt). The program and the tests never
# link libyuv or OpenCV.
bench_packages=(
  libbenchmark-dev
  libyuv-dev                                  # the decoder benchmarks' yardstick
  libopencv-core-dev libopencv-imgproc-dev    # the convolution and Bayer benchmarks' yardstick
)

# add_foreign_architecture ARCH: lets dpkg install packages of ARCH (e.g. libhwy-dev:arm64);
# the next install_missing that installs anything updates the package lists.
add_foreign_architecture() {
  local arch="$1"
  if dpkg --print-foreign-architectures | grep -qx "$arch"; then return 0; fi
  local sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  echo "adding the $arch package architecture"
  "${sudo_cmd[@]}" dpkg --add-architecture "$arch"
}

# install_missing NAME PACKAGE...: installs those of the packages that are not installed yet,
# non-interactively, with sudo when not root, waiting for the package lock another apt holds.
# NAME labels the message.
install_missing() {
  local name="$1"
  shift
  local missing=() p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0

  local sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  echo "$name: installing ${missing[*]}"
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get -o DPkg::Lock::Timeout=600 update -q
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
}
