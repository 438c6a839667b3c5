# Fonts the product embeds: the Material Icons font and Roboto, both from
# Debian's packages (fonts-material-design-icons-iconfont, fonts-roboto-unhinted).
set(AKTENHORT_ICON_FONT
    /usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf)
set(AKTENHORT_ROBOTO_DIR /usr/share/fonts/truetype/roboto/unhinted/RobotoTTF)
# The icon font's code points, by icon name, from the same package.
set(AKTENHORT_ICON_CODE_POINTS
    /usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss)

# Writes `out`, a C++ table of {"name", code point} for every icon of the
# font, sorted by name, from the package's stylesheet variables: an icon
# drawn by its code point is laid out without looking up its ligature.
function(aktenhort_generate_icon_code_points out)
  if(NOT EXISTS ${AKTENHORT_ICON_CODE_POINTS})
    message(FATAL_ERROR "${AKTENHORT_ICON_CODE_POINTS} is missing "
                        "(fonts-material-design-icons-iconfont; scripts/setup installs it)")
  endif()
  file(STRINGS ${AKTENHORT_ICON_CODE_POINTS} lines REGEX "^[ \t]*\"[a-z0-9_]+\": *[0-9a-f]+")
  set(entries)
  foreach(line ${lines})
    string(REGEX MATCH "\"([a-z0-9_]+)\": *([0-9a-f]+)" _ "${line}")
    # A space sorts before every character of a name, so the list sorts by name.
    list(APPEND entries "${CMAKE_MATCH_1} ${CMAKE_MATCH_2}")
  endforeach()
  list(SORT entries)
  set(text "// Generated from ${AKTENHORT_ICON_CODE_POINTS}; sorted by name.\n")
  foreach(entry ${entries})
    string(REPLACE " " "\", 0x" entry "${entry}")
    string(APPEND text "{\"${entry}},\n")
  endforeach()
  file(CONFIGURE OUTPUT ${out} CONTENT "${text}")
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY
               CMAKE_CONFIGURE_DEPENDS ${AKTENHORT_ICON_CODE_POINTS})
endfunction()

function(aktenhort_add_fonts target)
  set(files ${AKTENHORT_ICON_FONT})
  set_source_files_properties(${AKTENHORT_ICON_FONT} PROPERTIES
      QT_RESOURCE_ALIAS MaterialIcons-Regular.ttf)
  foreach(face Regular Medium Bold)
    set(f ${AKTENHORT_ROBOTO_DIR}/Roboto-${face}.ttf)
    set_source_files_properties(${f} PROPERTIES QT_RESOURCE_ALIAS Roboto-${face}.ttf)
    list(APPEND files ${f})
  endforeach()
  # Stored as they are: the fonts are read at every start, and unpacking
  # them cost more than the bytes they would save.
  qt_add_resources(${target} aktenhort_fonts PREFIX /fonts FILES ${files}
                   OPTIONS --no-compress)
endfunction()
