# 32-bit x86 programs built on an x86-64 Debian machine, against the :i386 libraries of
# multiarch (/usr/lib/i386-linux-gnu) with the compiler's -m32 (g++-multilib).
#
# CMAKE_SYSTEM_NAME is left alone on purpose: this is not a cross build. An x86-64 kernel runs
# i686 programs, so the tools the build makes and runs (font builders, the module bootstrap,
# the image fixtures) and the test suites run here as they are.
#
# i686 is the lowest processor Debian's i386 libraries are built for (Pentium Pro, Pentium II
# and III, Celeron, Athlon, Duron); the code is tuned for no later processor than that.
set(VORTLINE_I686_FLAGS "-m32 -march=i686 -mtune=generic")
set(CMAKE_C_FLAGS_INIT "${VORTLINE_I686_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${VORTLINE_I686_FLAGS}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")

# find_library and find_package look in the i386 multiarch folders, pkg-config reads only the
# i386 .pc files (the x86-64 ones would name libraries that cannot be linked).
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig")
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu)

# The programs are linked statically where the libraries allow (see VORTLINE_STATIC_PROGRAMS),
# so that they run on any 32-bit Linux, including a boot image with no libraries of its own.
set(VORTLINE_STATIC_PROGRAMS ON CACHE BOOL "Link vortline, vortline-machine and vortline-module statically")
