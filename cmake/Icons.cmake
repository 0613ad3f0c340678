# The program's icon in every size, rendered at build time from its one SVG source: installed
# for the desktop (cmake/Install.cmake), and up to 64 pixels compiled into the program, whose
# tray icon and windows show it (":/icons/<size>.png"). Every new window sends the X server
# each size it has: with 128 and 256 that is 360 KB, which the server and the window manager
# take 2 to 4 ms to handle on every card window shown. Larger pictures come from the desktop
# file's icon.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(LOREWICK_ICON_SOURCE ${CMAKE_SOURCE_DIR}/packaging/lorewick.svg)
set(LOREWICK_ICON_SIZES 16 22 24 32 48 64 128 256)
set(LOREWICK_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
set(LOREWICK_WINDOW_ICON_SIZES 16 22 24 32 48 64)
set(icon_files)
set(window_icon_files)
foreach(size ${LOREWICK_ICON_SIZES})
    set(png ${LOREWICK_ICON_DIR}/${size}.png)
    add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${LOREWICK_ICON_DIR}
        COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${LOREWICK_ICON_SOURCE}
        DEPENDS ${LOREWICK_ICON_SOURCE}
        VERBATIM)
    list(APPEND icon_files ${png})
    if(size IN_LIST LOREWICK_WINDOW_ICON_SIZES)
        list(APPEND window_icon_files ${png})
    endif()
endforeach()
add_custom_target(program_icons ALL DEPENDS ${icon_files})
qt_add_resources(lw_app program_icon PREFIX /icons BASE ${LOREWICK_ICON_DIR} FILES ${window_icon_files})
