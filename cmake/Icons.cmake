# The program's icon in every size, rendered at build time from its one SVG source: installed
# for the desktop (cmake/Install.cmake) and compiled into the program, whose tray icon and
# windows show it (":/icons/<size>.png").
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(LOREWICK_ICON_SOURCE ${CMAKE_SOURCE_DIR}/packaging/lorewick.svg)
set(LOREWICK_ICON_SIZES 16 22 24 32 48 64 128 256)
set(LOREWICK_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
set(icon_files)
foreach(size ${LOREWICK_ICON_SIZES})
    set(png ${LOREWICK_ICON_DIR}/${size}.png)
    add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${LOREWICK_ICON_DIR}
        COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${LOREWICK_ICON_SOURCE}
        DEPENDS ${LOREWICK_ICON_SOURCE}
        VERBATIM)
    list(APPEND icon_files ${png})
endforeach()
qt_add_resources(lw_app program_icon PREFIX /icons BASE ${LOREWICK_ICON_DIR} FILES ${icon_files})
