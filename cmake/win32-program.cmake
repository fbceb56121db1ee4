# The Windows program and its resources (icon, manifest, version).
enable_language(RC)

# MAINICON, drawn by the program's own icon code. The writer runs here, on
# the build machine, so when cross-compiling it is built by this machine's
# compiler: each source compiled on its own, with the headers that it
# includes listed by the compiler, so that an edit to any of them builds
# the writer again.
set(DM_ICON_FILE ${CMAKE_CURRENT_BINARY_DIR}/displaymode.ico)
if(CMAKE_CROSSCOMPILING)
    set(host ${CMAKE_CURRENT_BINARY_DIR}/host)
    file(MAKE_DIRECTORY ${host})
    set(host_objects)
    foreach(source tools/write_icon_ico.cpp src/ui/main_icon.cpp)
        get_filename_component(name ${source} NAME_WE)
        add_custom_command(OUTPUT ${host}/${name}.o
            COMMAND ${DM_HOST_CXX} -std=c++20 -O1 -Wall -Wextra -I${PROJECT_SOURCE_DIR}/src
                -MD -MF ${host}/${name}.o.d -c ${PROJECT_SOURCE_DIR}/${source} -o ${host}/${name}.o
            DEPENDS ${source}
            DEPFILE ${host}/${name}.o.d
            COMMENT "Compiling ${source} for the build machine")
        list(APPEND host_objects ${host}/${name}.o)
    endforeach()
    set(ico_writer ${host}/write_icon_ico)
    add_custom_command(OUTPUT ${ico_writer}
        COMMAND ${DM_HOST_CXX} ${host_objects} -lz -o ${ico_writer}
        DEPENDS ${host_objects}
        COMMENT "Linking the icon writer for the build machine")
else()
    set(ico_writer write_icon_ico)
endif()
add_custom_command(OUTPUT ${DM_ICON_FILE}
    COMMAND ${ico_writer} ${DM_ICON_FILE}
    DEPENDS ${ico_writer})

set(DM_MANIFEST_FILE ${PROJECT_SOURCE_DIR}/src/platform/widgets/win32/displaymode.manifest)
configure_file(src/platform/widgets/win32/displaymode.rc.in displaymode.rc @ONLY)
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/displaymode.rc
    PROPERTIES OBJECT_DEPENDS "${DM_ICON_FILE};${DM_MANIFEST_FILE}")

# The program: a window program, one file.
add_executable(displaymode WIN32 src/app/main.cpp ${CMAKE_CURRENT_BINARY_DIR}/displaymode.rc)
target_link_libraries(displaymode PRIVATE dm_program ${DM_PLATFORM})
install(TARGETS displaymode RUNTIME DESTINATION .)

# A release is stripped; its symbols stay beside it in displaymode.exe.debug,
# which the program names (by its GNU debug link) for a debugger to find.
if(CMAKE_BUILD_TYPE MATCHES "^(Release|MinSizeRel)$")
    add_custom_command(TARGET displaymode POST_BUILD
        COMMAND ${CMAKE_OBJCOPY} --only-keep-debug displaymode.exe displaymode.exe.debug
        COMMAND ${CMAKE_STRIP} --strip-all displaymode.exe
        COMMAND ${CMAKE_OBJCOPY} --add-gnu-debuglink=displaymode.exe.debug displaymode.exe
        WORKING_DIRECTORY $<TARGET_FILE_DIR:displaymode>
        COMMENT "Keeping the release's symbols in displaymode.exe.debug")
endif()
