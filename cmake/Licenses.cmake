# The licence texts the licences page shows, one per library or font the
# product ships. Each text is put together at configure time from the Debian
# packages the product is built with: the package's copyright file(s), then
# the full texts from /usr/share/common-licenses that those files point to.
#
# Entry: id | name shown | licence | package folders below /usr/share/doc
# whose copyright file is taken (globs allowed) | texts from
# /usr/share/common-licenses ("-" for none). Lists are comma-separated.
set(AKTENHORT_LICENSES
    "qt|Qt|LGPL-3 or GPL-2|libqt6core6*,libqt6qml6*|LGPL-3,GPL-3,GPL-2"
    "qcoro|QCoro|MIT|libqcoro6core0*|-"
    "libcurl|libcurl|curl|libcurl4*|-"
    "nlohmann-json|nlohmann::json|MIT|nlohmann-json3-dev|-"
    "qtkeychain|QtKeychain|BSD-2-Clause|libqt6keychain1*|-"
    "sqlite|SQLite|Public Domain|libsqlite3-0*|-"
    "zxing-cpp|ZXing-C++|Apache-2.0|libzxing2*|Apache-2.0"
    "material-icons|Material Icons|Apache-2.0|fonts-material-design-icons-iconfont|Apache-2.0"
    "roboto|Roboto|Apache-2.0|fonts-roboto-unhinted|Apache-2.0")

set(AKTENHORT_DOC_DIR /usr/share/doc)
set(AKTENHORT_COMMON_LICENSES_DIR /usr/share/common-licenses)

function(aktenhort_read_license_part path out)
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "Licence text ${path} is missing; scripts/setup installs the package "
                        "that provides it.")
  endif()
  file(READ ${path} content)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
  set(${out} "${content}" PARENT_SCOPE)
endfunction()

function(aktenhort_add_licenses target)
  set(dir ${PROJECT_BINARY_DIR}/generated/licenses)
  set(rule "\n\n--------------------------------------------------------------------------------\n\n")
  set(index "")
  set(files "")
  foreach(entry ${AKTENHORT_LICENSES})
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 id)
    list(GET fields 1 name)
    list(GET fields 2 license)
    list(GET fields 3 packages)
    list(GET fields 4 common)
    string(REPLACE "," ";" packages "${packages}")
    set(text "")
    foreach(package ${packages})
      # Globs cover renamed library packages (e.g. a "t64" suffix).
      file(GLOB found LIST_DIRECTORIES true ${AKTENHORT_DOC_DIR}/${package})
      if(found)
        list(SORT found)
        list(GET found 0 folder)
      else()
        set(folder ${AKTENHORT_DOC_DIR}/${package})
      endif()
      aktenhort_read_license_part(${folder}/copyright part)
      if(text)
        string(APPEND text "${rule}")
      endif()
      string(APPEND text "${part}")
    endforeach()
    if(common STREQUAL "-")
      set(common "")
    endif()
    string(REPLACE "," ";" common "${common}")
    foreach(licence ${common})
      aktenhort_read_license_part(${AKTENHORT_COMMON_LICENSES_DIR}/${licence} part)
      string(APPEND text "${rule}${part}")
    endforeach()
    # Written only when changed, so that a new configure run rebuilds nothing.
    file(WRITE ${dir}/${id}.txt.new "${text}")
    configure_file(${dir}/${id}.txt.new ${dir}/${id}.txt COPYONLY)
    list(APPEND files ${dir}/${id}.txt)
    string(APPEND index "${id}\t${name}\t${license}\n")
  endforeach()
  file(WRITE ${dir}/index.tsv.new "${index}")
  configure_file(${dir}/index.tsv.new ${dir}/index.tsv COPYONLY)
  qt_add_resources(${target} aktenhort_licenses PREFIX /licenses BASE ${dir}
                   FILES ${dir}/index.tsv ${files})
endfunction()
