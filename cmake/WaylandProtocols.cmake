# Client code of the Wayland protocols that the short-lived "-search" process speaks itself:
# xdg-shell for its tiny window, the primary selection, and xdg-activation for the token it
# hands to the running instance. wayland-scanner writes a header and C glue for each.
pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET wayland-client)
pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)
if(NOT WAYLAND_PROTOCOLS_DIR)
    message(FATAL_ERROR "wayland-protocols not found")
endif()

set(wayland_protocol_files
    stable/xdg-shell/xdg-shell.xml
    unstable/primary-selection/primary-selection-unstable-v1.xml
    staging/xdg-activation/xdg-activation-v1.xml)
set(wayland_protocol_dir ${CMAKE_BINARY_DIR}/wayland-protocols)
set(wayland_protocol_sources)
foreach(file ${wayland_protocol_files})
    get_filename_component(name ${file} NAME_WE)
    set(xml ${WAYLAND_PROTOCOLS_DIR}/${file})
    add_custom_command(
        OUTPUT ${wayland_protocol_dir}/${name}-client-protocol.h ${wayland_protocol_dir}/${name}-protocol.c
        COMMAND ${CMAKE_COMMAND} -E make_directory ${wayland_protocol_dir}
        COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${wayland_protocol_dir}/${name}-client-protocol.h
        COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${wayland_protocol_dir}/${name}-protocol.c
        DEPENDS ${xml}
        VERBATIM)
    list(APPEND wayland_protocol_sources
        ${wayland_protocol_dir}/${name}-client-protocol.h ${wayland_protocol_dir}/${name}-protocol.c)
endforeach()

add_library(lw_wayland_protocols STATIC ${wayland_protocol_sources})
target_include_directories(lw_wayland_protocols PUBLIC ${wayland_protocol_dir})
target_link_libraries(lw_wayland_protocols PUBLIC PkgConfig::WAYLAND_CLIENT)
