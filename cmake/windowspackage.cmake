# The package for Windows users, made by the windows_package target: a zip of the program
# (quillet.exe and its console twin quillet.com) with its licence and readme, and an
# installer made with NSIS (Debian's nsis, makensis) from data/windows/quillet.nsi.
set(QUILLET_VERSION ${PROJECT_VERSION})
set(stage ${CMAKE_BINARY_DIR}/windows-package/Quillet-${PROJECT_VERSION})
set(QUILLET_WINDOWS_ZIP ${CMAKE_BINARY_DIR}/quillet-${PROJECT_VERSION}-windows.zip)
set(QUILLET_WINDOWS_INSTALLER ${CMAKE_BINARY_DIR}/quillet-${PROJECT_VERSION}-setup.exe)
configure_file(${PROJECT_SOURCE_DIR}/data/windows/readme.txt ${CMAKE_BINARY_DIR}/windows-package/README.txt @ONLY
               NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/windows-package/LICENSE.txt COPYONLY)

find_program(QUILLET_STRIP NAMES ${CMAKE_STRIP} x86_64-w64-mingw32-strip)
find_program(QUILLET_MAKENSIS makensis)

set(package_commands
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}
    COMMAND ${QUILLET_STRIP} -o ${stage}/quillet.exe $<TARGET_FILE:quillet>
    COMMAND ${QUILLET_STRIP} -o ${stage}/quillet.com $<TARGET_FILE:quillet_console>
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/windows-package/README.txt
            ${CMAKE_BINARY_DIR}/windows-package/LICENSE.txt ${stage}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${QUILLET_WINDOWS_ZIP}
    COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}/windows-package
            ${CMAKE_COMMAND} -E tar cf ${QUILLET_WINDOWS_ZIP} --format=zip Quillet-${PROJECT_VERSION})
set(package_outputs ${QUILLET_WINDOWS_ZIP})
if(QUILLET_MAKENSIS)
    list(APPEND package_commands
        COMMAND ${QUILLET_MAKENSIS} -V2 -INPUTCHARSET UTF8 -DVERSION=${PROJECT_VERSION} -DSTAGE=${stage}
                -DOUTFILE=${QUILLET_WINDOWS_INSTALLER} ${PROJECT_SOURCE_DIR}/data/windows/quillet.nsi)
    list(APPEND package_outputs ${QUILLET_WINDOWS_INSTALLER})
else()
    message(STATUS "makensis (Debian's nsis) was not found: the Windows package is the zip alone, without installer")
endif()
add_custom_target(windows_package ${package_commands}
    BYPRODUCTS ${package_outputs}
    DEPENDS quillet quillet_console ${PROJECT_SOURCE_DIR}/data/windows/quillet.nsi
    COMMENT "Packing Quillet for Windows: ${package_outputs}"
    VERBATIM)
