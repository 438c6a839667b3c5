# Build time on two cores: ccache as the compiler launcher when it is
# installed, and precompiled headers for the heavy headers (Qt, QCoro,
# nlohmann::json) that nearly every file of the core library and the tests
# includes.
option(AKTENHORT_CCACHE "Compile through ccache when it is installed" ON)
option(AKTENHORT_PCH "Precompile the heavy headers" ON)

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
