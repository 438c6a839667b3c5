# Fonts the product embeds: the Material Icons font and Roboto, both from
# Debian's packages (fonts-material-design-icons-iconfont, fonts-roboto-unhinted).
set(AKTENHORT_ICON_FONT
    /usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf)
set(AKTENHORT_ROBOTO_DIR /usr/share/fonts/truetype/roboto/unhinted/RobotoTTF)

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
