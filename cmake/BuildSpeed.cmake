# Build time on two cores: ccache as the compiler launcher when it is
# installed, precompiled headers for the heavy headers (Qt, QCoro,
# nlohmann::json) that nearly every file of the core library and the tests
# includes, and unity builds: the sources of a library compiled in a few
# combined units, so that the headers they share are read once per unit.
option(AKTENHORT_CCACHE "Compile through ccache when it is installed" ON)
option(AKTENHORT_PCH "Precompile the heavy headers" ON)
option(AKTENHORT_UNITY "Compile the libraries' sources in combined units" ON)
option(AKTENHORT_GOLD "Link with gold (binutils) when the compiler can use it" ON)

# GNU ld spends most of a link of a test program on the debug information of
# the static libraries; gold does the same work in a fraction of the time.
if(AKTENHORT_GOLD AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "MSVC")
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=gold AKTENHORT_HAVE_GOLD)
  if(AKTENHORT_HAVE_GOLD)
    add_link_options(-fuse-ld=gold)
  endif()
endif()

find_program(AKTENHORT_CCACHE_PROGRAM ccache)
if(AKTENHORT_CCACHE AND AKTENHORT_CCACHE_PROGRAM AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  # Paths below base_dir reach the cache relative to the build folder, so a
  # clone in another folder hits what this one stored. The folder that holds
  # both the sources and the build is the base (the sources when the build
  # folder is inside them).
  set(base ${PROJECT_SOURCE_DIR})
  cmake_path(IS_PREFIX base ${PROJECT_BINARY_DIR} NORMALIZE binary_inside)
  if(NOT binary_inside)
    cmake_path(GET base PARENT_PATH base)
  endif()
  # Precompiled headers need the sloppiness: the header's macros are checked
  # by the compiler, not by ccache (pch_defines), __DATE__/__TIME__ in Qt's
  # headers (time_macros), and the .gch is newer than the files using it
  # (include_file_mtime, include_file_ctime). hash_dir off: the folder a
  # clone lives in must not split the cache; debug info then names the
  # folder of the build that filled the cache.
  set(CMAKE_CXX_COMPILER_LAUNCHER
      ${CMAKE_COMMAND} -E env
      CCACHE_BASEDIR=${base}
      CCACHE_NOHASHDIR=1
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${AKTENHORT_CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_CXX_COMPILER_LAUNCHER})
  message(STATUS "Compiling through ${AKTENHORT_CCACHE_PROGRAM} (base ${base})")
endif()

# Only headers found through the system include paths: their text is the same
# in every clone, so the precompiled header is a cache hit in every clone.
set(AKTENHORT_PCH_CORE
    <QtCore/QObject> <QtCore/QString> <QtCore/QByteArray> <QtCore/QList>
    <QtCore/QHash> <QtCore/QVariant> <QtCore/QUrl> <QtCore/QPointer>
    <QtCore/QDateTime> <QtQml/qqmlregistration.h> <QtQml/QQmlEngine>
    <QCoro/QCoroTask> <nlohmann/json.hpp>
    <memory> <optional> <functional> <string> <vector>)
set(AKTENHORT_PCH_TESTS
    ${AKTENHORT_PCH_CORE}
    <QtTest/QTest> <QtTest/QSignalSpy> <QtQuick/QQuickItem> <QtQuick/QQuickWindow>
    <QtQml/QQmlApplicationEngine> <QtQml/QQmlComponent>)

# aktenhort_precompile(<target> <header list variable>)
function(aktenhort_precompile target headers)
  if(AKTENHORT_PCH)
    target_precompile_headers(${target} PRIVATE ${${headers}})
  endif()
endfunction()

# aktenhort_reuse_precompiled(<target> <donor>): the donor's precompiled
# header, for targets built with the same flags.
function(aktenhort_reuse_precompiled target donor)
  if(AKTENHORT_PCH)
    target_precompile_headers(${target} REUSE_FROM ${donor})
  endif()
endfunction()

# aktenhort_unity(<target> <files per unit>): the target's sources compiled
# in combined units of that many files. A source with options of its own
# (include folders, definitions) is compiled alone.
function(aktenhort_unity target batch)
  if(AKTENHORT_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
  endif()
endfunction()
