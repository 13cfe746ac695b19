# libzip for a Windows build, from Debian's source package (`apt-get source
# libzip`, which ./build.sh windows fetches; TC_LIBZIP_SOURCE names its
# unpacked folder), built with the package's own CMake project as a static
# library. zlib is Debian's libz-mingw-w64-dev, linked statically too, so the
# Office stand-ins carry both inside as they carry the C++ runtime.
#
# Only what the stand-ins use is built: deflate and store, no encryption (the
# stand-ins refuse encrypted documents before libzip sees them), no bzip2 or
# xz, none of libzip's tools, tests or documentation.
# Targets: libzip::zip, ZLIB::ZLIB.
set(TC_LIBZIP_SOURCE "" CACHE PATH "libzip's unpacked Debian source (apt-get source libzip)")
if(NOT EXISTS ${TC_LIBZIP_SOURCE}/lib/zip.h OR NOT EXISTS ${TC_LIBZIP_SOURCE}/debian/rules)
  message(FATAL_ERROR "the Windows build of the Office stand-ins needs libzip's Debian source: set "
                      "TC_LIBZIP_SOURCE to the folder that `apt-get source libzip` unpacked (./build.sh windows does)")
endif()
if(TARGET libzip::zip)
  return()
endif()

# The import library libz.dll.a would make the programs need zlib1.dll.
find_library(TC_ZLIB_STATIC NAMES libz.a REQUIRED)
set(ZLIB_LIBRARY ${TC_ZLIB_STATIC} CACHE FILEPATH "zlib, static" FORCE)
find_package(ZLIB REQUIRED)

foreach(option ENABLE_COMMONCRYPTO ENABLE_GNUTLS ENABLE_MBEDTLS ENABLE_OPENSSL ENABLE_WINDOWS_CRYPTO
               ENABLE_BZIP2 ENABLE_LZMA BUILD_TOOLS BUILD_REGRESS BUILD_EXAMPLES BUILD_DOC BUILD_SHARED_LIBS
               LIBZIP_DO_INSTALL)
  set(${option} OFF CACHE BOOL "libzip of the Windows build" FORCE)
endforeach()
# Its project predates the policy that applies the visibility presets to
# static libraries; it sets them, and gets them.
set(CMAKE_POLICY_DEFAULT_CMP0063 NEW)
add_subdirectory(${TC_LIBZIP_SOURCE} ${CMAKE_BINARY_DIR}/_deps/libzip-build EXCLUDE_FROM_ALL)
# Third-party code: compiled as it is, without the project's warnings. Its
# zipconf.h defines ZIP_STATIC, so zip.h declares nothing dllimport.
target_compile_options(zip PRIVATE -w)
