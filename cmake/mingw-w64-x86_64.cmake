# Cross build for 64-bit Windows with Debian's mingw-w64 (the -posix compilers, whose
# runtime has std::thread and friends). Tests run through wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUILLET_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUILLET_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUILLET_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${QUILLET_MINGW_PREFIX}-windres)

# The mingw sysroot, and every prefix given in CMAKE_PREFIX_PATH (a Qt for Windows): with the
# packages' search held to the roots, a prefix outside them would be re-rooted below the
# sysroot and never found.
set(CMAKE_FIND_ROOT_PATH /usr/${QUILLET_MINGW_PREFIX} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# GCC's interprocedural register allocation assumes that a call keeps the registers its
# callee's body leaves alone; with a static Qt, the linker may keep the program's copy of an
# inline function (std::mt19937's) in place of Qt's, and Qt's caller then finds a register
# overwritten (its random generator crashed). Qt is built with the same flag.
set(CMAKE_C_FLAGS_INIT "-fno-ipa-ra")
set(CMAKE_CXX_FLAGS_INIT "-fno-ipa-ra")

# Static, so the executables need no runtime DLLs beside them under wine or on Windows.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Through a wrapper that prints Qt Test's log, which wine does not pass through a pipe.
# Without wine the program still builds; only its tests cannot run here.
find_program(QUILLET_WINE wine)
if(QUILLET_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-test.sh)
endif()
