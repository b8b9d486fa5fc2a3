# Quillon: every set-up step a fresh Debian 12 machine needs, then build, run or test.
BUILD      ?= build
SAN_BUILD  ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc)
PREFIX     ?= /usr/local
FUZZ_SECONDS ?= 20

PACKAGES := cmake ninja-build g++ clang pkg-config ccache \
            qt6-base-dev qt6-base-dev-tools libcli11-dev libhidapi-dev libudev-dev \
            libspng-dev libdeflate-dev libjpeg62-turbo-dev libgif-dev \
            libgtest-dev libgmock-dev libbenchmark-dev libclang-rt-14-dev \
            python3-dbusmock python3-dbus dbus xvfb xauth imagemagick libxcb1-dev openbox x11-utils \
            clang-format locales libsqlite3-dev libpq-dev postgresql

# ccache shares objects between build folders; the launcher is used only when present (looked
# up when a recipe runs, so a ccache that `deps` has just installed counts).
LAUNCHER = $(if $(shell command -v ccache),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache,)
export CCACHE_NOHASHDIR := true
export CCACHE_BASEDIR := $(CURDIR)

.PHONY: all deps test-locales build run demo test sanitize tsan asan fuzz fuzz-smoke bench format install clean

all: build

deps:
	@missing=$$(for p in $(PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing: $$missing"; \
	  SUDO=$$([ "$$(id -u)" = 0 ] || echo sudo); \
	  $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq $$missing; \
	fi
	@$(MAKE) --no-print-directory test-locales

# A comma-decimal locale, so that the tests can show that reports do not follow the user's.
# Generating it needs root (or sudo); without either, those tests say what is missing.
TEST_LOCALE := de_DE.UTF-8
test-locales:
	@if ! locale -a 2>/dev/null | grep -qix 'de_DE.utf-\?8'; then \
	  SUDO=$$([ "$$(id -u)" = 0 ] || { command -v sudo >/dev/null && sudo -n true 2>/dev/null && echo sudo; } || echo none); \
	  if [ "$$SUDO" = none ]; then echo "Not root: $(TEST_LOCALE) is not generated (run make deps as root)"; \
	  else $$SUDO sed -i 's/^# *\($(TEST_LOCALE) UTF-8\)/\1/' /etc/locale.gen && \
	    { grep -q '^$(TEST_LOCALE) UTF-8' /etc/locale.gen || echo '$(TEST_LOCALE) UTF-8' | $$SUDO tee -a /etc/locale.gen >/dev/null; } && \
	    $$SUDO locale-gen >/dev/null; fi; \
	fi

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja $(LAUNCHER)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/quillon

demo: build
	./$(BUILD)/quillon --demo

# The suites compare the system's own reasons (strerror, libpq) in English; the tests of a
# user's locale set theirs.
test asan tsan: export LC_MESSAGES = C.UTF-8
test asan tsan: export LANGUAGE =

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# Address and undefined-behaviour sanitizers, then the thread sanitizer, over the whole suite.
# The desktop's tests run under the first (our code is instrumented, Qt is not); the thread
# sanitizer would only report Qt's own uninstrumented locking.
sanitize: asan tsan

asan: deps
	cmake -S . -B $(SAN_BUILD) -G Ninja $(LAUNCHER) -DCMAKE_BUILD_TYPE=Debug \
	  -DQUILLON_SANITIZE=address,undefined -DQUILLON_BUILD_GUI=ON
	cmake --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ASAN_OPTIONS=detect_leaks=1 QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

tsan: deps
	cmake -S . -B $(TSAN_BUILD) -G Ninja $(LAUNCHER) -DCMAKE_BUILD_TYPE=Debug \
	  -DQUILLON_SANITIZE=thread -DQUILLON_BUILD_GUI=OFF
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	cd $(TSAN_BUILD) && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

fuzz: deps
	CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja $(LAUNCHER) -DCMAKE_BUILD_TYPE=Debug \
	  -DQUILLON_FUZZ=ON -DQUILLON_BUILD_GUI=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets

# Each fuzz target for a short while; a crash or sanitizer report fails it.
fuzz-smoke: fuzz
	tests/fuzz/run_all.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

bench: build
	@for b in $(BUILD)/bench/bench_*; do echo "== $$b"; $$b; done

# Lays out every C++ file of the tree as .clang-format says.
format: deps
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD) $(DEB_BUILD)

# ---------------------------------------------------------------------------------------------
# Windows (MinGW-w64, tested under wine) and the packages users install from.
WIN_BUILD    ?= build-windows
WIN_SOURCES  ?= build-windows-src
WIN_PACKAGES := g++-mingw-w64-x86-64-posix libz-mingw-w64-dev googletest libcli11-dev dpkg-dev wine64 zip unzip locales tcl \
                qt6-base-dev-tools xvfb xauth openbox x11-utils imagemagick
# wine takes a program's ANSI code page from its locale: the tests run with a Western (1252)
# and a Chinese (936) one.
WIN_TEST_LOCALES := en_US.UTF-8 zh_CN.UTF-8
DEB_PACKAGES := dpkg-dev lintian help2man
DEB_BUILD    ?= build-deb
# The Debian source packages of the picture libraries, of SQLite and of Qt, built for Windows
# with our code.
WIN_SOURCE_PACKAGES := libspng libdeflate giflib libjpeg-turbo sqlite3 qt6-base
# Qt for Windows, built once into a folder of its own that `make clean` and a new build-windows
# leave alone (WIN_QT may name one outside the tree, kept between clones); the stamp names the
# build script's contents, so a change of its options builds again.
WIN_QT       ?= build-windows-qt
WIN_QT_DIR   := $(abspath $(WIN_QT))
WIN_QT_STAMP := $(WIN_QT_DIR)/.installed-$(shell sha1sum tools/build_windows_qt.sh 2>/dev/null | cut -c1-12)
# apt with lists of its own, so the system's sources stay as they are; its archives are the
# machine's own (mirrors, proxies and keys as configured), as source entries.
WIN_APT = apt-get -qq -o Dir::Etc::SourceList=$(CURDIR)/$(WIN_SOURCES)/apt/sources.list \
  -o Dir::Etc::SourceParts=$(CURDIR)/$(WIN_SOURCES)/apt/sources.list.d \
  -o Dir::State::Lists=$(CURDIR)/$(WIN_SOURCES)/apt/lists \
  -o Dir::Cache=$(CURDIR)/$(WIN_SOURCES)/apt/cache -o Debug::NoLocking=1

.PHONY: windows-deps windows-sources windows-qt windows windows-test windows-zip deb deb-deps

windows-deps:
	@$(MAKE) --no-print-directory deps PACKAGES="$(WIN_PACKAGES)"
	@for loc in $(WIN_TEST_LOCALES); do \
	  short=$$(echo "$$loc" | sed 's/UTF-8$$/utf8/'); \
	  locale -a | grep -qx "$$short" && continue; \
	  echo "Generating the locale $$loc"; \
	  SUDO=$$([ "$$(id -u)" = 0 ] || echo sudo); \
	  $$SUDO sed -i "s/^# *\($$loc UTF-8\)/\1/" /etc/locale.gen; \
	  grep -qx "$$loc UTF-8" /etc/locale.gen || echo "$$loc UTF-8" | $$SUDO tee -a /etc/locale.gen >/dev/null; \
	  $$SUDO locale-gen >/dev/null || exit 1; \
	done

# Fetched once into $(WIN_SOURCES) from the archives apt is configured with; `make windows` itself
# downloads nothing.
# The stamp names the packages, so that one added to the list is fetched.
WIN_SOURCES_STAMP := $(WIN_SOURCES)/.unpacked-$(subst $(eval) ,+,$(WIN_SOURCE_PACKAGES))
windows-sources: $(WIN_SOURCES_STAMP)

$(WIN_SOURCES_STAMP): | windows-deps
	mkdir -p $(WIN_SOURCES)/apt/lists/partial $(WIN_SOURCES)/apt/cache/archives/partial
	tools/deb_src_sources.sh $(WIN_SOURCES)/apt
	$(WIN_APT) update
	cd $(WIN_SOURCES) && $(WIN_APT) source --download-only $(WIN_SOURCE_PACKAGES)
	# apt checked every file against the archive's signed index; the maintainers' keys are not here.
	cd $(WIN_SOURCES) && for dsc in *.dsc; do \
	  [ -d "$$(basename "$$dsc" .dsc | sed 's/_\([^-]*\).*/-\1/')" ] || dpkg-source -q --no-check -x "$$dsc" >/dev/null || exit 1; \
	done
	# SQLite's source tree has no single-file sqlite3.c: its own build makes one (with tclsh).
	cd $(WIN_SOURCES) && [ -f sqlite3-amalgamation/sqlite3.c ] || { rm -rf sqlite3-amalgamation && \
	  mkdir sqlite3-amalgamation && cd sqlite3-amalgamation && \
	  ../sqlite3-[0-9]*/configure --disable-tcl >configure.log 2>&1 && $(MAKE) -s sqlite3.c >make.log 2>&1; } || \
	  { echo "Could not make sqlite3.c: see $(WIN_SOURCES)/sqlite3-amalgamation/*.log"; exit 1; }
	touch $@

# Core, Gui and Widgets with the Windows platform plugin, static, from Debian's qt6-base source;
# the host tools are qt6-base-dev-tools'. It says how long it took (wall and CPU).
windows-qt: $(WIN_QT_STAMP)

$(WIN_QT_STAMP): | windows-sources deps
	rm -f $(WIN_QT_DIR)/.installed-*
	mkdir -p $(WIN_QT_DIR)
	bash -c 'TIMEFORMAT="Qt for Windows built in %0R s (CPU %0U s user, %0S s system)"; time \
	  tools/build_windows_qt.sh "$$(ls -d $(WIN_SOURCES)/qt6-base-[0-9]*/ | head -n 1)" \
	  $(WIN_QT_DIR)/build $(WIN_QT_DIR)/install $(JOBS)'
	touch $@

WIN_CMAKE_QT := -DQUILLON_WIN_QT=$(WIN_QT_DIR)/install
$(WIN_BUILD)/build.ninja: | windows-sources windows-qt
	cmake -S . -B $(WIN_BUILD) -G Ninja $(LAUNCHER) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DQUILLON_WIN_SOURCES=$(CURDIR)/$(WIN_SOURCES) \
	  $(WIN_CMAKE_QT)

# A build folder made before the desktop program was built for Windows learns where Qt is.
windows: windows-deps windows-qt $(WIN_BUILD)/build.ninja
	@grep -qx 'QUILLON_WIN_QT:PATH=$(WIN_QT_DIR)/install' $(WIN_BUILD)/CMakeCache.txt || \
	  cmake -S . -B $(WIN_BUILD) $(WIN_CMAKE_QT)
	cmake --build $(WIN_BUILD) -j $(JOBS)

# The Windows tests under wine, then quillon-cli.exe against the Linux virtual printer, then the
# zip's desktop program under Xvfb against another.
windows-test: windows-zip build
	tests/windows/run_wine_tests.sh $(WIN_BUILD) $(BUILD) $(WIN_BUILD)/$(WIN_ZIP_NAME).zip

# The version is the project's, as CMake read it; the text files get Windows line ends. The
# notices are those of the very packages the build took its libraries from.
WIN_VERSION = $(shell sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' $(WIN_BUILD)/CMakeCache.txt)
WIN_ZIP_NAME = quillon-$(WIN_VERSION)-windows-x64
windows-zip: windows
	@[ -n "$(WIN_VERSION)" ] || { echo "No project version in $(WIN_BUILD)/CMakeCache.txt"; exit 1; }
	rm -rf $(WIN_BUILD)/zip && mkdir -p $(WIN_BUILD)/zip/$(WIN_ZIP_NAME)
	for exe in quillon.exe quillon-cli.exe; do \
	  x86_64-w64-mingw32-strip -o $(WIN_BUILD)/zip/$(WIN_ZIP_NAME)/$$exe $(WIN_BUILD)/$$exe || exit 1; \
	done
	sed 's/$$/\r/' packaging/windows/README.txt > $(WIN_BUILD)/zip/$(WIN_ZIP_NAME)/README.txt
	packaging/windows/third-party-notices.sh $(WIN_SOURCES) | sed 's/$$/\r/' \
	  > $(WIN_BUILD)/zip/$(WIN_ZIP_NAME)/THIRD-PARTY-NOTICES.txt
	[ ! -f LICENSE ] || sed 's/$$/\r/' LICENSE > $(WIN_BUILD)/zip/$(WIN_ZIP_NAME)/LICENSE.txt
	cd $(WIN_BUILD)/zip && rm -f ../quillon-*-windows-x64.zip && zip -q -r ../$(WIN_ZIP_NAME).zip $(WIN_ZIP_NAME)
	tests/windows/check_zip.sh $(WIN_BUILD)/$(WIN_ZIP_NAME).zip $(WIN_VERSION)
	@echo "$(WIN_BUILD)/$(WIN_ZIP_NAME).zip"

deb-deps:
	@$(MAKE) --no-print-directory deps PACKAGES="$(DEB_PACKAGES)"

# The Debian packages, built in a folder of their own with the flags Debian builds with (all of
# its hardening) and only what they hold; then lintian (an error or a warning fails the target)
# and our own checks look at them.
DEB_FLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
deb: deps deb-deps
	cmake -S . -B $(DEB_BUILD) -G Ninja $(LAUNCHER) -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
	  -DCMAKE_CXX_FLAGS="$$($(DEB_FLAGS) CXXFLAGS) $$($(DEB_FLAGS) CPPFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$($(DEB_FLAGS) LDFLAGS)" \
	  -DCMAKE_SHARED_LINKER_FLAGS="$$($(DEB_FLAGS) LDFLAGS)" \
	  -DCMAKE_MODULE_LINKER_FLAGS="$$($(DEB_FLAGS) LDFLAGS)" \
	  -DQUILLON_MAN_PAGES=ON -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON
	cmake --build $(DEB_BUILD) -j $(JOBS) --target quillon quillon-cli quillon-vprinter quillon-bluez man_pages
	rm -f $(DEB_BUILD)/*.deb
	cd $(DEB_BUILD) && cpack -G DEB
	lintian --fail-on error,warning $(DEB_BUILD)/*.deb
	tests/packaging/check_debs.sh $(DEB_BUILD)

# A Linux guest for the USB and Bluetooth links against the real kernel's HID and Bluetooth stacks
# and BlueZ (this machine's kernel has neither). Root's job, like deb-deps: the emulator, busybox,
# BlueZ with its emulated controllers, and Debian's kernel fetched (not installed) into
# $(KERNEL_CACHE), unpacked there by test-kernel.
KERNEL_PACKAGES := qemu-system-x86 busybox-static udev cpio kmod bluez bluez-test-tools dbus
KERNEL_CACHE    ?= build-kernel-cache
KERNEL_BUILD    ?= build-kernel
.PHONY: kernel-deps test-kernel
kernel-deps:
	@$(MAKE) --no-print-directory deps PACKAGES="$(KERNEL_PACKAGES)"
	@mkdir -p $(KERNEL_CACHE)
	@# The metapackage names the versioned image; that one holds the kernel and its modules.
	@image=$$(apt-cache depends linux-image-amd64 2>/dev/null | sed -n 's/^ *Depends: \(linux-image-[0-9].*\)/\1/p' | head -1); \
	if [ -z "$$image" ] || ! apt-cache show "$$image" >/dev/null 2>&1; then \
	  SUDO=$$([ "$$(id -u)" = 0 ] || echo sudo); $$SUDO apt-get update -qq; \
	  image=$$(apt-cache depends linux-image-amd64 | sed -n 's/^ *Depends: \(linux-image-[0-9].*\)/\1/p' | head -1); \
	fi; \
	[ -n "$$image" ] || { echo "No linux-image-amd64 in the package lists"; exit 1; }; \
	if ! ls $(KERNEL_CACHE)/$${image}_*.deb >/dev/null 2>&1; then \
	  (cd $(KERNEL_CACHE) && rm -f linux-image-*.deb && apt-get download -qq "$$image") || exit 1; \
	fi; \
	chmod -R a+rX $(KERNEL_CACHE)

# USB and Bluetooth cases with the built programs in the guest, as a normal account; fails if one
# fails or the guest does not report.
test-kernel: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target quillon-cli quillon-bluez quillon-vprinter
	tests/kernel/run.sh $(BUILD) $(KERNEL_CACHE) $(KERNEL_BUILD)
