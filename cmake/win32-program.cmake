# The Windows program and its resources (icon, manifest, version).
enable_language(RC)

# MAINICON, drawn by the program's own icon code. The writer runs here, on
# the build machine, so when cross-compiling it is built by this machine's
# compiler.
set(DM_ICON_FILE ${CMAKE_CURRENT_BINARY_DIR}/displaymode.ico)
set(ico_sources ${PROJECT_SOURCE_DIR}/src/app/write_ico.cpp ${PROJECT_SOURCE_DIR}/src/ui/main_icon.cpp)
if(CMAKE_CROSSCOMPILING)
    set(ico_writer ${CMAKE_CURRENT_BINARY_DIR}/write_ico_host)
    add_custom_command(OUTPUT ${ico_writer}
        COMMAND ${DM_HOST_CXX} -std=c++20 -O1 -I${PROJECT_SOURCE_DIR}/src ${ico_sources} -lz -o ${ico_writer}
        DEPENDS ${ico_sources} ${PROJECT_SOURCE_DIR}/src/platform/layer/forms.h
        COMMENT "Building the icon writer for the build machine")
else()
    add_executable(write_ico ${ico_sources})
    target_include_directories(write_ico PRIVATE src)
    target_link_libraries(write_ico PRIVATE z)
    set(ico_writer write_ico)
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
