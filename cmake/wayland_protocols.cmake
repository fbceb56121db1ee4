# Client code for Wayland protocols, generated at build time from the
# protocol descriptions that Debian installs: wayland-protocols for the
# standard ones; the wlroots ones only come inside
# librust-wayland-protocols-dev.
pkg_check_modules(WAYLAND_PROTOCOLS REQUIRED wayland-protocols)
find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)
pkg_get_variable(wayland_protocols_dir wayland-protocols pkgdatadir)
set(XDG_OUTPUT_XML ${wayland_protocols_dir}/unstable/xdg-output/xdg-output-unstable-v1.xml)
file(GLOB wlr_protocols /usr/share/cargo/registry/wayland-protocols-*/wlr-protocols/unstable)
find_file(WLR_OUTPUT_MANAGEMENT_XML wlr-output-management-unstable-v1.xml
    PATHS ${wlr_protocols} NO_DEFAULT_PATH REQUIRED)

# Adds a protocol's client code, generated from its description, to a target.
function(dm_wayland_protocol target xml)
    get_filename_component(name ${xml} NAME_WE)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/protocols/${name})
    file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/protocols)
    add_custom_command(OUTPUT ${out}-client-protocol.h ${out}.c
        COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${out}-client-protocol.h
        COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${out}.c
        DEPENDS ${xml})
    target_sources(${target} PRIVATE ${out}-client-protocol.h ${out}.c)
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/protocols)
endfunction()
