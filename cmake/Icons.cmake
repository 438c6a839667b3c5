# The application icon: packaging/aktenhort.svg drawn to PNG files at the
# sizes of the hicolor theme with rsvg-convert (librsvg2-bin).
set(AKTENHORT_ICON_SVG ${PROJECT_SOURCE_DIR}/packaging/aktenhort.svg)
set(AKTENHORT_ICON_SIZES 16 22 24 32 48 64 128 256 512)
find_program(AKTENHORT_RSVG_CONVERT rsvg-convert REQUIRED)

set(AKTENHORT_ICON_PNGS)
foreach(size ${AKTENHORT_ICON_SIZES})
  set(png ${PROJECT_BINARY_DIR}/icons/aktenhort-${size}.png)
  add_custom_command(OUTPUT ${png}
      COMMAND ${AKTENHORT_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${AKTENHORT_ICON_SVG}
      DEPENDS ${AKTENHORT_ICON_SVG}
      COMMENT "Drawing the ${size} px application icon"
      VERBATIM)
  list(APPEND AKTENHORT_ICON_PNGS ${png})
endforeach()
add_custom_target(aktenhort_icons DEPENDS ${AKTENHORT_ICON_PNGS})

# The sizes the window uses go into the QML module's resources as
# :/qt/qml/Aktenhort/icons/aktenhort-<size>.png.
function(aktenhort_add_icon_resources target)
  set(files)
  foreach(size 16 24 32 48 64 128 256)
    set(png ${PROJECT_BINARY_DIR}/icons/aktenhort-${size}.png)
    set_source_files_properties(${png} PROPERTIES
        GENERATED TRUE QT_RESOURCE_ALIAS aktenhort-${size}.png)
    list(APPEND files ${png})
  endforeach()
  qt_add_resources(${target} aktenhort_icons_qrc PREFIX /qt/qml/Aktenhort/icons FILES ${files})
  add_dependencies(${target} aktenhort_icons)
endfunction()
