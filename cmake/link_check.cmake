# Every library links on its own with what it states: for each static or
# object library of the project, a program that takes the whole library and
# only the libraries that it links is linked at build time (target
# link_checks). A library that uses something it does not state fails its
# program's link, naming what is missing.
#
# The layer declares calls that a backend or the program provides by
# design; a library states that with DM_CALLS_PROVIDED_ELSEWHERE (the start
# of each such name, as the linker shows it), and those names, and no
# others, may stay undefined in the check of that library and of every
# library that links it.
#
# Included with dm_link_checks() called once every library is defined; run
# as a script (cmake -P) it is the link command's launcher, which gives the
# verdict.

if(CMAKE_SCRIPT_MODE_FILE)
    # cmake -DALLOWED_FILE=FILE -P link_check.cmake -- LINK COMMAND...
    set(command)
    set(take OFF)
    math(EXPR last "${CMAKE_ARGC} - 1")
    foreach(i RANGE ${last})
        if(take)
            list(APPEND command "${CMAKE_ARGV${i}}")
        elseif(CMAKE_ARGV${i} STREQUAL "--")
            set(take ON)
        endif()
    endforeach()
    # The linker's messages in English, as they are read below.
    execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${command}
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    list(FIND command "-o" at)
    math(EXPR at "${at} + 1")
    list(GET command ${at} program)
    file(STRINGS "${ALLOWED_FILE}" allowed)
    get_filename_component(library "${ALLOWED_FILE}" NAME_WE)
    string(REGEX REPLACE "^link_check_" "" library "${library}")

    string(REGEX MATCHALL "undefined reference to `[^'\n]*'" references "${output}")
    set(undefined)
    set(unstated)
    foreach(reference IN LISTS references)
        string(REGEX REPLACE "^undefined reference to `(.*)'$" "\\1" name "${reference}")
        list(APPEND undefined "${name}")
        set(provided OFF)
        foreach(prefix IN LISTS allowed)
            string(FIND "${name}" "${prefix}" start)
            if(start EQUAL 0)
                set(provided ON)
                break()
            endif()
        endforeach()
        if(NOT provided)
            list(APPEND unstated "${name}")
        endif()
    endforeach()
    if(unstated)
        list(REMOVE_DUPLICATES unstated)
        list(JOIN unstated "\n  " names)
        # Nothing is left behind, so that the next build checks again.
        file(REMOVE "${program}")
        message(FATAL_ERROR "link check: ${library} uses what it does not link:\n  ${names}")
    endif()
    if(NOT result EQUAL 0)
        # Windows' linker writes no program while a name is undefined, even
        # one provided elsewhere: the link has failed for nothing else when
        # its messages are about undefined names alone.
        string(REGEX REPLACE "[^\n]*(undefined reference to|in function `|more undefined references to|ld returned 1 exit status)[^\n]*" "" rest "${output}")
        string(STRIP "${rest}" rest)
        if(NOT rest STREQUAL "" OR undefined STREQUAL "")
            file(REMOVE "${program}")
            message("${output}")
            message(FATAL_ERROR "link check: ${library}: the link failed")
        endif()
        list(REMOVE_DUPLICATES undefined)
        list(JOIN undefined "\n" names)
        file(WRITE "${program}" "Left undefined, as stated:\n${names}\n")
    endif()
    return()
endif()

# The targets defined in DIRECTORY and below it.
function(dm_targets_below directory out)
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        dm_targets_below(${subdirectory} below)
        list(APPEND targets ${below})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The names that may stay undefined in TARGET's check: those that TARGET
# and every library that it links, directly or through others, leave to be
# provided elsewhere.
function(dm_calls_provided_elsewhere target out)
    set(seen)
    set(queue ${target})
    set(names)
    while(queue)
        list(POP_FRONT queue library)
        if(NOT TARGET ${library} OR library IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${library})
        get_target_property(provided ${library} DM_CALLS_PROVIDED_ELSEWHERE)
        if(provided)
            list(APPEND names ${provided})
        endif()
        get_target_property(imported ${library} IMPORTED)
        if(imported)
            continue()
        endif()
        get_target_property(linked ${library} LINK_LIBRARIES)
        get_target_property(interface ${library} INTERFACE_LINK_LIBRARIES)
        foreach(item IN LISTS linked interface)
            # (A library that links nothing has no such property: skipped,
            # as a queue ending in "-NOTFOUND" would read as empty.)
            if(item MATCHES "-NOTFOUND$")
                continue()
            endif()
            # A static library's private links are listed as $<LINK_ONLY:...>.
            string(REGEX REPLACE "^\\$<LINK_ONLY:([^>]*)>$" "\\1" item "${item}")
            list(APPEND queue ${item})
        endforeach()
    endwhile()
    list(REMOVE_DUPLICATES names)
    set(${out} ${names} PARENT_SCOPE)
endfunction()

# A check for every static and object library of the project (not those
# of outside sources built here, such as GoogleTest for Windows), built
# with everything else.
function(dm_link_checks)
    dm_targets_below(${PROJECT_SOURCE_DIR} targets)
    set(folder ${PROJECT_BINARY_DIR}/link_checks)
    file(WRITE ${folder}/main.cpp "int main() { return 0; }\n")
    set(checks)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        get_target_property(source_dir ${target} SOURCE_DIR)
        cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${source_dir}" ours)
        if(NOT ours OR NOT type MATCHES "^(STATIC|OBJECT)_LIBRARY$")
            continue()
        endif()
        set(check link_check_${target})
        add_executable(${check} EXCLUDE_FROM_ALL ${folder}/main.cpp)
        if(type STREQUAL "STATIC_LIBRARY")
            target_link_libraries(${check} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${target}>")
        else()
            # An object library's objects all go into what links it.
            target_link_libraries(${check} PRIVATE ${target})
        endif()
        dm_calls_provided_elsewhere(${target} allowed)
        list(JOIN allowed "\n" allowed_lines)
        file(WRITE ${folder}/${check}.txt "${allowed_lines}\n")
        # The linker names every undefined symbol and still writes the
        # program (but Windows' linker); the launcher decides.
        target_link_options(${check} PRIVATE -Wl,--warn-unresolved-symbols)
        set_target_properties(${check} PROPERTIES
            RUNTIME_OUTPUT_DIRECTORY ${folder}
            CXX_LINKER_LAUNCHER "${CMAKE_COMMAND};-DALLOWED_FILE=${folder}/${check}.txt;-P;${CMAKE_CURRENT_FUNCTION_LIST_FILE};--")
        list(APPEND checks ${check})
    endforeach()
    add_custom_target(link_checks ALL)
    add_dependencies(link_checks ${checks})
endfunction()
