# Build for DOS: 16-bit real-mode code with 32-bit registers (a 386 or later),
# made by clang for a 32-bit target, linked by ld.lld into a small-model .EXE.
# The program brings its own runtime (src/system/dos/), so nothing of the
# host's C library or compiler runtime is linked.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(KESTRION_DOS ON CACHE BOOL "Build KESTRN.EXE for DOS" FORCE)

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_ASM_COMPILER clang)
set(CMAKE_C_COMPILER_TARGET i386-unknown-linux-gnu)
set(CMAKE_CXX_COMPILER_TARGET i386-unknown-linux-gnu)
set(CMAKE_ASM_COMPILER_TARGET i386-unknown-linux-gnu)
set(CMAKE_LINKER ld.lld)
set(CMAKE_OBJCOPY llvm-objcopy)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# -Oz and three arguments in registers: at -Os with arguments on the stack the
# code alone is more than its 64 KB segment holds. (What the program's own
# sources are built with on DOS, KESTRION_NO_DIAGNOSTICS among it, is set in
# CMakeLists.txt, so that a build tree made before a change takes it too.)
set(KESTRION_DOS_FLAGS "-m16 -march=i386 -mregparm=3 -fno-rtti -fno-asynchronous-unwind-tables -fno-pic -fno-stack-protector -fexceptions -fsjlj-exceptions -ffunction-sections -fdata-sections")
set(CMAKE_CXX_FLAGS_INIT "${KESTRION_DOS_FLAGS}")
set(CMAKE_ASM_FLAGS_INIT "-m16 -march=i386")
set(CMAKE_CXX_FLAGS_MINSIZEREL "-Oz -DNDEBUG" CACHE STRING "Smallest code: -Oz" FORCE)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
